// The whole program, started as a user starts it: `carbunex --web-ui` in a
// fresh data folder, driven over HTTP the way the page drives it. The BCV
// sources are served by a fake inside the test (or point at a closed port),
// so nothing leaves the machine.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <filesystem>
#include <set>

#include "app/network_config.h"
#include "db/sqlite.h"
#include "db/test_support.h"
#include "platform/net/http_server.h"
#include "platform/net/http_server_test_support.h"
#include "platform/net/port_test_support.h"
#include "platform/net/socket.h"
#include "support/carbunex_process.h"
#include "support/invoke_replies.h"

namespace carbunex {
namespace {

using carbunex::testing::closed_port;
using carbunex::testing::error_of;
using carbunex::testing::result_of;
using carbunex::testing::ChildProcess;
using carbunex::testing::TempDir;
using carbunex::testing::WebUiProcess;
using nlohmann::json;

// Tests compare error strings exactly, so this text must match word for word what the host returns
// for a guarded command while the logged-in user still has must_change_pin set.
constexpr const char* kMustChangePin = "Debe cambiar su PIN antes de continuar.";
// The role refusal the host gives when a cashier calls update_store_settings; it differs from
// kMustChangePin, so the two refusals can be told apart.
constexpr const char* kDenied = "Permiso denegado: su rol actual no tiene autorización para esta acción.";
// What fetch_bcv_rate_online returns when neither rate source answers;
// RateFetchWithNoSourceLeavesTheRate pairs it with an unchanged bcv_rate.
constexpr const char* kOffline =
    "No hay conexión a internet o el portal BCV no respondió. Puede editarla manualmente.";

// A stand-in for the central bank's page and the JSON rate service.
std::unique_ptr<HttpServer> start_fake_rate_source() {
  // Port 0 lets the system pick a free port, which callers read back through port(). One handler
  // answers every request and chooses its reply by path.
  auto server = HttpServer::start("127.0.0.1", 0, [](const HttpRequest& req) {
    // The JSON service answers 99.0, a value unlike the page's. PinLoginSettingsRatesAndRoles
    // expects 36.578 from the fetch, so the bank page's value is the one the host keeps when both
    // answer.
    if (req.path.starts_with("/v1/dolares/oficial")) {
      return HttpResponse{200, "application/json", "{\"promedio\": 99.0}", {}};
    }
    // Every other path gets the bank page. The rate sits in the strong element of the div with id
    // dolar, padded with spaces and written with a decimal comma, so " 36,578 " must come back as
    // 36.578. The first div is one the host has to pass over.
    std::string page =
        "<html><body><div class=\"x\">otros</div><div id=\"dolar\" class=\"col\">"
        "<span> USD </span><strong> 36,578 </strong></div></body></html>";
    return HttpResponse{200, "text/html; charset=utf-8", page, {}};
  });
  // If the server did not start, the test is marked failed and nullptr comes back, so the caller's
  // ASSERT_TRUE(source) stops it.
  EXPECT_TRUE(server.has_value());
  return server ? std::move(*server) : nullptr;
}

// Ties the temporary data folder to the process that uses it. Members are destroyed in reverse
// order, so host goes before appdata.
struct Started {
  TempDir appdata;
  std::optional<WebUiProcess> host;
};

// `carbunex --web-ui --port 0` in a fresh LOCALAPPDATA, with both rate
// sources at `rate_base` ("http://127.0.0.1:{port}").
std::unique_ptr<Started> start_host(const std::string& rate_base) {
  // Allocated on the heap so the folder and the process stay where they are when handed to the
  // caller.
  auto s = std::make_unique<Started>();
  std::string error;
  // Both rate URLs come from rate_base: the bank page at base + "/" and the JSON service at base +
  // "/v1/dolares/oficial", the paths the fake rate source tells apart. LOCALAPPDATA points at the
  // empty folder, so the host creates a new database there.
  s->host = WebUiProcess::start(CARBUNEX_EXE,
                                {{"LOCALAPPDATA", s->appdata.path().string()},
                                 {"CARBUNEX_BCV_URL", rate_base + "/"},
                                 {"CARBUNEX_RATE_API_URL", rate_base + "/v1/dolares/oficial"}},
                                &error);
  // On failure host stays empty; every caller checks it with ASSERT_TRUE(s->host) before use.
  EXPECT_TRUE(s->host.has_value()) << error;
  return s;
}

// The owner's first login: the seeded PIN, then the forced change.
void owner_logs_in_and_changes_pin(const WebUiProcess& host) {
  // User 1 is the seeded owner. The first login with the seeded PIN must still report
  // must_change_pin true.
  json user = result_of(host.invoke("login_with_pin", {{"userId", 1}, {"pin", "6318"}}));
  ASSERT_EQ(user["must_change_pin"], true);
  // change_my_pin asks for the current PIN as well. Once must_change_pin is false, guarded
  // commands such as the settings and rate commands are allowed.
  json changed = result_of(host.invoke("change_my_pin", {{"currentPin", "6318"}, {"newPin", "2468"}}));
  ASSERT_EQ(changed["must_change_pin"], false);
}

TEST(WebUiE2E, StartUpCreatesTheStoreAndServesThePage) {
  // The rate sources point at a port nothing listens on; this test fetches no rate.
  auto s = start_host("http://127.0.0.1:" + std::to_string(closed_port()));
  ASSERT_TRUE(s->host);
  WebUiProcess& host = *s->host;
  // The address line carries the chosen port and the session token; the page is reached through
  // that URL with ?token=.
  EXPECT_EQ(host.address_line(), "CARBUNEX web UI: http://127.0.0.1:" + std::to_string(host.port()) +
                                      "/?token=" + host.token());

  // list_users_public works before any login. A new store has exactly one user: the seeded owner,
  // still due to change the PIN.
  json users = result_of(host.invoke("list_users_public"));
  ASSERT_EQ(users.size(), 1u);
  EXPECT_EQ(users[0]["full_name"], "Dueño / Administrador");
  EXPECT_EQ(users[0]["role"], "owner");
  EXPECT_EQ(users[0]["must_change_pin"], true);

  // The database file lives under LOCALAPPDATA/CARBUNEX/data, so it shows which folder the host
  // used.
  auto db_path = s->appdata.path() / "CARBUNEX" / "data" / "carbunex_pos.db";
  ASSERT_TRUE(std::filesystem::exists(db_path)) << db_path;
  {
    // A second connection reads the schema straight from the file while the host is still running.
    auto conn = Connection::open(db_path.string());
    ASSERT_TRUE(conn.has_value()) << conn.error();
    // Returns the names of the schema objects of one type that match a LIKE pattern. A set makes
    // the comparison ignore order.
    auto names = [&](const char* type, const char* pattern) {
      std::set<std::string> out;
      auto st = conn->prepare("SELECT name FROM sqlite_master WHERE type = ?1 AND name LIKE ?2");
      EXPECT_TRUE(st.has_value());
      EXPECT_TRUE(st->bind_all({std::string(type), std::string(pattern)}).has_value());
      while (st->step().value_or(false)) out.insert(st->get_text(0));
      return out;
    };
    // "%" matches every name. sqlite_sequence is dropped because SQLite creates it on its own for
    // AUTOINCREMENT tables.
    std::set<std::string> tables = names("table", "%");
    tables.erase("sqlite_sequence");
    // An exact set: a table added or removed by the schema code has to be added here too, or this
    // test fails.
    EXPECT_EQ(tables, (std::set<std::string>{"store_settings", "users", "products", "product_variants",
                                             "inventory_movements", "cash_registers", "sales", "sale_items",
                                             "sale_payments", "cashea_receivables", "layaways", "layaway_payments",
                                             "exchange_returns", "app_audit_log", "categories", "sync_outbox",
                                             "sync_meta", "branches", "branch_stocks", "business_expenses",
                                             "sync_apply_failures", "sync_applied_adjustments"}));
    // Only names starting with idx_ are compared, which leaves out SQLite's own sqlite_autoindex
    // entries.
    EXPECT_EQ(names("index", "idx_%"),
              (std::set<std::string>{"idx_variants_barcode", "idx_variants_product", "idx_sales_created_at",
                                     "idx_payments_ref", "idx_cash_registers_terminal_status", "idx_sales_terminal",
                                     "idx_users_sync_uuid", "idx_categories_sync_uuid", "idx_products_sync_uuid",
                                     "idx_variants_sync_uuid", "idx_registers_sync_uuid", "idx_sales_sync_uuid",
                                     "idx_cashea_sync_uuid", "idx_layaways_sync_uuid", "idx_registers_branch",
                                     "idx_sales_branch", "idx_business_expenses_date", "idx_business_expenses_reg",
                                     "idx_sale_items_sale_cost", "idx_sale_payments_sale_amounts", "idx_sales_register_status",
                                     "idx_sales_request_uuid",
                                     "idx_sales_period_totals", "idx_sync_outbox_pending",
                                     "idx_layaway_payments_register"}));
  }

  // GET / needs no token header; the page is served to anyone who reaches the port.
  auto page = http_request("127.0.0.1", host.port(), "GET", "/", {}, "");
  ASSERT_TRUE(page.has_value()) << page.error();
  EXPECT_EQ(page->status, 200);
  EXPECT_EQ(page->header("content-type"), "text/html; charset=utf-8");
  // no-store means the browser fetches the page again on every load.
  EXPECT_EQ(page->header("cache-control"), "no-store");
  EXPECT_NE(page->body.find("CARBUNEX"), std::string::npos);
  // A missing asset gets 404, not the page.
  auto missing = http_request("127.0.0.1", host.port(), "GET", "/assets/none.js", {}, "");
  ASSERT_TRUE(missing.has_value());
  EXPECT_EQ(missing->status, 404);

  // SIGTERM stops the host cleanly.
  int status = host.process().stop();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "wait status " << status;
}

TEST(WebUiE2E, PinLoginSettingsRatesAndRoles) {
  // The fake source must be up first, because its port goes into the host's environment at start.
  auto source = start_fake_rate_source();
  ASSERT_TRUE(source);
  auto s = start_host("http://127.0.0.1:" + std::to_string(source->port()));
  ASSERT_TRUE(s->host);
  const WebUiProcess& host = *s->host;

  EXPECT_EQ(error_of(host.invoke("login_with_pin", {{"userId", 1}, {"pin", "0000"}})), "PIN incorrecto.");
  json owner = result_of(host.invoke("login_with_pin", {{"userId", 1}, {"pin", "6318"}}));
  EXPECT_EQ(owner["full_name"], "Dueño / Administrador");
  EXPECT_EQ(owner["must_change_pin"], true);

  // Until the seeded PIN is changed, guarded commands are refused.
  json settings = result_of(host.invoke("get_store_settings"));
  ASSERT_TRUE(settings.is_object());
  // Each guarded command, including a read-only fetch, is refused with kMustChangePin until the
  // PIN changes.
  EXPECT_EQ(error_of(host.invoke("update_store_settings", {{"input", settings}})), kMustChangePin);
  EXPECT_EQ(error_of(host.invoke("set_bcv_rate_manual", {{"rate", 36.5}})), kMustChangePin);
  EXPECT_EQ(error_of(host.invoke("fetch_bcv_rate_online")), kMustChangePin);
  // An id of null in save_user creates a new user, as in the cashier's creation below.
  EXPECT_EQ(error_of(host.invoke("save_user", {{"input", {{"id", nullptr}, {"full_name", "X"}, {"role", "cashier"},
                                                          {"pin", "1111"}, {"commission_pct", 0.0},
                                                          {"active", true}}}})),
            kMustChangePin);

  json changed = result_of(host.invoke("change_my_pin", {{"currentPin", "6318"}, {"newPin", "2468"}}));
  EXPECT_EQ(changed["must_change_pin"], false);
  // get_current_user reflects the change within the same session.
  EXPECT_EQ(result_of(host.invoke("get_current_user"))["must_change_pin"], false);

  // Settings round trip.
  settings["store_name"] = "Boutique La Esquina";
  // Only two fields change; the rest of the object read earlier goes back as it was.
  settings["enable_igtf"] = true;
  json saved = result_of(host.invoke("update_store_settings", {{"input", settings}}));
  EXPECT_EQ(saved["store_name"], "Boutique La Esquina");
  json reread = result_of(host.invoke("get_store_settings"));
  EXPECT_EQ(reread["store_name"], "Boutique La Esquina");
  EXPECT_EQ(reread["enable_igtf"], true);

  // Rates: typed by hand, then fetched from the (fake) bank page.
  EXPECT_EQ(result_of(host.invoke("set_bcv_rate_manual", {{"rate", 36.5}})), 36.5);
  EXPECT_EQ(result_of(host.invoke("get_store_settings"))["bcv_rate"], 36.5);
  // The fetch replaces the hand-typed 36.5 with 36.578, the bank page's value, not the JSON
  // service's 99.0.
  EXPECT_EQ(result_of(host.invoke("fetch_bcv_rate_online")), 36.578);
  EXPECT_EQ(result_of(host.invoke("get_store_settings"))["bcv_rate"], 36.578);

  // The unknown-command reply is in English, unlike the host's other messages.
  EXPECT_EQ(error_of(host.invoke("nope")), "Command nope not found");

  // A cashier may not change the store settings.
  json cashier_id = result_of(host.invoke(
      "save_user", {{"input", {{"id", nullptr}, {"full_name", "Ana Cajera"}, {"role", "cashier"}, {"pin", "1111"},
                               {"commission_pct", 0.0}, {"active", true}}}}));
  // save_user returns the new user's id as an integer; that id is then used to log in.
  ASSERT_TRUE(cashier_id.is_number_integer());
  // logout_user is read with value("ok", false) rather than result_of, so a reply without ok
  // counts as failure.
  EXPECT_TRUE(host.invoke("logout_user").value("ok", false));
  // The owner set this PIN, so the cashier is not forced to change it.
  json cashier = result_of(host.invoke("login_with_pin", {{"userId", cashier_id}, {"pin", "1111"}}));
  EXPECT_EQ(cashier["role"], "cashier");
  EXPECT_EQ(cashier["must_change_pin"], false);
  // The owner's saved settings go back unchanged; the refusal comes from the role alone.
  EXPECT_EQ(error_of(host.invoke("update_store_settings", {{"input", reread}})), kDenied);
}

TEST(WebUiE2E, RateFetchWithNoSourceLeavesTheRate) {
  auto s = start_host("http://127.0.0.1:" + std::to_string(closed_port()));
  ASSERT_TRUE(s->host);
  const WebUiProcess& host = *s->host;
  owner_logs_in_and_changes_pin(host);
  // The rate is read after the PIN change because the fetch is a guarded command.
  double before = result_of(host.invoke("get_store_settings"))["bcv_rate"].get<double>();
  EXPECT_EQ(error_of(host.invoke("fetch_bcv_rate_online")), kOffline);
  // A failed fetch leaves the stored rate exactly as it was.
  EXPECT_EQ(result_of(host.invoke("get_store_settings"))["bcv_rate"].get<double>(), before);
}

TEST(WebUiE2E, TheCommandDoorRefusesStrangers) {
  auto s = start_host("http://127.0.0.1:" + std::to_string(closed_port()));
  ASSERT_TRUE(s->host);
  const WebUiProcess& host = *s->host;
  // Every case posts the same body; only the headers differ.
  const std::string call = R"({"cmd":"list_users_public","args":{}})";
  // The host:port the page is served from, used below as the page's own Origin.
  const std::string here = "127.0.0.1:" + std::to_string(host.port());

  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> headers;
    int status;
  };
  // A missing or wrong token gives 401. The two foreign cases carry the right token, so their 403
  // comes from the Host or Origin header alone. localhost is accepted as a Host as well as
  // 127.0.0.1.
  const Case cases[] = {
      {"no token", {}, 401},
      {"wrong token", {{"X-Carbunex-Token", "ffffffffffffffffffffffffffffffff"}}, 401},
      {"foreign host", {{"Host", "evil.example:" + std::to_string(host.port())}, {"X-Carbunex-Token", host.token()}}, 403},
      {"foreign origin", {{"Origin", "http://evil.example"}, {"X-Carbunex-Token", host.token()}}, 403},
      {"the page's own origin", {{"Origin", "http://" + here}, {"X-Carbunex-Token", host.token()}}, 200},
      {"localhost", {{"Host", "localhost:" + std::to_string(host.port())}, {"X-Carbunex-Token", host.token()}}, 200},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto reply = host.post_invoke(call, c.headers);
    ASSERT_TRUE(reply.has_value()) << reply.error();
    EXPECT_EQ(reply->status, c.status) << reply->body;
    json body = json::parse(reply->body, nullptr, false);
    // The envelope must agree with the status: ok is true exactly when the status is 200.
    EXPECT_EQ(body.value("ok", false), c.status == 200) << reply->body;
  }

