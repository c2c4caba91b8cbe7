// Requests to a sync server named by its cleaned address
// ("http://host:port" or "https://host:port", with an optional path in front
// of the routes). Plain HTTP goes over the program's own client; https over
// libcurl, certificates verified, so the store's token never crosses the
// internet in the clear. Blocks the calling thread; holds no shared state.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/outcome.h"
#include "platform/net/http_client.h"

namespace carbunex {

struct CloudAddress {
  bool secure = false;  // https
  std::string host;
  std::uint16_t port = 80;
  std::string base_path;  // "" or "/prefix", never ending in "/"
};

// Reads a cleaned address; the error text says what is wrong with it.
Outcome<CloudAddress> parse_cloud_address(std::string_view normalized_url);

// Whole-request time limits of the calls the sync client makes.
inline constexpr int kSyncRequestTimeoutMs = 15000;
inline constexpr int kConnectionTestTimeoutMs = 6000;

// The longest a request waits to be tried again after a 503 that asks it to
// (Retry-After in seconds), and the least of its time limit that must be
// left for the second try to be worth making.
inline constexpr int kMaxRetryWaitMs = 5000;
inline constexpr int kLeastRetryTimeMs = 2000;

// One request; a transport failure is the client's description, any status
// is a reply. A 503 with Retry-After is tried once more after the wait it
// asks for (at most kMaxRetryWaitMs) when what is left of timeout_ms allows
// it, and the second answer is the reply: a server that is only busy for a
// moment does not fail the round.
Outcome<HttpClientReply> cloud_request(const CloudAddress& addr, std::string_view method, std::string_view route,
                                       const std::vector<std::pair<std::string, std::string>>& headers,
                                       const std::string& body, int timeout_ms);

// The status of a reply that refuses a body for its size.
inline constexpr int kHttpPayloadTooLarge = 413;
// The message of a request the server refused for its size.
std::string too_large_text(std::size_t body_bytes);

// "404 Not Found": the code and its standard reason phrase.
std::string status_with_reason(int status);

}  // namespace carbunex
