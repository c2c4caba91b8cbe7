// The document and label commands through the dispatcher on a real store
// database: who may ask for which document, the account as stored deciding
// the role, the command's clock reaching the report data, and a secondary
// register that fetches its data from the main register (a second real
// database answering the RPC methods with the same bodies) while it saves
// and prints on its own machine, on a printer listening on 127.0.0.1.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>

#include "app/network_config.h"
#include "cash/cash_audit.h"
#include "cash/sales_analytics.h"
#include "commands/dispatcher.h"
#include "db/test_support.h"
#include "documents/document_test_support.h"
#include "documents/escpos.h"
#include "documents/labels.h"
#include "documents/printer_sink_test_support.h"
#include "documents/ticket_text.h"
#include "settings/store_settings.h"

namespace carbunex {
namespace {

namespace fs = std::filesystem;

// Guard texts that the error replies below are compared against exactly.
constexpr const char* kLoginFirst = "Debe iniciar sesión con su PIN antes de realizar esta acción.";
constexpr const char* kDenied = "Permiso denegado: su rol actual no tiene autorización para esta acción.";

// A closed shift of register 17, whose expected cash is 1.50 over the count.
constexpr const char* kClosedShift17 =
    "INSERT INTO cash_registers (id, opened_by, opened_at, closed_by, closed_at, status, opening_usd, opening_bs,"
    " declared_cash_usd, declared_cash_bs, declared_pago_movil_bs, declared_punto_bs, declared_binance_usd,"
    " declared_cashea_usd, expected_cash_usd, expected_cash_bs, expected_pago_movil_bs, expected_punto_bs,"
    " expected_binance_usd, expected_cashea_usd, close_notes) VALUES (17, 1, '2025-03-01T12:00:00+00:00', 1,"
    " '2025-03-01T20:00:00+00:00', 'closed', 20, 100, 50, 200, 300, 400, 5, 6, 51.5, 200, 300, 400, 5, 6, 'ok')";

// Runs commands through a real Dispatcher on a store database in a temporary directory. HOME,
// LOCALAPPDATA and XDG_CONFIG_HOME point inside that directory, so saved files and the local
// network config written by a test stay in it.
class DocumentCommandsTest : public ::testing::Test {
 protected:
  // Downloads is created before any command runs, so saved PDFs have a directory to go into. The
  // store gets ticket settings, one sample sale and closed shift 17.
  void SetUp() override {
    fs::create_directories(downloads());
    db_ = testing::open_test_db(dir_);
    ASSERT_TRUE(db_);
    auto lock = db_->lock();
    const Connection& c = lock->conn();
    testing::set_ticket_store(c);
    sale_ = testing::insert_sample_sale(c);
    testing::exec_ok(c, kClosedShift17);
    testing::exec_ok(c, "UPDATE users SET must_change_pin = 0 WHERE id = 1");
  }

  // A stored account of `role`, logged in.
  void login(UserRole role, bool must_change_pin = false) {
    auto lock = db_->lock();
    testing::exec_ok(lock->conn(),
                     "INSERT INTO users (full_name, role, pin_hash, must_change_pin, created_at) "
                     "VALUES ('Carla', ?1, 'x', ?2, 't')",
                     {std::string(role_text(role)), std::int64_t{must_change_pin}});
    // The session's user id is the row just inserted, so role checks that read the stored account
    // find this row, in the role given.
    session_.set_current_user(
        ActiveUser{lock->conn().last_insert_rowid(), "Carla", role, must_change_pin, 0.0});
  }
  // A new Dispatcher is built for each call from the fixture's members, so a clock_ advance or a
  // new login applies to the next call. UnavailableForwarder means nothing reaches a main
  // register.
  CommandReply call(std::string_view name, const Json& args = Json::object()) {
    return Dispatcher(CommandContext{*db_, session_, forwarder_, clock_}).invoke(name, args);
  }
  // On failure this records the error and returns an empty Json, so the caller's checks fail
  // instead of parsing an error reply.
  Json ok(std::string_view name, const Json& args = Json::object()) {
    auto r = call(name, args);
    EXPECT_TRUE(r.ok) << name << ": " << r.error;
    return r.ok ? Json::parse(r.result_json) : Json();
  }
  std::string err(std::string_view name, const Json& args = Json::object()) {
    auto r = call(name, args);
    EXPECT_FALSE(r.ok) << name << " answered " << r.result_json;
    return r.error;
  }
  fs::path downloads() const { return dir_.path() / "home" / "Downloads"; }
  // One label request for variant 1 with qty 2 and both options on; SetUp creates no variant, so
  // this is only used in cases that fail at a guard.
  Json label_req() const {
    return {{"items", Json::array({{{"variant_id", 1}, {"qty", 2}}})},
            {"format", "carta"},
            {"include_price", true},
            {"include_store_name", true}};
  }

