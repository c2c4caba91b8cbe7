// A client register selling through the main register: two real programs on
// 127.0.0.1, each on its own data folder, with the same pairing key.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>
#include <string>
#include <vector>

#include "base/pin_hash.h"
#include "base/wait_test_support.h"
#include "db/sqlite.h"
#include "db/test_support.h"
#include "platform/net/port_test_support.h"
#include "support/invoke_replies.h"
#include "support/lan_registers.h"

namespace carbunex {
namespace {

using nlohmann::json;
using testing::error_of;
using testing::result_of;

constexpr const char* kExpiredText = "Sesión expirada o servidor reiniciado. Ingrese su PIN nuevamente.";

json variant(const char* size, int stock) {
  return {{"id", nullptr}, {"sku", ""}, {"barcode", nullptr}, {"size", size}, {"color", "Negro"}, {"stock", stock},
          {"min_stock", 1}};
}

json shirt() {
  return {{"id", nullptr},          {"name", "Camisa Lino"},       {"category", "Ropa"},
          {"brand", "Carbunex"},    {"cost_usd", 8.0},             {"price_list1_usd", 20.0},
          {"price_list2_usd", nullptr}, {"wholesale_mode", "none"}, {"wholesale_min_qty", nullptr},
          {"wholesale_price1_usd", nullptr}, {"wholesale_price2_usd", nullptr}, {"active", true},
          {"variants", json::array({variant("M", 10)})}};
}

json cash_sale(std::int64_t variant_id, const std::string& request_uuid) {
  json pay = {{"method", "efectivo_usd"}, {"currency", "USD"}, {"amount_original", 20.0}, {"reference_code", ""},
              {"note_serial", ""}};
  return {{"req",
           {{"items", json::array({{{"variant_id", variant_id}, {"qty", 1}}})},
            {"payments", json::array({pay})},
            {"requested_change_usd", 0.0},
            {"change_method_bs", ""},
            {"seller_id", nullptr},
            {"customer_name", ""},
            {"customer_doc", ""},
            {"cashea_order_ref", nullptr},
            {"request_uuid", request_uuid}}}};
}

std::int64_t count(const std::string& db_path, const std::string& sql) {
  auto conn = Connection::open(db_path);
  if (!conn) return -1;
  auto st = conn->prepare(sql);
  if (!st || !st->step().value_or(false)) return -1;
  return st->get_int(0);
}

// The lines of /proc/net/tcp whose local port is `port`.
std::vector<std::string> sockets_at(std::uint16_t port) {
  std::vector<std::string> lines;
  std::FILE* tcp = std::fopen("/proc/net/tcp", "r");
  if (tcp == nullptr) return lines;
  char line[512];
  (void)std::fgets(line, sizeof line, tcp);  // the column names
  while (std::fgets(line, sizeof line, tcp) != nullptr) {
    unsigned local_port = 0;
    if (std::sscanf(line, " %*u: %*8x:%4x", &local_port) == 1 && local_port == port) lines.emplace_back(line);
  }
  std::fclose(tcp);
  return lines;
}

// Whether the main register's port holds a connection with request bytes
// waiting to be read (it is stopped, so nobody reads them): established,
// or already given up by the till (CLOSE_WAIT); the request is unread
// either way.
bool request_waits_at(std::uint16_t port) {
  for (const std::string& line : sockets_at(port)) {
    unsigned state = 0;
    unsigned long tx = 0, rx = 0;
    if (std::sscanf(line.c_str(), " %*u: %*8x:%*4x %*8x:%*4x %2x %8lx:%8lx", &state, &tx, &rx) == 3 &&
        (state == 0x01 || state == 0x08) && rx > 0) {
      return true;
    }
  }
  return false;
}

// Whether every thread of process `pid` has stopped. A SIGSTOP takes
// effect as each thread next runs, which on a loaded machine can be well
// after kill() returned; until then a thread woken by a connection can
// still serve it.
bool all_threads_stopped(pid_t pid) {
  std::error_code ec;
  bool any = false;
  for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
    std::ifstream in(task.path() / "stat");
    std::string stat;
    std::getline(in, stat);
    const auto name_end = stat.rfind(')');
    if (name_end == std::string::npos || name_end + 2 >= stat.size()) return false;
    const char state = stat[name_end + 2];
    if (state != 'T' && state != 't') return false;
    any = true;
  }
  return any && !ec;
}

class LanRegistersE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(main_.start(&error)) << error;
    client_ = testing::start_client_register(client_dir_.path(), main_.port(), key_, &error);
    ASSERT_TRUE(client_) << error;
  }

  // Starts the main register again (after a shutdown or a kill). It goes
  // back to its own port; should that port be refused to it, it gets
  // another, and the client register is pointed there (it reads its
  // network file at every command) unless `keep_client` says the test
  // set that file up itself.
  void start_main_again(bool keep_client = false) {
    const std::uint16_t before = main_.port();
    std::string error;
    ASSERT_TRUE(main_.start(&error)) << error;
    if (main_.port() != before && !keep_client) {
      testing::write_network_file(client_dir_.path(), testing::client_register_config(main_.port(), key_));
    }
  }

  json call(const std::string& cmd, const json& args = json::object()) { return client_->invoke(cmd, args); }

  void log_in_owner() {
    json users = result_of(call("list_users_public"));
    ASSERT_TRUE(users.is_array() && !users.empty()) << users.dump();
    EXPECT_EQ(users[0]["role"], "owner");
    ASSERT_EQ(result_of(call("login_with_pin", {{"userId", 1}, {"pin", "6318"}}))["must_change_pin"], true);
    ASSERT_EQ(result_of(call("change_my_pin", {{"currentPin", "6318"}, {"newPin", "2468"}}))["must_change_pin"], false);
    EXPECT_EQ(result_of(call("get_current_user"))["must_change_pin"], false);
  }

  // The owner logged in with a PIN already changed: set straight in the main
  // register's store, as the first login leaves it, for the tests that only
  // need someone logged in. The change itself (two Argon2 hashes on the main
  // register) is the first test's to go through, not every test's.
  void log_in_owner_with_changed_pin() {
    auto hash = hash_pin("2468");
    ASSERT_TRUE(hash) << hash.error();
    auto conn = Connection::open(main_.db_path());
    ASSERT_TRUE(conn) << conn.error();
    std::string refused;
    const bool set = testing::wait_until(
        [&] {
          auto done = conn->execute("UPDATE users SET pin_hash = ?1, must_change_pin = 0 WHERE id = 1", {*hash});
          if (!done) refused = done.error();
          return done.has_value();
        },
        std::chrono::seconds(60), std::chrono::milliseconds(50));
    ASSERT_TRUE(set) << refused;
    ASSERT_EQ(result_of(call("login_with_pin", {{"userId", 1}, {"pin", "2468"}}))["must_change_pin"], false);
  }

  std::int64_t seed_shirt() {
    json id = result_of(call("save_product_with_variants", {{"input", shirt()}, {"autoBarcode", true}}));
    json list = result_of(call("list_products_with_variants"));
    for (const auto& p : list) {
      if (p["id"] == id) return p["variants"][0]["id"].get<std::int64_t>();
    }
    ADD_FAILURE() << list.dump();
    return 0;
  }

  const std::string key_ = testing::own_pairing_key();
  testing::TempDir main_dir_;
  testing::TempDir client_dir_;
  testing::MainRegisterProcess main_{main_dir_.path(), key_};
  std::optional<testing::WebUiProcess> client_;
};

