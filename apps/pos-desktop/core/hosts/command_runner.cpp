#include "hosts/command_runner.h"

#include <algorithm>
#include <system_error>
#include <utility>

namespace carbunex {

namespace {

// The reply when running the call failed in a way the dispatcher could not
// turn into a message of its own (out of memory, say).
constexpr const char* kInternalError = "Error interno del servidor.";

// The key under which calls of a command that shares its calls in flight
// meet; empty for every other command.
std::string share_key_of(std::string_view command, const Json& args) {
  const CommandDescriptor* d = find_command(command);
  if (d == nullptr || !d->options.shares_call_in_flight) return {};
  std::string key(command);
  key += '\n';
  key += args.dump(-1, ' ', false, Json::error_handler_t::replace);
  return key;
}

}  // namespace

bool waits_on_network(std::string_view command) {
  const CommandDescriptor* d = find_command(command);
  return d != nullptr && d->options.async;
}

CommandRunner::CommandRunner(Dispatcher& dispatcher, CommandRunnerLimits limits)
    : dispatcher_(dispatcher), limits_(limits) {}

CommandRunner::~CommandRunner() { stop(); }

bool CommandRunner::submit(std::string_view command, Json args, Answer answer) {
  std::string key = share_key_of(command, args);
  std::lock_guard<std::mutex> g(mu_);
  if (stopping_ || held_ >= limits_.held) return false;
  if (!key.empty()) {
    if (auto it = in_flight_.find(key); it != in_flight_.end()) {
      it->second->answers.push_back(std::move(answer));
      ++held_;
      return true;
    }
  }
  if (idle_ == 0 && threads_.size() < std::max<std::size_t>(limits_.threads, 1)) {
    try {
      threads_.emplace_back([this] { run_calls(); });
    } catch (const std::system_error&) {
      if (threads_.empty()) return false;  // nothing would ever run it
    }
  }
  auto call = std::make_shared<Call>(Call{std::string(command), std::move(args), key, {}});
  call->answers.push_back(std::move(answer));
  if (!key.empty()) in_flight_.emplace(std::move(key), call);
  queue_.push_back(std::move(call));
  ++held_;
  ready_.notify_one();
  return true;
}

void CommandRunner::run_calls() {
  std::unique_lock<std::mutex> lk(mu_);
  for (;;) {
    ++idle_;
    ready_.wait(lk, [&] { return stopping_ || !queue_.empty(); });
    --idle_;
    if (stopping_) return;
    std::shared_ptr<Call> call = std::move(queue_.front());
    queue_.pop_front();
    ++running_;
    lk.unlock();

    CommandReply reply;
    try {
      reply = dispatcher_.invoke(call->command, call->args);
    } catch (...) {
      reply = CommandReply{false, {}, kInternalError};
    }

    lk.lock();
    // From here a new call of the same key starts a run of its own: this
    // one's answers are fixed.
    if (!call->share_key.empty()) in_flight_.erase(call->share_key);
    std::vector<Answer> answers = std::move(call->answers);
    lk.unlock();
    for (auto& answer : answers) {
      try {
        answer(reply);
      } catch (...) {
        // One caller's failure to take its reply must not cost the others theirs.
      }
    }
    const std::size_t answered = answers.size();
    answers.clear();
    lk.lock();
    held_ -= answered;
    --running_;
  }
}

void CommandRunner::stop() {
  std::deque<std::shared_ptr<Call>> dropped;
  std::vector<std::thread> threads;
  {
    std::lock_guard<std::mutex> g(mu_);
    stopping_ = true;
    dropped.swap(queue_);
    for (const auto& call : dropped) {
      held_ -= call->answers.size();
      if (!call->share_key.empty()) in_flight_.erase(call->share_key);
    }
    threads.swap(threads_);
  }
  ready_.notify_all();
  dropped.clear();  // outside the lock: dropping an answer may close a connection
  for (auto& t : threads) {
    if (t.joinable()) t.join();
  }
}

CommandRunner::Load CommandRunner::load() const {
  std::lock_guard<std::mutex> g(mu_);
  return Load{running_, queue_.size(), held_, threads_.size()};
}

}  // namespace carbunex
