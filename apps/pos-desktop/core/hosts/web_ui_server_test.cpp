/*
 * Drives the browser host at two levels: check_web_ui_head and handle_web_ui_request are called
 * directly with hand-built requests and the fixed settings below, while WebUiServer is started on
 * a free loopback port (port 0) and reached over real sockets. The in-process cases pin the status
 * and JSON body that each mix of Host, Origin, token, method and path gets. The loopback cases
 * show concurrent command calls, network calls held without blocking the page's other calls, and a
 * refused head answered without the body being sent. Each test gets a fresh LocalDispatcher from
 * the fixture, and the login throttle is reset first.
 */
#include "hosts/web_ui_server.h"

#include <gtest/gtest.h>

#include <future>
#include <optional>

#include "auth/login_throttle.h"
#include "commands/local_dispatcher_test_support.h"
#include "db/test_support.h"
#include "hosts/silent_server_test_support.h"
#include "platform/net/http_client.h"
#include "platform/net/http_server_test_support.h"
#include "sync/sync_test_support.h"

namespace carbunex {
namespace {


// Stands in for the generated table: "index.html" is the file "/" maps to and the only one given
// no-store and the CSP, so "assets/app.js" shows what every other file gets.
constexpr WebAsset kTestAssets[] = {
    {"index.html", "text/html; charset=utf-8", "<!doctype html><title>CARBUNEX</title>"},
    {"assets/app.js", "text/javascript; charset=utf-8", "console.log(1)"},
};

// Matches the WebAssetLookup signature so it can go straight into WebUiSettings or
// WebUiServer::start; an exact compare, so "assets/nope.js" yields nullptr and a 404.
const WebAsset* test_assets(std::string_view path) {
  for (const auto& a : kTestAssets) {
    if (a.path == path) return &a;
  }
  return nullptr;
}

// The Host and Origin values in the in-process cases must carry this port; those tests never bind
// it, only compare against it.
constexpr std::uint16_t kPort = 17880;
// 32 characters; the wrong-token cases change its last character or keep only its first 16, so a
// near match and a prefix are both refused by the constant-time compare.
constexpr const char* kToken = "0123456789abcdef0123456789abcdef";

class WebUiTest : public ::testing::Test, protected carbunex::testing::LocalDispatcher {
 protected:
  // Wrong PINs of earlier tests in this process must not lock user 1 out.
  WebUiTest() { login_throttle().reset(); }

  // Used only by the direct calls; the loopback tests build their own settings inside WebUiServer
  // with the bound port.
  WebUiSettings settings{kToken, kPort, test_assets};