TEST_F(LanRegistersE2E, ClientRegisterSellsPrintsAndClosesThroughTheMainRegister) {
  ASSERT_NO_FATAL_FAILURE(log_in_owner());
  std::int64_t variant_id = seed_shirt();
  ASSERT_GT(variant_id, 0);

  json shift = result_of(call("open_register", {{"openingUsd", 10.0}, {"openingBs", 0.0}}));
  EXPECT_EQ(shift["terminal_name"], "Caja #2") << shift.dump();
  EXPECT_EQ(fetch_server_health("127.0.0.1", main_.port(), key_)->open_registers_count, 1);

  json sale = result_of(call("create_sale", cash_sale(variant_id, "e2e-sale-1")));
  ASSERT_TRUE(sale.is_object()) << sale.dump();
  EXPECT_EQ(sale["terminal_name"], "Caja #2");
  // The sale lives in the main register's store, not in the client's own.
  EXPECT_EQ(count(main_.db_path(), "SELECT COUNT(*) FROM sales WHERE terminal_name = 'Caja #2'"), 1);
  EXPECT_EQ(count((client_dir_.path() / "CARBUNEX" / "data" / "carbunex_pos.db").string(),
                  "SELECT COUNT(*) FROM sales"),
            0);
  json recent = result_of(call("list_recent_sales", {{"limit", 10}}));
  ASSERT_EQ(recent.size(), 1u) << recent.dump();
  EXPECT_EQ(recent[0]["ticket_number"], sale["ticket_number"]);
  EXPECT_EQ(recent[0]["terminal_name"], "Caja #2");

  json ticket = result_of(call("export_sale_ticket_pdf_data", {{"saleId", sale["id"]}}));
  EXPECT_TRUE(ticket["base64_pdf"].get<std::string>().starts_with("JVBERi")) << ticket.dump().substr(0, 200);
  EXPECT_NE(ticket["esc_pos_text"].get<std::string>().find(sale["ticket_number"].get<std::string>()),
            std::string::npos);

  json closed = result_of(call("submit_blind_close", {{"input", {30, 0, 0, 0, 0, 0, "Cierre Caja #2"}}}));
  ASSERT_TRUE(closed.is_object()) << closed.dump();
  EXPECT_EQ(fetch_server_health("127.0.0.1", main_.port(), key_)->open_registers_count, 0);
}

