// The sync server's routes as a device meets them, over HTTP against the
// real `carbunex --server` serving the Wi-Fi hub alone.
#include <unistd.h>

#include <gtest/gtest.h>

#include <regex>
#include <set>

#include "cloud_sync/test_support.h"
#include "hub_process.h"
#include "platform/net/http_server_test_support.h"
#include "support/netns_peer.h"

namespace carbunex::cloud_sync::testing {
namespace {

// The exact refusal texts for an unknown store code and a wrong token; the credentials test
// compares whole bodies against them.
constexpr const char* kUnknownStore = "Código de tienda no encontrado en la nube.";
constexpr const char* kWrongToken = "Token de sincronización incorrecto para esta tienda.";

// One hub for the whole suite; every test provisions stores of its own.
class HubOnly : public ::testing::Test {
 protected:
  // Both objects live on the heap so they outlast this call and serve every test of the suite;
  // TearDownTestSuite frees them.
  static void SetUpTestSuite() {
    dir_ = new TempDir();
    std::string error;
    auto hub = HubProcess::start_on_free_port(dir_->path(), &error);
    ASSERT_TRUE(hub.has_value()) << error;
    hub_ = new HubProcess(std::move(*hub));
  }
  static void TearDownTestSuite() {
    // The hub is freed before the folder it was started in.
    delete hub_;
    hub_ = nullptr;
    delete dir_;
    dir_ = nullptr;
  }
  // If suite setup failed, hub_ stays null and each test stops here rather than dereferencing it.
  void SetUp() override { ASSERT_NE(hub_, nullptr); }

  static HubClient client() { return hub_->client(); }

  struct Store {
    std::string code;
    std::string token;
  };
  // A failed provision is only recorded by EXPECT and returns an empty code and token, so the test
  // that follows fails on its own requests.
  static Store provision(Json initial_events = Json::array(), const std::string& name = "Tienda Centro") {
    auto r = client().post("/api/v1/stores/provision", {{"store_name", name},
                                                        {"device_id", "dev-1"},
                                                        {"terminal_name", "Caja 1"},
                                                        {"initial_events", std::move(initial_events)}});
    EXPECT_EQ(r.status, 200) << r.text;
    return Store{r.body.value("store_code", ""), r.body.value("sync_token", "")};
  }
  static Reply sync(const Store& s, const Json& body) {
    return client().post_as("/api/v1/sync", body, s.code, s.token);
  }

  static TempDir* dir_;
  static HubProcess* hub_;
};
TempDir* HubOnly::dir_ = nullptr;
HubProcess* HubOnly::hub_ = nullptr;

// at() throws if an event lacks event_uuid.
std::vector<std::string> uuids_of(const Json& events) {
  std::vector<std::string> out;
  for (const auto& e : events) out.push_back(e.at("event_uuid").get<std::string>());
  return out;
}

TEST_F(HubOnly, AnswersHealthOptionsAndUnknownRoutes) {
  struct Case {
    const char* method;
    const char* path;
    int status;
    std::string body;
  };
  // Routes match exactly: a query string, a lowercase method or POST on /health gives 404, while
  // OPTIONS on any path, known or not, gives 204 with no body.
  const Case cases[] = {
      {"GET", "/health", 200, R"({"ok":true,"service":"carbunex-cloud-sync","version":"1.0.0"})"},
      {"GET", "/health?x=1", 404, R"({"ok":false,"error":"Not found"})"},
      {"get", "/health", 404, R"({"ok":false,"error":"Not found"})"},
      {"POST", "/health", 404, R"({"ok":false,"error":"Not found"})"},
      {"GET", "/api/v1/sync", 404, R"({"ok":false,"error":"Not found"})"},
      {"OPTIONS", "/api/v1/sync", 204, ""},
      {"OPTIONS", "/sin/ruta", 204, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.method) + " " + c.path);
    auto r = client().request(c.method, c.path);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.text, c.body);
  }
  // Every reply lets a web page read it.
  HttpClientTimeouts t;
  // Goes below HubClient to read headers, which Reply does not keep.
  auto raw = http_request("127.0.0.1", hub_->port(), "OPTIONS", "/x", {}, "", t);
  ASSERT_TRUE(raw.has_value());
  EXPECT_EQ(raw->header("access-control-allow-origin").value_or(""), "*");
  EXPECT_EQ(raw->header("access-control-allow-headers").value_or(""), "Content-Type, X-Store-Code, X-Sync-Token");
  EXPECT_EQ(raw->header("access-control-allow-methods").value_or(""), "GET, POST, OPTIONS");
}