  // An absent optional leaves the header out entirely, which differs from an empty string: no
  // Origin is accepted, while an empty token header is still sent and refused with 401. Names are
  // lowercase, as the server looks them up.
  HttpResponse send(std::string method, std::string path, std::optional<std::string> host,
                    std::optional<std::string> origin, std::optional<std::string> token, std::string body = {}) {
    HttpRequest req;
    req.method = std::move(method);
    req.path = std::move(path);
    if (host) req.headers.emplace_back("host", *host);
    if (origin) req.headers.emplace_back("origin", *origin);
    if (token) req.headers.emplace_back("x-carbunex-token", *token);
    req.body = std::move(body);
    return handle_web_ui_request(dispatcher, settings, req);
  }
  // A well-formed command call; the reply body as text.
  std::string invoke(std::string body) {
    // Any command call whose head passes is answered 200, whatever its outcome, so callers must
    // read `ok` in the returned body.
    HttpResponse r = send("POST", "/__invoke", "127.0.0.1:17880", "http://127.0.0.1:17880", kToken, std::move(body));
    EXPECT_EQ(r.status, 200);
    return r.body;
  }
};

// First match only; enough here because each response adds a header at most once.
std::optional<std::string> header_of(const HttpResponse& r, std::string_view name) {
  for (const auto& [n, v] : r.extra_headers) {
    if (n == name) return v;
  }
  return std::nullopt;
}

struct GateCase {
  const char* name;
  const char* method;
  const char* path;
  std::optional<std::string> host;
  std::optional<std::string> origin;
  std::optional<std::string> token;
  int status;
};

// Host and Origin are checked before the route, so a command with the right token from a foreign
// host gets 403, not 200; a GET of /__invoke gets 405 before its token is looked at.
TEST_F(WebUiTest, HostOriginTokenAndRoutesDecideTheStatus) {
  const std::string local = "127.0.0.1:17880";
  const std::optional<std::string> none;
  const GateCase cases[] = {
      {"page", "GET", "/", local, none, none, 200},
      {"page with the token in the query", "GET", "/?token=abc", local, none, none, 200},
      {"page by localhost", "GET", "/", "localhost:17880", none, none, 200},
      {"host letter case does not matter", "GET", "/", "LocalHost:17880", none, none, 200},
      {"asset", "GET", "/assets/app.js", local, none, none, 200},
      {"unknown file", "GET", "/assets/nope.js", local, none, none, 404},
      {"no leading slash", "GET", "assets/app.js", local, none, none, 404},
      {"foreign host", "GET", "/", "evil.example:17880", none, none, 403},
      {"other port", "GET", "/", "127.0.0.1:17881", none, none, 403},
      {"host without port", "GET", "/", "127.0.0.1", none, none, 403},
      {"no host", "GET", "/", none, none, none, 403},
      {"same origin", "GET", "/", local, "http://127.0.0.1:17880", none, 200},
      {"same origin by localhost", "GET", "/", local, "http://localhost:17880", none, 200},
      {"foreign origin", "GET", "/", local, "http://evil.example", none, 403},
      {"https origin", "GET", "/", local, "https://127.0.0.1:17880", none, 403},
      {"opaque origin", "GET", "/", local, "null", none, 403},
      {"post to a page", "POST", "/", local, none, kToken, 405},
      {"get of the command door", "GET", "/__invoke", local, none, kToken, 405},
      {"command without token", "POST", "/__invoke", local, none, none, 401},
      {"command with a wrong token", "POST", "/__invoke", local, none, "0123456789abcdef0123456789abcdee", 401},
      {"command with a token prefix", "POST", "/__invoke", local, none, "0123456789abcdef", 401},
      {"command with an empty token", "POST", "/__invoke", local, none, "", 401},
      {"command from a foreign host", "POST", "/__invoke", "evil.example", none, kToken, 403},
      {"command from a foreign origin", "POST", "/__invoke", local, "http://evil.example", kToken, 403},
      {"command", "POST", "/__invoke", local, "http://127.0.0.1:17880", kToken, 200},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Every case carries the same body; only those reaching /__invoke read it, and "no leading
    // slash" passes the head check as a GET, then fails the '/' test for 404.
    HttpResponse r = send(c.method, c.path, c.host, c.origin, c.token, "{\"cmd\":\"get_current_user\"}");
    EXPECT_EQ(r.status, c.status);
    // Refusals are JSON errors too, shaped like a failed call, so the page can show their text.
    if (c.status != 200) {
      // Refusals are JSON errors too, so the page can show them.
      auto body = Json::parse(r.body, nullptr, false);
      ASSERT_TRUE(body.is_object()) << r.body;
      EXPECT_EQ(body["ok"], false);
      EXPECT_TRUE(body["error"].is_string());
    }
  }
}

TEST_F(WebUiTest, PageFilesCarryTheirTypeAndThePageIsNeverCached) {
  HttpResponse page = send("GET", "/", "127.0.0.1:17880", std::nullopt, std::nullopt);
  EXPECT_EQ(page.content_type, "text/html; charset=utf-8");
  EXPECT_EQ(page.body, "<!doctype html><title>CARBUNEX</title>");
  EXPECT_EQ(header_of(page, "Cache-Control"), "no-store");
  // index.html carries no-store and this policy; nosniff is added to every file by
  // handle_web_ui_request.
  EXPECT_EQ(header_of(page, "Content-Security-Policy"), kPageContentSecurityPolicy);

  HttpResponse js = send("GET", "/assets/app.js", "127.0.0.1:17880", std::nullopt, std::nullopt);
  EXPECT_EQ(js.content_type, "text/javascript; charset=utf-8");
  EXPECT_EQ(js.body, "console.log(1)");
  // Other files may be cached; only the page names the files of this build.
  EXPECT_EQ(header_of(js, "Cache-Control"), std::nullopt);
  EXPECT_EQ(header_of(js, "X-Content-Type-Options"), "nosniff");
}

TEST_F(WebUiTest, CallsAreAnsweredWithOkAndResultOrError) {
  // Bodies that read_command_request rejects get its message; an unknown name reaches the
  // dispatcher and gets its text; extra keys are ignored. The result is null with no user logged
  // in, and the wrong PIN fails plainly because the throttle was reset.
  const std::pair<const char*, const char*> cases[] = {
      {"", R"({"error":"Solicitud inválida: el cuerpo no es JSON válido.","ok":false})"},
      {"{\"cmd\": ", R"({"error":"Solicitud inválida: el cuerpo no es JSON válido.","ok":false})"},
      {"[1,2]", R"({"error":"Solicitud inválida: el cuerpo debe ser un objeto JSON.","ok":false})"},
      {"{}", R"({"error":"Solicitud inválida: falta el nombre del comando (\"cmd\") o no es un texto.","ok":false})"},
      {R"({"cmd":5})",
       R"({"error":"Solicitud inválida: falta el nombre del comando (\"cmd\") o no es un texto.","ok":false})"},
      {R"({"cmd":"get_current_user","args":[]})",
       R"({"error":"Solicitud inválida: los argumentos (\"args\") deben ser un objeto JSON.","ok":false})"},
      {R"({"cmd":"get_current_user","args":null})",
       R"({"error":"Solicitud inválida: los argumentos (\"args\") deben ser un objeto JSON.","ok":false})"},
      {R"({"cmd":"nope"})", R"({"error":"Command nope not found","ok":false})"},
      {R"({"cmd":"get_current_user"})", R"({"ok":true,"result":null})"},
      {R"({"cmd":"get_current_user","args":{},"extra":1})", R"({"ok":true,"result":null})"},
      {R"({"cmd":"login_with_pin","args":{"userId":1,"pin":"0000"}})", R"({"error":"PIN incorrecto.","ok":false})"},
      {R"({"cmd":"login_with_pin","args":{"userId":1}})",
       R"({"error":"command login_with_pin missing required key pin","ok":false})"},
  };
  for (const auto& [body, want] : cases) {
    SCOPED_TRACE(body);
    EXPECT_EQ(invoke(body), want);
  }
}

TEST_F(WebUiTest, ResultsKeepTheirFieldOrder) {
  std::string body = invoke(R"({"cmd":"list_users_public","args":{}})");
  // rfind at position 0 tests for a prefix: "id" must come before "full_name" in the text itself,
  // an order that parsing would hide.
  ASSERT_EQ(body.rfind("{\"ok\":true,\"result\":[{\"id\":1,\"full_name\":", 0), 0u) << body;
  auto parsed = Json::parse(body);
  EXPECT_EQ(parsed["result"][0]["full_name"], "Dueño / Administrador");
  EXPECT_EQ(parsed["result"][0]["must_change_pin"], true);
}

TEST_F(WebUiTest, ServesOverLoopbackWithConcurrentCalls) {
  // start refuses an empty token before binding anything.
  auto empty = WebUiServer::start(dispatcher, "", 0, test_assets);
  EXPECT_FALSE(empty.has_value());

  auto server = WebUiServer::start(dispatcher, kToken, 0, test_assets);
  ASSERT_TRUE(server.has_value()) << server.error();
  std::uint16_t port = (*server)->port();
  EXPECT_EQ((*server)->url(), "http://127.0.0.1:" + std::to_string(port) + "/?token=" + kToken);

  std::vector<std::pair<std::string, std::string>> headers = {{"X-Carbunex-Token", kToken}};
  std::vector<std::future<Outcome<HttpClientReply>>> calls;
  // Eight calls at once, alternating two commands, all expected 200 with ok true.
  for (int i = 0; i < 8; ++i) {
    const char* cmd = i % 2 ? R"({"cmd":"get_store_settings"})" : R"({"cmd":"list_users_public"})";
    calls.push_back(std::async(std::launch::async,
                               [&, cmd] { return http_request("127.0.0.1", port, "POST", "/__invoke", headers, cmd); }));
  }
  for (auto& call : calls) {
    auto reply = call.get();
    ASSERT_TRUE(reply.has_value()) << reply.error();
    EXPECT_EQ(reply->status, 200);
    EXPECT_EQ(Json::parse(reply->body)["ok"], true) << reply->body;
  }
  // A GET over the socket without Origin or token is a plain page load.
  auto page = http_request("127.0.0.1", port, "GET", "/", {}, "");
  ASSERT_TRUE(page.has_value()) << page.error();
  EXPECT_EQ(page->status, 200);
  EXPECT_EQ(page->header("cache-control"), "no-store");
}

// With cloud sync pointed at a server that takes connections and never
// answers, sync rounds and connection tests wait (more of them than the
// page's address has handlers, connections or the runner has threads), and
// the page's other calls are answered meanwhile: the waiting calls are all
// still unanswered when they are. Then the server goes away and every
// waiting call gets its own error.
TEST_F(WebUiTest, CallsThatWaitOnTheNetworkLeaveThePagesOtherCallsFree) {
  // Accepts connections and never answers until release(), so every network call made against it
  // waits.
  carbunex::testing::SilentServer silent;
  ASSERT_TRUE(silent.listening());
  ASSERT_TRUE(carbunex::testing::link_device(*db, silent.url(), {"TIENDA-1", "token-1"}, "Caja 1"));
  auto server = WebUiServer::start(dispatcher, kToken, 0, test_assets);
  ASSERT_TRUE(server.has_value()) << server.error();
  WebUiServer& host = **server;
  const std::uint16_t port = host.port();
  auto call_bytes = [&](const std::string& call) {
    return "POST /__invoke HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\nX-Carbunex-Token: " + kToken +
           "\r\nContent-Length: " + std::to_string(call.size()) + "\r\n\r\n" + call;
  };

  // 20 sync rounds plus 20 connection tests make the 40 calls the runner should hold at once.
  constexpr int kEach = 20;
  // Points the connection test at the silent server too, so it also waits on the wire.
  const std::string test_call = Json{{"cmd", "test_cloud_connection"}, {"args", {{"cloudUrl", silent.url()}}}}.dump();
  std::vector<std::pair<bool, Socket>> waiting;  // (is a sync round, its connection)
  for (int i = 0; i < kEach; ++i) {
    for (bool sync : {true, false}) {
      auto sock = carbunex::testing::send_from("127.0.0.1", port,
                                               call_bytes(sync ? R"({"cmd":"sync_cloud_now"})" : test_call));
      ASSERT_TRUE(sock);
      waiting.emplace_back(sync, std::move(*sock));
      // One at a time, as a page's calls come: a burst from one address
      // past its connection cap is the HTTP server's matter, not this one.
      ASSERT_TRUE(carbunex::testing::eventually([&] { return host.network_calls().held == waiting.size(); }));
    }
  }
  // One shared round and as many connection tests as there are threads
  // are on the wire; the other tests wait their turn.
  const std::size_t threads = kNetworkCallLimits.threads;
  // With threads T, one thread carries the shared sync round and T−1 carry tests, so exactly T
  // connections reach the silent server.
  ASSERT_TRUE(carbunex::testing::eventually([&] {
    return host.network_calls().held == 2 * kEach && silent.taken() == threads;
  })) << "held " << host.network_calls().held << ", on the wire " << silent.taken();
  EXPECT_EQ(host.network_calls().running, threads);
  // Of the 20 tests, T−1 run and the rest queue: with T = 4, 3 run and 17 wait.
  EXPECT_EQ(host.network_calls().queued, kEach - (threads - 1));

  std::vector<std::pair<std::string, std::string>> token = {{"X-Carbunex-Token", kToken}};
  // These are ordinary calls answered on HTTP workers while all 40 network calls still wait.
  for (const char* call : {R"({"cmd":"list_users_public"})", R"({"cmd":"get_store_settings"})"}) {
    SCOPED_TRACE(call);
    auto reply = http_request("127.0.0.1", port, "POST", "/__invoke", token, call);
    ASSERT_TRUE(reply.has_value()) << reply.error();
    EXPECT_EQ(reply->status, 200);
    EXPECT_EQ(Json::parse(reply->body)["ok"], true) << reply->body;
  }
  // Still 40 held shows that no network call was answered to make room for the two calls above.
  EXPECT_EQ(host.network_calls().held, 2u * kEach) << "a network call was answered before the page's other calls";

  // Once the silent server goes, each held call fails and its own connection gets the reply.
  silent.release();
  for (auto& [sync, sock] : waiting) {
    std::string reply = carbunex::testing::read_until_closed(sock);
    // Status 200 even for these failures, as for any call that was read; `ok` and the error text
    // carry the outcome.
    ASSERT_EQ(reply.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << reply;
    Json body = Json::parse(carbunex::testing::body_of(reply));
    EXPECT_EQ(body["ok"], false);
    // Sync rounds and connection tests fail with different messages, so each reply is checked
    // against the kind of call its socket made.
    const std::string prefix = sync ? "Sin conexión al servidor Nube: " : "No se pudo contactar a " + silent.url() + ": ";
    EXPECT_EQ(body["error"].get<std::string>().rfind(prefix, 0), 0u) << body;
  }
}

struct HeadCase {
  const char* name;
  const char* method;
  const char* path;
  std::vector<std::pair<std::string, std::string>> headers;
  std::uint64_t content_length;
  // 0 means check_web_ui_head returned nullopt and the body may be read.
  int status;         // 0: the request goes on to its body
  const char* error;  // the refusal's message
};

TEST_F(WebUiTest, HeadIsJudgedBeforeTheBody) {
  const std::pair<std::string, std::string> host{"host", "127.0.0.1:17880"};
  const std::pair<std::string, std::string> token{"x-carbunex-token", kToken};
  // 16 MiB; the size test is strictly greater than, so exactly this many bytes passes and one more
  // gets 413.
  const std::uint64_t max = 16u * 1024u * 1024u;
  // Order is proved by the cases: duplicates (400) before host/origin (403), before token (401),
  // before size (413), so a huge body from a wrong caller is never refused as too large. Two
  // identical Host lines are refused too, since only the count matters.
  const HeadCase cases[] = {
      {"command", "POST", "/__invoke", {host, token}, 100, 0, ""},
      {"command at the largest body", "POST", "/__invoke", {host, token}, max, 0, ""},
      {"page", "GET", "/", {host}, 0, 0, ""},
      {"two Host lines", "POST", "/__invoke", {host, {"host", "evil.example"}, token}, 100, 400,
       "Solicitud inválida: la cabecera Host aparece más de una vez."},
      {"two equal Host lines", "GET", "/", {host, host}, 0, 400,
       "Solicitud inválida: la cabecera Host aparece más de una vez."},
      {"two Origin lines", "POST", "/__invoke",
       {host, {"origin", "http://evil.example"}, {"origin", "http://127.0.0.1:17880"}, token}, 100, 400,
       "Solicitud inválida: la cabecera Origin aparece más de una vez."},
      {"wrong token with a huge body", "POST", "/__invoke", {host, {"x-carbunex-token", "nope"}}, max, 401,
       "Acceso no autorizado: token de sesión inválido."},
      {"foreign host with a huge body", "POST", "/__invoke", {{"host", "evil.example"}, token}, max, 403,
       "Acceso denegado: origen no permitido."},
      {"body above the largest", "POST", "/__invoke", {host, token}, max + 1, 413,
       "Solicitud demasiado grande: el cuerpo supera el máximo de 16 MB."},
      {"post to a page", "POST", "/", {host}, 5, 405, "Método no permitido."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    HttpRequest head;
    head.method = c.method;
    head.path = c.path;
    head.headers = c.headers;
    head.content_length = c.content_length;
    // Only the head is judged: no body is set, and content_length alone decides 413.
    auto refused = check_web_ui_head(settings, head);
    ASSERT_EQ(refused.has_value(), c.status != 0);
    if (!refused) continue;
    EXPECT_EQ(refused->status, c.status);
    EXPECT_EQ(refused->body, Json({{"ok", false}, {"error", c.error}}).dump());
    EXPECT_EQ(header_of(*refused, "X-Content-Type-Options"), "nosniff");
  }
}

TEST_F(WebUiTest, OverLoopbackAWrongTokenIsRefusedWithoutReadingTheBody) {
  auto server = WebUiServer::start(dispatcher, kToken, 0, test_assets);
  ASSERT_TRUE(server.has_value()) << server.error();
  std::string host = "Host: 127.0.0.1:" + std::to_string((*server)->port()) + "\r\n";

  // The head of a 16 MiB call only; the stream stays open.
  auto sock = carbunex::testing::open_and_send(
      (*server)->port(), "POST /__invoke HTTP/1.1\r\n" + host +
                             "X-Carbunex-Token: 0123456789abcdef0123456789abcdee\r\nContent-Length: 16777216\r\n\r\n");
  ASSERT_TRUE(sock);
  std::string refused = carbunex::testing::read_until_closed(*sock);
  EXPECT_EQ(refused.rfind("HTTP/1.1 401 Unauthorized\r\n", 0), 0u) << refused;
  EXPECT_EQ(carbunex::testing::body_of(refused),
            R"({"error":"Acceso no autorizado: token de sesión inválido.","ok":false})");

  std::string call = R"({"cmd":"get_current_user"})";
  // The duplicate Host goes out over the socket, so this 400 comes from the server's head check,
  // before the body is read.
  std::string twice = carbunex::testing::raw_exchange(
      (*server)->port(), "POST /__invoke HTTP/1.1\r\n" + host + host + "X-Carbunex-Token: " + kToken +
                             "\r\nContent-Length: " + std::to_string(call.size()) + "\r\n\r\n" + call);
  EXPECT_EQ(twice.rfind("HTTP/1.1 400 Bad Request\r\n", 0), 0u) << twice;
  EXPECT_EQ(carbunex::testing::body_of(twice),
            R"({"error":"Solicitud inválida: la cabecera Host aparece más de una vez.","ok":false})");

  // The same call with one Host line succeeds, so the 400 above was caused by the duplicate alone.
  std::string once = carbunex::testing::raw_exchange(
      (*server)->port(), "POST /__invoke HTTP/1.1\r\n" + host + "X-Carbunex-Token: " + kToken +
                             "\r\nContent-Length: " + std::to_string(call.size()) + "\r\n\r\n" + call);
  EXPECT_EQ(carbunex::testing::body_of(once), R"({"ok":true,"result":null})");
}
}  // namespace
}  // namespace carbunex