// A layaway taken on the secondary register is money in that terminal's
// drawer: its payments belong to the terminal's shift on the main register,
// never to the main register's own, and that shift's close expects them.
TEST_F(LanRegistersE2E, ClientRegistersLayawayPaymentsCountInItsOwnClose) {
  ASSERT_NO_FATAL_FAILURE(log_in_owner());
  std::int64_t variant_id = seed_shirt();
  ASSERT_GT(variant_id, 0);
  {
    auto main_db = Connection::open(main_.db_path());
    ASSERT_TRUE(main_db) << main_db.error();
    auto opened = main_db->execute(
        "INSERT INTO cash_registers (opened_by, opened_at, terminal_name) VALUES (1, '2025-03-01T12:00:00Z', 'Caja #1')");
    ASSERT_TRUE(opened) << opened.error();
  }
  json shift = result_of(call("open_register", {{"openingUsd", 10.0}, {"openingBs", 0.0}}));
  ASSERT_EQ(shift["terminal_name"], "Caja #2") << shift.dump();

  json layaway = result_of(call("create_layaway", {{"req",
                                                    {{"customer_name", "María"},
                                                     {"customer_phone", ""},
                                                     {"variant_id", variant_id},
                                                     {"qty", 1},
                                                     {"initial_method", "efectivo_usd"},
                                                     {"initial_currency", "USD"},
                                                     {"initial_amount_original", 15.0},
                                                     {"reference_code", ""}}}}));
  ASSERT_TRUE(layaway.is_number_integer()) << layaway.dump();
  json paid = result_of(call("add_layaway_payment", {{"req",
                                                      {{"layaway_id", layaway},
                                                       {"method", "pago_movil"},
                                                       {"currency", "VES"},
                                                       {"amount_original", 180.0},
                                                       {"reference_code", "0102"}}}}));
  ASSERT_TRUE(paid.is_null()) << paid.dump();
  EXPECT_EQ(count(main_.db_path(), "SELECT COUNT(*) FROM layaway_payments WHERE cash_register_id = " +
                                       std::to_string(shift["id"].get<std::int64_t>())),
            2);

  json closed = result_of(call("submit_blind_close", {{"input", {25, 0, 180, 0, 0, 0, ""}}}));
  ASSERT_TRUE(closed.is_object()) << closed.dump();
  EXPECT_EQ(closed["id"], shift["id"]);
  EXPECT_EQ(closed["expected_cash_usd"], 25.0);
  EXPECT_EQ(closed["expected_pago_movil_bs"], 180.0);
  EXPECT_EQ(closed["layaway_cash_usd"], 15.0);
  EXPECT_EQ(closed["layaway_pago_movil_bs"], 180.0);
  EXPECT_EQ(count(main_.db_path(), "SELECT COUNT(*) FROM cash_registers WHERE terminal_name = 'Caja #1' AND "
                                   "status = 'open'"),
            1);
}

