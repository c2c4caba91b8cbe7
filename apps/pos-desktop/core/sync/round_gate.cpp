/*
 * Keeps one Gate per database file in a process-wide map, and run_one_round_at_a_time serialises
 * rounds with that gate's mutex and condition variable. The finished counter lets a waiter see
 * that a round ended even when another round has already started. The last field holds that
 * round's result for waiters that may reuse it.
 */
#include "sync/round_gate.h"

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

namespace carbunex {

namespace {

struct Gate {
  std::mutex m;
  std::condition_variable cv;
  bool running = false;
  std::uint64_t finished = 0;  // rounds completed so far
  std::optional<RoundResult> last;
};

// The path is made canonical so that two spellings of one file share a gate; if that fails, the
// path as given is the key. Gates are never removed.
std::shared_ptr<Gate> gate_for(const std::filesystem::path& db_file) {
  static std::mutex registry_mutex;
  static std::map<std::string, std::shared_ptr<Gate>> registry;
  std::error_code ec;
  auto key = std::filesystem::weakly_canonical(db_file, ec);
  std::lock_guard<std::mutex> g(registry_mutex);
  auto& slot = registry[ec ? db_file.string() : key.string()];
  if (!slot) slot = std::make_shared<Gate>();
  return slot;
}

}  // namespace

RoundResult run_one_round_at_a_time(const std::filesystem::path& db_file, bool must_run_own,
                                    const std::function<RoundResult()>& round) {
  auto gate = gate_for(db_file);
  std::unique_lock<std::mutex> lk(gate->m);
  // A waiter first waits for finished to change. A plain request then reuses that result, while
  // must_run_own waits until no round runs, because another waiter may have started one.
  if (gate->running) {
    const std::uint64_t seen = gate->finished;
    gate->cv.wait(lk, [&] { return gate->finished != seen; });
    if (!must_run_own && gate->last) return *gate->last;
    gate->cv.wait(lk, [&] { return !gate->running; });
  }
  gate->running = true;
  lk.unlock();

  RoundResult result = fail("Error interno: ronda de sincronización interrumpida");
  try {
    result = round();
  } catch (...) {
    lk.lock();
    gate->running = false;
    ++gate->finished;
    gate->last = result;
    gate->cv.notify_all();
    throw;
  }
  lk.lock();
  gate->running = false;
  ++gate->finished;
  gate->last = result;
  gate->cv.notify_all();
  return result;
}

}  // namespace carbunex
