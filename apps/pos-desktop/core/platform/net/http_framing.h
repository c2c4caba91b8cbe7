// The small HTTP/1.1 framing the program speaks itself, shared by all its
// servers: what a request and a reply hold, the reply's exact bytes, and a
// reader that takes a request head from bytes as they arrive and refuses it
// as soon as it breaks a limit or the strict rules of http_head_syntax.h,
// so a peer can never make it hold more than HttpLimits::max_head_bytes.
//
// Pure values and functions; an HttpHeadReader belongs to one connection.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/net/http_head_syntax.h"
#include "platform/net/http_limits.h"

namespace carbunex {

struct HttpRequest {
  std::string method;
  std::string path;  // as sent, query string included
  // Names trimmed and lower-cased, values trimmed, in arrival order.
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  std::string peer_address;  // "127.0.0.1:53211"
  // The announced body length (0 without Content-Length; a head whose
  // lengths are not one plain decimal is refused). Known with the head,
  // before the body.
  std::uint64_t content_length = 0;

  // The last header of that (lower-case) name.
  std::optional<std::string> header(std::string_view lower_name) const;
  // How many lines carry that (lower-case) name.
  std::size_t header_count(std::string_view lower_name) const;
};

struct HttpResponse {
  int status = 200;  // 200, 400, 401, 403, 404, 405, 413, 431, 500, 503 ...
  std::string content_type = "application/json; charset=utf-8";
  std::string body;
  std::vector<std::pair<std::string, std::string>> extra_headers;
};

// "200 OK", "404 Not Found", ...
std::string http_status_line(int status);
// The reply head: status line, Content-Type, Content-Length, extra headers,
// Connection: close and the blank line.
std::string format_http_head(const HttpResponse& r);
// The head followed by the body.
std::string format_http_response(const HttpResponse& r);

class HttpHeadReader {
 public:
  enum class State { reading, complete, refused };

  explicit HttpHeadReader(const HttpLimits& limits) : limits_(limits) {}

  // Takes the next bytes and returns how many of them belong to the head;
  // once the head is complete, the bytes left over start the body. Lines
  // end in CR LF or a bare LF; empty lines before the request line are
  // skipped.
  std::size_t feed(std::string_view bytes);
  // The peer ended its stream: a head that has its request line is complete
  // as it stands (its last line need not end), an empty one is refused.
  void finish();

  State state() const { return state_; }
  HeadRefusal refusal() const { return refusal_; }
  // The head read so far (the whole of it once complete), body empty.
  const HttpRequest& head() const { return request_; }
  HttpRequest take_head() { return std::move(request_); }

 private:
  void read_line(std::string_view raw);
  // The head is over: its framing headers decide whether it stands.
  void end_head();
  void refuse(HeadRefusal why);

  HttpLimits limits_;
  State state_ = State::reading;
  HeadRefusal refusal_ = HeadRefusal::none;
  HttpRequest request_;
  std::string pending_;  // a line not ended yet
  std::size_t head_bytes_ = 0;
  std::size_t header_lines_ = 0;
  bool have_request_line_ = false;
};

}  // namespace carbunex