TEST_F(HubOnly, ProvisioningMakesACodeATokenAndTheFirstEvents) {
  // A name of blanks is replaced by the default name, and the second "a" is a repeat: only a, b
  // and c are stored, so server_seq is 3.
  auto r = client().post("/api/v1/stores/provision",
                         {{"store_name", "   "},
                          {"device_id", "dev-1"},
                          {"terminal_name", "Caja 1"},
                          {"initial_events",
                           {wire_event("a", "category_upsert", {{"name", "Camisas"}}),
                            wire_event("b", "category_upsert", {{"name", "Pantalones"}}),
                            wire_event("c", "expense_upsert", Json::object()),
                            wire_event("a", "category_upsert", {{"name", "repetido"}})}}});
  ASSERT_EQ(r.status, 200) << r.text;
  EXPECT_EQ(r.body["ok"], true);
  EXPECT_TRUE(std::regex_match(r.body["store_code"].get<std::string>(), std::regex("STR-[2-9A-HJ-NP-Z]{6}")))
      << r.body["store_code"];
  EXPECT_TRUE(std::regex_match(r.body["sync_token"].get<std::string>(), std::regex("[0-9a-f]{32}")));
  EXPECT_EQ(r.body["store_name"], "Mi Tienda CARBUNEX");
  EXPECT_EQ(r.body["server_seq"], 3);
  // Members in their declared order.
  std::vector<std::string> keys;
  // Parsed again keeping the members in the order they were written, so the reply's own order is
  // checked.
  auto ordered = OrderedJson::parse(r.text);
  for (auto it = ordered.begin(); it != ordered.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"ok", "store_code", "sync_token", "store_name", "server_seq"}));

  Store s{r.body["store_code"], r.body["sync_token"]};
  auto pulled = sync(s, sync_body(0));
  ASSERT_EQ(pulled.status, 200);
  // The first payload of "a" is the one kept; the repeat was not stored.
  EXPECT_EQ(uuids_of(pulled.body["events"]), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(pulled.body["events"][0]["payload"], Json({{"name", "Camisas"}}));
}

