// A one-shot HTTP/1.1 client for the program's own servers: one connection,
// one request written whole, the reply read until the server closes. Used by
// the tests and the benchmark against the web-ui host, and as the transport
// under the register-to-register calls.
//
// Blocks the calling thread for the whole exchange; holds no shared state,
// so any number of threads may call it at once.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/outcome.h"

namespace carbunex {

struct HttpClientTimeouts {
  int connect_ms = 3000;
  int receive_ms = 12000;  // per read: this long without data ends the call
  int send_ms = 5000;
};

struct HttpClientReply {
  int status = 0;
  // Names lower-cased and trimmed, values trimmed, in arrival order.
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;

  std::optional<std::string> header(std::string_view lower_name) const;
};

// Where an exchange failed, for callers that word each case themselves.
enum class HttpFailure {
  resolve,     // the host does not resolve
  no_address,  // it resolved to nothing
  connect,     // refused, unreachable or too slow
  send,        // writing the request failed
  receive,     // reading failed, a read time-out included (bytes so far are dropped)
  bad_reply,   // no head, no status, a cut-off body or a reply that is too large
};
struct HttpError {
  HttpFailure kind;
  std::string detail;  // the system's text, or what was wrong with the reply
};

// The request head is "{method} {path} HTTP/1.1", then Host ("{host}:{port}"
// unless `headers` has one), the given headers in order, Content-Length and
// Connection: close. Replies larger than max_reply_bytes are refused.
std::expected<HttpClientReply, HttpError> http_exchange(const std::string& host, std::uint16_t port,
                                                        const std::string& method, const std::string& path,
                                                        const std::vector<std::pair<std::string, std::string>>& headers,
                                                        const std::string& body, HttpClientTimeouts timeouts = {},
                                                        std::size_t max_reply_bytes = 256u * 1024u * 1024u);

// The same with one Spanish message for every failure.
Outcome<HttpClientReply> http_request(const std::string& host, std::uint16_t port, const std::string& method,
                                      const std::string& path,
                                      const std::vector<std::pair<std::string, std::string>>& headers,
                                      const std::string& body, HttpClientTimeouts timeouts = {});

}  // namespace carbunex
