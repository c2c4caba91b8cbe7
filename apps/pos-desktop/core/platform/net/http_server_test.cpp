/*
 * Tests the HTTP server end to end over real sockets on 127.0.0.1. It checks how raw bytes are
 * framed into method, path, headers and body, which malformed input is dropped without a reply and
 * which is answered at once with a status and closed, the exact bytes of a formatted reply, and
 * what happens when a handler throws. It also checks that handlers run in parallel on the worker
 * pool and covers the server's lifecycle: stopping, stopping from inside a handler, and binding a
 * busy port. Most tests start a server with the shared echo handler, send bytes with raw_exchange
 * and decode the echoed JSON.
 */
#include "platform/net/http_server.h"

#include <gtest/gtest.h>
#include <sys/socket.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>

#include "platform/net/http_client.h"
#include "platform/net/http_server_test_support.h"
#include "platform/net/socket.h"

namespace carbunex {
namespace {

using nlohmann::ordered_json;

using carbunex::testing::echo;
using carbunex::testing::echoed;
using carbunex::testing::raw_exchange;
using carbunex::testing::start_server;

// One raw request and what the echo handler must report back: method, path, headers with
// lower-cased names in arrival order, and body.
struct ReadCase {
  const char* name;
  std::string request;
  std::string method, path;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
};

// Some cases show framing choices. Lengths "3" and "003" agree, so the body is cut to "abc" out of
// "abcdef". The list "2, 2" counts as one length. Bytes after the body are never read as a second
// request.
TEST(HttpServerRead, RequestsAreReadByTheFramingRules) {
  const ReadCase cases[] = {
      {"plain request", "POST /rpc HTTP/1.1\r\nHost: x\r\nContent-Length: 2\r\n\r\n{}",
       "POST", "/rpc", {{"host", "x"}, {"content-length", "2"}}, "{}"},
      {"names lowered, values trimmed", "GET /h HTTP/1.1\r\nX-Pairing-Key:   4821  \r\n\r\n",
       "GET", "/h", {{"x-pairing-key", "4821"}}, ""},
      {"bare LF line ends", "GET /a HTTP/1.1\nA: 1\n\n", "GET", "/a", {{"a", "1"}}, ""},
      {"empty lines before the request line", "\r\n\r\nGET /a HTTP/1.1\r\n\r\n", "GET", "/a", {}, ""},
      {"HTTP/1.0", "GET /old HTTP/1.0\r\n\r\n", "GET", "/old", {}, ""},
      {"value keeps inner colons", "GET / HTTP/1.1\r\nHost: 127.0.0.1:80\r\n\r\n", "GET", "/",
       {{"host", "127.0.0.1:80"}}, ""},
      {"the same length twice", "POST / HTTP/1.1\r\nContent-Length: 3\r\nContent-Length: 003\r\n\r\nabcdef",
       "POST", "/", {{"content-length", "3"}, {"content-length", "003"}}, "abc"},
      {"a list of one length", "POST / HTTP/1.1\r\nContent-Length: 2, 2\r\n\r\nok", "POST", "/",
       {{"content-length", "2, 2"}}, "ok"},
      {"bytes after the body ignored", "POST / HTTP/1.1\r\nContent-Length: 2\r\n\r\nhiGET / HTTP/1.1\r\n\r\n",
       "POST", "/", {{"content-length", "2"}}, "hi"},
      {"end of stream ends the headers", "GET /x HTTP/1.1\r\nA: 1\r\n", "GET", "/x", {{"a", "1"}}, ""},
      {"control bytes in the body kept", "POST / HTTP/1.1\r\nContent-Length: 3\r\n\r\n" + std::string("\0\x01\n", 3),
       "POST", "/", {{"content-length", "3"}}, std::string("\0\x01\n", 3)},
  };
  // One server serves every case; each raw_exchange opens its own connection.
  auto server = start_server(echo);
  ASSERT_TRUE(server);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A non-object here means the reply was not the echo at all, so the field checks below would
    // be meaningless.
    ordered_json got = echoed(raw_exchange(server->port(), c.request));
    ASSERT_TRUE(got.is_object());
    EXPECT_EQ(got["method"], c.method);
    EXPECT_EQ(got["path"], c.path);
    // Headers compare as an ordered array of [name, value] pairs, so both order and duplicates
    // count.
    ordered_json want_headers = ordered_json::array();
    for (const auto& [n, v] : c.headers) want_headers.push_back({n, v});
    EXPECT_EQ(got["headers"], want_headers);
    EXPECT_EQ(got["body"].get<std::string>(), c.body);
  }
}

TEST(HttpServerRead, UnreadableRequestsGetNoReply) {
  HttpLimits limits;
  limits.max_body_bytes = 16;
  // A short receive time-out keeps the mid-head case below from stalling the test.
  limits.receive_timeout_ms = 300;
  std::atomic<int> handled{0};
  auto server = start_server([&](const HttpRequest& r) { ++handled; return echo(r); }, limits);
  ASSERT_TRUE(server);

  // The body limit is inclusive.
  std::string at_limit = "POST / HTTP/1.1\r\nContent-Length: 16\r\n\r\n" + std::string(16, 'a');
  // Exactly 16 bytes against a limit of 16 is served. Pinning handled to 1 here lets the final
  // count prove that no refused case reached the handler.
  EXPECT_EQ(echoed(raw_exchange(server->port(), at_limit))["body"], std::string(16, 'a'));
  ASSERT_EQ(handled.load(), 1);

  // Each of these ends with no reply bytes. The 17-byte body is one over the limit, the 23-digit
  // length cannot fit in 64 bits, and "abc" falls 7 bytes short of the announced 10 before the
  // stream ends.
  const std::pair<const char*, std::string> refused[] = {
      {"empty connection", ""},
      {"only line ends", "\r\n\r\n"},
      {"body above the limit", "POST / HTTP/1.1\r\nContent-Length: 17\r\n\r\n" + std::string(17, 'a')},
      {"length past 64 bits", "POST / HTTP/1.1\r\nContent-Length: 99999999999999999999999\r\n\r\nok"},
      {"body shorter than announced", "POST / HTTP/1.1\r\nContent-Length: 10\r\n\r\nabc"},
      {"request line not UTF-8", "GET /\xff\xfe HTTP/1.1\r\n\r\n"},
      {"header line not UTF-8", "GET / HTTP/1.1\r\nA: \xc3\x28\r\n\r\n"},
  };
  for (const auto& [name, bytes] : refused) {
    SCOPED_TRACE(name);
    EXPECT_EQ(raw_exchange(server->port(), bytes), "");
  }
  // A client that stops sending mid-head is dropped after the receive time-out.
  EXPECT_EQ(raw_exchange(server->port(), "GET / HTTP/1.1\r\nHost:", false), "");
  // Still 1: none of the refused or cut-off requests reached the handler.
  EXPECT_EQ(handled.load(), 1);
}

// Bytes to send, the expected status after "HTTP/1.1 ", and the HeadRefusal whose
// head_refusal_answer text must appear in the reply body.
struct RefusedCase {
  const char* name;
  std::string bytes;
  const char* status_line;
  HeadRefusal why;
};

// A head over the limits or against the rules is answered at once with its
// status and text, whatever follows it, and the connection is ended; the
// handler never sees it.
TEST(HttpServerRead, RefusedHeadsAreAnsweredAndClosed) {
  HttpLimits limits;
  // Small limits keep each case short. A line may hold 64 bytes, a head 4 headers and 256 bytes in
  // all.
  limits.max_header_line_bytes = 64;
  limits.max_header_count = 4;
  limits.max_head_bytes = 256;
  std::atomic<int> handled{0};
  auto server = testing::counting_echo_server(handled, limits);
  ASSERT_TRUE(server);
  // Builds n header lines, each `length` bytes before its CRLF. "H", one digit and ": " take 4
  // bytes, so lines(1, 65) is one byte over the 64-byte line limit.
  auto lines = [](int n, std::size_t length) {
    std::string out;
    for (int i = 0; i < n; ++i) out += "H" + std::to_string(i) + ": " + std::string(length - 4, 'v') + "\r\n";
    return out;
  };
  const std::string get = "GET / HTTP/1.1\r\n";
  const std::string chunked_body = "5\r\nhello\r\n0\r\n\r\n";
  using R = HeadRefusal;
  // In "whole head over its limit", each of the 4 lines is 62 bytes and under the line limit, and
  // 4 headers is exactly the count limit. With CRLFs, the 16-byte request line and the final CRLF,
  // the head comes to 274 bytes, over 256. The 2 MiB request line never ends yet still gets 414.
  const RefusedCase cases[] = {
      // Content-Length
      {"two different lengths", "POST / HTTP/1.1\r\nContent-Length: 5\r\nContent-Length: 6\r\n\r\nhello",
       "400 Bad Request", R::conflicting_content_length},
      {"a list of different lengths", "POST / HTTP/1.1\r\nContent-Length: 5, 6\r\n\r\nhello", "400 Bad Request",
       R::conflicting_content_length},
      {"length not a number", "POST / HTTP/1.1\r\nContent-Length: abc\r\n\r\nxyz", "400 Bad Request",
       R::bad_content_length},
      {"length with a sign", "POST / HTTP/1.1\r\nContent-Length: +2\r\n\r\nok", "400 Bad Request",
       R::bad_content_length},
      {"negative length", "POST / HTTP/1.1\r\nContent-Length: -2\r\n\r\nok", "400 Bad Request",
       R::bad_content_length},
      {"empty length", "POST / HTTP/1.1\r\nContent-Length:\r\n\r\n", "400 Bad Request", R::bad_content_length},
      // Transfer-Encoding
      {"chunked body", "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n" + chunked_body,
       "411 Length Required", R::chunked_body},
      {"chunked body with a length", "POST / HTTP/1.1\r\nContent-Length: 5\r\nTransfer-Encoding: chunked\r\n\r\n" +
       chunked_body, "400 Bad Request", R::length_and_encoding},
      {"another coding", "POST / HTTP/1.1\r\nTransfer-Encoding: gzip, chunked\r\n\r\n" + chunked_body,
       "501 Not Implemented", R::unknown_coding},
      {"chunked not last", "POST / HTTP/1.1\r\nTransfer-Encoding: chunked, gzip\r\n\r\n", "400 Bad Request",
       R::bad_transfer_encoding},
      // Limits
      {"request line over the limit", "GET /" + std::string(70, 'p') + " HTTP/1.1\r\n\r\n", "414 URI Too Long",
       R::request_line_too_long},
      {"endless request line", "GET /" + std::string(2u << 20, 'p'), "414 URI Too Long", R::request_line_too_long},
      {"header line over the limit", get + lines(1, 65) + "\r\n", "431 Request Header Fields Too Large",
       R::line_too_long},
      {"one header too many", get + lines(5, 10) + "\r\n", "431 Request Header Fields Too Large",
       R::too_many_headers},
      {"whole head over its limit", get + lines(4, 62) + "\r\n", "431 Request Header Fields Too Large",
       R::head_too_large},
      // Request line
      {"method alone", "GET\r\n\r\n", "400 Bad Request", R::bad_request_line},
      {"no version", "GET /\r\n\r\n", "400 Bad Request", R::bad_request_line},
      {"two spaces", "GET  / HTTP/1.1\r\n\r\n", "400 Bad Request", R::bad_request_line},
      {"version in lower case", "GET / http/1.1\r\n\r\n", "400 Bad Request", R::bad_request_line},
      {"another version", "GET / HTTP/2.0\r\n\r\n", "505 HTTP Version Not Supported", R::unsupported_version},
      // Header lines
      {"header without a colon", get + "nonsense\r\n\r\n", "400 Bad Request", R::bad_header_line},
      {"white space before the colon", get + "Content-Length : 5\r\n\r\nhello", "400 Bad Request",
       R::bad_header_line},
      {"a CR inside a line", get + "A: 1\rContent-Length: 5\r\n\r\nhello", "400 Bad Request", R::bad_header_line},
      {"folded header", get + "A: 1\r\n  2\r\n\r\n", "400 Bad Request", R::folded_line},
      {"white space before the first header", get + " Content-Length: 5\r\n\r\nhello", "400 Bad Request",
       R::folded_line},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // reply_and_end reports both the reply and whether the server then closed the connection; each
    // case needs both.
    testing::ReplyAndEnd a = testing::reply_and_end(server->port(), c.bytes);
    EXPECT_TRUE(a.ended) << "the connection was not ended after the reply";
    EXPECT_EQ(testing::status_line_of(a.reply), std::string("HTTP/1.1 ") + c.status_line);
    std::string text(head_refusal_answer(c.why).text);
    // With default refusals the body is the JSON error object carrying the refusal's own text.
    EXPECT_EQ(testing::body_of(a.reply), "{\"ok\":false,\"error\":\"" + text + "\"}");
  }
  // No refused head ever reached the handler.
  EXPECT_EQ(handled.load(), 0);
  // The server goes on serving.
  auto fine = http_request("127.0.0.1", server->port(), "GET", "/fine", {}, "");
  ASSERT_TRUE(fine.has_value()) << fine.error();
  EXPECT_EQ(fine->status, 200);
}

// Each server puts the refusal in its own words.
TEST(HttpServerRead, ARefusedHeadIsToldInTheServersWords) {
  HttpRefusals refusals;
  // bad_head receives the status and refusal text and builds the whole reply, so its content type
  // and extra headers replace the defaults.
  refusals.bad_head = [](int status, std::string_view text) {
    return HttpResponse{status, "text/plain; charset=utf-8", "propio: " + std::string(text), {{"X-Own", "1"}}};
  };
  // Port 0 lets the system choose a free port, which port() then reports.
  auto server = HttpServer::start("127.0.0.1", 0, echo, {}, nullptr, refusals);
  ASSERT_TRUE(server.has_value()) << server.error();
  std::string reply =
      raw_exchange((*server)->port(), "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n");
  // The custom content type must come right after the status line, in place of the default.
  EXPECT_EQ(reply.rfind("HTTP/1.1 411 Length Required\r\nContent-Type: text/plain; charset=utf-8\r\n", 0), 0u)
      << reply;
  EXPECT_NE(reply.find("\r\nX-Own: 1\r\n"), std::string::npos) << reply;
  EXPECT_EQ(testing::body_of(reply),
            "propio: Se requiere Content-Length: el cuerpo no puede enviarse por partes (chunked).");
}

TEST(HttpServerReply, FormatIsExact) {
  // The expected bytes fix the header order: Content-Type, Content-Length, the response's own
  // headers, then Connection: close and a blank line. Content-Length 7 is the byte count of
  // {"x":1}.
  HttpResponse r{404, "application/json; charset=utf-8", "{\"x\":1}", {{"Cache-Control", "no-store"}}};
  EXPECT_EQ(format_http_response(r),
            "HTTP/1.1 404 Not Found\r\nContent-Type: application/json; charset=utf-8\r\nContent-Length: 7\r\n"
            "Cache-Control: no-store\r\nConnection: close\r\n\r\n{\"x\":1}");
  // A header value cannot smuggle in a header of its own.
  HttpResponse evil{200, "text/plain", "", {{"X-A", "1\r\nSet-Cookie: a=b"}}};
  // CR and LF are stripped from header values, so the injected text stays inside the single X-A
  // line.
  EXPECT_EQ(format_http_response(evil),
            "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 0\r\nX-A: 1Set-Cookie: a=b\r\n"
            "Connection: close\r\n\r\n");
  const std::pair<int, const char*> lines[] = {{200, "200 OK"},
                                               {400, "400 Bad Request"},
                                               {401, "401 Unauthorized"},
                                               {403, "403 Forbidden"},
                                               {404, "404 Not Found"},
                                               {405, "405 Method Not Allowed"},
                                               {411, "411 Length Required"},
                                               {413, "413 Payload Too Large"},
                                               {414, "414 URI Too Long"},
                                               {431, "431 Request Header Fields Too Large"},
                                               {500, "500 Internal Server Error"},
                                               {501, "501 Not Implemented"},
                                               {505, "505 HTTP Version Not Supported"}};
  // http_status_line gives code and reason only, without the "HTTP/1.1 " prefix.
  for (const auto& [code, text] : lines) EXPECT_EQ(http_status_line(code), text);
}

TEST(HttpServerReply, HandlerFaultAnswers500AndServerGoesOn) {
  // Only /boom throws, so the second request shows the server survives the fault.
  auto server = start_server([](const HttpRequest& r) -> HttpResponse {
    if (r.path == "/boom") throw std::runtime_error("boom");
    return echo(r);
  });
  ASSERT_TRUE(server);
  auto bad = http_request("127.0.0.1", server->port(), "GET", "/boom", {}, "");
  ASSERT_TRUE(bad.has_value()) << bad.error();
  EXPECT_EQ(bad->status, 500);
  // The 500 reply carries a fixed JSON error body.
  EXPECT_EQ(bad->body, "{\"ok\":false,\"error\":\"Error interno del servidor.\"}");
  auto good = http_request("127.0.0.1", server->port(), "GET", "/fine", {}, "");
  ASSERT_TRUE(good.has_value()) << good.error();
  EXPECT_EQ(good->status, 200);
}

TEST(HttpServerThreads, HandlersRunSideBySide) {
  // Four requests are held inside the handler at the same time; the worker
  // pool runs them side by side, so they all arrive and all get their reply.
  constexpr int kClients = 4;
  // Handlers share this counter under the mutex.
  std::mutex mu;
  std::condition_variable cv;
  int inside = 0;
  auto server = start_server([&](const HttpRequest& r) {
    std::unique_lock<std::mutex> g(mu);
    ++inside;
    cv.notify_all();
    // Each handler blocks until all four are inside at once. If the pool ran fewer at a time, the
    // waits would end after 20 s and answer 500, so four 200s prove all four ran side by side.
    bool all = cv.wait_for(g, std::chrono::seconds(20), [&] { return inside == kClients; });
    return HttpResponse{all ? 200 : 500, "text/plain", r.path, {}};
  });
  ASSERT_TRUE(server);
  std::vector<std::future<Outcome<HttpClientReply>>> calls;
  for (int i = 0; i < kClients; ++i) {
    // i is captured by value so each request gets its own path "/i", which is matched against its
    // reply below.
    calls.push_back(std::async(std::launch::async, [&, i] {
      return http_request("127.0.0.1", server->port(), "GET", "/" + std::to_string(i), {}, "");
    }));
  }
  for (int i = 0; i < kClients; ++i) {
    auto reply = calls[i].get();
    ASSERT_TRUE(reply.has_value()) << reply.error();
    EXPECT_EQ(reply->status, 200);
    EXPECT_EQ(reply->body, "/" + std::to_string(i));
  }
}

TEST(HttpServerLifecycle, StopWaitsForRunningHandlersAndFreesThePort) {
  std::promise<void> entered;
  std::promise<void> release;
  auto released = release.get_future().share();
  // A plain bool is enough: only the first client's request ever reaches the handler, because the
  // second client never finishes its head.
  bool entered_once = false;
  auto server = start_server([&](const HttpRequest& r) {
    if (!entered_once) {
      entered_once = true;
      entered.set_value();
    }
    // Blocks the handler until the test releases it, after the stop has begun.
    released.wait();
    return HttpResponse{200, "text/plain", "late but delivered", {}};
  });
  ASSERT_TRUE(server);
  std::uint16_t port = server->port();

  auto call = std::async(std::launch::async, [&] { return http_request("127.0.0.1", port, "GET", "/", {}, ""); });
  // Ensures the handler is running before the server is stopped.
  entered.get_future().wait();
  // A second client is still sending its head: stopping cuts it off.
  auto idle_sock = connect_tcp("127.0.0.1", port, 2000);
  ASSERT_TRUE(idle_sock.has_value());
  ASSERT_TRUE(send_all(*idle_sock, "GET / HTTP/1.1\r\n").has_value());

  // Destroying the server on another thread lets the test check that destruction blocks while the
  // handler is still inside.
  auto stopping = std::async(std::launch::async, [&] { server.reset(); });
  EXPECT_EQ(stopping.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout)
      << "the server went away while its handler was still running";
  // Releasing the handler lets the blocked destruction finish.
  release.set_value();
  stopping.get();

  auto reply = call.get();
  ASSERT_TRUE(reply.has_value()) << reply.error();
  EXPECT_EQ(reply->body, "late but delivered");
  char c;
  set_receive_timeout(*idle_sock, 20000);
  // An error or zero bytes both mean the connection ended without a reply. The 20 s time-out keeps
  // a hung socket from hanging the test.
  auto n = receive_some(*idle_sock, &c, 1);
  EXPECT_TRUE(!n || *n == 0) << "the half-sent request got a reply";

  // The port is free again.
  auto again = HttpServer::start("127.0.0.1", port, echo);
  EXPECT_TRUE(again.has_value()) << (again ? "" : again.error());
}

TEST(HttpServerLifecycle, HandlerCanStopItsServer) {
  // Set only after start, but before any request is sent, so the handler always sees a valid
  // pointer.
  HttpServer* self = nullptr;
  auto server = start_server([&](const HttpRequest&) {
    // Asking to stop from inside a handler must not prevent this reply from being delivered.
    self->request_stop();
    return HttpResponse{200, "application/json; charset=utf-8", "{\"ok\":true}", {}};
  });
  ASSERT_TRUE(server);
  self = server.get();
  auto reply = http_request("127.0.0.1", server->port(), "POST", "/admin/shutdown", {}, "");
  ASSERT_TRUE(reply.has_value()) << reply.error();
  EXPECT_EQ(reply->body, "{\"ok\":true}");
  // wait() returns only once the stop the handler requested has finished.
  server->wait();
  EXPECT_TRUE(server->stopped());
}

TEST(HttpServerLifecycle, BusyPortIsReported) {
  auto first = start_server(echo);
  ASSERT_TRUE(first);
  auto second = HttpServer::start("127.0.0.1", first->port(), echo);
  ASSERT_FALSE(second.has_value());
  // The error starts with a fixed prefix naming the address and port, followed by the system's
  // reason; the size check proves that reason is not empty.
  std::string prefix = "No se pudo abrir el puerto 127.0.0.1:" + std::to_string(first->port()) + ": ";
  EXPECT_EQ(second.error().rfind(prefix, 0), 0u) << second.error();
  EXPECT_GT(second.error().size(), prefix.size());
}

}  // namespace
}  // namespace carbunex
