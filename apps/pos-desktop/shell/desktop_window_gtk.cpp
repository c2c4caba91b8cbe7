#include "desktop_window.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <thread>

#include "commands/reply_envelope.h"
#include "hosts/command_runner.h"
#include "hosts/web_assets.h"
#include "platform/environment.h"
#include "platform/folders.h"

namespace carbunex {

namespace {

constexpr const char* kScheme = "carbunex";
constexpr const char* kStartUri = "carbunex://app/index.html";
constexpr const char* kWindowTitle = "CARBUNEX — Sistema de Ventas y Gestión";
constexpr const char* kBridgeName = "carbunex";
// The answer when answering itself failed (out of memory, say).
constexpr const char* kInternalErrorEnvelope = "{\"error\":\"Error interno del servidor.\",\"ok\":false}";
constexpr const char* kNoResourcesText = "No se pudo ejecutar el comando: el sistema no tiene recursos libres.";
// The page's calls run on threads of their own, at most this many at once
// (far more than a page ever has in flight); a call past them is answered
// kNoResourcesText rather than let threads pile up.
constexpr int kMaxCallThreads = 64;

// The steps of the self-check. A snapshot is taken once per step: polls that
// come while one is being written do nothing.
enum CheckStep : int { kWaitLogin, kShootLogin, kWaitCounter, kShootCounter };

struct WindowState {
  Dispatcher* dispatcher = nullptr;
  CommandRunner* network_calls = nullptr;  // the calls that wait on the network
  WebKitWebView* view = nullptr;
  std::chrono::steady_clock::time_point started;
  std::string check_png;    // empty: a normal run
  std::string counter_png;  // empty: the check ends with the login snapshot
  CheckStep check_step = kWaitLogin;
  int counter_ready_polls = 0;
  int exit_code = 0;
  std::atomic<int> commands_running{0};
};

// ---- page files -------------------------------------------------------------

void serve_asset(WebKitURISchemeRequest* request, gpointer) {
  std::string path = webkit_uri_scheme_request_get_path(request);
  while (!path.empty() && path.front() == '/') path.erase(0, 1);
  if (path.empty()) path = "index.html";
  const WebAsset* asset = find_web_asset(path);
  if (asset == nullptr) {
    GError* error = g_error_new(g_quark_from_static_string("carbunex"), 404, "No existe: %s", path.c_str());
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  // The table lives for the whole process, so the stream can borrow it.
  GInputStream* stream = g_memory_input_stream_new_from_data(asset->bytes.data(),
                                                             static_cast<gssize>(asset->bytes.size()), nullptr);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(asset->bytes.size()));
  std::string type(asset->content_type);
  webkit_uri_scheme_response_set_content_type(response, type.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  if (path == "index.html") {
    soup_message_headers_append(headers, "Content-Security-Policy", kPageContentSecurityPolicy);
    soup_message_headers_append(headers, "Cache-Control", "no-store");
  }
  soup_message_headers_append(headers, "Access-Control-Allow-Origin", "carbunex://app");
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes ownership
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
}

// ---- commands ---------------------------------------------------------------

struct PendingReply {
  WebKitScriptMessageReply* reply;
  JSCContext* context;
  std::string envelope;
};

gboolean deliver_reply(gpointer data) {
  auto* pending = static_cast<PendingReply*>(data);
  JSCValue* value = jsc_value_new_string(pending->context, pending->envelope.c_str());
  webkit_script_message_reply_return_value(pending->reply, value);
  g_object_unref(value);
  webkit_script_message_reply_unref(pending->reply);
  g_object_unref(pending->context);
  delete pending;
  return G_SOURCE_REMOVE;
}

// The page posts {"cmd": name, "args": {...}} as text; the reply is always a
// text envelope (commands/reply_envelope.h, the same bytes the browser host
// sends) so the page's bridge turns it into a resolved value or a
// plain-string rejection.
gboolean on_command(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply, gpointer data) {
  auto* state = static_cast<WindowState*>(data);
  char* text = jsc_value_to_string(message);
  std::string request = text != nullptr ? text : "";
  g_free(text);
  auto* pending = new PendingReply{webkit_script_message_reply_ref(reply),
                                   JSC_CONTEXT(g_object_ref(jsc_value_get_context(message))), {}};
  Dispatcher* dispatcher = state->dispatcher;
  if (state->commands_running.fetch_add(1) >= kMaxCallThreads) {
    pending->envelope = error_envelope(kNoResourcesText);
    g_idle_add(deliver_reply, pending);
    state->commands_running.fetch_sub(1);
    return TRUE;
  }
  auto run = [state, dispatcher, request = std::move(request), pending]() {
    // Nothing may escape this thread (it would end the process), and the
    // page must always get its answer.
    try {
      auto call = read_command_request(request);
      if (call && waits_on_network(call->cmd)) {
        // It waits on the network runner's threads, not on one of these.
        auto answer = [pending](const CommandReply& reply) {
          try {
            pending->envelope = reply_envelope(reply);
          } catch (...) {
            pending->envelope = kInternalErrorEnvelope;
          }
          g_idle_add(deliver_reply, pending);
        };
        if (state->network_calls->submit(call->cmd, std::move(call->args), answer)) {
          state->commands_running.fetch_sub(1);
          return;
        }
        pending->envelope = error_envelope(kNoResourcesText);
      } else {
        pending->envelope = call ? reply_envelope(dispatcher->invoke(call->cmd, call->args)) : error_envelope(call.error());
      }
    } catch (...) {
      pending->envelope = kInternalErrorEnvelope;
    }
    g_idle_add(deliver_reply, pending);
    state->commands_running.fetch_sub(1);
  };
  try {
    std::thread(std::move(run)).detach();
  } catch (const std::system_error&) {
    // No thread to run it on: the page hears so instead of waiting forever.
    pending->envelope = error_envelope(kNoResourcesText);
    g_idle_add(deliver_reply, pending);
    state->commands_running.fetch_sub(1);
  }
  return TRUE;
}

// ---- navigation and downloads -----------------------------------------------

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    return FALSE;
  }
  auto* nav = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(nav);
  WebKitURIRequest* req = webkit_navigation_action_get_request(action);
  std::string uri = webkit_uri_request_get_uri(req);
  bool own = uri.rfind(std::string(kScheme) + "://app/", 0) == 0 || uri.rfind("blob:", 0) == 0 ||
             uri.rfind("data:", 0) == 0 || uri == "about:blank";
  if (own && type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
  webkit_policy_decision_ignore(decision);  // the page never leaves its origin
  return TRUE;
}

gboolean on_decide_destination(WebKitDownload* download, gchar* suggested, gpointer) {
  auto folder = platform::downloads_dir();
  std::filesystem::path dir = folder ? *folder : std::filesystem::path(g_get_home_dir());
  std::string name = suggested != nullptr && *suggested != '\0' ? suggested : "descarga";
  std::filesystem::path target = dir / std::filesystem::path(name).filename();
  for (int n = 1; std::filesystem::exists(target) && n < 1000; ++n) {
    auto p = std::filesystem::path(name);
    target = dir / (p.stem().string() + " (" + std::to_string(n) + ")" + p.extension().string());
  }
  gchar* uri = g_filename_to_uri(target.c_str(), nullptr, nullptr);
  if (uri != nullptr) {
    webkit_download_set_destination(download, uri);
    g_free(uri);
  }
  return TRUE;
}

void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer) {
  g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), nullptr);
}

