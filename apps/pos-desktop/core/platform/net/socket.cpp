/*
 * Wraps POSIX TCP sockets for the servers and clients: resolving and binding listeners, accepting
 * with or without a wait, connecting within a time limit, and blocking or non-blocking sends and
 * receives, with failures turned into the system's error text. Listeners are non-blocking; sockets
 * from accept_within and connect_tcp block, while accept_pending gives non-blocking ones for event
 * loops. System calls are retried on EINTR, and sends use MSG_NOSIGNAL so a closed peer is an
 * error rather than SIGPIPE. peer_host and is_loopback_peer read the "ip:port" or "[ipv6]:port"
 * text that format_address makes.
 */
#include "platform/net/socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <memory>
#include <system_error>

namespace carbunex {

namespace {

std::string system_text(int err) { return std::system_category().message(err); }

struct AddrInfoFree {
  void operator()(addrinfo* p) const {
    if (p != nullptr) ::freeaddrinfo(p);
  }
};
using AddrInfoPtr = std::unique_ptr<addrinfo, AddrInfoFree>;

// getaddrinfo with the resolver's text on failure.
std::expected<AddrInfoPtr, std::string> resolve(const std::string& host, std::uint16_t port, bool passive) {
  // AF_UNSPEC lets the resolver return IPv4 and IPv6 candidates in its own order; AI_PASSIVE with
  // an empty host gives wildcard addresses for binding.
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_protocol = IPPROTO_TCP;
  if (passive) hints.ai_flags = AI_PASSIVE;
  addrinfo* found = nullptr;
  std::string service = std::to_string(port);
  // An empty host is passed as nullptr, so a passive lookup yields the wildcard address; the port
  // goes in as decimal text, 8080 as "8080".
  int rc = ::getaddrinfo(host.empty() ? nullptr : host.c_str(), service.c_str(), &hints, &found);
  if (rc != 0) {
    // EAI_SYSTEM means the reason is in errno, not in gai_strerror.
    std::string text = rc == EAI_SYSTEM ? system_text(errno) : std::string(::gai_strerror(rc));
    return std::unexpected(std::move(text));
  }
  return AddrInfoPtr(found);
}

// Reads the flags first so that only O_NONBLOCK changes and the other status flags stay as they
// were.
bool set_blocking(int fd, bool blocking) {
  int flags = ::fcntl(fd, F_GETFL, 0);
  if (flags < 0) return false;
  flags = blocking ? (flags & ~O_NONBLOCK) : (flags | O_NONBLOCK);
  return ::fcntl(fd, F_SETFL, flags) == 0;
}

// A timeout of 0 or below leaves tv zeroed, which the kernel takes as "wait forever"; 1500 ms
// becomes 1 s and 500000 µs.
bool set_timeout_option(int fd, int option, int timeout_ms) {
  timeval tv{};
  if (timeout_ms > 0) {
    tv.tv_sec = timeout_ms / 1000;
    tv.tv_usec = static_cast<suseconds_t>(timeout_ms % 1000) * 1000;
  }
  return ::setsockopt(fd, SOL_SOCKET, option, &tv, sizeof tv) == 0;
}

// poll() that resumes after signals with the time that is left.
int poll_one(int fd, short events, int timeout_ms) {
  using clock = std::chrono::steady_clock;
  // The deadline is fixed once, so polls interrupted by signals never stretch the total wait; a
  // negative timeout_ms polls once without waiting rather than forever.
  auto deadline = clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    pollfd p{fd, events, 0};
    int left = static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock::now()).count());
    if (left < 0) left = 0;
    int rc = ::poll(&p, 1, left);
    // Returns what poll does: the number ready, 0 on timeout, or -1 with errno set.
    if (rc >= 0 || errno != EINTR) return rc;
  }
}

std::string format_address(const sockaddr_storage& ss) {
  char host[INET6_ADDRSTRLEN] = {0};
  if (ss.ss_family == AF_INET) {
    const auto* in = reinterpret_cast<const sockaddr_in*>(&ss);
    ::inet_ntop(AF_INET, &in->sin_addr, host, sizeof host);
    return std::string(host) + ":" + std::to_string(ntohs(in->sin_port));
  }
  if (ss.ss_family == AF_INET6) {
    const auto* in6 = reinterpret_cast<const sockaddr_in6*>(&ss);
    ::inet_ntop(AF_INET6, &in6->sin6_addr, host, sizeof host);
    return "[" + std::string(host) + "]:" + std::to_string(ntohs(in6->sin6_port));
  }
  return {};
}

}  // namespace

// Safe to call twice: fd_ of -1 marks a socket that holds nothing.
void Socket::close() {
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
}

