// The main register's LAN server over real sockets on 127.0.0.1 with a real
// store database: the pairing key checked on the head alone, the routes and
// their exact replies, unreadable RPC bodies, the shutdown request, the
// health record, and idle peers that must not keep /health from answering.
#include "network/lan_server.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "network/lan_test_support.h"

namespace carbunex {
namespace {

using testing::echoed;
using testing::kTestPairingKey;
using testing::lan_request;
using testing::LanServerTest;
using testing::status_of;

// A whole reply, byte for byte, as a register receives it.
// `extra` holds whole header lines, each ended by CR LF.
std::string full_reply(const std::string& status, const std::string& body, const std::string& extra = "") {
  return "HTTP/1.1 " + status + "\r\nContent-Type: application/json; charset=utf-8\r\nContent-Length: " +
         std::to_string(body.size()) + "\r\n" + extra + "Connection: close\r\n\r\n" + body;
}

const std::string kWrongKeyReply =
    full_reply("401 Unauthorized", R"({"ok":false,"error":"Token de tienda (Clave de Red) incorrecto."})");

std::string head_with_headers(const std::string& method, const std::string& path,
                              const std::vector<std::string>& header_lines, std::size_t content_length) {
  std::string out = method + " " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
  for (const auto& line : header_lines) out += line + "\r\n";
  out += "Content-Length: " + std::to_string(content_length) + "\r\nConnection: close\r\n\r\n";
  return out;
}

TEST_F(LanServerTest, EveryRouteNeedsThePairingKeyAndARefusalReadsNoBody) {
  struct Case {
    const char* name;
    std::vector<std::string> key_lines;
  };
  const Case cases[] = {
      {"no key", {}},
      {"empty key", {"X-Pairing-Key: "}},
      {"wrong key", {"X-Pairing-Key: 4822"}},
      {"the key's prefix", {"X-Pairing-Key: 482"}},
      {"the key and more", {"X-Pairing-Key: 48210"}},
      {"the first of two lines decides", {"X-Pairing-Key: 1111", "X-Pairing-Key: 4821"}},
  };
  const std::pair<const char*, const char*> routes[] = {
      {"GET", "/health"}, {"POST", "/rpc"}, {"POST", "/admin/shutdown"}, {"GET", "/no-such-route"}};
  for (const auto& c : cases) {
    for (auto [method, path] : routes) {
      SCOPED_TRACE(std::string(c.name) + " " + method + " " + path);
      // The head announces a body that never comes, and the sending side
      // stays open: the answer can only come from the head.
      std::string reply = raw(head_with_headers(method, path, c.key_lines, 1000), /*close_write=*/false);
      EXPECT_EQ(reply, kWrongKeyReply);
    }
  }
  EXPECT_TRUE(server_->state().sessions.size() == 0);
}

TEST_F(LanServerTest, KeyHeaderIsMatchedWhateverItsCaseAndBlanks) {
  std::string reply = raw(head_with_headers("GET", "/health", {"x-PAIRING-key:   4821  "}, 0));
  EXPECT_EQ(status_of(reply), "HTTP/1.1 200 OK");
}

TEST(LanServerEmptyKey, AnEmptyConfiguredKeyRefusesEveryRequest) {
  testing::TempDir dir;
  testing::ScopedEnv env("LOCALAPPDATA", dir.path().string());
  auto db = testing::open_test_db(dir);
  ASSERT_NE(db, nullptr);
  auto server = LanServer::start(*db, "", "127.0.0.1", 0);
  ASSERT_TRUE(server) << server.error();
  for (const char* sent : {"", "0000"}) {
    SCOPED_TRACE(sent);
    EXPECT_EQ(testing::raw_exchange((*server)->port(), lan_request("GET", "/health", sent)), kWrongKeyReply);
  }
}

TEST_F(LanServerTest, RoutesMatchMethodAndPathExactly) {
  const std::string not_found = full_reply("404 Not Found", R"({"ok":false,"error":"Ruta no encontrada"})");
  const std::pair<const char*, const char*> cases[] = {
      {"GET", "/rpc"}, {"POST", "/health"}, {"GET", "/health?full=1"}, {"GET", "/Health"},
      {"GET", "/admin/shutdown"}, {"PUT", "/rpc"}, {"GET", "/"},
  };
  for (auto [method, path] : cases) {
    SCOPED_TRACE(std::string(method) + " " + path);
    EXPECT_EQ(raw(lan_request(method, path, kTestPairingKey)), not_found);
  }
}

TEST_F(LanServerTest, HealthNamesTheStoreCountsOpenRegistersAndGivesThePort) {
  std::string reply = raw(lan_request("GET", "/health", kTestPairingKey));
  std::string body;
  {
    auto lock = db_->lock();
    ASSERT_TRUE(lock);
    auto name = lock->conn().query_text("SELECT store_name FROM store_settings WHERE id = 1");
    ASSERT_TRUE(name);
    body = R"({"ok":true,"store_name":)" + Json(*name).dump() + R"(,"open_registers_count":0,"port":)" +
           std::to_string(port()) + "}";
  }
  EXPECT_EQ(reply, full_reply("200 OK", body));

  std::string owner = owner_token();
  for (const char* terminal : {"Caja #2", "Caja #3"}) {
    ok("open_register", {{"opening_usd", 0}, {"opening_bs", 0}}, owner, terminal);
  }
  auto health = echoed(raw(lan_request("GET", "/health", kTestPairingKey)));
  EXPECT_EQ(health["open_registers_count"], 2);
}

TEST_F(LanServerTest, UnreadableRpcBodiesAre400WithTheReadersText) {
  std::string deep(200, '[');
  deep += std::string(200, ']');
  const std::pair<const char*, std::string> cases[] = {
      {"empty body", ""},
      {"not JSON", "hola"},
      {"cut short", R"({"method":"list_users_public")"},
      {"text after the object", R"({"method":"list_users_public"} x)"},
      {"a key given twice", R"({"method":"list_users_public","method":"get_store_settings"})"},
      {"no method", R"({"params":{}})"},
      {"method of another type", R"({"method":7})"},
      {"token of another type", R"({"method":"list_users_public","auth_token":5})"},
      {"terminal name null", R"({"method":"list_users_public","terminal_name":null})"},
      {"a bare value", R"("list_users_public")"},
      {"empty array", "[]"},
      {"nesting beyond 128 levels", R"({"method":"x","params":)" + deep + "}"},
  };
  for (const auto& [name, body] : cases) {
    SCOPED_TRACE(name);
    std::string reply = raw(lan_request("POST", "/rpc", kTestPairingKey, body));
    EXPECT_EQ(status_of(reply), "HTTP/1.1 400 Bad Request");
    auto envelope = echoed(reply);
    ASSERT_TRUE(envelope.is_object()) << reply;
    // The reply envelope keeps its own key order.
    std::vector<std::string> keys;
    for (const auto& [k, v] : envelope.items()) keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<std::string>{"ok", "result", "error"}));
    EXPECT_EQ(envelope["ok"], false);
    EXPECT_TRUE(envelope["result"].is_null());
    EXPECT_EQ(envelope["error"].get<std::string>().rfind("JSON inválido: ", 0), 0u) << envelope["error"];
  }
}

