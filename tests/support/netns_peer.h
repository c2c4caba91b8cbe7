// Another machine on the network, for tests that need a peer outside
// 127.0.0.0/8: a network namespace made for the test, joined to this one by
// a veth pair with addresses the test picks (10.213.x.y/30: this side .1,
// the peer .2, a block no address of this machine is in). The server under
// test must listen on 0.0.0.0 or on host_address(). Everything is removed
// in the destructor. Tests never talk to this machine's own network address.
//
// Needs root and the `ip` tool; create() says why not otherwise, for a
// GTest skip. Test-only; one object per thread.
#pragma once

#include <fcntl.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

namespace carbunex::testing {

class NetnsPeer {
 public:
  struct Ran {
    int exit_code = -1;
    std::string output;  // what the command wrote on its standard output
  };

  // The namespace and its link, up and addressed; none, with the reason in
  // `why_not`, where namespaces cannot be made here.
  static std::optional<NetnsPeer> create(std::string* why_not) {
    if (::geteuid() != 0) return refuse(why_not, "namespaces need root");
    if (shell("command -v ip >/dev/null 2>&1").exit_code != 0) return refuse(why_not, "no `ip` tool");
    static std::atomic<int> made{0};
    const int n = made++;
    const long pid = static_cast<long>(::getpid());
    NetnsPeer peer;
    peer.name_ = "cbxt-" + std::to_string(pid) + "-" + std::to_string(n);
    peer.host_link_ = "cbxh" + std::to_string(pid % 1000000) + "x" + std::to_string(n % 100);
    peer.peer_link_ = "cbxp" + std::to_string(pid % 1000000) + "x" + std::to_string(n % 100);
    const std::string taken = shell("ip -4 -o addr show; ip -4 route show table all").output;
    for (int attempt = 0; attempt < 250 && peer.host_address_.empty(); ++attempt) {
      const long third = (pid + attempt) % 250 + 1;
      const long fourth = ((n + attempt) % 60) * 4;
      const std::string block = "10.213." + std::to_string(third) + ".";
      if (taken.find(block) != std::string::npos) continue;
      peer.host_address_ = block + std::to_string(fourth + 1);
      peer.peer_address_ = block + std::to_string(fourth + 2);
    }
    if (peer.host_address_.empty()) return refuse(why_not, "no free 10.213.x.y/30 block");
    peer.made_ = true;
    const std::string ns = "ip netns exec " + peer.name_ + " ";
    const std::vector<std::string> steps = {
        "ip netns add " + peer.name_,
        "ip link add " + peer.host_link_ + " type veth peer name " + peer.peer_link_,
        "ip link set " + peer.peer_link_ + " netns " + peer.name_,
        "ip addr add " + peer.host_address_ + "/30 dev " + peer.host_link_,
        "ip link set " + peer.host_link_ + " up",
        ns + "ip addr add " + peer.peer_address_ + "/30 dev " + peer.peer_link_,
        ns + "ip link set " + peer.peer_link_ + " up",
        ns + "ip link set lo up",
    };
    for (const auto& step : steps) {
      Ran r = shell(step + " 2>&1");
      if (r.exit_code != 0) return refuse(why_not, "`" + step + "` failed: " + r.output);
    }
    return peer;
  }

  NetnsPeer(NetnsPeer&& other) noexcept { *this = std::move(other); }
  NetnsPeer& operator=(NetnsPeer&& other) noexcept {
    if (this != &other) {
      tear_down();
      name_ = std::move(other.name_);
      host_link_ = std::move(other.host_link_);
      peer_link_ = std::move(other.peer_link_);
      host_address_ = std::move(other.host_address_);
      peer_address_ = std::move(other.peer_address_);
      made_ = std::exchange(other.made_, false);
    }
    return *this;
  }
  NetnsPeer(const NetnsPeer&) = delete;
  NetnsPeer& operator=(const NetnsPeer&) = delete;
  ~NetnsPeer() { tear_down(); }

  // This machine's side of the link: where the peer connects to.
  const std::string& host_address() const { return host_address_; }
  // The peer's own address: what a server sees as the caller.
  const std::string& peer_address() const { return peer_address_; }

  // Runs a command line inside the namespace (`ip netns exec`).
  Ran run(const std::string& command_line) const {
    return shell("ip netns exec " + name_ + " " + command_line);
  }

  // Runs `work` on a thread that has entered the namespace: every socket it
  // opens lives there, so the project's own clients speak as the peer.
  template <class Work>
  auto run_inside(Work work) const -> std::invoke_result_t<Work> {
    using Result = std::invoke_result_t<Work>;
    std::optional<std::conditional_t<std::is_void_v<Result>, bool, Result>> out;
    std::thread t([&] {
      int fd = ::open(("/var/run/netns/" + name_).c_str(), O_RDONLY | O_CLOEXEC);
      bool entered = fd >= 0 && ::setns(fd, CLONE_NEWNET) == 0;
      if (fd >= 0) ::close(fd);
      if (!entered) std::abort();  // a test must never fall back to this machine's network
      if constexpr (std::is_void_v<Result>) {
        work();
        out = true;
      } else {
        out = work();
      }
    });
    t.join();
    if constexpr (!std::is_void_v<Result>) return std::move(*out);
  }

 private:
  NetnsPeer() = default;

  static std::optional<NetnsPeer> refuse(std::string* why_not, std::string reason) {
    if (why_not != nullptr) *why_not = std::move(reason);
    return std::nullopt;
  }

  static Ran shell(const std::string& command_line) {
    Ran r;
    std::FILE* pipe = ::popen(command_line.c_str(), "r");
    if (pipe == nullptr) return r;
    char buf[4096];
    std::size_t got = 0;
    while ((got = std::fread(buf, 1, sizeof buf, pipe)) > 0) r.output.append(buf, got);
    int status = ::pclose(pipe);
    r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
  }

  void tear_down() {
    if (!made_) return;
    made_ = false;
    // Deleting the namespace takes its end of the pair, and the pair with it.
    (void)shell("ip netns del " + name_ + " >/dev/null 2>&1");
    (void)shell("ip link del " + host_link_ + " >/dev/null 2>&1");
  }

  std::string name_, host_link_, peer_link_, host_address_, peer_address_;
  bool made_ = false;
};

// The GTest skip, in one place, for a test that needs the peer.
#define CARBUNEX_NETNS_PEER_OR_SKIP(var)                                                \
  std::string var##_why_not;                                                           \
  auto var##_made = ::carbunex::testing::NetnsPeer::create(&var##_why_not);             \
  if (!var##_made) GTEST_SKIP() << "no network namespace here: " << var##_why_not;      \
  ::carbunex::testing::NetnsPeer& var = *var##_made

}  // namespace carbunex::testing
