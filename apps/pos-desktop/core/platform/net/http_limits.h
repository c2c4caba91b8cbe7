// The bounds under which every HTTP server of the program reads requests:
// the web-ui host, the LAN server of the main register and the sync server
// all take one of the named sets below, so a peer that is slow, idle or
// sends too much is cut off the same way everywhere.
//
// Memory a server can hold for requests is bounded by
//   body_budget_bytes         (large bodies, and heads past their first bytes)
//   + max_connections * (2 * unbudgeted_head_bytes + unbudgeted_body_bytes + 1 KiB)
// (a head in memory, parsed, takes at most about twice its bytes; the 1 KiB
// is a connection's own bookkeeping), and for replies its peers are slow to
// take by
//   reply_budget_bytes + max_connections * 5 KiB
// (replies of up to 4 KiB are never dropped for the budget), whatever the
// peers announce, send or leave unread. With the defaults: 64 MiB +
// 2048 * 33 KiB + 128 MiB + 2048 * 5 KiB, about 268 MiB.
// Plain values: copy them freely.
#pragma once

#include <cstddef>

namespace carbunex {

struct HttpLimits {
  // One request.
  std::size_t max_body_bytes = 16u * 1024u * 1024u;  // exactly this many is accepted
  std::size_t max_header_line_bytes = 8u * 1024u;    // one head line (the request line too), line end excluded
  std::size_t max_header_count = 100;                // header lines after the request line
  std::size_t max_head_bytes = 64u * 1024u;          // the whole head, line ends included
  // A head is read this far without taking anything from the shared
  // budget; one that goes on takes room for a whole head first (honest
  // heads are a few hundred bytes).
  std::size_t unbudgeted_head_bytes = 8u * 1024u;

  // Time, all in milliseconds.
  int receive_timeout_ms = 15000;  // longest silence of a peer while its request is read
  int head_timeout_ms = 10000;     // from accept to the blank line that ends the head
  int request_timeout_ms = 30000;  // from accept to the last byte of the body, at most
  // A body must come at a useful pace: it is given body_grace_ms plus its
  // announced length at min_body_bytes_per_second, and is cut off unanswered
  // when it is not all in by then, so a peer trickling a byte now and then
  // cannot hold its place for long.
  int body_grace_ms = 10000;
  std::size_t min_body_bytes_per_second = 16u * 1024u;
  int reply_timeout_ms = 30000;       // writing the whole reply
  int send_stall_timeout_ms = 10000;  // a reply the peer takes nothing of for this long is dropped

  // The whole server.
  // Held at once: waiting for a place of their address, being read, waiting
  // for or running a handler. When they are all held, the connection
  // furthest behind its own deadline gives way to a new one (see
  // http_server.h); until one does, new ones wait in the system's accept
  // queue, which holds accept_backlog (as far as net.core.somaxconn allows).
  // Replies being delivered do not count, but are never more than this
  // either. The process's open-file limit is raised to hold them all.
  std::size_t max_connections = 2048;
  int accept_backlog = 4096;
  // Held at once from one peer address, replies being delivered included;
  // 0 sets no such cap. A new connection from an address at its cap takes
  // the place of that address's connection furthest behind in sending its
  // request (told 503), or else waits, accepted but not read, for a place of
  // its address: up to address_wait_ms, then it is told 503. As many as the
  // cap may wait so per address; past that the one that has waited longest
  // is told 503 and the new one waits.
  std::size_t max_connections_per_address = 0;
  int address_wait_ms = 5000;
  // Every 503 tells the peer, in Retry-After, to try again after this many
  // seconds.
  int retry_after_seconds = 2;
  std::size_t worker_threads = 16;   // handlers running at once (a fixed pool)
  // Handlers running at once for one peer address (0: no such cap). Its
  // further requests wait their turn while other addresses' go first, so
  // one address that asks for heavy work cannot take every worker.
  std::size_t max_handlers_per_address = 0;
  // Replies are handed to the reading thread, which delivers them as the
  // peers take them; a worker never waits for a slow reader. Past this many
  // bytes of replies not yet taken, the most stalled one is dropped.
  std::size_t reply_budget_bytes = 128u * 1024u * 1024u;
  // Bodies above unbudgeted_body_bytes take their announced length from this
  // shared budget before a byte of them is read, and give it back when the
  // request is done. One that finds no room takes the share of bodies that
  // are behind their pace (they are told 503), else waits; one that cannot
  // get it within budget_wait_ms is answered 503. Small bodies need none, so
  // small calls always get through.
  std::size_t body_budget_bytes = 64u * 1024u * 1024u;
  std::size_t unbudgeted_body_bytes = 16u * 1024u;
  int budget_wait_ms = 5000;
};

// The browser host on 127.0.0.1: page files and commands from this machine
// only, so a whole request arrives in well under the 30 seconds it is given.
// Reading a command's JSON takes about three times its body again, so two
// 16 MiB calls at once (one person at one page) with 1024 connections and
// 96 MiB of replies in delivery keep the host under 270 MiB however many
// large requests arrive.
inline constexpr HttpLimits kWebUiHttpLimits = [] {
  HttpLimits l;
  l.max_connections = 1024;
  l.body_budget_bytes = 32u * 1024u * 1024u;
  l.reply_budget_bytes = 96u * 1024u * 1024u;
  l.max_connections_per_address = 16;
  l.max_handlers_per_address = 4;  // the page loads its files side by side
  return l;
}();

// The main register's LAN server: requests cross Wi-Fi, so a 16 MiB body
// gets two minutes; a silent peer is still dropped after 15 seconds. Each
// register is one address: 16 places are far more than one register ever
// uses at once, and its further calls wait for one.
inline constexpr HttpLimits kLanHttpLimits = [] {
  HttpLimits l;
  l.receive_timeout_ms = 15000;
  l.request_timeout_ms = 120000;
  l.reply_timeout_ms = 120000;
  l.max_connections_per_address = 16;
  // Its calls queue for the one database lock anyway: one at a time per
  // address keeps an address that asks for heavy work from queueing the
  // lock many deep ahead of everyone else.
  l.max_handlers_per_address = 1;
  return l;
}();

// The sync server (cloud or Wi-Fi hub): like the LAN server, with the
// 20-second read time-out its clients are written against. The registers of
// a store behind one router, or of a chain's stores behind one carrier
// address, share an address: 64 of them syncing at once each hold a place,
// and as many more wait for one.
inline constexpr HttpLimits kSyncHttpLimits = [] {
  HttpLimits l;
  l.receive_timeout_ms = 20000;
  l.request_timeout_ms = 120000;
  l.reply_timeout_ms = 120000;
  l.max_connections_per_address = 64;
  // Its calls queue for the one database lock anyway: one at a time per
  // address keeps an address that asks for heavy work from queueing the
  // lock many deep ahead of everyone else.
  l.max_handlers_per_address = 1;
  return l;
}();

}  // namespace carbunex