TEST_F(HubOnly, BodiesThatDoNotReadAreRefusedWithTheReadersFault) {
  struct Case {
    const char* name;
    const char* path;
    std::string body;
    std::string fault;  // the text after "JSON inválido: ", or a part of it
  };
  // 100,000 unclosed brackets reach the nesting fault through the route as well.
  std::string deep(100000, '[');
  // The null list case shows initial_events may be left out but not given as null.
  const Case cases[] = {
      {"empty body", "/api/v1/sync", "", "unexpected end of input"},
      {"not JSON", "/api/v1/stores/provision", "{tienda}", "syntax error"},
      {"trailing bytes", "/api/v1/sync", R"({"device_id":"d","terminal_name":"t","last_pulled_seq":0} x)",
       "syntax error"},
      {"missing member", "/api/v1/sync", R"({"device_id":"d","terminal_name":"t"})", "missing field `last_pulled_seq`"},
      {"member given twice", "/api/v1/sync",
       R"({"device_id":"d","device_id":"e","terminal_name":"t","last_pulled_seq":0})", "duplicate field `device_id`"},
      {"event member given twice", "/api/v1/sync",
       R"({"device_id":"d","terminal_name":"t","last_pulled_seq":0,"events":[{"event_uuid":"a","event_uuid":"b","event_type":"x","created_at":"c","payload":null}]})",
       "duplicate field `event_uuid`"},
      {"null list", "/api/v1/stores/provision",
       R"({"store_name":"s","device_id":"d","terminal_name":"t","initial_events":null})", "expected a sequence"},
      {"fraction for an integer", "/api/v1/sync", R"({"device_id":"d","terminal_name":"t","last_pulled_seq":1.5})",
       "expected i64"},
      {"number for a text", "/api/v1/branches/push", R"({"branch_code":1,"package_kind":"x","payload_b64":""})",
       "expected a string"},
      {"not a record", "/api/v1/branches/pull", "42", "expected struct BranchPullRequest"},
      {"event not a record", "/api/v1/sync", R"({"device_id":"d","terminal_name":"t","last_pulled_seq":0,"events":[1]})",
       "expected struct IncomingSyncEvent"},
      {"nesting beyond the cap", "/api/v1/sync", deep, "nesting deeper than 64 levels"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = client().request("POST", c.path, c.body);
    EXPECT_EQ(r.status, 400);
    std::string error = r.body.value("error", "");
    EXPECT_TRUE(error.starts_with("JSON inválido: ")) << error;
    EXPECT_NE(error.find(c.fault), std::string::npos) << error;
    // Reply members are written in ascending key order, so "error" comes before "ok".
    EXPECT_TRUE(r.text.starts_with("{\"error\":")) << "keys in ascending order: " << r.text;
  }
  EXPECT_TRUE(client().healthy());
}

// Refusals a device can tell its user about: a body above 16 MiB is
// answered 413 before it is sent (the server goes on), and one address past its share of the
// places sees its oldest half-sent request answered 503 "Servidor ocupado"
// with the time to come back, while another address is served all along.
TEST_F(HubOnly, OversizedAndOverloadedRequestsAreToldWhy) {
  // A bare request head that announces `length` bytes and sends none of them.
  auto head = [](std::uint64_t length) {
    return "POST /api/v1/sync HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: " + std::to_string(length) + "\r\n\r\n";
  };
  // One byte above 16 MiB is refused on the head alone, without the body being sent.
  std::string too_large = carbunex::testing::raw_exchange(hub_->port(), head(16u * 1024u * 1024u + 1));
  EXPECT_TRUE(too_large.starts_with("HTTP/1.1 413 Payload Too Large\r\n")) << too_large.substr(0, 60);
  EXPECT_EQ(carbunex::testing::body_of(too_large),
            R"({"error":"Solicitud demasiado grande: el cuerpo supera el máximo de 16 MB.","ok":false})");
  EXPECT_TRUE(client().healthy());

  std::vector<Socket> waiting;
  for (std::size_t i = 0; i < kSyncHttpLimits.max_connections_per_address; ++i) {
    auto sock = carbunex::testing::connect_from("127.0.0.2", hub_->port());
    ASSERT_TRUE(sock);
    ASSERT_TRUE(send_all(*sock, head(100)));  // the body never comes
    waiting.push_back(std::move(*sock));
  }
  // One more request from the same address pushes out the oldest waiting one, which gets the 503
  // and is closed; read_until_closed waits up to 10 s for it.
  auto newest = carbunex::testing::connect_from("127.0.0.2", hub_->port());
  ASSERT_TRUE(newest);
  ASSERT_TRUE(send_all(*newest, head(100)));
  std::string busy = carbunex::testing::read_until_closed(waiting.front(), 10000);
  EXPECT_TRUE(busy.starts_with("HTTP/1.1 503 Service Unavailable\r\n")) << busy.substr(0, 60);
  EXPECT_NE(busy.find("\r\nRetry-After: 2\r\n"), std::string::npos) << busy;
  EXPECT_EQ(carbunex::testing::body_of(busy), R"({"error":"Servidor ocupado","ok":false})");
  EXPECT_TRUE(client().healthy());
}

TEST_F(HubOnly, ARecordMayComeAsAnArrayOfItsValues) {
  // Three values: initial_events is left out and takes its default.
  auto r = client().request("POST", "/api/v1/stores/provision", R"(["Tienda Array","dev-1","Caja 1"])");
  ASSERT_EQ(r.status, 200) << r.text;
  Store s{r.body["store_code"], r.body["sync_token"]};
  // Device, terminal, last seq and events, each event an array of uuid, type, created_at and
  // payload.
  auto pushed = client().request("POST", "/api/v1/sync",
                                 R"(["dev-1","Caja 1",0,[["e1","expense_upsert","c",{"k":1}]]])",
                                 {{"X-Store-Code", s.code}, {"X-Sync-Token", s.token}});
  ASSERT_EQ(pushed.status, 200) << pushed.text;
  EXPECT_EQ(pushed.body["accepted_uuids"], Json({"e1"}));
}

TEST_F(HubOnly, PushAcknowledgesStoresOnceAndReturnsTheDevicesOwnEvents) {
  Store s = provision();
  // The payload is written with b before a to show stored keys come back ascending; "  e2  " is
  // acknowledged as sent but stored trimmed; a blank uuid or a blank type is neither acknowledged
  // nor stored, so server_seq is 2.
  auto first = sync(s, sync_body(0, {wire_event("e1", "expense_upsert", {{"b", 2}, {"a", 1}}),
                                     wire_event("  e2  ", "expense_upsert", Json::object()),
                                     wire_event(" ", "expense_upsert", Json::object()),
                                     wire_event("e3", "  ", Json::object())}));
  ASSERT_EQ(first.status, 200) << first.text;
  EXPECT_EQ(first.body["accepted_uuids"], Json({"e1", "  e2  "})) << "blank uuids or types are not acknowledged";
  EXPECT_EQ(first.body["server_seq"], 2);
  EXPECT_EQ(first.body["has_more"], false);
  ASSERT_EQ(first.body["events"].size(), 2u);
  const Json& e1 = first.body["events"][0];
  EXPECT_EQ(e1["server_seq"], 1);
  EXPECT_EQ(e1["device_id"], "dev-1");
  EXPECT_EQ(e1["terminal_name"], "Caja 1");
  EXPECT_EQ(e1["created_at"], "2026-03-01T10:00:00+00:00");
  EXPECT_NE(first.text.find(R"("payload":{"a":1,"b":2})"), std::string::npos) << "payload keys in ascending order";
  EXPECT_EQ(first.body["events"][1]["event_uuid"], "e2") << "stored trimmed";

  // The same events again, from another device: acknowledged, not stored.
  auto again = sync(s, sync_body(2, {wire_event("e1", "expense_upsert", Json::object()),
                                     wire_event("e2", "expense_upsert", Json::object()),
                                     wire_event("e4", "expense_upsert", Json::object())},
                                 "dev-2"));
  ASSERT_EQ(again.status, 200);
  EXPECT_EQ(again.body["accepted_uuids"], Json({"e1", "e2", "e4"}));
  EXPECT_EQ(again.body["server_seq"], 3);
  EXPECT_EQ(uuids_of(again.body["events"]), (std::vector<std::string>{"e4"}));
  EXPECT_EQ(again.body["events"][0]["server_seq"], 3);
}

TEST_F(HubOnly, PullPagesBy400WithTheStoresSequence) {
  Json initial = Json::array();
  // Provisioning stores these 450 events as sequences 1 to 450.
  for (int i = 1; i <= 450; ++i) initial.push_back(wire_event("i" + std::to_string(i), "expense_upsert", {{"n", i}}));
  Store s = provision(initial);
  auto page1 = sync(s, sync_body(0));
  ASSERT_EQ(page1.status, 200);
  EXPECT_EQ(page1.body["events"].size(), 400u);
  EXPECT_EQ(page1.body["has_more"], true);
  // A device pages on from the seq of the last event it got, 400, not from this value.
  EXPECT_EQ(page1.body["server_seq"], 450) << "the store's sequence, not the last event's";
  EXPECT_EQ(page1.body["events"][399]["server_seq"], 400);

  auto page2 = sync(s, sync_body(400));
  EXPECT_EQ(page2.body["events"].size(), 50u);
  EXPECT_EQ(page2.body["has_more"], false);
  EXPECT_EQ(page2.body["events"][0]["server_seq"], 401);
  EXPECT_EQ(page2.body["events"][49]["payload"]["n"], 450);

  auto past_the_end = sync(s, sync_body(450));
  EXPECT_EQ(past_the_end.body["events"].size(), 0u);
  EXPECT_EQ(past_the_end.body["has_more"], false);
}

TEST_F(HubOnly, CredentialsAreCheckedWithTheirOwnTexts) {
  // The second store supplies a real token that belongs elsewhere.
  Store s = provision();
  Store other = provision();
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> headers;
    int status;
    const char* error;  // nullptr: accepted
  };
  // An unknown or missing code gives 400 before the token is looked at; any token that differs
  // from the store's, even in one character, or a missing one, gives 401. Header names match in
  // any case and values are trimmed.
  const Case cases[] = {
      {"right code and token", {{"X-Store-Code", s.code}, {"X-Sync-Token", s.token}}, 200, nullptr},
      {"names in any case, values trimmed", {{"X-STORE-CODE", "  " + s.code + " "}, {"x-sync-token", " " + s.token}},
       200, nullptr},
      {"wrong token", {{"X-Store-Code", s.code}, {"X-Sync-Token", std::string(32, '0')}}, 401, kWrongToken},
      {"another store's token", {{"X-Store-Code", s.code}, {"X-Sync-Token", other.token}}, 401, kWrongToken},
      {"token in capitals", {{"X-Store-Code", s.code}, {"X-Sync-Token", "X" + s.token.substr(1)}}, 401, kWrongToken},
      {"no token", {{"X-Store-Code", s.code}}, 401, kWrongToken},
      {"unknown store", {{"X-Store-Code", "STR-NOEXIS"}, {"X-Sync-Token", s.token}}, 400, kUnknownStore},
      {"no code", {{"X-Sync-Token", s.token}}, 400, kUnknownStore},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = client().request("POST", "/api/v1/sync",
                              sync_body(0, {wire_event(std::string("x-") + c.name, "expense_upsert", 1)}).dump(),
                              c.headers);
    EXPECT_EQ(r.status, c.status) << r.text;
    if (c.error) {
      // The whole refusal body, error first and then ok.
      EXPECT_EQ(r.text, Json({{"error", c.error}, {"ok", false}}).dump());
    }
  }
  // Refused pushes stored nothing.
  auto log = sync(s, sync_body(0));
  // Only the two accepted cases stored an event, so the log ends at 2.
  EXPECT_EQ(log.body["server_seq"], 2);
}

