// Provisioning a store with a long history: 20,000 and 200,000 sales (one
// line and one payment each), sent by this process to the real sync server
// (`carbunex --server` hosting the hub) on 127.0.0.1. Reports the time of
// the whole provisioning and the peak resident memory of each side: the
// server process's VmHWM, and this process's VmHWM counted from just before
// provisioning (the seeding's own peak is cleared first). server_idle_MiB is
// the server's peak before the provisioning starts.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/open_database.h"
#include "e2e/hub_process.h"
#include "sync/provisioning.h"
#include "sync/sync_test_support.h"

namespace {

using namespace carbunex;

// Peak resident set of a process in MiB, from /proc/<pid>/status.
double peak_mib(const std::string& pid) {
  std::ifstream in("/proc/" + pid + "/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  }
  return -1;
}

// Sets this process's peak back to its present size (Linux: clear_refs 5).
void reset_own_peak() { std::ofstream("/proc/self/clear_refs") << "5"; }

void BM_ProvisionStoreWithHistory(benchmark::State& state) {
  const int sales = static_cast<int>(state.range(0));
  for (auto _ : state) {
    const auto base = std::filesystem::temp_directory_path() /
                      ("carbunex-provision-bench-" + std::to_string(::getpid()) + "-" + std::to_string(sales));
    std::filesystem::remove_all(base);
    std::string error;
    auto hub = cloud_sync::testing::HubProcess::start_on_free_port(base / "hub", &error);
    if (!hub) return state.SkipWithError(error.c_str());

    std::filesystem::create_directories(base / "register");
    auto db = open_database_in(base / "register");
    if (!db) return state.SkipWithError(db.error().c_str());
    {
      auto lock = (*db)->lock();
      if (auto s = testing::seed_sales_history(lock->conn(), sales); !s) return state.SkipWithError(s.error().c_str());
    }
    ::setenv("LOCALAPPDATA", (base / "register-app").string().c_str(), 1);
    state.counters["server_idle_MiB"] = peak_mib(std::to_string(hub->process().pid()));
    reset_own_peak();
    const double client_before = peak_mib("self");
    const auto t0 = std::chrono::steady_clock::now();
    auto created = request_store_provisioning(**db, "http://127.0.0.1:" + std::to_string(hub->port()), "Caja 1",
                                              system_clock());
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (!created) return state.SkipWithError(created.error().c_str());
    state.SetIterationTime(seconds);
    state.counters["client_peak_MiB"] = peak_mib("self");
    state.counters["client_before_MiB"] = client_before;
    state.counters["server_peak_MiB"] = peak_mib(std::to_string(hub->process().pid()));
    state.counters["events"] = static_cast<double>(created->last_pulled_seq);
    (void)hub->client().request("POST", "/admin/shutdown");
    (void)hub->process().wait_exit(10000);
    db->reset();
    std::filesystem::remove_all(base);
  }
}
BENCHMARK(BM_ProvisionStoreWithHistory)
    ->Arg(20'000)
    ->Arg(200'000)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
