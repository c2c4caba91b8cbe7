#include "commands/rpc_client.h"

#include <gtest/gtest.h>

#include <atomic>

#include "commands/rpc_client_test_support.h"

namespace carbunex {
namespace {

using testing::closed_port;
using testing::HeldPort;
using testing::http_reply;
using testing::RecordedRequest;
using testing::ScriptedServer;

// Builds a client_terminal configuration aimed at the given port. The terminal name keeps its
// surrounding spaces so tests can show that it travels unchanged, and the pairing key is the one
// the request head must carry.
LocalNetworkConfig client_of(std::uint16_t port, std::string host = "127.0.0.1") {
  LocalNetworkConfig cfg;
  cfg.mode = NetworkMode::client_terminal;
  cfg.server_host = std::move(host);
  cfg.server_port = port;
  cfg.pairing_key = "CBX-4242";
  cfg.terminal_name = " Caja #2 ";
  return cfg;
}

// The full connection-failure text for an address written as host:port, so each test builds it
// from the port it actually used.
std::string connect_text(const std::string& address) {
  return "No se pudo conectar con la Caja Principal en " + address +
         ". Verifique que el servicio esté activo y en la misma red Wi-Fi/cable.";
}

// Pins the head exactly: header order, a Host taken from the trimmed host, the pairing key sent
// verbatim even with an inner space, and a Content-Length in bytes ({"a":1} is 7).
TEST(LanHttpRequest, WritesTheHeadByteForByte) {
  ScriptedServer server([](const RecordedRequest&) { return http_reply("200 OK", R"({"ok":true})"); });
  ASSERT_TRUE(server.listening()) << server.error();

  // Leading spaces and a trailing tab around the host must not reach the Host header.
  ASSERT_TRUE(lan_http_request("  127.0.0.1 \t", server.port(), "POST", "/rpc", "k 1", R"({"a":1})"));
  ASSERT_TRUE(lan_http_request("127.0.0.1", server.port(), "GET", "/health", "k", ""));

  auto requests = server.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].head,
            "POST /rpc HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\nX-Pairing-Key: k 1\r\n"
            "Content-Length: 7\r\nConnection: close\r\n\r\n");
  EXPECT_EQ(requests[0].body, R"({"a":1})");
  // A bodiless request still names its type and announces no body.
  EXPECT_EQ(requests[1].head,
            "GET /health HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\nX-Pairing-Key: k\r\n"
            "Content-Length: 0\r\nConnection: close\r\n\r\n");
  EXPECT_EQ(requests[1].body, "");
}

// The status line decides only the wrong-key case; every other reply hands
// its body on, and a reply without a complete head is no reply.
TEST(LanHttpRequest, ReadsRepliesByTheirHeadOnly) {
  // A reply of nullopt makes the server close the connection without writing a single byte.
  struct Case {
    const char* name;
    std::optional<std::string> reply;
    Outcome<std::string> expected;
  };
  const Case cases[] = {
      {"ok", http_reply("200 OK", R"({"ok":true})"), R"({"ok":true})"},
      {"401 whatever its body", http_reply("401 Unauthorized", R"({"ok":true})"), fail(kWrongPairingKeyText)},
      {"404 passes its body", http_reply("404 Not Found", R"({"ok":false,"error":"Ruta no encontrada"})"),
       R"({"ok":false,"error":"Ruta no encontrada"})"},
      {"403 passes its body", http_reply("403 Forbidden", "x"), "x"},
      {"closed without a byte", std::nullopt, fail(kBadHttpReplyText)},
      {"head without its blank line", std::string("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n"),
       fail(kBadHttpReplyText)},
  };
  for (const auto& c : cases) {
    // A fresh server per case, so a leftover connection or record from one case cannot affect the
    // next.
    ScriptedServer server([&](const RecordedRequest&) { return c.reply; });
    ASSERT_TRUE(server.listening()) << server.error();
    EXPECT_EQ(lan_http_request("127.0.0.1", server.port(), "GET", "/health", "k", ""), c.expected) << c.name;
  }
}