TEST_F(HubOnly, ProjectsTheStockOfEveryVariant) {
  // The product seeds v-m at 10 and v-l at 3, and the sale of 4 among the first events is not
  // subtracted, so the stocks read 10 and 3.
  Json initial = {wire_event("p1", "product_upsert",
                             {{"variants", {{{"sync_uuid", "v-m"}, {"stock", 10}}, {{"sync_uuid", "v-l"}, {"stock", 3}}}}}),
                  wire_event("s0", "sale_completed", {{"items", {{{"variant_uuid", "v-m"}, {"qty", 4}}}}})};
  Store s = provision(initial);
  auto stocks_of = [](const Reply& r) {
    std::map<std::string, int> out;
    for (const auto& v : r.body["variant_stocks"]) out[v["variant_uuid"]] = v["stock"];
    return out;
  };
  auto start = sync(s, sync_body(0));
  EXPECT_EQ(stocks_of(start), (std::map<std::string, int>{{"v-m", 10}, {"v-l", 3}}))
      << "the first events seed the stock once; their sale is already counted";

  // From 10 and 3, selling 2 and 5 gives 8 and 0: v-l stops at zero instead of -2. The adjustment
  // creates v-xl at 6 with no product event.
  auto moved = sync(s, sync_body(2, {wire_event("s1", "sale_completed",
                                                {{"items", {{{"variant_uuid", "v-m"}, {"qty", 2}},
                                                            {{"variant_uuid", "v-l"}, {"qty", 5}}}}}),
                                     wire_event("a1", "stock_adjust", {{"variant_uuid", "v-xl"}, {"qty_delta", 6}})}));
  EXPECT_EQ(stocks_of(moved), (std::map<std::string, int>{{"v-m", 8}, {"v-l", 0}, {"v-xl", 6}}));

  // Nothing newer than 4 travels, so no stocks are sent.
  auto nothing_new = sync(s, sync_body(4));
  EXPECT_TRUE(nothing_new.body["variant_stocks"].empty()) << "sent only when events travelled";
  // s1 is already stored, so v-m stays at 8.
  auto repeated = sync(s, sync_body(4, {wire_event("s1", "sale_completed",
                                                   {{"items", {{{"variant_uuid", "v-m"}, {"qty", 2}}}}})}));
  EXPECT_EQ(stocks_of(repeated)["v-m"], 8) << "a repeated sale moves nothing";
}

