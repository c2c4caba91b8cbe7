// What one page command costs: through the dispatcher in the same process,
// and the same commands over POST /__invoke to a real `carbunex --web-ui`
// child (HTTP framing, a connection per call, a thread per connection).
// Everything runs in a temporary LOCALAPPDATA; nothing leaves 127.0.0.1.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <random>
#include <string>

#include "app/open_database.h"
#include "auth/session.h"
#include "commands/dispatcher.h"
#include "../tests/support/carbunex_process.h"

namespace {

using namespace carbunex;

// A folder under the system's temp folder, removed at the end of the run.
class BenchDir {
 public:
  // The folder name uses one random_device value; nothing checks for an existing folder of that
  // name.
  BenchDir() {
    std::random_device rd;
    path_ = std::filesystem::temp_directory_path() / ("carbunex-bench-" + std::to_string(rd()));
    std::filesystem::create_directories(path_);
  }
  ~BenchDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// A function-local static, built on first use. Objects built later through it (the in-process
// stack, the child host) are destroyed first at exit, so the folder is removed last.
BenchDir& bench_dir() {
  static BenchDir dir;
  return dir;
}

// The in-process stack: one database, one session, one dispatcher.
struct InProcess {
  // The dispatcher is optional so it can be emplaced after the database opens; it is built from
  // references to db, session and forwarder, which live in the same heap object and keep their
  // addresses.
  std::unique_ptr<DbState> db;
  SessionState session;
  UnavailableForwarder forwarder;
  std::optional<Dispatcher> dispatcher;
};

// Builds the stack once. A failure is cached too: p stays null for every later call, and each
// caller gets the stored open error.
InProcess* in_process(std::string* error) {
  static std::string open_error;
  static std::unique_ptr<InProcess> p = [] {
    auto s = std::make_unique<InProcess>();
    auto dir = bench_dir().path() / "inproc";
    std::filesystem::create_directories(dir);
    auto opened = open_database_in(dir);
    if (!opened) {
      open_error = opened.error();
      return std::unique_ptr<InProcess>();
    }
    s->db = std::move(*opened);
    s->dispatcher.emplace(CommandContext{*s->db, s->session, s->forwarder});
    return s;
  }();
  if (!p && error) *error = open_error;
  return p.get();
}

// Started once and shared by both command arguments; the two rate URLs point at port 1 on
// loopback.
testing::WebUiProcess* child_host() {
  static std::optional<testing::WebUiProcess> host = [] {
    std::string error;
    auto dir = bench_dir().path() / "child";
    std::filesystem::create_directories(dir);
    return testing::WebUiProcess::start(CARBUNEX_EXE,
                                        {{"LOCALAPPDATA", dir.string()},
                                         {"CARBUNEX_BCV_URL", "http://127.0.0.1:1/"},
                                         {"CARBUNEX_RATE_API_URL", "http://127.0.0.1:1/"}},
                                        &error);
  }();
  // Null when the child failed to start; each caller then skips.
  return host ? &*host : nullptr;
}

// Index 0 selects get_store_settings, and any other index selects list_users_public.
const char* command_name(int index) { return index == 0 ? "get_store_settings" : "list_users_public"; }

void BM_DispatchInProcess(benchmark::State& state) {
  std::string error;
  InProcess* p = in_process(&error);
  if (p == nullptr) {
    state.SkipWithError(error.c_str());
    return;
  }
  const char* cmd = command_name(static_cast<int>(state.range(0)));
  const Json args = Json::object();
  for (auto _ : state) {
    CommandReply reply = p->dispatcher->invoke(cmd, args);
    if (!reply.ok) {
      state.SkipWithError(reply.error.c_str());
      break;
    }
    benchmark::DoNotOptimize(reply.result_json.data());
  }
  state.SetLabel(cmd);
}
BENCHMARK(BM_DispatchInProcess)->Arg(0)->Arg(1);

void BM_DispatchOverWebUi(benchmark::State& state) {
  testing::WebUiProcess* host = child_host();
  if (host == nullptr) {
    state.SkipWithError("carbunex --web-ui did not start");
    return;
  }
  const char* cmd = command_name(static_cast<int>(state.range(0)));
  const std::string body = std::string("{\"cmd\":\"") + cmd + "\",\"args\":{}}";
  for (auto _ : state) {
    auto reply = host->post_invoke(body);
    // A call counts as successful only with HTTP 200 and a body starting with {"ok":true; rfind at
    // position 0 is a prefix test.
    if (!reply || reply->status != 200 || reply->body.rfind("{\"ok\":true", 0) != 0) {
      state.SkipWithError(reply ? reply->body.c_str() : reply.error().c_str());
      break;
    }
    benchmark::DoNotOptimize(reply->body.data());
  }
  state.SetLabel(cmd);
}
// Real time is used because the work happens in the child process, outside this process's CPU
// time.
BENCHMARK(BM_DispatchOverWebUi)->Arg(0)->Arg(1)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  // Commands read the network configuration from LOCALAPPDATA: keep it here.
  ::setenv("LOCALAPPDATA", bench_dir().path().c_str(), 1);
  // Runs after LOCALAPPDATA is set, so both the in-process database and any command that reads
  // that variable see the temporary folder.
  benchmark::Initialize(&argc, argv);
  // Exits with 1 when a command-line flag is not a benchmark flag.
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
