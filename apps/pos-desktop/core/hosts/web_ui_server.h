// The browser host of the page (`carbunex --web-ui`): serves the embedded
// page files and runs the page's commands, posted as
//   POST /__invoke  X-Carbunex-Token: {token}  {"cmd": "...", "args": {...}}
// and answered {"ok": true, "result": ...} or {"ok": false, "error": "..."}.
//
// It listens on 127.0.0.1 only. Every request must name this host and port in
// Host (so a foreign site cannot reach it through DNS rebinding) and, when it
// carries an Origin, come from this host and port; commands also need the
// launch token. These are checked as soon as the head is in, before a byte of
// the body is read, so a caller without the token cannot make the host hold
// a large body. A head the HTTP server refuses (400, 411, 414, 431, 501, 505)
// is answered {"ok": false, "error": "..."} with its status before any of
// these checks. Commands run on the HTTP server's worker threads, so they run
// concurrently and serialise on the database lock inside the dispatcher;
// those that wait on the network (a sync round, a connection test, the rate
// fetch) run on a runner of the host's own instead (hosts/command_runner.h),
// their connections waiting for the reply without holding a worker, so the
// page's other calls are answered at once however many of them wait. Past
// the runner's bound (kNetworkCallLimits) a network call is answered 503
// "Servidor ocupado: intente de nuevo en unos segundos.", like any refusal
// for load.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "commands/dispatcher.h"
#include "hosts/command_runner.h"
#include "platform/net/http_server.h"
#include "hosts/web_assets.h"

namespace carbunex {

inline constexpr std::uint16_t kWebUiDefaultPort = 17880;
inline constexpr const char* kWebUiTokenHeader = "x-carbunex-token";

struct WebUiSettings {
  std::string token;                   // the launch token commands must carry
  std::uint16_t port = 0;              // the port the page is addressed at
  WebAssetLookup find_asset = nullptr;  // the page's files
};

// The refusal of a request by its head alone (two Host or Origin lines,
// foreign host or origin, wrong method, missing or wrong token, body above
// 16 MiB), or none when it may go on. Reads nothing but its arguments.
std::optional<HttpResponse> check_web_ui_head(const WebUiSettings& settings, const HttpRequest& head);

// Answers one request, the head checks above included, running any command
// on the caller's thread. Thread-safe: the dispatcher is, and nothing else
// is shared.
HttpResponse handle_web_ui_request(Dispatcher& dispatcher, const WebUiSettings& settings, const HttpRequest& req);

class WebUiServer {
 public:
  // Listens on 127.0.0.1:port (0 picks a free port). The dispatcher must
  // outlive the server. Fails with the HTTP server's text.
  static Outcome<std::unique_ptr<WebUiServer>> start(Dispatcher& dispatcher, std::string token, std::uint16_t port,
                                                     WebAssetLookup find_asset);
  WebUiServer(const WebUiServer&) = delete;
  WebUiServer& operator=(const WebUiServer&) = delete;
  ~WebUiServer();

  std::uint16_t port() const;
  // "http://127.0.0.1:{port}/?token={token}"
  std::string url() const;

  void request_stop();
  // Blocks until request_stop() was called.
  void wait();

  // The calls that wait on the network, as the host holds them now.
  CommandRunner::Load network_calls() const;

 private:
  struct State;
  WebUiServer() = default;
  std::shared_ptr<State> state_;
  std::unique_ptr<HttpServer> server_;
};

}  // namespace carbunex
