/*
 * Table-driven tests of the HTTP head syntax rules: reading a request line, reading a header line,
 * working out the body length from headers, and mapping each refusal to its answer. Each table row
 * holds an input and either HeadRefusal::none with the expected result, or the refusal expected.
 * The loops assert has_value() before reading the result and use error() otherwise. SCOPED_TRACE
 * tags each failure with the row that caused it. The last test pins each refusal to a status and
 * checks that answered refusals have distinct, non-empty texts.
 */
#include "platform/net/http_head_syntax.h"

#include <gtest/gtest.h>

#include <set>

namespace carbunex {
namespace {

using R = HeadRefusal;

// One request-line row; method and target are checked only when refusal is none, so refusal rows
// keep them as empty defaults.
struct RequestLineCase {
  const char* line;
  HeadRefusal refusal;  // none: read as method and target
  const char* method = "";
  const char* target = "";
};

TEST(HttpHeadSyntax, RequestLine) {
  // The rows show that parts are split by exactly one space. HTTP/1.x with one digit after the dot
  // is read (1.0, 1.9). Other majors such as 2.0 or 0.9 give unsupported_version. A malformed
  // version such as "http/1.1", "HTTP/1" or "HTTP/1.10" gives bad_request_line.
  const RequestLineCase cases[] = {
      {"GET / HTTP/1.1", R::none, "GET", "/"},
      {"POST /api/v1/sync?x=1 HTTP/1.1", R::none, "POST", "/api/v1/sync?x=1"},
      {"OPTIONS * HTTP/1.1", R::none, "OPTIONS", "*"},
      {"GET http://127.0.0.1/health HTTP/1.1", R::none, "GET", "http://127.0.0.1/health"},
      {"get /health HTTP/1.1", R::none, "get", "/health"},  // methods are case-sensitive: the route decides
      {"GET /ñ HTTP/1.1", R::none, "GET", "/ñ"},
      {"GET / HTTP/1.0", R::none, "GET", "/"},
      {"GET / HTTP/1.9", R::none, "GET", "/"},
      {"GET", R::bad_request_line},
      {"GET /", R::bad_request_line},
      {"GET / ", R::bad_request_line},
      {"GET  / HTTP/1.1", R::bad_request_line},
      {" GET / HTTP/1.1", R::bad_request_line},
      {"GET / HTTP/1.1 ", R::bad_request_line},
      {"GET\t/\tHTTP/1.1", R::bad_request_line},
      {"GET / extra HTTP/1.1", R::bad_request_line},
      {"G@T / HTTP/1.1", R::bad_request_line},
      {"GET /a\x01 HTTP/1.1", R::bad_request_line},
      {"GET /a\r HTTP/1.1", R::bad_request_line},
      {"GET / http/1.1", R::bad_request_line},
      {"GET / HTTP/1", R::bad_request_line},
      {"GET / HTTP/1.10", R::bad_request_line},
      {"GET / HTTP/2.0", R::unsupported_version},
      {"PRI * HTTP/2.0", R::unsupported_version},
      {"GET / HTTP/0.9", R::unsupported_version},
  };
  for (const auto& c : cases) {
    // Adds the input line to every failure message from this iteration.
    SCOPED_TRACE(c.line);
    auto got = parse_request_line(c.line);
    if (c.refusal != R::none) {
      // ASSERT stops the row on a wrong outcome, because error() on a value, or -> on a refusal,
      // must not run.
      ASSERT_FALSE(got.has_value());
      EXPECT_EQ(got.error(), c.refusal);
      continue;
    }
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(got->method, c.method);
    EXPECT_EQ(got->target, c.target);
  }
}

// line is a std::string so a row can hold an embedded NUL (the six-byte case), which a C string
// literal would cut short.
struct HeaderLineCase {
  std::string line;
  HeadRefusal refusal;  // none: read as name and value
  const char* name = "";
  std::string value;
};

TEST(HttpHeadSyntax, HeaderLine) {
  // The rows show that names are lowercased, and spaces or tabs around a value are trimmed but
  // kept inside it. Bytes above 0x7f pass in values but not in names. CR, NUL and DEL are refused.
  // A leading space or tab makes the line a folded_line.
  const HeaderLineCase cases[] = {
      {"Host: x", R::none, "host", "x"},
      {"X-Pairing-Key:   4821  ", R::none, "x-pairing-key", "4821"},
      {"A:\t1\t", R::none, "a", "1"},
      {"A:", R::none, "a", ""},
      {"Host: 127.0.0.1:80", R::none, "host", "127.0.0.1:80"},
      {"A: x\ty", R::none, "a", "x\ty"},
      {"A: señal", R::none, "a", "señal"},
      {"!#$%&'*+-.^_`|~09az: v", R::none, "!#$%&'*+-.^_`|~09az", "v"},
      {"nonsense", R::bad_header_line},
      {": x", R::bad_header_line},
      {"Host : x", R::bad_header_line},
      {"Host\t: x", R::bad_header_line},
      {"Ho st: x", R::bad_header_line},
      {"Hóst: x", R::bad_header_line},
      {"A: 1\rB: 2", R::bad_header_line},
      {std::string("A: 1\0 2", 6), R::bad_header_line},
      {"A: \x7f", R::bad_header_line},
      {" continued", R::folded_line},
      {"\tX: 1", R::folded_line},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    auto got = parse_header_line(c.line);
    if (c.refusal != R::none) {
      ASSERT_FALSE(got.has_value());
      EXPECT_EQ(got.error(), c.refusal);
      continue;
    }
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(got->first, c.name);
    EXPECT_EQ(got->second, c.value);
  }
}

// headers are lowercase name/value pairs in arrival order, as the function under test takes them.
struct LengthCase {
  const char* name;
  std::vector<std::pair<std::string, std::string>> headers;
  HeadRefusal refusal;  // none: the length below
  std::uint64_t length = 0;
};

TEST(HttpHeadSyntax, BodyFraming) {
  // Worked cases: "5, 5,5" reads as 5 because every list element agrees. A length past 64 bits
  // saturates to UINT64_MAX, yet two such lengths that differ still conflict. Any
  // transfer-encoding together with a content-length is length_and_encoding, even when the length
  // is bad. Chunked alone, in any case and with parameters, gives chunked_body.
  const LengthCase cases[] = {
      {"no length", {{"host", "x"}}, R::none, 0},
      {"one length", {{"content-length", "42"}}, R::none, 42},
      {"leading zeros", {{"content-length", "007"}}, R::none, 7},
      {"zero", {{"content-length", "0"}}, R::none, 0},
      {"the same length twice", {{"content-length", "5"}, {"content-length", "5"}}, R::none, 5},
      {"the same length written two ways", {{"content-length", "5"}, {"content-length", "05"}}, R::none, 5},
      {"a list of one length", {{"content-length", "5, 5,5"}}, R::none, 5},
      {"past 64 bits reads as the largest", {{"content-length", "99999999999999999999999"}}, R::none, UINT64_MAX},
      {"two lengths", {{"content-length", "5"}, {"content-length", "6"}}, R::conflicting_content_length},
      {"a list of two lengths", {{"content-length", "5, 6"}}, R::conflicting_content_length},
      {"huge lengths that differ",
       {{"content-length", "99999999999999999999999"}, {"content-length", "99999999999999999999998"}},
       R::conflicting_content_length},
      {"not a number", {{"content-length", "abc"}}, R::bad_content_length},
      {"a sign", {{"content-length", "+2"}}, R::bad_content_length},
      {"negative", {{"content-length", "-2"}}, R::bad_content_length},
      {"empty", {{"content-length", ""}}, R::bad_content_length},
      {"an empty list element", {{"content-length", "5,"}}, R::bad_content_length},
      {"a fraction", {{"content-length", "5.0"}}, R::bad_content_length},
      {"hexadecimal", {{"content-length", "0x10"}}, R::bad_content_length},
      {"one good, one bad", {{"content-length", "5"}, {"content-length", "5a"}}, R::bad_content_length},
      {"chunked", {{"transfer-encoding", "chunked"}}, R::chunked_body},
      {"chunked in capitals, with a parameter", {{"transfer-encoding", "Chunked;x=1"}}, R::chunked_body},
      {"chunked and a length", {{"transfer-encoding", "chunked"}, {"content-length", "5"}},
       R::length_and_encoding},
      {"a length and chunked", {{"content-length", "5"}, {"transfer-encoding", "chunked"}},
       R::length_and_encoding},
      {"a bad length and chunked", {{"content-length", "x"}, {"transfer-encoding", "chunked"}},
       R::length_and_encoding},
      {"another coding, then chunked", {{"transfer-encoding", "gzip, chunked"}}, R::unknown_coding},
      {"codings on two lines", {{"transfer-encoding", "gzip"}, {"transfer-encoding", "chunked"}},
       R::unknown_coding},
      {"chunked not last", {{"transfer-encoding", "chunked, gzip"}}, R::bad_transfer_encoding},
      {"no chunked", {{"transfer-encoding", "gzip"}}, R::bad_transfer_encoding},
      {"chunked twice", {{"transfer-encoding", "chunked, chunked"}}, R::bad_transfer_encoding},
      {"no coding", {{"transfer-encoding", ""}}, R::bad_transfer_encoding},
      {"identity", {{"transfer-encoding", "identity"}}, R::bad_transfer_encoding},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The vector of pairs binds to the function's header parameter as it stands.
    auto got = announced_body_length(c.headers);
    if (c.refusal != R::none) {
      ASSERT_FALSE(got.has_value());
      EXPECT_EQ(got.error(), c.refusal);
      continue;
    }
    ASSERT_TRUE(got.has_value());
    // The expected length is compared as std::uint64_t, so the saturated UINT64_MAX row matches
    // exactly.
    EXPECT_EQ(*got, c.length);
  }
}

// Every refusal is either closed unanswered or answered with a status the
// reply line knows and a text of its own.
TEST(HttpHeadSyntax, EveryRefusalHasItsAnswer) {
  // Status 0 marks a refusal whose connection is closed unanswered; every other entry is the HTTP
  // status its answer must carry.
  const std::pair<HeadRefusal, int> statuses[] = {
      {R::empty, 0},
      {R::not_utf8, 0},
      {R::request_line_too_long, 414},
      {R::line_too_long, 431},
      {R::too_many_headers, 431},
      {R::head_too_large, 431},
      {R::bad_request_line, 400},
      {R::unsupported_version, 505},
      {R::bad_header_line, 400},
      {R::folded_line, 400},
      {R::bad_content_length, 400},
      {R::conflicting_content_length, 400},
      {R::length_and_encoding, 400},
      {R::bad_transfer_encoding, 400},
      {R::chunked_body, 411},
      {R::unknown_coding, 501},
  };
  // Gathers the texts seen so far; insert() returning false means two refusals share a text.
  std::set<std::string_view> texts;
  for (const auto& [why, status] : statuses) {
    // The refusal's integer value identifies the failing row.
    SCOPED_TRACE(static_cast<int>(why));
    HeadRefusalAnswer answer = head_refusal_answer(why);
    EXPECT_EQ(answer.status, status);
    // Unanswered refusals carry no text to check.
    if (status == 0) continue;
    EXPECT_FALSE(answer.text.empty());
    EXPECT_TRUE(texts.insert(answer.text).second) << "the same text for two refusals: " << answer.text;
  }
}

}  // namespace
}  // namespace carbunex