  // Declared first: members are built in declaration order, so the ScopedEnv members below can use
  // its path, and they are destroyed before it.
  testing::TempDir dir_;
  testing::ScopedEnv app_data_{"LOCALAPPDATA", dir_.path().string()};
  testing::ScopedEnv home_{"HOME", (dir_.path() / "home").string()};
  testing::ScopedEnv xdg_{"XDG_CONFIG_HOME", (dir_.path() / "home" / ".config").string()};
  testing::ScopedEnv no_open_{"CARBUNEX_NO_OPEN", "1"};
  testing::ScopedEnv tz_{"TZ", "<-04>4"};  // four hours behind UTC
  std::unique_ptr<DbState> db_;
  SessionState session_;
  UnavailableForwarder forwarder_;
  // Two hours past midnight UTC, which is still the previous local day under the four-hours-behind
  // TZ above.
  FixedClock clock_{std::chrono::sys_days{std::chrono::year{2025} / 6 / 16} + std::chrono::hours{2}};
  std::int64_t sale_ = 0;
};

TEST_F(DocumentCommandsTest, SessionAndRoleChecks) {
  const Json sale = {{"saleId", sale_}};
  const Json shift = {{"registerId", 17}};
  // The query is positional: year, month, date_from, date_to, branch filter, terminal filter, as
  // the RPC params near the end of this file show.
  const Json query = {{"query", {2025, 3, "2025-03-01", "2025-03-31", nullptr, nullptr}}};
  const Json labels = {{"req", label_req()}};
  struct Case {
    const char* command;
    Json args;
    std::string error;
  };
  // Nobody logged in: the guard's text, or the body's for the test page.
  const Case kNoSession[] = {
      {"format_ticket_preview", sale, kLoginFirst},
      {"export_sale_ticket_pdf", sale, kLoginFirst},
      {"export_sale_ticket_pdf_data", sale, kLoginFirst},
      {"print_sale_ticket", sale, kLoginFirst},
      {"export_test_pdf", Json::object(), kLoginFirst},
      {"export_test_pdf_data", Json::object(), kLoginFirst},
      {"export_cash_audit_pdf_data", shift, kLoginFirst},
      {"export_barcode_labels_escpos_b64", labels, kLoginFirst},
      // Arguments are read before any guard.
      {"format_ticket_preview", Json::object(), "command format_ticket_preview missing required key saleId"},
      {"export_barcode_labels_pdf_data", {{"req", {{"items", Json::array()}}}},
       "invalid args `req` for command `export_barcode_labels_pdf_data`: missing field `format`"},
  };
  // Each case is compared against the exact error text; an argument-decoding error wins over a
  // missing session.
  for (const auto& c : kNoSession) EXPECT_EQ(err(c.command, c.args), c.error) << c.command;
  EXPECT_TRUE(ok("list_windows_printers").is_array()) << "the printer list needs no session";

  // With a pending PIN change, the guarded command and the unguarded test page give the same text,
  // because require_logged_in reuses the guard's texts.
  login(UserRole::cashier, /*must_change_pin=*/true);
  EXPECT_EQ(err("export_test_pdf_data"), "Debe cambiar su PIN antes de continuar.");
  EXPECT_EQ(err("format_ticket_preview", sale), "Debe cambiar su PIN antes de continuar.");

  // A second login inserts another row, and the session switches to that cashier, who no longer
  // has a PIN change pending.
  login(UserRole::cashier);
  // Each of these needs owner or supervisor, so a cashier is denied even with valid arguments.
  const Case kCashier[] = {
      {"export_cash_audit_pdf", shift, kDenied},
      {"export_cash_audit_pdf_data", shift, kDenied},
      {"export_sales_analytics_pdf_data", query, kDenied},
      {"print_test_ticket", {{"printerName", "Mi PDF"}}, kDenied},
      {"export_barcode_labels_pdf_data", labels, kDenied},
      {"export_barcode_labels_escpos_b64", labels, kDenied},
      {"print_barcode_labels_thermal", labels, kDenied},
  };
  for (const auto& c : kCashier) EXPECT_EQ(err(c.command, c.args), c.error) << c.command;
  // A cashier previews, saves and prints the ticket of a sale.
  EXPECT_TRUE(ok("format_ticket_preview", sale).get<std::string>().starts_with(std::string(42, '=')));
  EXPECT_EQ(ok("export_sale_ticket_pdf_data", sale)["filename"], "CARBUNEX_Ticket_CBX-2503-001.pdf");
  EXPECT_EQ(ok("export_test_pdf_data")["filename"], "CARBUNEX_Prueba_Ticket.pdf");
}

// A supervisor gets the audit, saved under the fixture's Downloads; the stored role is then
// lowered while the session still says supervisor.
TEST_F(DocumentCommandsTest, TheStoredAccountDecidesTheReportData) {
  login(UserRole::supervisor);
  Json audit = ok("export_cash_audit_pdf_data", {{"registerId", 17}});
  EXPECT_EQ(audit["filename"], "CARBUNEX_Cierre_Caja_17.pdf");
  EXPECT_EQ(fs::path(audit["saved_path"].get<std::string>()).parent_path(), downloads());

  // Demoted while logged in: the session still says supervisor, the store
  // says cashier, and the store decides before any data is read.
  {
    auto lock = db_->lock();
    testing::exec_ok(lock->conn(), "UPDATE users SET role = 'cashier' WHERE id = ?1",
                     {session_.current_user()->id});
  }
  // Both admin-only commands are now denied from the stored role, but the ticket, which needs only
  // a login, still succeeds.
  EXPECT_EQ(err("export_cash_audit_pdf_data", {{"registerId", 17}}), kDenied);
  EXPECT_EQ(err("export_barcode_labels_escpos_b64", {{"req", label_req()}}), kDenied);
  EXPECT_EQ(fs::path(ok("export_sale_ticket_pdf_data", {{"saleId", sale_}})["saved_path"].get<std::string>())
                .filename(),
            "CARBUNEX_Ticket_CBX-2503-001.pdf");
}

// A blank range (" " or "") becomes today by the command's clock in local time; one day later the
// same query names the next day.
TEST_F(DocumentCommandsTest, ABlankRangeIsTodayByTheCommandsClock) {
  login(UserRole::owner);
  // 02:00 UTC on 16 June is still the 15th four hours behind.
  Json report = ok("export_sales_analytics_pdf_data", {{"query", {2025, 6, " ", "", nullptr, nullptr}}});
  EXPECT_EQ(report["filename"], "CARBUNEX_Ventas_2025-06-15_al_2025-06-15.pdf");
  EXPECT_NE(report["esc_pos_text"].get<std::string>().find("Periodo: 2025-06-15 al 2025-06-15  |"), std::string::npos);
  clock_.advance(std::chrono::hours{24});
  EXPECT_EQ(ok("export_sales_analytics_pdf_data", {{"query", {2025, 6, "", "", nullptr, nullptr}}})["filename"],
            "CARBUNEX_Ventas_2025-06-16_al_2025-06-16.pdf");
}

// The main register as a secondary register reaches it: each RPC method runs
// the same body on the main register's own database (for its owner), and
// every call is recorded. A method listed in `garbled` answers that value.
class LoopbackMainRegister : public Forwarder {
 public:
  // A Forwarder that plays the main register. It records every call, returns a garbled reply if
  // one is set, and otherwise runs the data functions on another database as owner.
  explicit LoopbackMainRegister(DbState& main) : main_(main) {}

