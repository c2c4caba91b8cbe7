// Runs the page's commands on threads of its own, for a host whose own
// threads must stay free: the window's GTK thread must never wait, and the
// web host's workers serve the page's other calls while a sync waits on a
// server that does not answer. At most `threads` calls run at once (the
// threads start as calls need them); further calls wait their turn in
// order, and past `held` calls in all a new one is refused, so a page that
// keeps calling cannot pile up threads or memory.
//
// A command that shares its calls in flight (sync_cloud_now) costs one run
// however often it is called: a call made while the same call (same name
// and arguments) waits or runs takes that call's reply, with no thread of
// its own.
//
// Thread-safe; answers run on the runner's threads and must not stop the
// runner. The dispatcher must outlive the runner.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

#include "commands/dispatcher.h"

namespace carbunex {

// Whether a page's command waits on the network (declared async): the
// hosts run such calls on a runner of their own, never where the page's
// other calls run.
bool waits_on_network(std::string_view command);

struct CommandRunnerLimits {
  std::size_t threads = 16;  // calls running at once
  std::size_t held = 256;    // calls taken and not yet answered: running, waiting or sharing a call
};

// The hosts' runner of the calls that wait on the network. Such a call
// holds a thread only while it waits (a blocked socket, no processor), and
// a sync round is shared however often the page's tabs ask for it; 256
// calls held keep a host's descriptors and memory small.
inline constexpr CommandRunnerLimits kNetworkCallLimits{.threads = 16, .held = 256};

class CommandRunner {
 public:
  using Answer = std::function<void(const CommandReply&)>;

  CommandRunner(Dispatcher& dispatcher, CommandRunnerLimits limits);
  CommandRunner(const CommandRunner&) = delete;
  CommandRunner& operator=(const CommandRunner&) = delete;
  ~CommandRunner();  // stop()

  // Takes the call: `answer` gets its reply on a runner thread. False when
  // the runner holds `held` calls already, has stopped, or cannot start a
  // thread; `answer` is then never called.
  bool submit(std::string_view command, Json args, Answer answer);

  // Calls not yet started are dropped unanswered (their answers are
  // destroyed uncalled); running ones finish and are answered. Later
  // submits are refused.
  void stop();

  // What the runner holds, for tests and measurements.
  struct Load {
    std::size_t running = 0;  // calls being run
    std::size_t queued = 0;   // calls waiting for a thread
    std::size_t held = 0;     // answers still to give, sharers included
    std::size_t threads = 0;  // threads started so far
  };
  Load load() const;

 private:
  struct Call {
    std::string command;
    Json args;
    std::string share_key;  // empty: shares with no other call
    std::vector<Answer> answers;
  };

  void run_calls();

  Dispatcher& dispatcher_;
  const CommandRunnerLimits limits_;
  mutable std::mutex mu_;  // guards everything below
  std::condition_variable ready_;
  std::deque<std::shared_ptr<Call>> queue_;
  std::unordered_map<std::string, std::shared_ptr<Call>> in_flight_;  // shared calls by key, queued or running
  std::vector<std::thread> threads_;
  std::size_t idle_ = 0;
  std::size_t running_ = 0;
  std::size_t held_ = 0;
  bool stopping_ = false;
};

}  // namespace carbunex