TEST_F(LanServerTest, EnvelopeFormsThatReadTheSame) {
  const std::pair<const char*, std::string> cases[] = {
      {"keys in any order, extra keys ignored", R"({"x":1,"params":{},"method":"list_users_public"})"},
      {"array in field order", R"(["list_users_public",{},"Caja #2",null])"},
      {"array with the method alone", R"(["list_users_public"])"},
      {"params absent", R"({"method":"list_users_public"})"},
  };
  for (const auto& [name, body] : cases) {
    SCOPED_TRACE(name);
    std::string reply = raw(lan_request("POST", "/rpc", kTestPairingKey, body));
    EXPECT_EQ(status_of(reply), "HTTP/1.1 200 OK");
    auto envelope = echoed(reply);
    EXPECT_EQ(envelope["ok"], true) << reply;
    EXPECT_TRUE(envelope["result"].is_array());
    EXPECT_TRUE(envelope["error"].is_null());
  }
}

TEST_F(LanServerTest, ShutdownFromThisMachineStopsTheServer) {
  std::thread waiter([&] { server_->wait(); });
  EXPECT_EQ(testing::body_of(raw(lan_request("POST", "/admin/shutdown", kTestPairingKey))), R"({"ok":true})");
  waiter.join();  // returns only once the stop was requested
  server_->stop();
  EXPECT_FALSE(port_answers("127.0.0.1", port(), 500)) << "the port is closed once stopped";
}

TEST(LanRoutes, ShutdownFromAnotherMachineIsRefusedAndChangesNothing) {
  testing::TempDir dir;
  testing::ScopedEnv env("LOCALAPPDATA", dir.path().string());
  auto db = testing::open_test_db(dir);
  ASSERT_NE(db, nullptr);
  LanServerState state(*db, kTestPairingKey);
  const std::pair<const char*, bool> peers[] = {
      {"127.0.0.1:5000", true},  {"127.8.9.1:5000", true},      {"[::1]:5000", true},
      {"192.168.1.20:5000", false}, {"[::ffff:127.0.0.1]:5000", false}, {"10.0.0.127:5000", false},
  };
  for (auto [peer, local] : peers) {
    SCOPED_TRACE(peer);
    HttpRequest req;
    req.method = "POST";
    req.path = "/admin/shutdown";
    req.peer_address = peer;
    bool stopped = false;
    HttpResponse r = handle_lan_request(state, 17890, [&] { stopped = true; }, req);
    EXPECT_EQ(stopped, local);
    EXPECT_EQ(r.status, local ? 200 : 403);
    EXPECT_EQ(r.body, local ? R"({"ok":true})" : R"({"ok":false,"error":"Solo local"})");
  }
}

TEST_F(LanServerTest, WrongKeysHoldOffAnotherMachineWithTheSameReplyButNeverThisOne) {
  // Over loopback: the main register's own window must keep working.
  for (int i = 0; i < PeerThrottle::kMaxFailures + 2; ++i) {
    EXPECT_EQ(raw(lan_request("GET", "/health", "0000")), kWrongKeyReply);
  }
  EXPECT_EQ(status_of(raw(lan_request("GET", "/health", kTestPairingKey))), "HTTP/1.1 200 OK");

  // The head check as another machine's requests reach it: after ten wrong
  // keys even the right one gets the same refusal, so guessing gains nothing.
  auto head = [](const char* peer, const std::string& key) {
    HttpRequest h;
    h.method = "GET";
    h.path = "/health";
    h.peer_address = peer;
    h.headers = {{"x-pairing-key", key}};
    return h;
  };
  LanServerState& state = server_->state();
  for (int i = 0; i < PeerThrottle::kMaxFailures; ++i) {
    auto refused = check_lan_head(state, head("192.168.1.20:5000", "0000"));
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 401);
  }
  auto locked = check_lan_head(state, head("192.168.1.20:5001", kTestPairingKey));
  ASSERT_TRUE(locked);
  EXPECT_EQ(locked->status, 401);
  EXPECT_FALSE(check_lan_head(state, head("192.168.1.21:5000", kTestPairingKey))) << "another peer stays in";
  EXPECT_FALSE(check_lan_head(state, head("127.0.0.1:5000", kTestPairingKey))) << "this machine stays in";
}

