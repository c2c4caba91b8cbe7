// A small HTTP(S) GET for the few outside services the core reads (the
// exchange-rate sources). One request per call with a limit on the whole
// request, reply body included; redirects are followed and certificates
// verified. Safe to call from any thread at once: each call has its own
// handle and nothing is shared but libcurl's one-time global set-up.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/outcome.h"

namespace carbunex {

struct HttpGetReply {
  long status = 0;
  std::string body;
  std::optional<long> retry_after_seconds;  // a Retry-After in seconds, when the reply has one
};

// `headers` are whole header lines ("User-Agent: ..."). Any failure (bad
// URL, no connection, time limit, TLS, a body above 16 MiB) is an error text;
// a reply of any status is a reply.
Outcome<HttpGetReply> https_get(const std::string& url, const std::vector<std::string>& headers, long timeout_ms);

// The same for any method with a body (sent as given; none for an empty
// GET). Redirects are not followed: a POST that moved is a reply.
Outcome<HttpGetReply> https_request(const std::string& method, const std::string& url,
                                    const std::vector<std::string>& headers, const std::string& body,
                                    long timeout_ms);

}  // namespace carbunex