TEST_F(LanRegistersE2E, AWrongKeyIsRefusedOnBothSides) {
  // The main register's own answer, byte for byte.
  auto raw = http_request("127.0.0.1", main_.port(), "GET", "/health", {{"X-Pairing-Key", "CBX-0000"}}, "");
  ASSERT_TRUE(raw) << raw.error();
  EXPECT_EQ(raw->status, 401);
  EXPECT_EQ(raw->body, R"({"ok":false,"error":"Token de tienda (Clave de Red) incorrecto."})");

  // The client register with another key: its own text for the same refusal.
  testing::write_network_file(client_dir_.path(), testing::client_register_config(main_.port(), "CBX-0000"));
  EXPECT_EQ(error_of(call("list_users_public")), "Clave de Red (Token de Tienda) incorrecta en la Caja Principal.");
  EXPECT_EQ(error_of(call("login_with_pin", {{"userId", 1}, {"pin", "6318"}})),
            "Clave de Red (Token de Tienda) incorrecta en la Caja Principal.");
  EXPECT_EQ(result_of(call("get_current_user")), nullptr);
}

// A secondary register logged out in the client role can only be re-pointed
// without a login while its main register cannot serve it: down, or
// refusing this till's key. While the main register answers and accepts
// the key, nobody changes the till's role without an owner or supervisor.
TEST_F(LanRegistersE2E, ALoggedOutTillIsReconfiguredOnlyWhenItsMainRegisterCannotServeIt) {
  const std::uint16_t nobody_port = testing::closed_port();
  auto repoint = [&] {
    return json{{"serverHost", "127.0.0.1"}, {"serverPort", main_.port()}, {"terminalName", "Caja #7"},
                {"pairingKey", key_}, {"revertToStandalone", false}};
  };
  const json revert = {{"serverHost", ""}, {"serverPort", 0}, {"terminalName", ""}, {"pairingKey", ""},
                       {"revertToStandalone", true}};
  auto mode_on_file = [&] {
    std::ifstream in(client_dir_.path() / "CARBUNEX" / "network_config.json");
    std::stringstream text;
    text << in.rdbuf();
    auto cfg = parse_network_config(text.str());
    return cfg ? cfg->mode : NetworkMode::standalone;
  };

  // (a) The main register answers and accepts the key: refused, file unchanged.
  EXPECT_EQ(error_of(call("configure_client_connection_on_login", revert)),
            "Debe iniciar sesión con su PIN antes de realizar esta acción.");
  EXPECT_EQ(error_of(call("configure_client_connection_on_login", repoint())),
            "Debe iniciar sesión con su PIN antes de realizar esta acción.");
  EXPECT_EQ(mode_on_file(), NetworkMode::client_terminal);

  // (c) The till holds a key the main register refuses: it can be given the right one.
  testing::write_network_file(client_dir_.path(), testing::client_register_config(main_.port(), "CBX-0000"));
  EXPECT_EQ(error_of(call("login_with_pin", {{"userId", 1}, {"pin", "6318"}})),
            "Clave de Red (Token de Tienda) incorrecta en la Caja Principal.");
  json fixed = result_of(call("configure_client_connection_on_login", repoint()));
  ASSERT_TRUE(fixed.is_object()) << fixed.dump();
  EXPECT_EQ(fixed["config"]["terminal_name"], "Caja #7");
  EXPECT_EQ(fixed["connected_health"]["port"], main_.port());
  EXPECT_TRUE(result_of(call("login_with_pin", {{"userId", 1}, {"pin", "6318"}})).is_object());
  EXPECT_TRUE(result_of(call("logout_user")).is_null());

  // (b) The main register is down: the till may go back to standalone...
  main_.shut_down();
  json alone = result_of(call("configure_client_connection_on_login", revert));
  ASSERT_TRUE(alone.is_object()) << alone.dump();
  EXPECT_EQ(alone["config"]["mode"], "standalone");
  // ...or, pointed at an address where nothing answers, be re-pointed again.
  testing::write_network_file(client_dir_.path(), testing::client_register_config(nobody_port, key_));
  ASSERT_NO_FATAL_FAILURE(start_main_again(/*keep_client=*/true));
  json back = result_of(call("configure_client_connection_on_login", repoint()));
  ASSERT_TRUE(back.is_object()) << back.dump();
  EXPECT_EQ(back["config"]["server_port"], main_.port());
  EXPECT_TRUE(result_of(call("login_with_pin", {{"userId", 1}, {"pin", "6318"}})).is_object());
}

