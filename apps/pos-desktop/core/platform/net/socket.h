// TCP sockets for the program's own HTTP framing: an owning handle that
// closes its descriptor, listening, accepting with a time limit, connecting
// with a time limit, whole writes, and the non-blocking forms the servers'
// reading thread uses. This file and socket_poll.h are the one place outside
// the platform folder that speaks POSIX sockets; everything else goes
// through them.
//
// A Socket is used by one thread at a time; shutdown_socket() is the one call
// that another thread may make on it (to end a blocked read). Descriptors are
// close-on-exec, so programs the process starts never inherit them, and
// writes never raise SIGPIPE.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "base/outcome.h"

namespace carbunex {

class Socket {
 public:
  Socket() = default;
  explicit Socket(int fd) : fd_(fd) {}
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;
  Socket(Socket&& o) noexcept : fd_(std::exchange(o.fd_, -1)) {}
  Socket& operator=(Socket&& o) noexcept {
    if (this != &o) {
      close();
      fd_ = std::exchange(o.fd_, -1);
    }
    return *this;
  }
  ~Socket() { close(); }

  bool valid() const { return fd_ >= 0; }
  int fd() const { return fd_; }
  void close();

 private:
  int fd_ = -1;
};

// Binds host:port (a numeric address or a name; port 0 picks a free port)
// and listens. Fails with the system's text.
Outcome<Socket> listen_tcp(const std::string& host, std::uint16_t port, int backlog = 128);
// The port a bound socket has.
Outcome<std::uint16_t> local_port(const Socket& s);

// Waits up to timeout_ms for one connection; none when nothing came in time.
Outcome<std::optional<Socket>> accept_within(const Socket& listener, int timeout_ms);

// Why a connection could not be made, so callers can word it their way.
enum class ConnectFailure { resolve, no_address, connect };
struct ConnectError {
  ConnectFailure kind;
  std::string detail;  // the system's text
};

// Resolves host (trimmed by the caller) and connects to the first address
// only, within timeout_ms. The socket comes back in blocking mode.
std::expected<Socket, ConnectError> connect_tcp(const std::string& host, std::uint16_t port, int timeout_ms);
// True when something accepts a connection on host:port within timeout_ms.
bool port_answers(const std::string& host, std::uint16_t port, int timeout_ms);

// Per-call limits for blocking reads and writes; 0 means none. Failures are
// reported but callers usually ignore them.
bool set_receive_timeout(const Socket& s, int timeout_ms);
bool set_send_timeout(const Socket& s, int timeout_ms);

// Writes every byte (retrying short writes); the system's text on failure.
Done send_all(const Socket& s, std::string_view bytes);
// Reads what is there, at most `capacity` bytes; 0 is the end of the stream.
// A time-out is a failure like any other read error.
Outcome<std::size_t> receive_some(const Socket& s, char* buffer, std::size_t capacity);

// Non-blocking forms, for the servers' one reading thread. ------------------

// Puts the socket in non-blocking mode; false when the system refuses.
bool set_nonblocking(const Socket& s);
// Takes one connection that is already waiting, in non-blocking mode; none
// when nobody is waiting (or the peer left before it was taken).
Outcome<std::optional<Socket>> accept_pending(const Socket& listener);
// What is there right now, at most `capacity` bytes: none when nothing is
// (the call would block), 0 at the end of the stream.
Outcome<std::optional<std::size_t>> receive_ready(const Socket& s, char* buffer, std::size_t capacity);
// As much as fits right now: none when nothing fits.
Outcome<std::optional<std::size_t>> send_ready(const Socket& s, std::string_view bytes);
// Every byte, waiting for room as needed but no longer than timeout_ms in
// all; works on blocking and non-blocking sockets alike.
Done send_all_within(const Socket& s, std::string_view bytes, int timeout_ms);
// Sends the end of the stream; the socket can still be read.
void shutdown_sending(const Socket& s);
// Closes with a reset, dropping whatever the system still holds to send: for
// a peer that stopped taking a reply, so the bytes do not linger after it.
void close_abruptly(Socket& s);

// Ends both directions at once; a thread blocked reading the socket wakes
// up with the end of the stream. Safe from any thread while the socket lives.
void shutdown_socket(int fd);

// "127.0.0.1:53211" ("[::1]:53211" for IPv6); empty when unknown.
std::string peer_address(const Socket& s);

// The address part of "ip:port" or "[ip6]:port": what a peer is counted by.
std::string peer_host(std::string_view peer_address);
// This machine: IPv4 127.x.x.x or IPv6 ::1 exactly (an IPv4 address in IPv6
// form does not count).
bool is_loopback_peer(std::string_view peer_address);

}  // namespace carbunex
