/*
 * Runs HttpHeadReader over a table of heads under small limits. Each head is fed twice, once whole
 * and once a byte at a time, and finish() is called only where the peer ends its stream. A second
 * test checks that a complete head leaves the bytes after it for the body, and that every header
 * line is kept as sent.
 */
#include "platform/net/http_framing.h"

#include <gtest/gtest.h>

namespace carbunex {
namespace {

// A 32-byte line sits exactly at max_header_line_bytes, and a fourth header line breaks
// max_header_count.
HttpLimits small_limits() {
  HttpLimits l;
  l.max_header_line_bytes = 32;
  l.max_header_count = 3;
  l.max_head_bytes = 120;
  return l;
}

struct HeadCase {
  const char* name;
  std::string bytes;
  bool peer_ends;  // the stream ends after the bytes
  HttpHeadReader::State state;
  HeadRefusal refusal;
};

// The head is read the same whether its bytes come in one piece or one at a
// time, and every limit refuses the head as soon as it is broken.
TEST(HttpHeadReader, LimitsAndEndsOfTheHead) {
  using S = HttpHeadReader::State;
  const std::string line32 = "A: " + std::string(29, 'x');  // exactly 32 bytes
  // In "whole head over its limit", the request line is 32 bytes plus CR LF, 34 in all, and each
  // header line is 34 too. After 34 + 34 + 34 = 102, the third header pushes head_bytes_ past 120,
  // even though no single line breaks its own limit.
  const HeadCase cases[] = {
      {"complete head", "GET / HTTP/1.1\r\nHost: x\r\n\r\n", false, S::complete, HeadRefusal::none},
      {"head not ended yet", "GET / HTTP/1.1\r\nHost: x\r\n", false, S::reading, HeadRefusal::none},
      {"end of stream ends it", "GET / HTTP/1.1\r\nHost: x", true, S::complete, HeadRefusal::none},
      {"nothing at all", "", true, S::refused, HeadRefusal::empty},
      {"line at the limit", "GET / HTTP/1.1\r\n" + line32 + "\r\n\r\n", false, S::complete, HeadRefusal::none},
      {"line over the limit", "GET / HTTP/1.1\r\n" + line32 + "y\r\n\r\n", false, S::refused,
       HeadRefusal::line_too_long},
      {"endless line refused before its end", "GET / HTTP/1.1\r\n" + std::string(40, 'a'), false, S::refused,
       HeadRefusal::line_too_long},
      {"request line over the limit", "GET /" + std::string(40, 'a') + "\r\n\r\n", false, S::refused,
       HeadRefusal::request_line_too_long},
      {"endless request line refused before its end", "GET /" + std::string(40, 'a'), false, S::refused,
       HeadRefusal::request_line_too_long},
      {"headers at the count", "GET / HTTP/1.1\r\nA: 1\r\nB: 2\r\nC: 3\r\n\r\n", false, S::complete,
       HeadRefusal::none},
      {"one header too many", "GET / HTTP/1.1\r\nA: 1\r\nB: 2\r\nC: 3\r\nD: 4\r\n\r\n", false, S::refused,
       HeadRefusal::too_many_headers},
      {"whole head over its limit",
       "GET /" + std::string(18, 'a') + " HTTP/1.1\r\n" + line32 + "\r\n" + line32 + "\r\n" + line32 + "\r\n\r\n",
       false, S::refused, HeadRefusal::head_too_large},
      {"header not UTF-8", "GET / HTTP/1.1\r\nA: \xc3\x28\r\n\r\n", false, S::refused, HeadRefusal::not_utf8},
      {"bare LF line ends", "GET / HTTP/1.1\nHost: x\n\n", false, S::complete, HeadRefusal::none},
      {"empty lines before the request line", "\r\n\nGET / HTTP/1.1\r\n\r\n", false, S::complete,
       HeadRefusal::none},
      {"only empty lines, then the end", "\r\n\r\n", true, S::refused, HeadRefusal::empty},
      {"a CR alone does not end a line", "GET / HTTP/1.1\r\nA: 1\rB: 2\r\n\r\n", false, S::refused,
       HeadRefusal::bad_header_line},
      {"bad request line refused at its end", "GET /\r\nHost: x", false, S::refused,
       HeadRefusal::bad_request_line},
      {"bad header refused at its end", "GET / HTTP/1.1\r\nnonsense\r\nHost: x", false, S::refused,
       HeadRefusal::bad_header_line},
      {"body framing judged at the blank line", "GET / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n", false,
       S::refused, HeadRefusal::chunked_body},
      {"and at the end of the stream", "GET / HTTP/1.1\r\nContent-Length: 1\r\nContent-Length: 2", true,
       S::refused, HeadRefusal::conflicting_content_length},
  };
  for (const auto& c : cases) {
    for (bool bytewise : {false, true}) {
      // The trace tells the two feeding modes apart when one of them fails.
      SCOPED_TRACE(std::string(c.name) + (bytewise ? " (byte by byte)" : ""));
      HttpHeadReader reader(small_limits());
      if (bytewise) {
        for (char b : c.bytes) {
          // feed() takes nothing once the state leaves reading, so stopping here only skips the
          // remaining bytes.
          if (reader.state() != S::reading) break;
          reader.feed(std::string_view(&b, 1));
        }
      } else {
        reader.feed(c.bytes);
      }
      // finish() stands for the peer closing its stream. It completes an unterminated last line or
      // refuses a head with no request line.
      if (c.peer_ends) reader.finish();
      EXPECT_EQ(reader.state(), c.state);
      EXPECT_EQ(reader.refusal(), c.refusal);
    }
  }
}

TEST(HttpHeadReader, BytesAfterTheHeadStartTheBody) {
  HttpHeadReader reader(HttpLimits{});
  // "4" and "04" both reduce to "4" once leading zeros are dropped, so the two lengths do not
  // conflict.
  std::string bytes = "POST /rpc HTTP/1.1\r\nContent-Length: 4\r\nContent-Length: 04\r\n\r\nbodyEXTRA";
  // feed() stops at the blank line as soon as the head is complete, so used counts only head
  // bytes.
  std::size_t used = reader.feed(bytes);
  ASSERT_EQ(reader.state(), HttpHeadReader::State::complete);
  EXPECT_EQ(bytes.substr(used), "bodyEXTRA");
  HttpRequest head = reader.take_head();
  EXPECT_EQ(head.method, "POST");
  EXPECT_EQ(head.path, "/rpc");
  EXPECT_EQ(head.content_length, 4u);  // equal lengths read as one
  EXPECT_EQ(head.header_count("content-length"), 2u);
  // header() gives the last line's value as sent, not the normalized length.
  EXPECT_EQ(head.header("content-length"), "04");
  EXPECT_TRUE(head.body.empty());
}

}  // namespace
}  // namespace carbunex