// ---- the window's self-check (tests and start-up timing) ----------------------

// Logs the owner in through the bridge, as the login screen does, replaces
// the initial PIN so no dialog covers the screen, and reloads: the shell then
// starts logged in on the counter. A failure is left for the poll to read.
constexpr const char* kSignInScript = R"JS(
(async () => {
  const call = async (cmd, args = {}) => {
    const env = JSON.parse(await window.webkit.messageHandlers.carbunex.postMessage(JSON.stringify({ cmd, args })));
    if (!env.ok) throw env.error;
    return env.result;
  };
  try {
    const owner = (await call('list_users_public')).find((u) => u.role === 'owner');
    await call('login_with_pin', { userId: owner.id, pin: '6318' });
    await call('change_my_pin', { currentPin: '6318', newPin: '2580' });
    window.location.reload();
  } catch (e) {
    window.carbunexCheckFailure = String(e);
  }
})();
)JS";

// "ready" once the shell frames a screen and nothing is loading any more.
constexpr const char* kCounterReadyScript = R"JS(
window.carbunexCheckFailure ? 'failed: ' + window.carbunexCheckFailure :
  (document.querySelector('header') && document.querySelector('main') &&
   !/Cargando|Iniciando/.test(document.body.innerText)) ? 'ready' : ''
)JS";

// Polls in a row that must find the counter ready before its snapshot, so
// the lists it loads after the frame appears are drawn.
constexpr int kCounterSettlePolls = 5;

void finish_check(WindowState* state, int code) {
  state->exit_code = code;
  gtk_main_quit();
}

void on_snapshot(GObject* source, GAsyncResult* result, gpointer data) {
  auto* state = static_cast<WindowState*>(data);
  GError* error = nullptr;
  cairo_surface_t* surface = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, &error);
  if (surface == nullptr) {
    std::fprintf(stderr, "No se pudo capturar la ventana: %s\n", error != nullptr ? error->message : "?");
    if (error != nullptr) g_error_free(error);
    finish_check(state, 3);
    return;
  }
  const bool login = state->check_step == kShootLogin;
  const std::string& png = login ? state->check_png : state->counter_png;
  cairo_status_t written = cairo_surface_write_to_png(surface, png.c_str());
  cairo_surface_destroy(surface);
  if (written != CAIRO_STATUS_SUCCESS) {
    std::fprintf(stderr, "No se pudo guardar la captura en %s\n", png.c_str());
    finish_check(state, 3);
    return;
  }
  if (login) {
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - state->started);
    std::printf("CARBUNEX window ready in %lld ms\n", static_cast<long long>(ms.count()));
    std::fflush(stdout);
    if (!state->counter_png.empty()) {
      state->check_step = kWaitCounter;
      webkit_web_view_evaluate_javascript(state->view, kSignInScript, -1, nullptr, nullptr, nullptr, nullptr, nullptr);
      return;
    }
  }
  finish_check(state, 0);
}