TEST_F(LanServerTest, IdleAndHalfSentPeersDoNotKeepHealthFromAnswering) {
  std::vector<Socket> idle;
  for (int i = 0; i < 100; ++i) {
    // Half of them send nothing, half stop in the middle of their head.
    auto sock = testing::open_and_send(port(), i % 2 == 0 ? "" : "GET /health HTTP/1.1\r\nX-Pairing-Key: 48");
    ASSERT_TRUE(sock);
    idle.push_back(std::move(*sock));
  }
  std::string reply = raw(lan_request("GET", "/health", kTestPairingKey));
  EXPECT_EQ(status_of(reply), "HTTP/1.1 200 OK");
  EXPECT_LE(server_->counters().peak_open_connections, kLanHttpLimits.max_connections);
}

// Two hundred peers at once: half hang mid-head, half ask for /health from
// threads of their own. Every asker gets an answer or a clear close, never a
// hang, and a register that asks afterwards is answered.
TEST_F(LanServerTest, TwoHundredPeersAtOnceLeaveHealthAnswering) {
  std::vector<Socket> slow;
  for (int i = 0; i < 100; ++i) {
    auto sock = testing::open_and_send(port(), "GET /health HTTP/1.1\r\nX-Pair");
    ASSERT_TRUE(sock);
    slow.push_back(std::move(*sock));
  }
  std::atomic<int> answered{0};
  std::vector<std::thread> askers;
  for (int i = 0; i < 100; ++i) {
    askers.emplace_back([&] {
      if (status_of(raw(lan_request("GET", "/health", kTestPairingKey))) == "HTTP/1.1 200 OK") ++answered;
    });
  }
  for (auto& t : askers) t.join();
  EXPECT_GT(answered.load(), 0);
  EXPECT_EQ(status_of(raw(lan_request("GET", "/health", kTestPairingKey))), "HTTP/1.1 200 OK");
  EXPECT_LE(server_->counters().peak_open_connections, kLanHttpLimits.max_connections);
}