TEST_F(HubOnly, ASettingsEventRenamesTheStore) {
  Store s = provision();
  struct Step {
    const char* name;
    Json events;
    const char* store_name;
  };
  // Steps run in order on one store, whose name starts as the provision default. Names are trimmed
  // and a blank one is ignored. Resending r2, already stored, still renames the store to "Uno".
  const Step steps[] = {
      {"blank name leaves it", {wire_event("r1", "settings_upsert", {{"store_name", "  "}})}, "Tienda Centro"},
      {"the last one wins",
       {wire_event("r2", "settings_upsert", {{"store_name", "Uno"}}),
        wire_event("r3", "settings_upsert", {{"store_name", "  Dos  "}})},
       "Dos"},
      {"a repeated event renames all the same", {wire_event("r2", "settings_upsert", {{"store_name", "Uno"}})}, "Uno"},
      {"the new name stays", Json::array(), "Uno"},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.name);
    auto r = sync(s, sync_body(0, step.events));
    ASSERT_EQ(r.status, 200);
    EXPECT_EQ(r.body["store_name"], step.store_name);
  }
}

TEST_F(HubOnly, RelaysTheLatestBranchPackagePerBranchAndKind) {
  Store s = provision();
  auto push = [&](const std::string& branch, const std::string& kind, const std::string& payload) {
    return client().post_as("/api/v1/branches/push",
                            {{"branch_code", branch}, {"package_kind", kind}, {"payload_b64", payload}}, s.code,
                            s.token);
  };
  auto pull = [&](const Json& branch, std::int64_t since, const std::string& kind = "branch_report") {
    return client().post_as("/api/v1/branches/pull",
                            {{"package_kind", kind}, {"branch_code", branch}, {"since_seq", since}}, s.code, s.token);
  };
  // Each kind keeps its own count: branch_report reaches 3 while catalog_update starts again at 1.
  // " SUC-02 " is stored trimmed.
  EXPECT_EQ(push("SUC-01", "branch_report", "QUFB").body["seq"], 1);
  EXPECT_EQ(push(" SUC-02 ", "branch_report", "QkJC").body["seq"], 2);
  EXPECT_EQ(push("SUC-01", "branch_report", "Q0ND").body["seq"], 3);
  EXPECT_EQ(push("SUC-01", "catalog_update", "RERE").body["seq"], 1) << "each kind counts on its own";

  // A null branch asks for every branch; each branch and kind holds one package, the latest push
  // replacing the earlier one, and SUC-02 (seq 2) is listed before SUC-01 (seq 3).
  auto all = pull(nullptr, 0);
  ASSERT_EQ(all.status, 200) << all.text;
  EXPECT_EQ(all.body["max_seq"], 3);
  ASSERT_EQ(all.body["packages"].size(), 2u);
  EXPECT_EQ(all.body["packages"][0]["branch_code"], "SUC-02");
  EXPECT_EQ(all.body["packages"][1]["branch_code"], "SUC-01");
  EXPECT_EQ(all.body["packages"][1]["payload_b64"], "Q0ND") << "the second push replaced the first";
  EXPECT_EQ(all.body["packages"][1]["package_kind"], "branch_report");
  EXPECT_FALSE(all.body["packages"][1]["updated_at"].get<std::string>().empty());

  struct PullCase {
    const char* name;
    Json branch;
    std::int64_t since;
    std::size_t count;
    std::int64_t max_seq;
  };
  // max_seq is the highest seq among the asked branch's packages, or since_seq when that is
  // larger: 10 beyond everything gives 10, SUC-02 alone gives 2.
  const PullCase cases[] = {
      {"nothing newer", nullptr, 3, 0, 3},
      {"since beyond every seq", nullptr, 10, 0, 10},
      {"blank branch means every branch", "  ", 0, 2, 3},
      {"one branch", "SUC-02", 0, 1, 2},
      {"a branch with nothing", "SUC-09", 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = pull(c.branch, c.since);
    ASSERT_EQ(r.status, 200);
    EXPECT_EQ(r.body["packages"].size(), c.count);
    EXPECT_EQ(r.body["max_seq"], c.max_seq);
  }

  struct RefusalCase {
    const char* name;
    std::string path;
    Json body;
    std::string code, token;
    int status;
    std::string error;
  };
  const std::string bad_target = "Código o tipo de paquete de sucursal inválido.";
  // branch_init is not a relayed kind; a blank branch is refused with 400 although the token is
  // also wrong, so the target is checked before credentials; the unknown code is quoted trimmed.
  const RefusalCase refusals[] = {
      {"kind not relayed", "/api/v1/branches/push",
       {{"branch_code", "SUC-01"}, {"package_kind", "branch_init"}, {"payload_b64", ""}}, s.code, s.token, 400,
       bad_target},
      {"blank branch, checked before the token", "/api/v1/branches/push",
       {{"branch_code", " "}, {"package_kind", "branch_report"}, {"payload_b64", ""}}, s.code, "malo", 400,
       bad_target},
      {"pull of a kind not relayed", "/api/v1/branches/pull", {{"package_kind", "x"}, {"since_seq", 0}}, s.code,
       s.token, 400, "Tipo de paquete de sucursal inválido."},
      {"wrong token", "/api/v1/branches/pull", {{"package_kind", "branch_report"}, {"since_seq", 0}}, s.code, "malo",
       401, "Token de sincronización inválido."},
      {"unknown store, quoted", "/api/v1/branches/push",
       {{"branch_code", "SUC-01"}, {"package_kind", "branch_report"}, {"payload_b64", ""}}, " STR-NADA ", s.token, 400,
       "Tienda 'STR-NADA' no registrada en Cloud Sync."},
  };
  for (const auto& c : refusals) {
    SCOPED_TRACE(c.name);
    auto r = client().post_as(c.path, c.body, c.code, c.token);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.body.value("error", ""), c.error);
  }
}