TEST(LanHttpRequest, NamesTheAddressWhenItCannotReachIt) {
  // A port with no listener, so the connect itself fails.
  std::uint16_t port = closed_port();
  // The text names the trimmed host joined to the port.
  EXPECT_EQ(lan_http_request(" 127.0.0.1 ", port, "GET", "/health", "k", ""),
            fail(connect_text("127.0.0.1:" + std::to_string(port))));
  // A host that already carries a port makes an address that resolves to
  // nothing the system accepts.
  EXPECT_EQ(lan_http_request("127.0.0.1:80", 17890, "GET", "/health", "k", ""),
            fail(std::string("Dirección de Caja Principal inválida: 127.0.0.1:80:17890")));
}

TEST(RpcTarget, FollowsTheRole) {
  struct Case {
    NetworkMode mode;
    const char* server_host;
    Outcome<std::string> expected;  // "host:port" or the refusal
  };
  const Case cases[] = {
      {NetworkMode::standalone, "192.168.1.5", fail(kLocalModeNoRpcText)},
      {NetworkMode::cloud_sync, "192.168.1.5", fail(kLocalModeNoRpcText)},
      {NetworkMode::server_host, "192.168.1.5", "127.0.0.1:18001"},
      {NetworkMode::client_terminal, "  192.168.1.5 ", "192.168.1.5:18002"},
      {NetworkMode::client_terminal, "   ", fail(kMissingMainAddressText)},
  };
  for (const auto& c : cases) {
    LocalNetworkConfig cfg;
    cfg.mode = c.mode;
    cfg.server_host = c.server_host;
    cfg.listen_port = 18001;
    cfg.server_port = 18002;
    auto t = rpc_target(cfg);
    // Flattens the target or its refusal into one comparable Outcome string.
    Outcome<std::string> got = t ? Outcome<std::string>(t->host + ":" + std::to_string(t->port))
                                 : Outcome<std::string>(fail(t.error()));
    EXPECT_EQ(got, c.expected) << network_mode_name(c.mode) << " '" << c.server_host << "'";
  }
}

// Envelope keys come out in alphabetical order at every level, a missing token is sent as null,
// and the terminal name keeps its spaces.
TEST(RpcCall, SendsTheEnvelopeWithSortedKeysAndTheTerminalAsStored) {
  ScriptedServer server([](const RecordedRequest&) { return http_reply("200 OK", R"({"ok":true,"result":7})"); });
  ASSERT_TRUE(server.listening()) << server.error();
  LocalNetworkConfig cfg = client_of(server.port(), " 127.0.0.1 ");

  // request_uuid is written before cart here, yet the expected body lists cart first, which shows
  // that the keys get sorted.
  Json params = {{"request", {{"request_uuid", "u-1"}, {"cart", Json::array()}}}};
  // Only the envelope's result, 7, comes back to the caller.
  EXPECT_EQ(rpc_call(cfg, std::nullopt, "create_sale", params), Json(7));
  EXPECT_EQ(rpc_call(cfg, std::string("tok"), "list_layaways", Json::object()), Json(7));

  auto requests = server.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].body,
            R"({"auth_token":null,"method":"create_sale","params":{"request":{"cart":[],"request_uuid":"u-1"}},)"
            R"("terminal_name":" Caja #2 "})");
  EXPECT_EQ(requests[1].body, R"({"auth_token":"tok","method":"list_layaways","params":{},"terminal_name":" Caja #2 "})");
  EXPECT_NE(requests[0].head.find("X-Pairing-Key: CBX-4242\r\n"), std::string::npos);
}

