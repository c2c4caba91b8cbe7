// The bounds under which every HTTP server of the program reads requests:
// the web-ui host, the LAN server of the main register and the sync server
// all take one of the named sets below, so a peer that is slow, idle or
// sends too much is cut off the same way everywhere.
//
// Memory a server can hold for requests is bounded by
//   body_budget_bytes                                      (large bodies)
//   + max_connections * (unbudgeted_body_bytes + max_head_bytes)
// whatever the peers announce or send. Plain values: copy them freely.
#pragma once

#include <cstddef>

namespace carbunex {

struct HttpLimits {
  // One request.
  std::size_t max_body_bytes = 16u * 1024u * 1024u;  // exactly this many is accepted
  std::size_t max_header_line_bytes = 8u * 1024u;    // one head line (the request line too), line end excluded
  std::size_t max_header_count = 100;                // header lines after the request line
  std::size_t max_head_bytes = 64u * 1024u;          // the whole head, line ends included

  // Time, all in milliseconds.
  int receive_timeout_ms = 15000;  // longest silence of a peer while its request is read
  int head_timeout_ms = 10000;     // from accept to the blank line that ends the head
  int request_timeout_ms = 30000;  // from accept to the last byte of the body
  int reply_timeout_ms = 30000;    // writing the whole reply

  // The whole server.
  std::size_t max_connections = 64;  // held at once: being read, waiting or being answered
  std::size_t worker_threads = 16;   // handlers running at once (a fixed pool)
  // Bodies above unbudgeted_body_bytes take their announced length from this
  // shared budget before a byte of them is read, and give it back when the
  // request is done. One that cannot get it within budget_wait_ms is
  // answered 503. Small bodies need none, so small calls always get through.
  std::size_t body_budget_bytes = 64u * 1024u * 1024u;
  std::size_t unbudgeted_body_bytes = 64u * 1024u;
  int budget_wait_ms = 5000;
};

// The browser host on 127.0.0.1: page files and commands from this machine
// only, so a whole request arrives in well under the 30 seconds it is given.
// Reading a command's JSON takes about three times its body again, so two
// 16 MiB calls at once (one person at one page) keep the host well under
// 300 MB however many large requests arrive.
inline constexpr HttpLimits kWebUiHttpLimits = [] {
  HttpLimits l;
  l.body_budget_bytes = 32u * 1024u * 1024u;
  return l;
}();

// The main register's LAN server: requests cross Wi-Fi, so a 16 MiB body
// gets two minutes; a silent peer is still dropped after 15 seconds.
inline constexpr HttpLimits kLanHttpLimits = [] {
  HttpLimits l;
  l.receive_timeout_ms = 15000;
  l.request_timeout_ms = 120000;
  l.reply_timeout_ms = 120000;
  return l;
}();

// The sync server (cloud or Wi-Fi hub): like the LAN server, with the
// 20-second read time-out its clients are written against.
inline constexpr HttpLimits kSyncHttpLimits = [] {
  HttpLimits l;
  l.receive_timeout_ms = 20000;
  l.request_timeout_ms = 120000;
  l.reply_timeout_ms = 120000;
  return l;
}();

}  // namespace carbunex