Outcome<Socket> listen_tcp(const std::string& host, std::uint16_t port, int backlog) {
  auto addrs = resolve(host, port, true);
  if (!addrs) return fail(addrs.error());
  // Ends up as the reason the last candidate failed; it stays "no address" only when resolution
  // gave none.
  std::string last_error = "no address";
  // Each failed candidate's Socket closes as the loop moves on; the first address that binds,
  // listens and turns non-blocking is returned.
  for (addrinfo* a = addrs->get(); a != nullptr; a = a->ai_next) {
    Socket s(::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol));
    if (!s.valid()) {
      last_error = system_text(errno);
      continue;
    }
    // Lets a restarted server take its port back while old connections of
    // the previous process linger; two live listeners still cannot share it.
    int one = 1;
    ::setsockopt(s.fd(), SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (::bind(s.fd(), a->ai_addr, a->ai_addrlen) != 0 || ::listen(s.fd(), backlog) != 0) {
      last_error = system_text(errno);
      continue;
    }
    // Non-blocking, so an accept after poll() never hangs on a connection
    // the peer already dropped.
    if (!set_blocking(s.fd(), false)) {
      last_error = system_text(errno);
      continue;
    }
    return s;
  }
  return fail(last_error);
}

// After a bind to port 0 this yields the port the system chose.
Outcome<std::uint16_t> local_port(const Socket& s) {
  sockaddr_storage ss{};
  socklen_t len = sizeof ss;
  if (::getsockname(s.fd(), reinterpret_cast<sockaddr*>(&ss), &len) != 0) return fail(system_text(errno));
  if (ss.ss_family == AF_INET) return ntohs(reinterpret_cast<const sockaddr_in*>(&ss)->sin_port);
  if (ss.ss_family == AF_INET6) return ntohs(reinterpret_cast<const sockaddr_in6*>(&ss)->sin6_port);
  return fail("unsupported address family");
}

// An empty optional means nothing was accepted this time (timeout, or a connection gone before
// accept), so callers simply call again; only other errors are failures.
Outcome<std::optional<Socket>> accept_within(const Socket& listener, int timeout_ms) {
  int rc = poll_one(listener.fd(), POLLIN, timeout_ms);
  if (rc < 0) return fail(system_text(errno));
  if (rc == 0) return std::optional<Socket>{};
  // The accepted socket does not inherit O_NONBLOCK on Linux: it blocks.
  int fd = ::accept4(listener.fd(), nullptr, nullptr, SOCK_CLOEXEC);
  if (fd < 0) {
    int err = errno;
    // The connection went away between poll and accept, or a signal came.
    if (err == EAGAIN || err == EWOULDBLOCK || err == ECONNABORTED || err == EINTR || err == EPROTO) {
      return std::optional<Socket>{};
    }
    return fail(system_text(err));
  }
  return std::optional<Socket>(Socket(fd));
}

std::expected<Socket, ConnectError> connect_tcp(const std::string& host, std::uint16_t port, int timeout_ms) {
  auto addrs = resolve(host, port, false);
  if (!addrs) return std::unexpected(ConnectError{ConnectFailure::resolve, addrs.error()});
  const addrinfo* a = addrs->get();
  // Only the first resolved address is tried.
  if (a == nullptr) return std::unexpected(ConnectError{ConnectFailure::no_address, "no address"});

  auto connect_error = [](int err) { return std::unexpected(ConnectError{ConnectFailure::connect, system_text(err)}); };
  // Non-blocking only while connecting, so the wait can be bounded by poll.
  Socket s(::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol));
  if (!s.valid()) return connect_error(errno);
  // A connect that completes at once skips the wait; otherwise a writable socket means the attempt
  // ended, and SO_ERROR says whether it succeeded.
  if (::connect(s.fd(), a->ai_addr, a->ai_addrlen) != 0) {
    if (errno != EINPROGRESS) return connect_error(errno);
    int rc = poll_one(s.fd(), POLLOUT, timeout_ms);
    if (rc < 0) return connect_error(errno);
    if (rc == 0) return connect_error(ETIMEDOUT);
    int so_error = 0;
    socklen_t len = sizeof so_error;
    if (::getsockopt(s.fd(), SOL_SOCKET, SO_ERROR, &so_error, &len) != 0) return connect_error(errno);
    if (so_error != 0) return connect_error(so_error);
  }
  // Back to blocking, so callers can use plain send/recv bounded by SO_RCVTIMEO/SO_SNDTIMEO.
  if (!set_blocking(s.fd(), true)) return connect_error(errno);
  int one = 1;
  ::setsockopt(s.fd(), IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  return s;
}

// The connected socket is closed as soon as the temporary result goes.
bool port_answers(const std::string& host, std::uint16_t port, int timeout_ms) {
  return connect_tcp(host, port, timeout_ms).has_value();
}

bool set_receive_timeout(const Socket& s, int timeout_ms) { return set_timeout_option(s.fd(), SO_RCVTIMEO, timeout_ms); }
bool set_send_timeout(const Socket& s, int timeout_ms) { return set_timeout_option(s.fd(), SO_SNDTIMEO, timeout_ms); }