// One register (one address) holds at most its share of the places: past
// it, its oldest request still being sent is refused with a reply envelope
// the register can show and the time to come back, and another register is
// served all along.
TEST_F(LanServerTest, ARegisterOverItsShareIsToldTheServerIsBusy) {
  const std::string head = head_with_headers("POST", "/rpc", {"X-Pairing-Key: 4821"}, 100);  // body never sent
  std::vector<Socket> waiting;
  for (std::size_t i = 0; i < kLanHttpLimits.max_connections_per_address; ++i) {
    auto sock = testing::connect_from("127.0.0.2", port());
    ASSERT_TRUE(sock);
    ASSERT_TRUE(send_all(*sock, head));
    waiting.push_back(std::move(*sock));
  }
  auto newest = testing::connect_from("127.0.0.2", port());
  ASSERT_TRUE(newest);
  ASSERT_TRUE(send_all(*newest, head));
  EXPECT_EQ(testing::read_until_closed(waiting.front(), 10000),
            full_reply("503 Service Unavailable",
                       R"({"ok":false,"result":null,"error":"Servidor ocupado: intente de nuevo en unos segundos."})",
                       "Retry-After: 2\r\n"));

  auto other = testing::connect_from("127.0.0.3", port());
  ASSERT_TRUE(other);
  ASSERT_TRUE(send_all(*other, lan_request("GET", "/health", kTestPairingKey)));
  EXPECT_EQ(status_of(testing::read_until_closed(*other, 10000)), "HTTP/1.1 200 OK");
}

TEST_F(LanServerTest, BodiesAboveSixteenMebibytesGetNoReply) {
  // Announced only: refused as soon as the head is in, the body never sent.
  std::string head = head_with_headers("POST", "/rpc", {"X-Pairing-Key: 4821"}, 16u * 1024u * 1024u + 1);
  EXPECT_EQ(raw(head), "");
}

}  // namespace
}  // namespace carbunex