TEST_F(LanRegistersE2E, AfterTheMainRegisterRestartsTheOldTokenHasExpired) {
  ASSERT_NO_FATAL_FAILURE(log_in_owner_with_changed_pin());
  ASSERT_TRUE(result_of(call("list_layaways")).is_array());
  main_.shut_down();
  ASSERT_NO_FATAL_FAILURE(start_main_again());

  EXPECT_EQ(error_of(call("list_layaways")), kExpiredText);
  EXPECT_EQ(error_of(call("open_register", {{"openingUsd", 0.0}, {"openingBs", 0.0}})), kExpiredText);
  // Logging out and in again gives a token the new process knows.
  EXPECT_TRUE(result_of(call("logout_user")).is_null());
  ASSERT_EQ(result_of(call("login_with_pin", {{"userId", 1}, {"pin", "2468"}}))["full_name"].is_string(), true);
  EXPECT_TRUE(result_of(call("list_layaways")).is_array());
}

TEST_F(LanRegistersE2E, ASaleCutOffByTheMainRegistersDeathIsRetriedOnce) {
  ASSERT_NO_FATAL_FAILURE(log_in_owner_with_changed_pin());
  std::int64_t variant_id = seed_shirt();
  result_of(call("open_register", {{"openingUsd", 0.0}, {"openingBs", 0.0}}));

  // The main register stops answering (every thread of it stopped) with the
  // sale on its doorstep, and dies before reading it. The till gives up on
  // it after its own time limit; whether the kill comes before that or
  // after, the request was never read, so the wait is for the request, not
  // against the till.
  ASSERT_EQ(::kill(main_.process().pid(), SIGSTOP), 0);
  ASSERT_TRUE(testing::wait_until([&] { return all_threads_stopped(main_.process().pid()); }, std::chrono::seconds(30)))
      << "the main register did not stop within 30 s";
  auto pending = std::async(std::launch::async, [&] { return call("create_sale", cash_sale(variant_id, "cut-1")); });
  const bool waiting = testing::wait_until([&] { return request_waits_at(main_.port()); }, std::chrono::seconds(60));
  if (!waiting) {
    std::string seen;
    for (const std::string& line : sockets_at(main_.port())) seen += line;
    const bool answered = pending.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    ADD_FAILURE() << "the sale never reached port " << main_.port() << " within 60 s; its sockets:\n"
                  << seen << "the till " << (answered ? "answered: " + pending.get().dump() : "had not answered");
  }
  ASSERT_EQ(::kill(main_.process().pid(), SIGKILL), 0);
  main_.process().wait_exit(20000);
  main_.forget();
  ASSERT_TRUE(waiting);
  std::string lost = error_of(pending.get());
  EXPECT_TRUE(lost.starts_with("Se perdió la comunicación con la Caja Principal en 127.0.0.1:" +
                               std::to_string(main_.port())))
      << lost;

  // Back up, the cashier logs in again and sends the same cart twice (the
  // second as if its reply had been lost too): one sale is stored.
  ASSERT_NO_FATAL_FAILURE(start_main_again());
  EXPECT_EQ(error_of(call("create_sale", cash_sale(variant_id, "cut-1"))), kExpiredText);
  ASSERT_TRUE(result_of(call("logout_user")).is_null());
  result_of(call("login_with_pin", {{"userId", 1}, {"pin", "2468"}}));
  json first = result_of(call("create_sale", cash_sale(variant_id, "cut-1")));
  json again = result_of(call("create_sale", cash_sale(variant_id, "cut-1")));
  ASSERT_TRUE(first.is_object()) << first.dump();
  EXPECT_EQ(again["id"], first["id"]);
  EXPECT_EQ(again["ticket_number"], first["ticket_number"]);
  EXPECT_EQ(count(main_.db_path(), "SELECT COUNT(*) FROM sales"), 1);
}

}  // namespace
}  // namespace carbunex
