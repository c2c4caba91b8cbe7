// The program's entry. `--server` anywhere among the arguments runs the
// headless background form; otherwise the program opens the store database
// the way the desktop set-up does and shows the page in the desktop window,
// or, with `--web-ui [--port N]` or when there is no display, hosts it for a
// browser on 127.0.0.1. Runs on the process's main thread.
#include <fcntl.h>
#include <malloc.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "hosts/startup.h"
#include "desktop_window.h"
#include "auth/session.h"
#include "commands/dispatcher.h"
#include "base/uuid.h"
#include "network/rpc_forwarder.h"
#include "hosts/web_assets.h"
#include "hosts/web_ui_server.h"
#include "platform/environment.h"

namespace {

using namespace carbunex;

struct Options {
  bool server = false;
  bool web_ui = false;
  std::uint16_t port = kWebUiDefaultPort;
  std::optional<std::string> bad_port;  // the text after --port when it is not a port
};

std::optional<std::uint16_t> parse_port(std::string_view text) {
  unsigned value = 0;
  auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || ptr != text.data() + text.size() || value > 65535) return std::nullopt;
  return static_cast<std::uint16_t>(value);
}

// Only `--server` (exactly), `--port N` / `--port=N` matter; `--web-ui` is the
// default form for now and every other argument is ignored.
Options read_arguments(int argc, char** argv) {
  Options o;
  for (int i = 0; i < argc; ++i) {
    std::string_view arg = argv[i] ? argv[i] : "";
    if (arg == kServerArgument) o.server = true;
    if (arg == "--web-ui") o.web_ui = true;
    std::optional<std::string_view> value;
    if (arg == "--port" && i + 1 < argc) value = argv[++i];
    else if (arg.starts_with("--port=")) value = arg.substr(7);
    if (value) {
      if (auto p = parse_port(*value)) o.port = *p;
      else o.bad_port = std::string(*value);
    }
  }
  return o;
}

// The launch token: CARBUNEX_WEB_TOKEN when set (tests fix it), else fresh.
std::string launch_token() {
  if (auto fixed = carbunex::platform::environment_setting("CARBUNEX_WEB_TOKEN")) return *fixed;
  return random_hex_token();
}

// SIGINT and SIGTERM stop the web host cleanly (running commands finish and
// the database closes). Libraries may start threads of their own whose signal
// masks we do not control, so the handler, which may run on any thread, only
// writes a byte to a pipe; a thread of ours reads it and stops the host. The
// pipe's write end is the one process-wide value the handler needs.
int g_stop_pipe_write = -1;

extern "C" void on_stop_signal(int) {
  if (g_stop_pipe_write >= 0) {
    char byte = 1;
    ssize_t ignored = ::write(g_stop_pipe_write, &byte, 1);
    (void)ignored;
  }
}

int run_web_ui(std::uint16_t port) {
  std::unique_ptr<DbState> db = setup_desktop();  // ends the process when the database cannot open

  int stop_pipe[2];
  if (::pipe2(stop_pipe, O_CLOEXEC) != 0) {
    std::cerr << "No se pudo preparar la parada del servidor web." << std::endl;
    return 1;
  }
  g_stop_pipe_write = stop_pipe[1];
  struct sigaction action {};
  action.sa_handler = on_stop_signal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);

  SessionState session;
  RpcForwarder forwarder;
  Dispatcher dispatcher(CommandContext{*db, session, forwarder});

  auto server = WebUiServer::start(dispatcher, launch_token(), port, find_web_asset);
  if (!server) {
    std::cerr << server.error() << std::endl;
    return 1;
  }
  std::cout << "CARBUNEX web UI: " << (*server)->url() << std::endl;  // endl flushes: the launcher waits for it

  WebUiServer* host = server->get();
  std::thread signal_waiter([host, read_end = stop_pipe[0]] {
    char byte = 0;
    while (::read(read_end, &byte, 1) < 0 && errno == EINTR) {
    }
    host->request_stop();
  });

  host->wait();  // only the signal thread stops the host, so it is done too
  signal_waiter.join();
  server->reset();  // lets running commands finish before the database closes
  return 0;
}

int run_window(std::chrono::steady_clock::time_point started) {
  std::unique_ptr<DbState> db = setup_desktop();  // ends the process when the database cannot open
  SessionState session;
  RpcForwarder forwarder;
  Dispatcher dispatcher(CommandContext{*db, session, forwarder});
  return run_desktop_window(dispatcher, started);
}

}  // namespace

int main(int argc, char** argv) {
  const auto started = std::chrono::steady_clock::now();
  // A client that hangs up mid-reply must not end the process.
  signal(SIGPIPE, SIG_IGN);
#ifdef __GLIBC__
  // Large blocks (request bodies, the JSON read from them, documents) go
  // back to the system when freed. Left to itself glibc raises this limit
  // after the first large block is freed and keeps later ones in per-thread
  // pools, so a burst of 16 MiB requests would leave the process hundreds of
  // megabytes larger for the rest of its life.
  mallopt(M_MMAP_THRESHOLD, 256 * 1024);
#endif

  Options options = read_arguments(argc, argv);
  if (options.server) return run_server_mode();
  if (options.bad_port) {
    std::cerr << "Puerto inválido: " << *options.bad_port << std::endl;
    return 2;
  }
  // The window when there is a display to show it on; otherwise (and with
  // --web-ui) the page is served to a browser on this machine.
  if (!options.web_ui && desktop_display_available()) return run_window(started);
  return run_web_ui(options.port);
}
