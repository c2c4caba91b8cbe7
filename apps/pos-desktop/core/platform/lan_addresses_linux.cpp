/*
 * Finds this machine's IPv4 addresses by asking the kernel which local address it would use to
 * reach each probe address: connecting a UDP socket only fixes a destination and sends nothing,
 * and getsockname then reports the chosen source. Probes that share one route give the same
 * address, which is kept once.
 */
#include "platform/lan_addresses.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>

namespace carbunex::platform {

namespace {

// Closes the probe socket on every path.
struct UdpSocket {
  // A new socket per probe, so each connect chooses its route afresh.
  int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  ~UdpSocket() {
    if (fd >= 0) ::close(fd);
  }
};

}  // namespace

std::vector<std::string> detect_lan_ipv4s() {
  constexpr std::array<const char*, 4> kProbes = {"192.168.1.1", "10.0.0.1", "172.16.0.1", "8.8.8.8"};
  std::vector<std::string> found;
  for (const char* probe : kProbes) {
    UdpSocket s;
    if (s.fd < 0) continue;
    sockaddr_in any{};
    any.sin_family = AF_INET;
    // Binding to the wildcard address with port 0 leaves both for the system to pick when connect
    // routes the socket.
    if (::bind(s.fd, reinterpret_cast<sockaddr*>(&any), sizeof any) != 0) continue;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(80);
    if (::inet_pton(AF_INET, probe, &to.sin_addr) != 1) continue;
    if (::connect(s.fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) continue;
    sockaddr_in local{};
    socklen_t len = sizeof local;
    if (::getsockname(s.fd, reinterpret_cast<sockaddr*>(&local), &len) != 0) continue;
    char text[INET_ADDRSTRLEN] = {};
    if (::inet_ntop(AF_INET, &local.sin_addr, text, sizeof text) == nullptr) continue;
    std::string addr = text;
    // These two are skipped because no other register can dial them.
    if (addr == "0.0.0.0" || addr == "127.0.0.1") continue;
    if (std::find(found.begin(), found.end(), addr) == found.end()) found.push_back(addr);
  }
  return found;
}

}  // namespace carbunex::platform