void shoot(WindowState* state, CheckStep step) {
  state->check_step = step;
  webkit_web_view_get_snapshot(state->view, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
                               on_snapshot, state);
}

void on_page_text(GObject* source, GAsyncResult* result, gpointer data) {
  auto* state = static_cast<WindowState*>(data);
  JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, nullptr);
  std::string text;
  if (value != nullptr) {
    char* raw = jsc_value_to_string(value);
    if (raw != nullptr) text = raw;
    g_free(raw);
    g_object_unref(value);
  }
  if (state->check_step == kWaitLogin && text.find("Administrador") != std::string::npos) {
    shoot(state, kShootLogin);
  } else if (state->check_step == kWaitCounter) {
    if (text.rfind("failed: ", 0) == 0) {
      std::fprintf(stderr, "No se pudo ingresar como Dueño en la ventana: %s\n", text.c_str() + 8);
      finish_check(state, 3);
    } else if (text != "ready") {
      state->counter_ready_polls = 0;
    } else if (++state->counter_ready_polls >= kCounterSettlePolls) {
      shoot(state, kShootCounter);
    }
  }
}

gboolean poll_page(gpointer data) {
  auto* state = static_cast<WindowState*>(data);
  if (std::chrono::steady_clock::now() - state->started > std::chrono::seconds(60)) {
    std::fprintf(stderr, state->check_step < kWaitCounter ? "La pantalla de ingreso no mostró al Dueño en 60 segundos.\n"
                                                        : "La ventana no mostró el punto de venta en 60 segundos.\n");
    finish_check(state, 3);
    return G_SOURCE_REMOVE;
  }
  const char* script = nullptr;
  if (state->check_step == kWaitLogin) script = "document.body ? document.body.innerText : ''";
  if (state->check_step == kWaitCounter) script = kCounterReadyScript;
  if (script != nullptr) {
    webkit_web_view_evaluate_javascript(state->view, script, -1, nullptr, nullptr, nullptr, on_page_text, state);
  }
  return G_SOURCE_CONTINUE;
}

}  // namespace

bool desktop_display_available() {
  return platform::environment_setting("DISPLAY") || platform::environment_setting("WAYLAND_DISPLAY");
}

int run_desktop_window(Dispatcher& dispatcher, std::chrono::steady_clock::time_point started) {
  if (!gtk_init_check(nullptr, nullptr)) {
    std::fprintf(stderr, "No se pudo abrir la ventana de CARBUNEX: no hay pantalla disponible.\n");
    return 1;
  }
  CommandRunner network_calls(dispatcher, kNetworkCallLimits);
  WindowState state;
  state.dispatcher = &dispatcher;
  state.network_calls = &network_calls;
  state.started = started;
  if (auto check = platform::environment_setting("CARBUNEX_WINDOW_CHECK")) {
    state.check_png = *check;
    if (auto counter = platform::environment_setting("CARBUNEX_WINDOW_CHECK_COUNTER")) state.counter_png = *counter;
  }

  WebKitWebContext* context = webkit_web_context_new();
  webkit_web_context_register_uri_scheme(context, kScheme, serve_asset, nullptr, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, kScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kScheme);
  g_signal_connect(context, "download-started", G_CALLBACK(on_download_started), nullptr);

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  g_signal_connect(content, "script-message-with-reply-received::carbunex", G_CALLBACK(on_command), &state);
  webkit_user_content_manager_register_script_message_handler_with_reply(content, kBridgeName, nullptr);

  GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                            "user-content-manager", content, nullptr));
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);
  WebKitSettings* settings = webkit_web_view_get_settings(WEBKIT_WEB_VIEW(view));
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), kWindowTitle);
  gtk_window_set_default_size(GTK_WINDOW(window), 1200, 700);
  GdkGeometry min{};
  min.min_width = 800;
  min.min_height = 500;
  gtk_window_set_geometry_hints(GTK_WINDOW(window), nullptr, &min, GDK_HINT_MIN_SIZE);
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);

  state.view = WEBKIT_WEB_VIEW(view);
  webkit_web_view_load_uri(state.view, kStartUri);
  gtk_widget_show_all(window);
  guint poll_source = 0;
  if (!state.check_png.empty()) poll_source = g_timeout_add(100, poll_page, &state);
  gtk_main();

  if (poll_source != 0 && g_main_context_find_source_by_id(nullptr, poll_source) != nullptr) {
    g_source_remove(poll_source);
  }
  // Commands still running use the dispatcher and this state: let them end
  // (a sale being written must be committed, not cut off).
  for (int i = 0; i < 300 && state.commands_running.load() > 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  network_calls.stop();  // those running finish; their replies have no page to go to
  g_object_unref(content);
  g_object_unref(context);
  return state.exit_code;
}

}  // namespace carbunex
