// The sync cycle against a real sync server on 127.0.0.1: pushing and
// pulling in pages, the own-events rule, failures that leave the outbox as
// it was, a lost reply, an event that cannot be applied, and two rounds
// asked for at once.
#include "sync/sync_cycle.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>

#include "db/test_support.h"
#include "sync/apply_events.h"
#include "sync/set_aside_events.h"
#include "sync/sync_test_support.h"

namespace carbunex {
namespace {

using testing::LocalSyncServer;
using testing::Relay;
using testing::StoreLink;
using testing::TempDir;

// Declared ahead so Device::count_down can build payloads before the definition below.
Json adjust(const std::string& variant, int delta);

// One register: dir is declared before db, so the directory exists when the database opens and is
// removed only after the database is destroyed.
struct Device {
  TempDir dir;
  std::unique_ptr<DbState> db = testing::open_test_db(dir);

  // A failed query reads as -1 so the expectation fails visibly.
  std::int64_t count(std::string_view sql) {
    auto lock = db->lock();
    return lock->conn().query_int(sql).value_or(-1);
  }
  // A failed query reads as "<error>", a text no expectation uses.
  std::string text(std::string_view sql) {
    auto lock = db->lock();
    return lock->conn().query_text(sql).value_or("<error>");
  }
  // A local change as a business command leaves it: its rows (through the
  // applier, which writes no event) and its outbox event.
  void change(const std::string& type, const Json& payload, const std::string& uuid = new_uuid_v4()) {
    auto lock = db->lock();
    record(lock->conn(), type, payload, uuid);
  }
  // `n` counts of -1, written in one transaction to keep the test quick.
  void count_down(const std::string& variant, int n) {
    // The lock is held across the whole transaction, so all n events are committed together or not
    // at all.
    auto lock = db->lock();
    auto tx = Transaction::begin(lock->conn());
    ASSERT_TRUE(tx);
    for (int i = 0; i < n; ++i) record(lock->conn(), "stock_adjust", adjust(variant, -1), new_uuid_v4());
    ASSERT_TRUE(tx->commit());
  }
  static void record(const Connection& c, const std::string& type, const Json& payload, const std::string& uuid) {
    // The event carries this device's own id from ensure_device_id, so a later pull recognizes it
    // as this device's event.
    PulledCloudEvent e{0, uuid, ensure_device_id(c), "aquí", type, payload, "2026-03-01T10:00:00+00:00"};
    ASSERT_TRUE(apply_pulled_event(c, e, false));
    // The outbox row reuses the uuid and created_at of the applied event, tying the rows to the
    // pending event as a real command does.
    ASSERT_TRUE(c.execute("INSERT INTO sync_outbox (event_uuid, event_type, payload_json, created_at) "
                          "VALUES (?1, ?2, ?3, ?4)",
                          {uuid, type, payload.dump(), e.created_at}));
  }
  // Writes a sync_meta key directly, used to plant a stale error, a wrong token, a copied device
  // id or a rewound sequence.
  void meta(const char* key, const std::string& value) {
    auto lock = db->lock();
    ASSERT_TRUE(set_sync_meta(lock->conn(), key, value));
  }
};

// One product with a single variant, whose uuids the test picks so later queries can find them.
Json product(const std::string& uuid, const std::string& variant, int stock) {
  return {{"sync_uuid", uuid},
          {"name", "Franela " + uuid},
          {"price_list1_usd", 8.0},
          {"variants", {{{"sync_uuid", variant}, {"sku", "SKU-" + variant}, {"stock", stock}}}}};
}
Json adjust(const std::string& variant, int delta) {
  return {{"variant_uuid", variant}, {"qty_delta", delta}, {"note", "Conteo"}};
}

class SyncCycleTest : public ::testing::Test {
 protected:
  // Each test gets a fresh server with one provisioned store; link_ keeps its code and token for
  // linking devices.
  void SetUp() override {
    ASSERT_TRUE(server_.start());
    auto link = server_.provision("Tienda Centro");
    ASSERT_TRUE(link) << link.error();
    link_ = *link;
  }
  void link(Device& d, const std::string& url, const std::string& terminal) {
    ASSERT_TRUE(testing::link_device(*d.db, url, link_, terminal));
  }
  // Reads the server's database file directly, apart from the sync protocol, to count what it
  // stored.
  std::int64_t server_events() {
    auto c = Connection::open(server_.db_file().string());
    return c->query_int("SELECT COUNT(*) FROM cloud_events").value_or(-1);
  }