  Outcome<Json> forward(const LocalNetworkConfig&, SessionState&, std::string_view method, const Json& params,
                        bool needs_session) override {
    // The record gets " (no session)" only when needs_session is false; none of the expected
    // records below has it.
    sent.push_back(std::string(method) + " " + params.dump() + (needs_session ? "" : " (no session)"));
    // A garbled reply is returned before the lock is taken, so the caller's decoding of a bad
    // shape is tested by itself.
    if (auto it = garbled.find(std::string(method)); it != garbled.end()) return it->second;
    auto lock = main_.lock();
    if (!lock) return fail(lock.error());
    const Connection& conn = lock->conn();
    if (method == "get_store_settings") return reply(read_store_settings(conn));
    if (method == "get_sale_ticket_bundle") {
      std::optional<std::int64_t> width;
      // A null paper_width_mm stays empty, which leaves the width to the main register's store.
      if (!params.at("paper_width_mm").is_null()) width = params.at("paper_width_mm").get<std::int64_t>();
      return reply(get_sale_ticket_bundle(conn, params.at("sale_id").get<std::int64_t>(), width));
    }
    if (method == "get_label_print_bundle") {
      std::vector<LabelPrintRequestItem> items;
      // decode_field returns an empty string on success, otherwise the error text that is passed
      // back.
      if (auto e = decode_field(params.at("items"), items); !e.empty()) return fail(e);
      return reply(get_label_print_bundle(conn, UserRole::owner, items));
    }
    if (method == "get_cash_audit_bundle") {
      return reply(get_cash_audit_bundle(conn, UserRole::owner, params.at("register_id").get<std::int64_t>()));
    }
    if (method == "get_sales_analytics") {
      SalesAnalyticsQuery q;
      if (auto e = decode_field(params.at("query"), q); !e.empty()) return fail(e);
      return reply(get_sales_analytics(Store{conn, system_clock()}, UserRole::owner, q));
    }
    // Any method not matched above fails, so a command fetching through an unexpected method fails
    // visibly.
    return fail("Método desconocido");
  }

