// Ports for the servers tests start, and the pairing key that goes with
// them. Every test and benchmark that needs a port of its own takes it here.
//
// A port that was free a moment ago is not enough on a busy machine: before
// the server binds it, another process's bind to port 0 or the local port of
// some outgoing connection can take it, and a server killed and started
// again can find its port gone. So a test holds its port for as long as it
// needs it, with a socket bound to 0.0.0.0:<port> that never listens:
//  - the system gives a held port to nobody else: binds to port 0 (on any
//    address) and the local ports of outgoing connections skip it, in every
//    process;
//  - a connection to it is refused while no server listens there;
//  - a server whose listener sets SO_REUSEADDR (every listener of this
//    program does: listen_tcp) binds and listens on it all the same, and
//    again after it was killed, whatever TIME_WAIT connections it left.
// Only a program that binds that very port number by name can still be in
// the way; start_on_held_port() then moves the server to another port.
// closed_port() holds its port without SO_REUSEADDR, so that not even a
// server of the test itself can bind it.
//
// Test-only; a HeldPort belongs to one thread.
#pragma once

#include <netinet/in.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

#include "base/outcome.h"
#include "platform/net/socket.h"

namespace carbunex::testing {

class HeldPort {
 public:
  // A port of this machine held from now until the object goes, for a
  // server to listen on; with `servers_may_bind` false nobody can.
  static Outcome<HeldPort> take(bool servers_may_bind = true) {
    Socket s(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!s.valid()) return fail("socket: " + std::system_category().message(errno));
    if (servers_may_bind) {
      int one = 1;
      ::setsockopt(s.fd(), SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    }
    sockaddr_in any{};
    any.sin_family = AF_INET;
    any.sin_addr.s_addr = htonl(INADDR_ANY);
    any.sin_port = 0;
    if (::bind(s.fd(), reinterpret_cast<const sockaddr*>(&any), sizeof any) != 0) {
      return fail("bind 0.0.0.0:0: " + std::system_category().message(errno));
    }
    auto port = local_port(s);
    if (!port) return fail(port.error());
    return HeldPort(std::move(s), *port);
  }

  std::uint16_t port() const { return port_; }

 private:
  HeldPort(Socket s, std::uint16_t port) : socket_(std::move(s)), port_(port) {}
  Socket socket_;
  std::uint16_t port_ = 0;
};

// A port of 127.0.0.1 where nothing answers for as long as this test
// process runs: a connection there is refused. It is held, never given back
// and bound by nobody else, so no server of any process, this one's
// included, comes to listen on it (port 1, where nothing listens either, if
// the system had no port to give).
inline std::uint16_t closed_port() {
  static const Outcome<HeldPort> held = HeldPort::take(/*servers_may_bind=*/false);
  return held ? held->port() : 1;
}

// What one try at starting a server on a port came to.
enum class ServerStart { up, port_refused, failed };

// Whether a server's error output says it could not bind its port: the
// program's own words for it, or the system's.
inline bool says_port_refused(std::string_view text) {
  for (std::string_view words : {"No se pudo abrir el puerto", "No se pudo enlazar", "Address already in use"}) {
    if (text.find(words) != std::string_view::npos) return true;
  }
  return false;
}

// Starts a server whose port the test chooses. `try_on(port, &error)`
// starts it on `port` and says how that went (the reason in `error` when it
// did not come up). The server goes first to the port `held` holds, if any
// (a server started again after a kill goes back to its own port, where its
// clients look for it); a port it is refused is given up for a newly held
// one, a few times. Afterwards `held` holds the port the server is on.
template <class TryOn>
Done start_on_held_port(std::optional<HeldPort>& held, TryOn try_on, int tries = 5) {
  std::string refused;
  for (int i = 0; i < tries; ++i) {
    if (!held) {
      auto taken = HeldPort::take();
      if (!taken) return fail(taken.error());
      held.emplace(std::move(*taken));
    }
    std::string error;
    switch (try_on(held->port(), &error)) {
      case ServerStart::up:
        return {};
      case ServerStart::failed:
        return fail(std::move(error));
      case ServerStart::port_refused:
        refused += "\n" + std::to_string(held->port()) + ": " + error;
        held.reset();
        break;
    }
  }
  return fail("the server was refused every port it was given:" + refused);
}

// A pairing key of this test's own ("CBX-" and four digits, never the
// "CBX-0000" tests use as the wrong key): a test that somehow reached
// another test's server would be refused rather than served.
inline std::string own_pairing_key() {
  std::random_device rd;
  const unsigned n = 1 + rd() % 9999;
  std::string digits = std::to_string(n);
  return "CBX-" + std::string(4 - digits.size(), '0') + digits;
}

}  // namespace carbunex::testing
