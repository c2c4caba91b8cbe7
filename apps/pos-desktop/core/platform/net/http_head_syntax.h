// The strict HTTP/1.1 rules for one request head: the request line, one
// header line, and how the headers frame the body (Content-Length or
// Transfer-Encoding). Each rule either gives what the line means or the
// reason it is refused, so the head reader can answer the peer at once.
//
// The rules take one line without its line end. They are strict where a
// loose reading lets two programs on the way read one request differently
// (request smuggling): a single space between the parts of the request
// line, no white space before a header's colon, no folded lines, one
// Content-Length value, no transfer coding. Pure: safe from any thread.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace carbunex {

// Why a head was refused. head_refusal_answer() tells how the peer learns
// of it.
enum class HeadRefusal {
  none,
  // Nothing that can be answered: the connection is only closed.
  empty,     // the peer closed without sending a byte
  not_utf8,  // a head line that is not UTF-8 text
  // Too large (414 and 431).
  request_line_too_long,  // the request line above max_header_line_bytes
  line_too_long,          // a header line above max_header_line_bytes
  too_many_headers,       // more than max_header_count header lines
  head_too_large,         // more than max_head_bytes in all
  // Malformed (400, 505).
  bad_request_line,     // not "method SP target SP HTTP/d.d"
  unsupported_version,  // a protocol other than HTTP/1.x
  bad_header_line,      // no colon, a name that is not a token or ends in white space, a control byte in the value
  folded_line,          // a header line that starts with white space (a folded or indented line)
  // The body's framing (400, 411, 501).
  bad_content_length,          // a Content-Length that is not a plain decimal
  conflicting_content_length,  // Content-Length values that differ
  length_and_encoding,         // both Content-Length and Transfer-Encoding
  bad_transfer_encoding,       // a Transfer-Encoding whose last coding is not one "chunked"
  chunked_body,                // Transfer-Encoding: chunked (the body must come with a length)
  unknown_coding,              // a transfer coding other than chunked
};

// What the peer is told of a refused head: the status and the Spanish text
// the server puts in its own reply body, or status 0 when the connection is
// closed without a reply.
struct HeadRefusalAnswer {
  int status = 0;
  std::string_view text;
};
HeadRefusalAnswer head_refusal_answer(HeadRefusal why);

struct RequestLine {
  std::string_view method;
  std::string_view target;
};
// "method SP request-target SP HTTP/1.x": the method a token, the target
// free of white space and control bytes. HTTP/d.d with another major
// version is unsupported_version; anything else bad_request_line.
std::expected<RequestLine, HeadRefusal> parse_request_line(std::string_view line);

// "name: value": the name a token, lower-cased; the value without the
// spaces and tabs around it.
std::expected<std::pair<std::string, std::string>, HeadRefusal> parse_header_line(std::string_view line);

// The body length the headers (lower-case names, as parsed) announce: 0
// without Content-Length; every Content-Length line and list element must
// be the same plain decimal (a value past 64 bits reads as the largest
// length, which no limit accepts). Any Transfer-Encoding refuses the head.
std::expected<std::uint64_t, HeadRefusal> announced_body_length(
    const std::vector<std::pair<std::string, std::string>>& headers);

}  // namespace carbunex