  // Truncated JSON still gets status 200; the failure is reported inside the envelope.
  auto malformed = host.post_invoke("{\"cmd\": \"list_users_public\", ");
  ASSERT_TRUE(malformed.has_value());
  EXPECT_EQ(malformed->status, 200);
  EXPECT_EQ(json::parse(malformed->body),
            (json{{"ok", false}, {"error", "Solicitud inválida: el cuerpo no es JSON válido."}}));
}

// A command whose body is framed in a way the host does not read (the way
// a tool might send it) is answered at once, in the page's own envelope,
// instead of running with an empty body; the connection is ended.
TEST(WebUiE2E, ChunkedBodiesAndTwoLengthsAreToldWhy) {
  auto s = start_host("http://127.0.0.1:" + std::to_string(closed_port()));
  ASSERT_TRUE(s->host);
  const WebUiProcess& host = *s->host;
  // head ends after one header line; each case adds its own framing headers and the blank line.
  const std::string head = "POST /__invoke HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(host.port()) +
                           "\r\nContent-Type: application/json\r\nX-Carbunex-Token: " + host.token() + "\r\n";
  // 0x25 is 37, the body's length: the chunk size line "25" is hexadecimal, and the first
  // Content-Length in the second case, 37, is the true length.
  const std::string call = R"({"cmd":"list_users_public","args":{}})";  // 0x25 bytes
  struct Case {
    const char* name;
    std::string bytes;
    const char* status_line;
    const char* error;
  };
  // A chunked body gets 411, because the host reads only Content-Length bodies. Two Content-Length
  // headers that disagree get 400.
  const Case cases[] = {
      {"a chunked body", head + "Transfer-Encoding: chunked\r\n\r\n25\r\n" + call + "\r\n0\r\n\r\n",
       "HTTP/1.1 411 Length Required",
       "Se requiere Content-Length: el cuerpo no puede enviarse por partes (chunked)."},
      {"two different lengths", head + "Content-Length: 37\r\nContent-Length: 2\r\n\r\n" + call,
       "HTTP/1.1 400 Bad Request", "Solicitud HTTP inválida: Content-Length aparece con valores distintos."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Sends the raw bytes and reports the reply and whether the host then closed the connection.
    auto got = carbunex::testing::reply_and_end(host.port(), c.bytes);
    EXPECT_TRUE(got.ended) << "the connection was not ended after the reply";
    EXPECT_EQ(carbunex::testing::status_line_of(got.reply), c.status_line);
    // Even these early refusals carry the nosniff header.
    EXPECT_NE(got.reply.find("\r\nX-Content-Type-Options: nosniff\r\n"), std::string::npos) << got.reply;
    EXPECT_EQ(json::parse(carbunex::testing::body_of(got.reply), nullptr, false),
              (json{{"ok", false}, {"error", c.error}}));
  }
  // The host still answers commands after both refused requests.
  EXPECT_EQ(result_of(host.invoke("list_users_public")).size(), 1u);
}

TEST(WebUiE2E, ArgumentsChooseTheForm) {
  TempDir appdata;
  // The std::nullopt entries are for DISPLAY and WAYLAND_DISPLAY. The rate URLs point at port 1,
  // where no answer is expected.
  std::map<std::string, std::optional<std::string>> env = {
      {"LOCALAPPDATA", appdata.path().string()},
      {"CARBUNEX_BCV_URL", "http://127.0.0.1:1/"},
      {"CARBUNEX_RATE_API_URL", "http://127.0.0.1:1/"},
      // Without a display a bare start serves the page instead of a window.
      {"DISPLAY", std::nullopt},
      {"WAYLAND_DISPLAY", std::nullopt},
  };
  // `--server` anywhere selects the headless form: the main register's LAN
  // service on the configured port, printing nothing on stdout, until a
  // shutdown request from this machine ends it normally.
  const std::string key = testing::own_pairing_key();
  // The LAN service's health and shutdown requests carry the pairing key written into the config
  // below.
  const std::vector<std::pair<std::string, std::string>> key_header = {{"X-Pairing-Key", key}};
  // Kept across both loop passes, so the second start reuses the port the first one held.
  std::optional<testing::HeldPort> lan_port;
  // The second list shows that --server wins even after --web-ui and with a stray argument after
  // it.
  for (auto args : {std::vector<std::string>{"--server"}, std::vector<std::string>{"--web-ui", "--server", "x"}}) {
    std::optional<ChildProcess> child;
    auto started = testing::start_on_held_port(lan_port, [&](std::uint16_t port, std::string* why) {
      {
        // The scoped LOCALAPPDATA makes the config write land in the same folder the child uses;
        // the scope ends before the child starts.
        testing::ScopedEnv here("LOCALAPPDATA", appdata.path().string());
        LocalNetworkConfig cfg = default_network_config();
        cfg.listen_port = port;
        cfg.pairing_key = key;
        // A failed config write reports why and returns failed without starting a process.
        if (auto saved = write_local_network_config_json(cfg); !saved) {
          *why = saved.error();
          return testing::ServerStart::failed;
        }
      }
      return testing::start_server_process(
          child, CARBUNEX_EXE, args, env, appdata.path() / "server-stderr.txt",
          [&] {
            // The readiness probe: the service counts as up once /health with the key answers 200.
            auto health = http_request("127.0.0.1", port, "GET", "/health", key_header, "");
            return health.has_value() && health->status == 200;
          },
          why);
    });
    ASSERT_TRUE(started) << "the LAN service never answered: " << started.error();
    auto stop = http_request("127.0.0.1", lan_port->port(), "POST", "/admin/shutdown", key_header, "");
    ASSERT_TRUE(stop.has_value());
    // Until shutdown the headless form prints nothing, so stdout closes without a line.
    EXPECT_EQ(child->read_line(30000), std::nullopt);
    auto status = child->wait_exit(30000);
    ASSERT_TRUE(status.has_value());
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
  }
  // Other spellings are not the switch: the web host starts.
  for (auto args : {std::vector<std::string>{"--SERVER", "--port", "0"}, std::vector<std::string>{"--server2", "--port=0"}}) {
    // --port 0 lets the system pick the port; the first line printed shows the web host started.
    auto child = ChildProcess::spawn(CARBUNEX_EXE, args, env);
    ASSERT_TRUE(child.has_value());
    auto line = child->read_line(30000);
    ASSERT_TRUE(line.has_value());
    // rfind at position 0 works as a prefix test.
    EXPECT_EQ(line->rfind("CARBUNEX web UI: http://127.0.0.1:", 0), 0u) << *line;
  }
  // A port that is not one is refused before anything opens.
  auto bad = ChildProcess::spawn(CARBUNEX_EXE, {"--web-ui", "--port", "70000"}, env);
  ASSERT_TRUE(bad.has_value());
  auto status = bad->wait_exit(30000);
  ASSERT_TRUE(status.has_value());
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 2);
}

}  // namespace
}  // namespace carbunex
