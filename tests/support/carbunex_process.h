// Starts the real carbunex executable for end-to-end tests and benchmarks:
// a child process with its own environment, its standard output on a pipe
// (to read the address line) and a guard that stops it when the test ends;
// a server process started on a port of its configuration; and a small
// client for the web-ui host's command door. Test-only; one thread per
// object.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/wait_test_support.h"
#include "platform/net/http_client.h"
#include "platform/net/port_test_support.h"

extern char** environ;

namespace carbunex::testing {

// One child process; the destructor ends it (SIGTERM, then SIGKILL) and
// reaps it, so no test leaves a server running.
class ChildProcess {
 public:
  // Environment: the test's own, with `env` entries set (a nullopt value
  // removes the variable). With `stderr_file` the child's standard error
  // goes to that file (emptied first) instead of the test's.
  static std::optional<ChildProcess> spawn(const std::string& exe, const std::vector<std::string>& args,
                                           const std::map<std::string, std::optional<std::string>>& env,
                                           std::string* error = nullptr,
                                           const std::filesystem::path& stderr_file = {}) {
    std::map<std::string, std::string> merged;
    for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
      std::string kv = *e;
      auto eq = kv.find('=');
      if (eq != std::string::npos) merged[kv.substr(0, eq)] = kv.substr(eq + 1);
    }
    for (const auto& [k, v] : env) {
      if (v) merged[k] = *v;
      else merged.erase(k);
    }
    std::vector<std::string> env_texts;
    for (const auto& [k, v] : merged) env_texts.push_back(k + "=" + v);
    std::vector<char*> envp;
    for (auto& s : env_texts) envp.push_back(s.data());
    envp.push_back(nullptr);

    std::vector<std::string> argv_texts = {exe};
    argv_texts.insert(argv_texts.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& s : argv_texts) argv.push_back(s.data());
    argv.push_back(nullptr);

    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) {
      if (error) *error = std::strerror(errno);
      return std::nullopt;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    if (!stderr_file.empty()) {
      posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, stderr_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                       0644);
    }
    pid_t pid = 0;
    int rc = ::posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    if (rc != 0) {
      ::close(out[0]);
      if (error) *error = std::strerror(rc);
      return std::nullopt;
    }
    return ChildProcess(pid, out[0]);
  }

  ChildProcess(ChildProcess&& o) noexcept
      : pid_(std::exchange(o.pid_, -1)), out_fd_(std::exchange(o.out_fd_, -1)), pending_(std::move(o.pending_)) {}
  ChildProcess& operator=(ChildProcess&& o) noexcept {
    if (this != &o) {
      if (pid_ > 0) stop();
      if (out_fd_ >= 0) ::close(out_fd_);
      pid_ = std::exchange(o.pid_, -1);
      out_fd_ = std::exchange(o.out_fd_, -1);
      pending_ = std::move(o.pending_);
    }
    return *this;
  }
  ChildProcess(const ChildProcess&) = delete;
  ~ChildProcess() {
    if (pid_ > 0) stop();
    if (out_fd_ >= 0) ::close(out_fd_);
  }

  pid_t pid() const { return pid_; }

  // The next line of standard output (without its line end), or none when
  // the child closed it or timeout_ms passed without a full line.
  std::optional<std::string> read_line(int timeout_ms) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
      auto nl = pending_.find('\n');
      if (nl != std::string::npos) {
        std::string line = pending_.substr(0, nl);
        pending_.erase(0, nl + 1);
        return line;
      }
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return std::nullopt;
      pollfd p{out_fd_, POLLIN, 0};
      int rc = ::poll(&p, 1, static_cast<int>(left.count()));
      if (rc < 0 && errno == EINTR) continue;
      if (rc <= 0) return std::nullopt;
      char buf[4096];
      ssize_t n = ::read(out_fd_, buf, sizeof buf);
      if (n <= 0) return std::nullopt;
      pending_.append(buf, static_cast<std::size_t>(n));
    }
  }

  // Waits up to timeout_ms for the child to end by itself; its wait status.
  std::optional<int> wait_exit(int timeout_ms) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
      int status = 0;
      pid_t r = ::waitpid(pid_, &status, WNOHANG);
      if (r == pid_) {
        pid_ = -1;
        return status;
      }
      if (r < 0 || std::chrono::steady_clock::now() >= deadline) return std::nullopt;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }

  // SIGKILL at once, as a power cut would end it; the wait status.
  int kill_now() {
    if (pid_ <= 0) return 0;
    ::kill(pid_, SIGKILL);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    return status;
  }

  // SIGTERM, a grace period, then SIGKILL; the wait status.
  int stop() {
    if (pid_ <= 0) return 0;
    ::kill(pid_, SIGTERM);
    if (auto status = wait_exit(10000)) return *status;
    ::kill(pid_, SIGKILL);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    return status;
  }

 private:
  ChildProcess(pid_t pid, int out_fd) : pid_(pid), out_fd_(out_fd) {}
  pid_t pid_ = -1;
  int out_fd_ = -1;
  std::string pending_;
};

// How long a server process may take to answer after its start: it opens
// and migrates its store first, and a loaded machine is slow at all of it.
inline constexpr std::chrono::seconds kServerStartWithin{60};