// ok:true yields result, or null when result is absent, with any error field ignored. ok:false
// yields the remote text, even an empty one, or kUnknownRemoteErrorText when there is none. Only a
// 401 ignores the body entirely.
TEST(RpcCall, ReadsTheReplyEnvelope) {
  struct Case {
    const char* name;
    std::string reply;
    Outcome<Json> expected;
    // Used for malformed replies, where the parser's own detail follows a fixed lead-in.
    const char* error_prefix = nullptr;  // when only the start of the text is fixed
  };
  const Case cases[] = {
      {"result", http_reply("200 OK", R"({"ok":true,"result":{"b":1,"a":2},"error":"ignored"})"),
       Json{{"a", 2}, {"b", 1}}},
      {"missing result is null", http_reply("200 OK", R"({"ok":true})"), Json(nullptr)},
      {"remote text", http_reply("200 OK", R"({"ok":false,"result":null,"error":"Usuario inactivo"})"),
       fail("Usuario inactivo")},
      {"empty remote text stays empty", http_reply("200 OK", R"({"ok":false,"error":""})"), fail("")},
      {"no remote text", http_reply("200 OK", R"({"ok":false})"), fail(kUnknownRemoteErrorText)},
      {"unknown route", http_reply("404 Not Found", R"({"ok":false,"error":"Ruta no encontrada"})"),
       fail("Ruta no encontrada")},
      {"bad envelope", http_reply("400 Bad Request", R"({"ok":false,"result":null,"error":"JSON inválido: x"})"),
       fail("JSON inválido: x")},
      {"wrong key", http_reply("401 Unauthorized", R"({"ok":false})"), fail(kWrongPairingKeyText)},
      {"not JSON", http_reply("200 OK", "<html>"), fail(""), "Error interpretando respuesta de Caja Principal: "},
      {"no ok", http_reply("200 OK", R"({"result":1})"), fail(""), "Error interpretando respuesta de Caja Principal: "},
      {"ok not a flag", http_reply("200 OK", R"({"ok":1})"), fail(""),
       "Error interpretando respuesta de Caja Principal: "},
      {"text after the object", http_reply("200 OK", R"({"ok":true} x)"), fail(""),
       "Error interpretando respuesta de Caja Principal: "},
  };
  for (const auto& c : cases) {
    ScriptedServer server([&](const RecordedRequest&) { return c.reply; });
    ASSERT_TRUE(server.listening()) << server.error();
    auto got = rpc_call(client_of(server.port()), std::nullopt, "m", Json::object());
    // Only the lead-in is compared, because the trailing parser detail is not fixed by this code.
    if (c.error_prefix) {
      ASSERT_FALSE(got) << c.name;
      EXPECT_TRUE(got.error().starts_with(c.error_prefix)) << c.name << ": " << got.error();
    } else {
      EXPECT_EQ(got, c.expected) << c.name;
    }
  }
}

// The refusals must happen before any socket is opened. The served counter proves that no request
// ever reached the listener.
TEST(RpcCall, RefusesWithoutOpeningAConnection) {
  // Atomic because the handler runs on the server's thread while the test thread reads the count.
  std::atomic<int> served{0};
  ScriptedServer server([&](const RecordedRequest&) {
    ++served;
    return http_reply("200 OK", R"({"ok":true})");
  });
  ASSERT_TRUE(server.listening()) << server.error();
  for (NetworkMode mode : {NetworkMode::standalone, NetworkMode::cloud_sync}) {
    LocalNetworkConfig cfg = client_of(server.port());
    cfg.mode = mode;
    // listen_port points at the live server, so any attempt to connect in a local mode would show
    // up as a served request.
    cfg.listen_port = server.port();
    EXPECT_EQ(rpc_call(cfg, std::nullopt, "m", Json::object()), fail(kLocalModeNoRpcText));
  }
  // A host made only of whitespace counts as missing.
  EXPECT_EQ(rpc_call(client_of(server.port(), " \t "), std::nullopt, "m", Json::object()),
            fail(kMissingMainAddressText));
  EXPECT_EQ(served, 0);
}

