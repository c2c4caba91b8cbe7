/*
 * Runs a blocking HTTP/1.1 exchange over a fresh TCP connection from socket.h: the request head
 * and body are sent in full, the reply is read until the server closes, then split at the first
 * blank line into a parsed head and a body. Connect failures are mapped to HttpFailure kinds, and
 * http_request turns each kind into one Spanish message naming host and port.
 */
#include "platform/net/http_client.h"

#include <charconv>

#include "platform/net/http_text.h"
#include "platform/net/socket.h"

namespace carbunex {

namespace {

// Trimmed and lower-cased, so "Host", "HOST" and " host " all count as the caller's own Host
// header.
bool names_host(const std::string& name) { return ascii_lower(trim_http_space(name)) == "host"; }

std::unexpected<HttpError> error(HttpFailure kind, std::string detail) {
  return std::unexpected(HttpError{kind, std::move(detail)});
}

// Splits "HTTP/1.1 200 OK\r\nName: value\r\n..." into status and headers.
std::expected<HttpClientReply, HttpError> parse_head(std::string_view head) {
  HttpClientReply reply;
  // With no line break the whole head is the status line and no headers follow.
  std::size_t eol = head.find("\r\n");
  std::string_view status_line = head.substr(0, eol);
  if (!status_line.starts_with("HTTP/")) return error(HttpFailure::bad_reply, "no status line");
  std::size_t sp = status_line.find(' ');
  if (sp == std::string_view::npos) return error(HttpFailure::bad_reply, "no status code");
  // The three characters after the first space; in "HTTP/1.1 200 OK" that is "200". A line cut
  // short such as "HTTP/1.1 20" yields fewer and fails the size check, and "2x0" fails the pointer
  // check.
  std::string_view code = status_line.substr(sp + 1, 3);
  auto [ptr, ec] = std::from_chars(code.data(), code.data() + code.size(), reply.status);
  if (ec != std::errc() || ptr != code.data() + code.size() || code.size() != 3) {
    return error(HttpFailure::bad_reply, "bad status code");
  }
  std::string_view rest = eol == std::string_view::npos ? std::string_view{} : head.substr(eol + 2);
  while (!rest.empty()) {
    std::size_t end = rest.find("\r\n");
    std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 2);
    std::size_t colon = line.find(':');
    // A line without a colon is skipped rather than failing the reply.
    if (colon == std::string_view::npos) continue;
    reply.headers.emplace_back(ascii_lower(trim_http_space(line.substr(0, colon))), std::string(trim_http_space(line.substr(colon + 1))));
  }
  return reply;
}

}  // namespace

std::optional<std::string> HttpClientReply::header(std::string_view lower_name) const {
  // Walks from the end, so when a name repeats the last value wins.
  for (auto it = headers.rbegin(); it != headers.rend(); ++it) {
    if (it->first == lower_name) return it->second;
  }
  return std::nullopt;
}

std::expected<HttpClientReply, HttpError> http_exchange(const std::string& host, std::uint16_t port,
                                                        const std::string& method, const std::string& path,
                                                        const std::vector<std::pair<std::string, std::string>>& headers,
                                                        const std::string& body, HttpClientTimeouts timeouts,
                                                        std::size_t max_reply_bytes) {
  auto sock = connect_tcp(host, port, timeouts.connect_ms);
  if (!sock) {
    switch (sock.error().kind) {
      case ConnectFailure::resolve: return error(HttpFailure::resolve, sock.error().detail);
      case ConnectFailure::no_address: return error(HttpFailure::no_address, sock.error().detail);
      case ConnectFailure::connect: return error(HttpFailure::connect, sock.error().detail);
    }
  }
  set_receive_timeout(*sock, timeouts.receive_ms);
  set_send_timeout(*sock, timeouts.send_ms);

  std::string head = method + " " + path + " HTTP/1.1\r\n";
  bool has_host = false;
  // All caller headers are scanned before any is written, because the default Host must come
  // first.
  for (const auto& h : headers) has_host = has_host || names_host(h.first);
  if (!has_host) head += "Host: " + host + ":" + std::to_string(port) + "\r\n";
  for (const auto& [name, value] : headers) head += name + ": " + value + "\r\n";
  // Content-Length is sent even for an empty body, as 0, and Connection: close makes the server
  // end the stream, which is how the read loop below knows the reply is complete.
  head += "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n";

  if (auto sent = send_all(*sock, head); !sent) return error(HttpFailure::send, sent.error());
  if (!body.empty()) {
    if (auto sent = send_all(*sock, body); !sent) return error(HttpFailure::send, sent.error());
  }

  std::string received;
  char buf[16384];
  // A read of zero bytes means the server closed; any read error, a time-out included, fails the
  // whole call.
  for (;;) {
    auto n = receive_some(*sock, buf, sizeof buf);
    if (!n) return error(HttpFailure::receive, n.error());
    if (*n == 0) break;
    // Checked before appending, so the buffer never exceeds the limit: with a limit of 1024 and
    // 1000 bytes held, a further 100-byte read fails.
    if (received.size() + *n > max_reply_bytes) return error(HttpFailure::bad_reply, "reply too large");
    received.append(buf, *n);
  }

  // The head ends at the first blank line; the body is everything after its four bytes.
  std::size_t blank = received.find("\r\n\r\n");
  if (blank == std::string::npos) return error(HttpFailure::bad_reply, "no reply head");
  auto reply = parse_head(std::string_view(received).substr(0, blank));
  if (!reply) return reply;
  reply->body = received.substr(blank + 4);
  // A server that announces a length and closes early has been cut off.
  if (auto len = reply->header("content-length")) {
    std::size_t announced = 0;
    // A value that is not a whole decimal number is ignored and the body is kept as read.
    auto [ptr, ec] = std::from_chars(len->data(), len->data() + len->size(), announced);
    if (ec == std::errc() && ptr == len->data() + len->size()) {
      // Fewer bytes than announced is a cut-off reply; more are trimmed, so "okjunk" with
      // Content-Length 2 becomes "ok".
      if (reply->body.size() < announced) return error(HttpFailure::bad_reply, "reply cut off");
      reply->body.resize(announced);
    }
  }
  return reply;
}

Outcome<HttpClientReply> http_request(const std::string& host, std::uint16_t port, const std::string& method,
                                      const std::string& path,
                                      const std::vector<std::pair<std::string, std::string>>& headers,
                                      const std::string& body, HttpClientTimeouts timeouts) {
  auto reply = http_exchange(host, port, method, path, headers, body, timeouts);
  if (reply) return std::move(*reply);
  std::string addr = host + ":" + std::to_string(port);
  const HttpError& e = reply.error();
  switch (e.kind) {
    case HttpFailure::resolve:
    case HttpFailure::no_address: return fail("Dirección inválida: " + addr + " (" + e.detail + ")");
    case HttpFailure::connect: return fail("No se pudo conectar con " + addr + ": " + e.detail);
    case HttpFailure::send:
    case HttpFailure::receive: return fail("Error de comunicación con " + addr + ": " + e.detail);
    // A bad reply leaves the switch and gets the final message below.
    case HttpFailure::bad_reply: break;
  }
  return fail("Respuesta HTTP inválida de " + addr + ": " + e.detail);
}

}  // namespace carbunex