// Requests no honest client sends: each is answered at once in the error
// body of the routes, with the status that says why, the connection is
// ended, and the server goes on serving.
TEST_F(HubOnly, MalformedRequestsAreToldWhyAndTheServerGoesOn) {
  struct Case {
    const char* name;
    std::string bytes;
    const char* status_line;
    const char* error;
  };
  const std::string sync = "POST /api/v1/sync HTTP/1.1\r\nHost: 127.0.0.1\r\n";
  // A chunked body, two unequal lengths, one header line of 100 KiB and 500 header lines.
  const Case cases[] = {
      {"a chunked body", sync + "Transfer-Encoding: chunked\r\n\r\n2\r\n{}\r\n0\r\n\r\n",
       "HTTP/1.1 411 Length Required",
       "Se requiere Content-Length: el cuerpo no puede enviarse por partes (chunked)."},
      {"two different lengths", sync + "Content-Length: 2\r\nContent-Length: 3\r\n\r\n{} ",
       "HTTP/1.1 400 Bad Request", "Solicitud HTTP inválida: Content-Length aparece con valores distintos."},
      {"a head line beyond its cap", "GET /health HTTP/1.1\r\nX-A: " + std::string(100 * 1024, 'a') + "\r\n\r\n",
       "HTTP/1.1 431 Request Header Fields Too Large",
       "Cabeceras de la solicitud demasiado grandes: una línea supera el máximo."},
      {"too many head lines",
       [] {
         std::string s = "GET /health HTTP/1.1\r\n";
         for (int i = 0; i < 500; ++i) s += "X-" + std::to_string(i) + ": 1\r\n";
         return s + "\r\n";
       }(),
       "HTTP/1.1 431 Request Header Fields Too Large",
       "Cabeceras de la solicitud demasiado grandes: son más de las permitidas."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Sends the bytes, reads the reply and tells whether the server closed the connection within
    // 30 s.
    auto got = carbunex::testing::reply_and_end(hub_->port(), c.bytes, 30000);
    EXPECT_TRUE(got.ended) << "the connection was not ended after the reply";
    EXPECT_EQ(carbunex::testing::status_line_of(got.reply), c.status_line);
    // Early refusals carry the same header a web page needs as routed replies.
    EXPECT_NE(got.reply.find("\r\nAccess-Control-Allow-Origin: *\r\n"), std::string::npos) << got.reply;
    EXPECT_EQ(carbunex::testing::body_of(got.reply), std::string(R"({"error":")") + c.error + R"(","ok":false})");
    EXPECT_TRUE(client().healthy());
  }
}

TEST(HubShutdown, OnlyThisMachineMayStopTheHub) {
  TempDir dir;
  std::string error;
  auto hub = HubProcess::start_on_free_port(dir.path(), &error);
  ASSERT_TRUE(hub.has_value()) << error;

  std::string why_not;
  // The peer reaches the hub from another address than loopback; where no network namespace can be
  // made, that part is skipped with a note.
  if (auto peer = carbunex::testing::NetnsPeer::create(&why_not)) {
    auto refused = peer->run_inside(
        [&] { return HubClient(hub->port(), peer->host_address()).request("POST", "/admin/shutdown"); });
    EXPECT_EQ(refused.status, 403);
    EXPECT_EQ(refused.text, R"({"ok":false,"error":"Forbidden"})");
    EXPECT_TRUE(hub->client().healthy());
  } else {
    std::cout << "[ note ] no network namespace here (" << why_not
              << "): the refusal from another machine is not exercised\n";
  }
  // Only POST stops the hub.
  auto wrong_method = hub->client().request("GET", "/admin/shutdown");
  EXPECT_EQ(wrong_method.status, 404);

  auto accepted = hub->client().request("POST", "/admin/shutdown");
  EXPECT_EQ(accepted.status, 200);
  EXPECT_EQ(accepted.text, R"({"ok":true})");
  // A local POST ends the process with status 0, and the port stops answering.
  auto status = hub->process().wait_exit(30000);
  ASSERT_TRUE(status.has_value()) << "the process ends after a local shutdown";
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
  EXPECT_FALSE(port_answers("127.0.0.1", hub->port(), 500));
}

TEST(HubStart, ReportsAPortItCannotListenOnAndEndsNormally) {
  TempDir dir;
  // Holds a port on every interface so the hub's bind to it fails.
  auto taken = listen_tcp("0.0.0.0", 0);
  ASSERT_TRUE(taken.has_value());
  std::uint16_t port = local_port(*taken).value_or(0);
  std::filesystem::create_directories(dir.path() / "CARBUNEX");
  std::string error;
  // Started by hand: it never answers /health, so HubProcess would wait.
  Json cfg = {{"mode", "standalone"}, {"terminal_name", "Caja"}, {"listen_port", 17890}, {"server_host", ""},
              {"server_port", 17890},  {"pairing_key", ""},      {"auto_start_server", false},
              {"host_wifi_hub", true}, {"wifi_sync_port", port}, {"local_printer_name", nullptr},
              {"local_paper_width_mm", nullptr}};
  std::ofstream(dir.path() / "CARBUNEX" / "network_config.json") << cfg.dump();
  int err_pipe[2];
  ASSERT_EQ(::pipe(err_pipe), 0);
  // The child sends stderr into the pipe, sets LOCALAPPDATA and runs the server; _exit(127) is
  // reached only if exec fails.
  pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(err_pipe[1], 2);
    ::setenv("LOCALAPPDATA", dir.path().c_str(), 1);
    ::execl(CARBUNEX_EXE, CARBUNEX_EXE, "--server", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(err_pipe[1]);
  std::string err;
  char buf[512];
  for (ssize_t n; (n = ::read(err_pipe[0], buf, sizeof buf)) > 0;) err.append(buf, static_cast<std::size_t>(n));
  ::close(err_pipe[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  // A port it cannot bind is reported on stderr, yet the process ends with status 0.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_TRUE(err.starts_with("Error en servidor Wi-Fi local CARBUNEX: No se pudo enlazar 0.0.0.0:" +
                              std::to_string(port) + ": "))
      << err;
  // The hub's own database is created even though listening failed.
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "CARBUNEX" / "data" / "local_wifi_hub.db"));
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "CARBUNEX" / "data" / "carbunex_pos.db"))
      << "the hub alone never opens the store database";
}

}  // namespace
}  // namespace carbunex::cloud_sync::testing
