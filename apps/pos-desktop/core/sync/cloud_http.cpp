/*
 * Splits a cleaned sync address into scheme, host, port and path, and sends requests to it. https
 * goes through https_request with a full URL and header lines; plain http goes through
 * http_exchange with host, port and path. cloud_request makes one request. Only on a 503 whose
 * Retry-After is whole seconds does it sleep and try once more, within what is left of the time
 * limit. The two text helpers build messages for status codes and oversized bodies; nothing is
 * kept between calls.
 */
#include "sync/cloud_http.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>
#include <thread>

#include <charconv>

#include "platform/net/https_client.h"

namespace carbunex {

Outcome<CloudAddress> parse_cloud_address(std::string_view url) {
  constexpr std::string_view kHttp = "http://";
  constexpr std::string_view kHttps = "https://";
  CloudAddress out;
  std::string_view rest;
  if (url.starts_with(kHttps)) {
    out.secure = true;
    out.port = 443;
    rest = url.substr(kHttps.size());
  } else if (url.starts_with(kHttp)) {
    rest = url.substr(kHttp.size());
  } else {
    return fail("dirección sin http://");
  }
  // The authority runs to the first '/', or to the end when there is none.
  std::size_t slash = rest.find('/');
  std::string_view authority = rest.substr(0, slash);
  if (slash != std::string_view::npos) {
    out.base_path = std::string(rest.substr(slash));
    while (!out.base_path.empty() && out.base_path.back() == '/') out.base_path.pop_back();
  }
  std::string_view host = authority;
  std::string_view port_text;
  // Brackets are checked first because an IPv6 host holds colons. Example: "[::1]:9000" gives host
  // "::1" and port "9000". Other hosts split at the last colon.
  if (authority.starts_with('[')) {
    std::size_t close = authority.find(']');
    if (close == std::string_view::npos) return fail("dirección IPv6 sin ']'");
    host = authority.substr(1, close - 1);
    std::string_view after = authority.substr(close + 1);
    if (!after.empty()) {
      // After ']', only ":port" is accepted.
      if (after.front() != ':') return fail("dirección inválida");
      port_text = after.substr(1);
    }
  } else if (std::size_t colon = authority.rfind(':'); colon != std::string_view::npos) {
    host = authority.substr(0, colon);
    port_text = authority.substr(colon + 1);
  }
  if (host.empty()) return fail("dirección sin equipo");
  // "h:" leaves an empty port text, so the default port is kept.
  if (!port_text.empty()) {
    unsigned value = 0;
    auto [end, ec] = std::from_chars(port_text.data(), port_text.data() + port_text.size(), value);
    // The whole text must be digits in 1..65535, so "h:0" and "h:70000" fail.
    if (ec != std::errc() || end != port_text.data() + port_text.size() || value == 0 || value > 65535) {
      return fail("puerto inválido: " + std::string(port_text));
    }
    out.port = static_cast<std::uint16_t>(value);
  }
  out.host = std::string(host);
  return out;
}

namespace {

Outcome<HttpClientReply> request_once(const CloudAddress& addr, std::string_view method, std::string_view route,
                                      const std::vector<std::pair<std::string, std::string>>& headers,
                                      const std::string& body, int timeout_ms) {
  if (addr.secure) {
    // Only a bracketed IPv6 host can hold ':', so it is put back in brackets for the URL.
    const bool ipv6 = addr.host.find(':') != std::string::npos;
    std::string url = "https://" + (ipv6 ? "[" + addr.host + "]" : addr.host) + ":" + std::to_string(addr.port) +
                      addr.base_path + std::string(route);
    std::vector<std::string> lines;
    lines.reserve(headers.size());
    for (const auto& [name, value] : headers) lines.push_back(name + ": " + value);
    auto r = https_request(std::string(method), url, lines, body, timeout_ms);
    if (!r) return fail(r.error());
    HttpClientReply reply{static_cast<int>(r->status), {}, std::move(r->body)};
    // The https reply passes on only Retry-After, as a lower-case header, so asked_wait_ms reads
    // both transports alike.
    if (r->retry_after_seconds) reply.headers.emplace_back("retry-after", std::to_string(*r->retry_after_seconds));
    return reply;
  }
  // The same limit applies to each of connect, receive and send.
  HttpClientTimeouts t{.connect_ms = timeout_ms, .receive_ms = timeout_ms, .send_ms = timeout_ms};
  auto r = http_exchange(addr.host, addr.port, std::string(method), addr.base_path + std::string(route), headers, body,
                         t);
  if (!r) return fail(r.error().detail);
  return std::move(*r);
}

// The wait a busy reply asks for before another try; none when it is not
// one, or does not say when (in seconds).
std::optional<int> asked_wait_ms(const HttpClientReply& r) {
  constexpr int kServiceUnavailable = 503;
  if (r.status != kServiceUnavailable) return std::nullopt;
  auto value = r.header("retry-after");
  if (!value || value->empty()) return std::nullopt;
  unsigned long seconds = 0;
  auto [end, ec] = std::from_chars(value->data(), value->data() + value->size(), seconds);
  if (ec != std::errc() || end != value->data() + value->size()) return std::nullopt;
  // Capped at kMaxRetryWaitMs: "Retry-After: 30" gives min(30, 5) × 1000 = 5000 ms. A value that
  // is not plain digits gives no retry.
  return static_cast<int>(std::min<unsigned long>(seconds, kMaxRetryWaitMs / 1000) * 1000);
}

}  // namespace

Outcome<HttpClientReply> cloud_request(const CloudAddress& addr, std::string_view method, std::string_view route,
                                       const std::vector<std::pair<std::string, std::string>>& headers,
                                       const std::string& body, int timeout_ms) {
  const auto started = std::chrono::steady_clock::now();
  auto first = request_once(addr, method, route, headers, body, timeout_ms);
  // Transport failures are returned at once, without a retry.
  if (!first) return first;
  const auto wait_ms = asked_wait_ms(*first);
  if (!wait_ms) return first;
  const auto spent_ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count();
  // Example: with a 15000 ms limit, a first try taking 1000 ms and a 5000 ms wait, 9000 ms are
  // left, so the request sleeps and retries with 9000. Had the first try taken 9000 ms, 1000 <
  // 2000 would return the 503.
  const long long left_ms = timeout_ms - spent_ms - *wait_ms;
  if (left_ms < kLeastRetryTimeMs) return first;
  std::this_thread::sleep_for(std::chrono::milliseconds(*wait_ms));
  // The second answer is returned whatever its status, so there is never a third try.
  return request_once(addr, method, route, headers, body, static_cast<int>(left_ms));
}

// Codes not listed, 200 among them, come back as the number alone: "200".
std::string status_with_reason(int status) {
  const char* reason = "";
  switch (status) {
    case 100: reason = "Continue"; break;
    case 101: reason = "Switching Protocols"; break;
    case 300: reason = "Multiple Choices"; break;
    case 301: reason = "Moved Permanently"; break;
    case 302: reason = "Found"; break;
    case 303: reason = "See Other"; break;
    case 304: reason = "Not Modified"; break;
    case 307: reason = "Temporary Redirect"; break;
    case 308: reason = "Permanent Redirect"; break;
    case 400: reason = "Bad Request"; break;
    case 401: reason = "Unauthorized"; break;
    case 403: reason = "Forbidden"; break;
    case 404: reason = "Not Found"; break;
    case 405: reason = "Method Not Allowed"; break;
    case 408: reason = "Request Timeout"; break;
    case 409: reason = "Conflict"; break;
    case 413: reason = "Payload Too Large"; break;
    case 429: reason = "Too Many Requests"; break;
    case 500: reason = "Internal Server Error"; break;
    case 501: reason = "Not Implemented"; break;
    case 502: reason = "Bad Gateway"; break;
    case 503: reason = "Service Unavailable"; break;
    case 504: reason = "Gateway Timeout"; break;
    default: break;
  }
  std::string out = std::to_string(status);
  if (*reason != '\0') {
    out += ' ';
    out += reason;
  }
  return out;
}

std::string too_large_text(std::size_t body_bytes) {
  char size[32];
  // Example: 1572864 bytes gives "1.5 MiB".
  std::snprintf(size, sizeof size, "%.1f MiB", static_cast<double>(body_bytes) / (1024.0 * 1024.0));
  return std::string("El servidor de sincronización rechazó el envío por ser demasiado grande (") + size + ").";
}

}  // namespace carbunex