  std::vector<std::string> sent;
  std::map<std::string, Json> garbled;

 private:
  // Turns a data function's Outcome into the Json an RPC would carry, or passes its error on.
  template <class T>
  static Outcome<Json> reply(const Outcome<T>& r) {
    if (!r) return fail(r.error());
    return to_rpc_json(*r);
  }
  DbState& main_;
};

// Two real databases: the fixture's own acts as the secondary register, main_db as the main one.
// The sale exists only in main_db.
TEST_F(DocumentCommandsTest, SecondaryRegisterFetchesFromTheMainRegisterAndPrintsHere) {
  testing::TempDir main_dir;
  auto main_db = testing::open_test_db(main_dir);
  ASSERT_TRUE(main_db);
  std::int64_t main_sale = 0, garment = 0;
  {
    auto lock = main_db->lock();
    testing::set_ticket_store(lock->conn());
    // A different store name and printer name make it possible to tell which store's settings
    // reach the output.
    testing::exec_ok(lock->conn(), "UPDATE store_settings SET store_name = 'Tienda Central', printer_name = 'Central'");
    main_sale = testing::insert_sample_sale(lock->conn(), "CBX-MAIN-7");
    garment = testing::insert_variant(lock->conn(), "Vestido", "VES-1", std::string("5901234123457"), "S", "Rojo", 30);
    testing::exec_ok(lock->conn(), kClosedShift17);
  }
  LoopbackMainRegister main_register(*main_db);
  Dispatcher terminal(CommandContext{*db_, session_, main_register, clock_});
  auto run = [&](std::string_view name, const Json& args = Json::object()) {
    auto r = terminal.invoke(name, args);
    EXPECT_TRUE(r.ok) << name << ": " << r.error;
    return r.ok ? Json::parse(r.result_json) : Json();
  };

  testing::PrinterSink printer;
  // Client-terminal mode with a server host makes this register secondary. Its own printer is the
  // local sink, and its own paper width is 58 mm.
  LocalNetworkConfig cfg = default_network_config();
  cfg.mode = NetworkMode::client_terminal;
  cfg.server_host = "192.168.1.20";
  cfg.local_printer_name = printer.name();
  cfg.local_paper_width_mm = 58;
  ASSERT_TRUE(write_local_network_config_json(cfg));
  login(UserRole::owner);

  // The main register's sale, laid out for this register's 58 mm paper.
  std::string preview = run("format_ticket_preview", {{"saleId", main_sale}}).get<std::string>();
  // The main store's name, uppercased, under a 32-character rule from the local 58 mm width.
  EXPECT_TRUE(preview.starts_with(std::string(32, '=') + "\nTIENDA CENTRAL\n")) << preview;
  EXPECT_NE(preview.find("Nro. Interno: CBX-MAIN-7\n"), std::string::npos);

  // Saved in this machine's Downloads, printed on this machine's printer.
  Json data = run("export_sale_ticket_pdf_data", {{"saleId", main_sale}});
  EXPECT_EQ(data["saved_path"], (downloads() / "CARBUNEX_Ticket_CBX-MAIN-7.pdf").string());
  // The PDF data carries the same ticket text as the preview, and the printer sink received
  // exactly that text's ESC/POS job.
  EXPECT_EQ(data["esc_pos_text"], preview);
  EXPECT_EQ(run("print_sale_ticket", {{"saleId", main_sale}}), "Ticket enviado a impresora térmica.");
  EXPECT_EQ(printer.received.get(), escpos_ticket_job(preview));

  Json test_page = run("export_test_pdf_data");
  EXPECT_TRUE(test_page["esc_pos_text"].get<std::string>().starts_with("TIENDA CENTRAL\n" + std::string(32, '-')));

  Json labels = run("export_barcode_labels_escpos_b64",
                    {{"req", {{"items", Json::array({{{"variant_id", garment}, {"qty", 2}}})},
                              {"format", "thermal_raw"},
                              {"include_price", true},
                              {"include_store_name", false}}}});
  EXPECT_FALSE(labels.get<std::string>().empty());
  EXPECT_EQ(run("export_cash_audit_pdf_data", {{"registerId", 17}})["filename"], "CARBUNEX_Cierre_Caja_17.pdf");
  // The branch filter is sent with its spaces unchanged, as the recorded params show.
  Json report = run("export_sales_analytics_pdf_data", {{"query", {2025, 3, "2025-03-01", "", " SUC-01 ", nullptr}}});
  EXPECT_TRUE(report["esc_pos_text"].get<std::string>().starts_with("REPORTE GENERAL DE VENTAS - TIENDA CENTRAL\n"));

  // The dumped params have sorted keys, and the width 58 comes from the local config.
  const std::string ticket_params = R"({"paper_width_mm":58,"sale_id":)" + std::to_string(main_sale) + "}";
  // Trace: preview and PDF data fetch one bundle each; printing fetches settings and a bundle; the
  // test page fetches settings; labels, audit and analytics (after settings) fetch their own
  // bundles.
  EXPECT_EQ(main_register.sent,
            (std::vector<std::string>{
                "get_sale_ticket_bundle " + ticket_params,
                "get_sale_ticket_bundle " + ticket_params,
                "get_store_settings {}",
                "get_sale_ticket_bundle " + ticket_params,
                "get_store_settings {}",
                R"(get_label_print_bundle {"items":[{"qty":2,"variant_id":)" + std::to_string(garment) + "}]}",
                R"(get_cash_audit_bundle {"register_id":17})",
                "get_store_settings {}",
                R"(get_sales_analytics {"query":{"branch_filter":" SUC-01 ","date_from":"2025-03-01","date_to":"",)"
                R"("month":3,"terminal_filter":null,"year":2025}})",
            }));
  auto here = db_->lock();
  // The fetched sale was laid out and printed here, but it was never written to this register's
  // database.
  EXPECT_EQ(testing::query_count(here->conn(), "SELECT COUNT(*) FROM sales WHERE ticket_number = 'CBX-MAIN-7'"), 0);
}

// Each case garbles one method's reply to the string "x" where a record is expected. The loopback
// uses the fixture's own database as the main register.
TEST_F(DocumentCommandsTest, MainRegisterRepliesOfTheWrongShape) {
  LocalNetworkConfig cfg = default_network_config();
  cfg.mode = NetworkMode::client_terminal;
  cfg.server_host = "192.168.1.20";
  ASSERT_TRUE(write_local_network_config_json(cfg));
  login(UserRole::owner);
  LoopbackMainRegister main_register(*db_);
  Dispatcher terminal(CommandContext{*db_, session_, main_register, clock_});
  struct Case {
    const char* method;
    const char* command;
    Json args;
  };
  const Case kCases[] = {
      {"get_sale_ticket_bundle", "format_ticket_preview", {{"saleId", sale_}}},
      {"get_store_settings", "export_test_pdf_data", Json::object()},
      {"get_label_print_bundle", "export_barcode_labels_pdf_data", {{"req", label_req()}}},
      {"get_cash_audit_bundle", "export_cash_audit_pdf", {{"registerId", 17}}},
      {"get_sales_analytics", "export_sales_analytics_pdf_data", {{"query", {2025, 3, "", "", nullptr, nullptr}}}},
  };
  for (const auto& c : kCases) {
    main_register.garbled = {{c.method, "x"}};
    auto r = terminal.invoke(c.command, c.args);
    ASSERT_FALSE(r.ok) << c.command;
    // The error names the method whose reply could not be decoded.
    EXPECT_TRUE(r.error.starts_with("Error de formato RPC (" + std::string(c.method) + "): invalid type: string"))
        << r.error;
  }
  // None of the failed commands saved a file to Downloads.
  EXPECT_TRUE(fs::is_empty(downloads())) << "nothing is saved from a reply that cannot be read";
}

}  // namespace
}  // namespace carbunex