// Starts a server program that listens on a port of its configuration and
// waits until `answers()` says it is up, into `child`. Its standard error
// goes to `stderr_file`. A process that ends before it answers was refused
// its port when that output says so (start_on_held_port then moves it to
// another port), or failed otherwise; the reason is in `error`.
template <class Answers>
ServerStart start_server_process(std::optional<ChildProcess>& child, const std::string& exe,
                                 const std::vector<std::string>& args,
                                 const std::map<std::string, std::optional<std::string>>& env,
                                 const std::filesystem::path& stderr_file, Answers answers, std::string* error) {
  child.reset();
  std::string spawn_error;
  auto spawned = ChildProcess::spawn(exe, args, env, &spawn_error, stderr_file);
  if (!spawned) {
    *error = "could not start " + exe + ": " + spawn_error;
    return ServerStart::failed;
  }
  child.emplace(std::move(*spawned));
  std::optional<int> ended;
  const bool up = wait_until(
      [&] {
        if (answers()) return true;
        ended = child->wait_exit(0);
        return ended.has_value();
      },
      kServerStartWithin, std::chrono::milliseconds(20));
  if (up && !ended) return ServerStart::up;
  child.reset();
  std::ostringstream said;
  said << std::ifstream(stderr_file).rdbuf();
  if (ended) {
    *error = "the server ended (status " + std::to_string(*ended) + ") before it answered: " + said.str();
    return says_port_refused(said.str()) ? ServerStart::port_refused : ServerStart::failed;
  }
  *error = "the server did not answer within " + std::to_string(kServerStartWithin.count()) + " s: " + said.str();
  return ServerStart::failed;
}

// A running `carbunex --web-ui --port 0` and a client for it. Each one has
// a launch token of its own.
class WebUiProcess {
 public:
  // `env` adds to or overrides LOCALAPPDATA (required) and the rest.
  static std::optional<WebUiProcess> start(const std::string& exe,
                                           std::map<std::string, std::optional<std::string>> env,
                                           std::string* error) {
    std::string token = new_token();
    env.emplace("CARBUNEX_WEB_TOKEN", token);
    env.emplace("CARBUNEX_NO_OPEN", "1");
    // Rate sources served on 127.0.0.1 must be reached directly.
    for (const char* proxy : {"http_proxy", "https_proxy", "all_proxy", "HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY"}) {
      env.emplace(proxy, std::nullopt);
    }
    auto child = ChildProcess::spawn(exe, {"--web-ui", "--port", "0"}, env, error);
    if (!child) return std::nullopt;
    auto line = child->read_line(static_cast<int>(std::chrono::milliseconds(kServerStartWithin).count()));
    const std::string prefix = "CARBUNEX web UI: http://127.0.0.1:";
    if (!line || line->rfind(prefix, 0) != 0) {
      if (error) *error = "unexpected first line: " + line.value_or("(none)");
      return std::nullopt;
    }
    std::string rest = line->substr(prefix.size());
    auto slash = rest.find('/');
    int port = std::stoi(rest.substr(0, slash));
    return WebUiProcess(std::move(*child), static_cast<std::uint16_t>(port), *line, std::move(token));
  }

  std::uint16_t port() const { return port_; }
  // The launch token the page's calls carry (X-Carbunex-Token).
  const std::string& token() const { return token_; }
  const std::string& address_line() const { return line_; }
  ChildProcess& process() { return child_; }

  // POST /__invoke with the launch token; the raw HTTP reply.
  Outcome<HttpClientReply> post_invoke(const std::string& body) const {
    return post_invoke(body, {{"X-Carbunex-Token", token_}});
  }
  // The test waits for the host's answer as long as the host may take: a
  // command the host forwards has its own time limits, and what the test
  // checks is the host's answer when they run out, not its own.
  Outcome<HttpClientReply> post_invoke(const std::string& body,
                                       const std::vector<std::pair<std::string, std::string>>& headers) const {
    HttpClientTimeouts patient;
    patient.receive_ms = 60000;
    return http_request("127.0.0.1", port_, "POST", "/__invoke", headers, body, patient);
  }

  // One command; the parsed {"ok", "result"|"error"} reply (null when the
  // exchange itself failed).
  nlohmann::json invoke(const std::string& cmd, const nlohmann::json& args = nlohmann::json::object()) const {
    nlohmann::json call = {{"cmd", cmd}, {"args", args}};
    auto reply = post_invoke(call.dump());
    if (!reply || reply->status != 200) return nullptr;
    return nlohmann::json::parse(reply->body, nullptr, false);
  }

 private:
  WebUiProcess(ChildProcess child, std::uint16_t port, std::string line, std::string token)
      : child_(std::move(child)), port_(port), line_(std::move(line)), token_(std::move(token)) {}

  // 32 hexadecimal digits, as the program makes its own.
  static std::string new_token() {
    std::random_device rd;
    std::string token;
    while (token.size() < 32) token += "0123456789abcdef"[rd() % 16];
    return token;
  }

  ChildProcess child_;
  std::uint16_t port_;
  std::string line_;
  std::string token_;
};

}  // namespace carbunex::testing
