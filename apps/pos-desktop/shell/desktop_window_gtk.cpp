#include "desktop_window.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "network/web_assets.h"
#include "platform/folders.h"

namespace carbunex {

namespace {

constexpr const char* kScheme = "carbunex";
constexpr const char* kStartUri = "carbunex://app/index.html";
constexpr const char* kWindowTitle = "CARBUNEX — Sistema de Ventas y Gestión";
constexpr const char* kBridgeName = "carbunex";

struct WindowState {
  Dispatcher* dispatcher = nullptr;
  WebKitWebView* view = nullptr;
  std::chrono::steady_clock::time_point started;
  std::string check_png;  // empty: a normal run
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

std::string envelope_of(const CommandReply& reply) {
  if (reply.ok) return "{\"ok\":true,\"result\":" + reply.result_json + "}";
  return nlohmann::json{{"ok", false}, {"error", reply.error}}.dump();
}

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
// text envelope {"ok":true,"result":...} or {"ok":false,"error":"..."} so the
// page's bridge turns it into a resolved value or a plain-string rejection.
gboolean on_command(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply, gpointer data) {
  auto* state = static_cast<WindowState*>(data);
  char* text = jsc_value_to_string(message);
  std::string request = text != nullptr ? text : "";
  g_free(text);
  auto* pending = new PendingReply{webkit_script_message_reply_ref(reply),
                                   JSC_CONTEXT(g_object_ref(jsc_value_get_context(message))), {}};
  Dispatcher* dispatcher = state->dispatcher;
  state->commands_running.fetch_add(1);
  std::thread([state, dispatcher, request = std::move(request), pending]() {
    CommandReply out;
    auto parsed = nlohmann::json::parse(request, nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object() || !parsed.contains("cmd") || !parsed["cmd"].is_string()) {
      out = {false, {}, "Solicitud inválida: el mensaje de la página no es un comando."};
    } else {
      nlohmann::json args = parsed.value("args", nlohmann::json::object());
      if (args.is_null()) args = nlohmann::json::object();
      out = dispatcher->invoke(parsed["cmd"].get<std::string>(), args);
    }
    pending->envelope = envelope_of(out);
    g_idle_add(deliver_reply, pending);
    state->commands_running.fetch_sub(1);
  }).detach();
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
  cairo_status_t written = cairo_surface_write_to_png(surface, state->check_png.c_str());
  cairo_surface_destroy(surface);
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - state->started);
  std::printf("CARBUNEX window ready in %lld ms\n", static_cast<long long>(ms.count()));
  std::fflush(stdout);
  finish_check(state, written == CAIRO_STATUS_SUCCESS ? 0 : 3);
}

void on_page_text(GObject* source, GAsyncResult* result, gpointer data) {
  auto* state = static_cast<WindowState*>(data);
  JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, nullptr);
  bool ready = false;
  if (value != nullptr) {
    char* text = jsc_value_to_string(value);
    ready = text != nullptr && std::string(text).find("Administrador") != std::string::npos;
    g_free(text);
    g_object_unref(value);
  }
  if (ready) {
    webkit_web_view_get_snapshot(state->view, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
                                 on_snapshot, state);
  }
}

gboolean poll_page(gpointer data) {
  auto* state = static_cast<WindowState*>(data);
  if (std::chrono::steady_clock::now() - state->started > std::chrono::seconds(60)) {
    std::fprintf(stderr, "La pantalla de ingreso no mostró al Dueño en 60 segundos.\n");
    finish_check(state, 3);
    return G_SOURCE_REMOVE;
  }
  const char* script = "document.body ? document.body.innerText : ''";
  webkit_web_view_evaluate_javascript(state->view, script, -1, nullptr, nullptr, nullptr, on_page_text, state);
  return G_SOURCE_CONTINUE;
}

}  // namespace

bool desktop_display_available() {
  const char* x = std::getenv("DISPLAY");
  const char* w = std::getenv("WAYLAND_DISPLAY");
  return (x != nullptr && *x != '\0') || (w != nullptr && *w != '\0');
}

int run_desktop_window(Dispatcher& dispatcher, std::chrono::steady_clock::time_point started) {
  if (!gtk_init_check(nullptr, nullptr)) {
    std::fprintf(stderr, "No se pudo abrir la ventana de CARBUNEX: no hay pantalla disponible.\n");
    return 1;
  }
  WindowState state;
  state.dispatcher = &dispatcher;
  state.started = started;
  if (const char* check = std::getenv("CARBUNEX_WINDOW_CHECK"); check != nullptr && *check != '\0') {
    state.check_png = check;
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
  g_object_unref(content);
  g_object_unref(context);
  return state.exit_code;
}

}  // namespace carbunex