  // server_dir_ comes first so LOCALAPPDATA points into it before the server is constructed.
  TempDir server_dir_;
  testing::ScopedEnv app_data_{"LOCALAPPDATA", server_dir_.path().string()};
  LocalSyncServer server_{server_dir_.path() / "hub.db"};
  StoreLink link_;
};

// With nothing to push or pull, the round still succeeds: the sequence stays 0, the planted error
// is cleared and last_sync_at is set.
TEST_F(SyncCycleTest, AnEmptyRoundStoresTheServersSequenceAndClearsTheError) {
  Device a;
  link(a, server_.url(), "Caja 1");
  a.meta("last_error", "viejo");
  auto st = run_sync_round(*a.db, false);
  ASSERT_TRUE(st) << st.error();
  EXPECT_TRUE(st->enabled);
  EXPECT_EQ(st->last_pulled_seq, 0);
  EXPECT_EQ(st->last_error, std::nullopt);
  EXPECT_NE(st->last_sync_at, std::nullopt);
  EXPECT_EQ(st->store_code, link_.store_code);
}

TEST_F(SyncCycleTest, RefusesToRunUntilConfigured) {
  Device a;
  const char* kText = "La sincronización en la nube no está configurada todavía.";
  EXPECT_EQ(run_sync_round(*a.db, false).error(), kText);
  link(a, server_.url(), "Caja 1");
  // A URL of only spaces counts as not configured, like no link at all.
  a.meta("cloud_url", "  ");
  EXPECT_EQ(run_sync_round(*a.db, false).error(), kText);
}

TEST_F(SyncCycleTest, ChangesOfOneDeviceReachTheOtherInPages) {
  Device a, b;
  // Each device goes through its own relay so requests can be counted per device.
  Relay to_a(server_.port()), to_b(server_.port());
  ASSERT_TRUE(to_a.start());
  ASSERT_TRUE(to_b.start());
  link(a, to_a.url(), "Caja 1");
  link(b, to_b.url(), "Caja 2");
  a.change("product_upsert", product("P1", "V1", 500));
  // 1 upsert plus 449 counts makes 450 events, and stock 500 - 449 = 51.
  a.count_down("V1", 449);

  auto pushed = run_sync_round(*a.db, false);
  ASSERT_TRUE(pushed) << pushed.error();
  EXPECT_EQ(pushed->pending_outbox_count, 0);
  EXPECT_EQ(to_a.requests(), 3);  // 200 + 200 + 50
  EXPECT_EQ(pushed->last_pulled_seq, 450);
  EXPECT_EQ(a.count("SELECT stock FROM product_variants WHERE sync_uuid = 'V1'"), 51);

  auto pulled = run_sync_round(*b.db, false);
  ASSERT_TRUE(pulled) << pulled.error();
  // B pulls in larger pages than A pushes, so 450 events need two requests.
  EXPECT_EQ(to_b.requests(), 2);  // 400 + 50
  EXPECT_EQ(pulled->last_pulled_seq, 450);
  EXPECT_EQ(b.count("SELECT stock FROM product_variants WHERE sync_uuid = 'V1'"), 51);
  EXPECT_EQ(b.count("SELECT COUNT(*) FROM inventory_movements"), 449);
  EXPECT_EQ(testing::server_stocks(server_.db_file(), link_.store_code).at("V1"), 51);
}

// Stock starts at 5; B adds 3 and A subtracts 1 before either hears of the other, so both end at 5
// + 3 - 1 = 7.
TEST_F(SyncCycleTest, ChangesMadeOnBothSidesMeetInOneStock) {
  Device a, b;
  link(a, server_.url(), "Caja 1");
  link(b, server_.url(), "Caja 2");
  a.change("product_upsert", product("P1", "V1", 5));
  ASSERT_TRUE(run_sync_round(*a.db, false));
  ASSERT_TRUE(run_sync_round(*b.db, false));
  // Both count the same shelf before either has heard of the other's count.
  b.change("stock_adjust", adjust("V1", 3));
  a.change("stock_adjust", adjust("V1", -1));
  ASSERT_TRUE(run_sync_round(*a.db, false));
  ASSERT_TRUE(run_sync_round(*b.db, false));
  // B's own +3 is still in the server's projection plus its applied view, and A's -1 arrives in
  // the pull.
  EXPECT_EQ(b.count("SELECT stock FROM product_variants WHERE sync_uuid = 'V1'"), 7);
  ASSERT_TRUE(run_sync_round(*a.db, false));
  EXPECT_EQ(a.count("SELECT stock FROM product_variants WHERE sync_uuid = 'V1'"), 7);
}

TEST_F(SyncCycleTest, OwnEventsAreSkippedOnlyWhenTheOutboxHoldsThem) {
  Device a, twin;
  link(a, server_.url(), "Caja 1");
  link(twin, server_.url(), "Caja 1 restaurada");
  a.change("product_upsert", product("P1", "V1", 10));
  ASSERT_TRUE(run_sync_round(*a.db, false));
  ASSERT_TRUE(run_sync_round(*twin.db, false));
  // The twin was restored from A's backup: the same device id, but A's
  // later changes are not in its outbox.
  twin.meta("device_id", a.text("SELECT value FROM sync_meta WHERE key = 'device_id'"));
  a.change("stock_adjust", adjust("V1", -4));
  ASSERT_TRUE(run_sync_round(*a.db, false));

  ASSERT_TRUE(run_sync_round(*twin.db, false));
  EXPECT_EQ(twin.count("SELECT COUNT(*) FROM inventory_movements"), 1);
  // One movement and 10 - 4 = 6 show the twin applied A's adjustment rather than skipping it as
  // its own.
  EXPECT_EQ(twin.count("SELECT stock FROM product_variants WHERE sync_uuid = 'V1'"), 6);

  // A reading the log again from the start passes over what it made itself.
  a.meta("last_pulled_seq", "0");
  ASSERT_TRUE(run_sync_round(*a.db, false));
  EXPECT_EQ(a.count("SELECT COUNT(*) FROM inventory_movements"), 1);
  EXPECT_EQ(a.count("SELECT COUNT(*) FROM products"), 1);
}

TEST_F(SyncCycleTest, AnEventThatNeverAppliesIsSetAsideAfterThreeRounds) {
  Device a, b;
  link(a, server_.url(), "Caja 1");
  link(b, server_.url(), "Caja 2");
  a.meta("cloud_enabled", "1");
  {
    // A user with a role the tables refuse, as an older or damaged device
    // might send; then an ordinary change behind it.
    auto lock = a.db->lock();
    // Written straight to the outbox without the applier, so A never applies the bad user itself
    // and still pushes it.
    ASSERT_TRUE(lock->conn().execute(
        "INSERT INTO sync_outbox (event_uuid, event_type, payload_json, created_at) VALUES ('MALO', 'user_upsert', "
        "'{\"role\":\"admin\",\"sync_uuid\":\"U-X\"}', 't')"));
  }
  a.change("product_upsert", product("P1", "V1", 2));
  ASSERT_TRUE(run_sync_round(*a.db, false));

  // The first two failed rounds leave the sequence at 0 and nothing set aside, so each later round
  // retries the same event.
  for (int round = 1; round <= 2; ++round) {
    SCOPED_TRACE(round);
    auto r = run_sync_round(*b.db, false);
    ASSERT_FALSE(r);
    EXPECT_NE(r.error().find("CHECK constraint failed"), std::string::npos) << r.error();
    auto st = read_cloud_sync_status(*b.db);
    EXPECT_EQ(st->last_error, r.error());
    EXPECT_EQ(st->last_pulled_seq, 0);
    EXPECT_EQ(st->set_aside_count, 0);
  }
  auto third = run_sync_round(*b.db, false);
  ASSERT_TRUE(third) << third.error();
  EXPECT_EQ(third->set_aside_count, 1);
  EXPECT_EQ(third->set_aside_uuids, std::vector<std::string>{"MALO"});
  // The bad event holds seq 1 and P1 seq 2; setting the bad one aside lets the round apply P1 and
  // advance to 2.
  EXPECT_EQ(third->last_pulled_seq, 2);
  EXPECT_EQ(third->last_error, std::nullopt);
  EXPECT_EQ(b.count("SELECT COUNT(*) FROM products WHERE sync_uuid = 'P1'"), 1);
  // The set-aside row keeps the whole event JSON, payload included.
  EXPECT_EQ(b.text("SELECT json_extract(event_json, '$.payload.role') FROM sync_apply_failures"), "admin");
}

// An outbox row whose texts are not text is passed over (it stays pending);
// the events around it still go.
TEST_F(SyncCycleTest, AnUnreadableOutboxRowIsPassedOver) {
  Device a;
  link(a, server_.url(), "Caja 1");
  a.change("product_upsert", product("P1", "V1", 2));
  {
    auto lock = a.db->lock();
    // The event type is a blob rather than text, so the row cannot be read as an event.
    ASSERT_TRUE(lock->conn().execute(
        "INSERT INTO sync_outbox (event_uuid, event_type, payload_json, created_at) VALUES ('ROTO', X'00', '{}', 't')"));
  }
  a.change("stock_adjust", adjust("V1", -1));
  auto r = run_sync_round(*a.db, false);
  ASSERT_TRUE(r) << r.error();
  // Only the two readable events reach the server.
  EXPECT_EQ(server_events(), 2);
  EXPECT_EQ(a.text("SELECT group_concat(event_uuid) FROM sync_outbox WHERE synced_at IS NULL"), "ROTO");
}

TEST_F(SyncCycleTest, ANetworkFailureLeavesTheOutboxForTheNextRound) {
  Device a;
  link(a, server_.url(), "Caja 1");
  a.change("product_upsert", product("P1", "V1", 2));
  // The server is down for the whole first round.
  server_.stop();
  auto down = run_sync_round(*a.db, false);
  ASSERT_FALSE(down);
  EXPECT_EQ(down.error().rfind("Sin conexión al servidor Nube: ", 0), 0u) << down.error();
  auto st = read_cloud_sync_status(*a.db);
  EXPECT_EQ(st->last_error, down.error());
  // The failed round leaves the one event pending.
  EXPECT_EQ(st->pending_outbox_count, 1);

  ASSERT_TRUE(server_.start());
  auto up = run_sync_round(*a.db, false);
  ASSERT_TRUE(up) << up.error();
  EXPECT_EQ(up->pending_outbox_count, 0);
  EXPECT_EQ(up->last_error, std::nullopt);
}

TEST_F(SyncCycleTest, TheServersRefusalIsStoredWithItsBody) {
  Device a;
  link(a, server_.url(), "Caja 1");
  // A wrong token makes the server refuse; the refusal's JSON body is kept in the error text.
  a.meta("sync_token", "equivocado");
  auto r = run_sync_round(*a.db, false);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().rfind("Error de sincronización ({", 0), 0u) << r.error();
  EXPECT_EQ(read_cloud_sync_status(*a.db)->last_error, r.error());
}

// A server busy for a moment is asked once more after the wait it names;
// one still busy then, or one that names no wait, fails the round with its
// refusal, stored for the status, and the outbox waits for the next round.
TEST_F(SyncCycleTest, ABusyServerIsAskedOnceMoreBeforeTheRoundFails) {
  // The expected failure quotes the relay's busy body in parentheses.
  const std::string refused = std::string("Error de sincronización (") + Relay::kBusyBody + ")";
  struct Case {
    const char* name;
    std::function<bool(int)> busy;
    std::string retry_after;
    bool synced;
    int requests;
  };
  // A numeric wait earns one retry (two requests); an empty value or an HTTP date earns none (one
  // request).
  const Case cases[] = {
      {"busy once", [](int n) { return n == 1; }, "0", true, 2},
      {"busy twice", [](int) { return true; }, "0", false, 2},
      {"busy without saying when", [](int) { return true; }, "", false, 1},
      {"busy, naming a date", [](int) { return true; }, "Wed, 21 Oct 2015 07:28:00 GMT", false, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Device a;
    Relay relay(server_.port());
    ASSERT_TRUE(relay.start());
    relay.busy = c.busy;
    relay.retry_after = c.retry_after;
    link(a, relay.url(), "Caja 1");
    a.change("product_upsert", product("P1", "V1", 2));
    auto r = run_sync_round(*a.db, false);
    EXPECT_EQ(relay.requests(), c.requests);
    auto st = read_cloud_sync_status(*a.db);
    if (c.synced) {
      ASSERT_TRUE(r) << r.error();
      EXPECT_EQ(st->pending_outbox_count, 0);
      EXPECT_EQ(st->last_error, std::nullopt);
    } else {
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error(), refused);
      EXPECT_EQ(st->last_error, refused);
      EXPECT_EQ(st->pending_outbox_count, 1);
    }
  }
}

// Rows edited by hand or written by a damaged program: each goes up as null
// (the server could not read the request otherwise) and the batch with it.
TEST_F(SyncCycleTest, APayloadThatDoesNotReadGoesAsNullAndTheBatchGoesOn) {
  Device a;
  link(a, server_.url(), "Caja 1");
  a.change("product_upsert", product("P1", "V1", 10));
  a.change("stock_adjust", adjust("V1", -1), "bien-1");
  // Malformed JSON, an invalid UTF-8 byte, and a lone surrogate escape.
  const std::pair<const char*, std::string> damaged[] = {
      {"roto-json", "{dañado"}, {"roto-utf8", "{\"note\":\"\xFF\"}"}, {"roto-escape", R"({"note":"\ud800"})"}};
  {
    auto lock = a.db->lock();
    for (const auto& [uuid, text] : damaged) {
      ASSERT_TRUE(lock->conn().execute(
          "INSERT INTO sync_outbox (event_uuid, event_type, payload_json, created_at) VALUES (?1, 'stock_adjust', ?2, 't')",
          {uuid, text}));
    }
  }
  a.change("stock_adjust", adjust("V1", -2), "bien-2");
  auto st = run_sync_round(*a.db, false);
  ASSERT_TRUE(st) << st.error();
  EXPECT_EQ(st->pending_outbox_count, 0);
  auto hub = Connection::open(server_.db_file().string());
  auto payload = [&](const char* uuid) {
    return hub->query_text("SELECT payload_json FROM cloud_events WHERE event_uuid = ?1", {uuid}).value_or("<none>");
  };
  // Each damaged payload is stored as null while both readable ones arrive intact.
  for (const auto& [uuid, text] : damaged) EXPECT_EQ(payload(uuid), "null") << uuid;
  EXPECT_EQ(Json::parse(payload("bien-1")), adjust("V1", -1));
  EXPECT_EQ(Json::parse(payload("bien-2")), adjust("V1", -2));
}

TEST_F(SyncCycleTest, ALostReplyNeitherLosesNorDoublesAnEvent) {
  Device a, b;
  Relay relay(server_.port());
  ASSERT_TRUE(relay.start());
  link(a, relay.url(), "Caja 1");
  link(b, relay.url(), "Caja 2");
  a.change("product_upsert", product("P1", "V1", 10));
  a.count_down("V1", 3);
  // Request 1 is A's first push, which the server stores before its reply is dropped.
  relay.lose_reply = [](int n) { return n == 1; };  // stored by the server, the answer lost
  auto lost = run_sync_round(*a.db, false);
  ASSERT_FALSE(lost);
  EXPECT_EQ(lost.error().rfind("Error leyendo respuesta Cloud Sync: ", 0), 0u) << lost.error();
  // A never got the acknowledgement, so all 4 events stay pending even though the server holds 4.
  EXPECT_EQ(read_cloud_sync_status(*a.db)->pending_outbox_count, 4);
  EXPECT_EQ(server_events(), 4);

  ASSERT_TRUE(run_sync_round(*a.db, false));
  // The resend does not add events on the server: still 4, and the stock is 10 - 3 = 7.
  EXPECT_EQ(server_events(), 4);
  EXPECT_EQ(read_cloud_sync_status(*a.db)->pending_outbox_count, 0);
  EXPECT_EQ(a.count("SELECT stock FROM product_variants"), 7);

  relay.lose_reply = [](int n) { return n == 3; };  // b's first pull
  ASSERT_FALSE(run_sync_round(*b.db, false));
  // A pull whose reply is lost applies nothing; the next round fetches the same events and applies
  // them once.
  EXPECT_EQ(b.count("SELECT COUNT(*) FROM inventory_movements"), 0);
  ASSERT_TRUE(run_sync_round(*b.db, false));
  EXPECT_EQ(b.count("SELECT COUNT(*) FROM inventory_movements"), 3);
  EXPECT_EQ(b.count("SELECT stock FROM product_variants"), 7);
}

TEST_F(SyncCycleTest, TheLockIsFreeWhileARequestIsUnderWay) {
  Device a;
  Relay relay(server_.port());
  ASSERT_TRUE(relay.start());
  link(a, relay.url(), "Caja 1");
  a.change("product_upsert", product("P1", "V1", 1));
  // Counts how often the relay managed to take the lock while a request was under way.
  int taken = 0;
  // Runs while the client waits for its reply: had the round kept the
  // lock, this would wait until the request timed out and the round failed.
  relay.after_forward = [&](int) {
    auto lock = a.db->lock();
    if (lock) ++taken;
  };
  ASSERT_TRUE(run_sync_round(*a.db, false));
  EXPECT_EQ(taken, 1);
}

// 1 upsert plus 600 counts gives 601 events. Four concurrent rounds on B all succeed, but the
// events are applied once: 600 movements, stock 1000 - 600 = 400, sequence 601.
TEST_F(SyncCycleTest, RoundsAskedForAtOnceApplyEachEventOnce) {
  Device a, b;
  link(a, server_.url(), "Caja 1");
  link(b, server_.url(), "Caja 2");
  a.change("product_upsert", product("P1", "V1", 1000));
  a.count_down("V1", 600);
  ASSERT_TRUE(run_sync_round(*a.db, false));

  std::vector<std::thread> threads;
  // Atomic because the threads increment it at the same time.
  std::atomic<int> ok{0};
  for (int i = 0; i < 4; ++i) {
    threads.emplace_back([&] {
      if (run_sync_round(*b.db, false)) ++ok;
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(ok.load(), 4);
  EXPECT_EQ(b.count("SELECT COUNT(*) FROM inventory_movements"), 600);
  EXPECT_EQ(b.count("SELECT stock FROM product_variants"), 400);
  EXPECT_EQ(read_cloud_sync_status(*b.db)->last_pulled_seq, 601);
}

}  // namespace
}  // namespace carbunex