// Loops over partial sends until every byte is written; on a socket with a send timeout, its
// expiry comes back as a failure.
Done send_all(const Socket& s, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::send(s.fd(), bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(system_text(errno));
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

// A count of 0 means the peer closed its sending side; expiry of a receive timeout is a failure.
Outcome<std::size_t> receive_some(const Socket& s, char* buffer, std::size_t capacity) {
  for (;;) {
    ssize_t n = ::recv(s.fd(), buffer, capacity, 0);
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno == EINTR) continue;
    return fail(system_text(errno));
  }
}

bool set_nonblocking(const Socket& s) { return set_blocking(s.fd(), false); }

// Returned sockets are non-blocking; an empty optional means nobody is waiting right now.
Outcome<std::optional<Socket>> accept_pending(const Socket& listener) {
  for (;;) {
    int fd = ::accept4(listener.fd(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd >= 0) return std::optional<Socket>(Socket(fd));
    int err = errno;
    if (err == EINTR) continue;
    // Nobody waiting, or the connection went away before it was taken.
    if (err == EAGAIN || err == EWOULDBLOCK || err == ECONNABORTED || err == EPROTO) return std::optional<Socket>{};
    return fail(system_text(err));
  }
}

// MSG_DONTWAIT makes this non-blocking whatever the socket's mode: a count (0 is end of stream),
// empty when nothing is ready, or a failure.
Outcome<std::optional<std::size_t>> receive_ready(const Socket& s, char* buffer, std::size_t capacity) {
  for (;;) {
    ssize_t n = ::recv(s.fd(), buffer, capacity, MSG_DONTWAIT);
    if (n >= 0) return std::optional<std::size_t>(static_cast<std::size_t>(n));
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) return std::optional<std::size_t>{};
    return fail(system_text(errno));
  }
}

// May send only part of `bytes`; the count says how much, and empty means the send buffer is full.
Outcome<std::optional<std::size_t>> send_ready(const Socket& s, std::string_view bytes) {
  for (;;) {
    ssize_t n = ::send(s.fd(), bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n >= 0) return std::optional<std::size_t>(static_cast<std::size_t>(n));
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) return std::optional<std::size_t>{};
    return fail(system_text(errno));
  }
}

// The deadline covers the whole message: it sends what the buffer takes and waits in poll only
// when nothing fits, for the time left; with 1000 ms and a slow reader it fails once 1000 ms have
// passed in total.
Done send_all_within(const Socket& s, std::string_view bytes, int timeout_ms) {
  using clock = std::chrono::steady_clock;
  const auto deadline = clock::now() + std::chrono::milliseconds(timeout_ms);
  while (!bytes.empty()) {
    auto sent = send_ready(s, bytes);
    if (!sent) return fail(sent.error());
    if (sent->has_value()) {
      bytes.remove_prefix(**sent);
      continue;
    }
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock::now()).count();
    if (left <= 0) return fail(system_text(ETIMEDOUT));
    int rc = poll_one(s.fd(), POLLOUT, static_cast<int>(left));
    if (rc < 0) return fail(system_text(errno));
    if (rc == 0) return fail(system_text(ETIMEDOUT));
  }
  return {};
}

// Half-close: the peer reads end of stream, while this side can still receive.
void shutdown_sending(const Socket& s) {
  if (s.valid()) ::shutdown(s.fd(), SHUT_WR);
}

// A zero linger time makes close send a reset and drop unsent data instead of ending the
// connection normally.
void close_abruptly(Socket& s) {
  if (!s.valid()) return;
  linger l{};
  l.l_onoff = 1;
  l.l_linger = 0;
  (void)::setsockopt(s.fd(), SOL_SOCKET, SO_LINGER, &l, sizeof l);
  s.close();
}

// Works on a raw descriptor and does not close it, so the Socket that owns it still does that.
void shutdown_socket(int fd) {
  if (fd >= 0) ::shutdown(fd, SHUT_RDWR);
}

// Empty when the socket has no peer or an unsupported family.
std::string peer_address(const Socket& s) {
  sockaddr_storage ss{};
  socklen_t len = sizeof ss;
  if (::getpeername(s.fd(), reinterpret_cast<sockaddr*>(&ss), &len) != 0) return {};
  return format_address(ss);
}

std::string peer_host(std::string_view peer_address) {
  if (!peer_address.empty() && peer_address.front() == '[') {
    auto close = peer_address.find(']');
    if (close != std::string_view::npos) return std::string(peer_address.substr(1, close - 1));
  }
  auto colon = peer_address.rfind(':');
  // One colon: "ip:port". More: a bare IPv6 address.
  if (colon != std::string_view::npos && peer_address.find(':') == colon) {
    return std::string(peer_address.substr(0, colon));
  }
  return std::string(peer_address);
}

bool is_loopback_peer(std::string_view peer_address) {
  std::string host = peer_host(peer_address);
  return host.rfind("127.", 0) == 0 || host == "::1";
}

}  // namespace carbunex
