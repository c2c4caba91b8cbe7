// The program's entry. `--server` anywhere among the arguments runs the
// headless background form; otherwise the program opens the store database
// the way the desktop set-up does and hosts the page for a browser on
// 127.0.0.1 (`--web-ui [--port N]`, also what a bare start does until the
// desktop window exists). Runs on the process's main thread.
#include <pthread.h>
#include <signal.h>

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "app/startup.h"
#include "auth/session.h"
#include "commands/dispatcher.h"
#include "db/uuid.h"
#include "network/web_assets.h"
#include "network/web_ui_server.h"

namespace {

using namespace carbunex;

struct Options {
  bool server = false;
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
  const char* fixed = std::getenv("CARBUNEX_WEB_TOKEN");
  if (fixed != nullptr && *fixed != '\0') return fixed;
  return random_hex_token();
}

int run_web_ui(std::uint16_t port) {
  std::unique_ptr<DbState> db = setup_desktop();  // ends the process when the database cannot open

  // SIGINT and SIGTERM are taken by a thread of their own (below) so the
  // host can stop cleanly and close the database; they are blocked before
  // the server's threads start so none of those receives them. (Set-up runs
  // first: programs it starts must not inherit the blocked signals.)
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

  SessionState session;
  UnavailableForwarder forwarder;
  Dispatcher dispatcher(CommandContext{*db, session, forwarder});

  auto server = WebUiServer::start(dispatcher, launch_token(), port, find_web_asset);
  if (!server) {
    std::cerr << server.error() << std::endl;
    return 1;
  }
  std::cout << "CARBUNEX web UI: " << (*server)->url() << std::endl;  // endl flushes: the launcher waits for it

  WebUiServer* host = server->get();
  std::thread signal_waiter([host, stop_signals] {
    int received = 0;
    sigwait(&stop_signals, &received);
    host->request_stop();
  });

  host->wait();  // only the signal thread stops the host, so it is done too
  signal_waiter.join();
  server->reset();  // lets running commands finish before the database closes
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // A client that hangs up mid-reply must not end the process.
  signal(SIGPIPE, SIG_IGN);

  Options options = read_arguments(argc, argv);
  if (options.server) return run_server_mode();
  if (options.bad_port) {
    std::cerr << "Puerto inválido: " << *options.bad_port << std::endl;
    return 2;
  }
  return run_web_ui(options.port);
}