// Extra fields such as "x" are ignored. A non-2xx reply whose body lacks the health fields fails
// with the reading-error lead-in.
TEST(FetchServerHealth, ReadsTheFourFields) {
  ScriptedServer good([](const RecordedRequest&) {
    return http_reply("200 OK", R"({"ok":true,"store_name":"Tienda","open_registers_count":2,"port":17890,"x":1})");
  });
  ScriptedServer not_found([](const RecordedRequest&) {
    return http_reply("404 Not Found", R"({"ok":false,"error":"Ruta no encontrada"})");
  });
  ASSERT_TRUE(good.listening() && not_found.listening());

  auto health = fetch_server_health("127.0.0.1", good.port(), "k");
  ASSERT_TRUE(health) << health.error();
  EXPECT_TRUE(health->ok);
  EXPECT_EQ(health->store_name, "Tienda");
  EXPECT_EQ(health->open_registers_count, 2);
  EXPECT_EQ(health->port, 17890);
  EXPECT_EQ(good.requests().at(0).method_line(), "GET /health HTTP/1.1");

  auto missing = fetch_server_health("127.0.0.1", not_found.port(), "k");
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().starts_with("Error leyendo respuesta del servidor: ")) << missing.error();
}

// Even a 403 counts as a delivered shutdown request; only a failure to connect is an error,
// reported with the usual address text.
TEST(RequestLocalServerShutdown, AnyReplyCountsButSilenceDoesNot) {
  ScriptedServer refusing([](const RecordedRequest&) {
    return http_reply("403 Forbidden", R"({"ok":false,"error":"Solo local"})");
  });
  ASSERT_TRUE(refusing.listening());
  EXPECT_TRUE(request_local_server_shutdown(refusing.port(), "k"));
  EXPECT_EQ(refusing.requests().at(0).method_line(), "POST /admin/shutdown HTTP/1.1");

  std::uint16_t port = closed_port();
  EXPECT_EQ(request_local_server_shutdown(port, "k"), fail(connect_text("127.0.0.1:" + std::to_string(port))));
}

// Covers four cases: a service already answering, nothing listening, a failing start callback, and
// a service holding a different pairing key.
TEST(StartLocalServerAndWait, StartsOnlyWhatDoesNotAnswer) {
  const std::string health = R"({"ok":true,"store_name":"T","open_registers_count":0,"port":1})";
  // Already answering with this key: nothing is started.
  {
    ScriptedServer running([&](const RecordedRequest&) { return http_reply("200 OK", health); });
    int starts = 0;
    // Counts how many times the start callback is invoked.
    auto r = start_local_server_and_wait(running.port(), "k", [&]() -> Done {
      ++starts;
      return {};
    });
    EXPECT_EQ(r, true);
    EXPECT_EQ(starts, 0);
  }
  // Nothing listens: the start brings a service up and a later probe finds it.
  {
    auto held = HeldPort::take();
    ASSERT_TRUE(held) << held.error();
    const std::uint16_t port = held->port();
    // Kept in an optional so that the server started by the callback outlives the wait and answers
    // its later probes.
    std::optional<ScriptedServer> started;
    auto r = start_local_server_and_wait(port, "k", [&]() -> Done {
      // The server opens on the same port that the wait keeps probing.
      started.emplace([&](const RecordedRequest&) { return http_reply("200 OK", health); }, port);
      return {};
    });
    EXPECT_EQ(r, true);
  }
  // The start itself fails: its text, and no waiting.
  {
    std::uint16_t port = closed_port();
    // The callback's failure text is returned as it is, without any polling.
    auto r = start_local_server_and_wait(port, "k", []() -> Done { return fail("sin permiso"); });
    EXPECT_EQ(r, fail(std::string("sin permiso")));
  }
  // A service holding another key never answers this one.
  {
    // Every probe gets a 401, so the service never counts as answering for key "k".
    ScriptedServer other_key([](const RecordedRequest&) { return http_reply("401 Unauthorized", "{}"); });
    int starts = 0;
    auto r = start_local_server_and_wait(other_key.port(), "k", [&]() -> Done {
      ++starts;
      return {};
    });
    // Running out of polls yields false, which is different from the failure Outcome returned when
    // the start itself fails.
    EXPECT_EQ(r, false);
    EXPECT_EQ(starts, 1);
    // One probe before the start plus kLocalServerPolls probes after it.
    EXPECT_EQ(other_key.requests().size(), 1u + kLocalServerPolls);
  }
}

}  // namespace
}  // namespace carbunex
