// The catalogue through the LAN: the main register puts the text its body
// writes into the reply as it is, and a secondary register hands that text
// to its page once the shape is checked, so the page gets the same bytes as
// on the main register itself. Replies in any other form (an older main
// register's sorted keys, a result that does not fit, a broken envelope)
// are read as before, with the same texts.
#include <gtest/gtest.h>

#include "catalog/catalog_records.h"
#include "commands/command_descriptor.h"
#include "commands/dispatcher.h"
#include "network/lan_test_support.h"
#include "commands/rpc_client.h"
#include "commands/rpc_client_test_support.h"
#include "network/rpc_forwarder.h"

namespace carbunex {
namespace {

using testing::kTestPairingKey;
using testing::lan_request;
using testing::LanServerTest;

// The one method all three tests run: the dispatcher is asked for it by this name, both on the
// main register and through the forwarder.
constexpr const char* kListMethod = "list_products_with_variants";
using Catalogue = std::vector<ProductWithVariantsDto>;

// Given to RpcForwarder as its callback. It only returns a failure, so any call of it ends with
// this text instead of starting anything.
Done no_service() { return fail("no service in this test"); }

LocalNetworkConfig client_config(std::uint16_t port, const std::string& key) {
  LocalNetworkConfig cfg = default_network_config();
  cfg.mode = NetworkMode::client_terminal;
  cfg.server_host = "127.0.0.1";
  cfg.server_port = port;
  cfg.pairing_key = key;
  return cfg;
}

// An owner with must_change_pin false and commission 0.0, in the ActiveUser field order the
// dispatcher also uses.
ActiveUser owner(std::int64_t id) { return ActiveUser{id, "Dueño", UserRole::owner, false, 0.0}; }

// The body of a raw HTTP reply is everything after the first blank line. The 4 is the length of
// the "\r\n\r\n" separator.
std::string reply_body(const std::string& raw_reply) { return raw_reply.substr(raw_reply.find("\r\n\r\n") + 4); }

// Runs over the fixture's LAN server and store database (db_), and takes the owner's id, token and
// the port from it.
class LanCatalogueTextTest : public LanServerTest {
 protected:
  // Accents and an escaped quote in the texts, a product without variants,
  // a variant without barcode, prices that are not whole, nulls.
  void seed_catalogue() {
    auto lock = db_->lock();
    ASSERT_TRUE(lock);
    // Product 2 has no variant rows, so its list comes out empty. Variant 1 has a NULL barcode and
    // variant 2 a negative stock. The escaped quotes in the C++ literal put real double quotes
    // into the name, which the JSON text must then escape.
    ASSERT_TRUE(lock->conn().exec(
        "INSERT INTO products (id, name, category, brand, cost_usd, price_list1_usd, price_list2_usd, wholesale_mode,"
        " wholesale_min_qty, wholesale_price1_usd, created_at, active) VALUES"
        " (1, 'Camisón de algodón \"ñandú\"', 'Niñas', 'Peñalver', 3.1, 7.35, NULL, 'pack', 6, 6.5,"
        " '2025-01-01', 1),"
        " (2, 'Pantalón sin tallas', 'Caballeros', '', 0.1, 10.0, 12.75, 'none', NULL, NULL, '2025-01-02', 0);"
        "INSERT INTO product_variants (product_id, sku, barcode, size, color, stock, min_stock) VALUES"
        " (1, 'CAM-Ñ-01', NULL, 'Pequeña', 'Azul añil', 4, 1),"
        " (1, 'CAM-Ñ-02', '2000000000015', 'Única', 'Café', -2, 0);"));
  }

  // The page's text of the catalogue on a machine with this database and
  // network role.
  CommandReply page_list(DbState& db, SessionState& session, Forwarder& forwarder, const LocalNetworkConfig& cfg) {
    // The config is written before the dispatcher is built, because the role in it decides whether
    // the body runs here or the call goes to the main register.
    EXPECT_TRUE(write_local_network_config_json(cfg));
    Dispatcher dispatcher(CommandContext{db, session, forwarder});
    return dispatcher.invoke(kListMethod, Json::object());
  }
};

TEST_F(LanCatalogueTextTest, ClientPageGetsTheMainRegistersOwnTextByteForByte) {
  seed_catalogue();
  const std::string token = owner_token();

  SessionState main_session;
  main_session.set_current_user(owner(owner_id()));
  UnavailableForwarder none;
  // The main register's own reading; this text is the reference that every later step is compared
  // with.
  CommandReply local = page_list(*db_, main_session, none, default_network_config());
  ASSERT_TRUE(local.ok) << local.error;
  // The escaped quotes, the null barcode and the inactive product's empty variant list each appear
  // exactly as the body wrote them.
  EXPECT_NE(local.result_json.find(R"("name":"Camisón de algodón \"ñandú\"")"), std::string::npos);
  EXPECT_NE(local.result_json.find(R"("barcode":null)"), std::string::npos);
  EXPECT_NE(local.result_json.find(R"("active":false,"variants":[]})"), std::string::npos);
  // A secondary register passes text on only when this shape check holds, so without it the remote
  // text below could differ from this one.
  EXPECT_TRUE(command_detail::is_page_text_of<Catalogue>(local.result_json));

  // The reply envelope is written around that very text.
  Json envelope{{"method", kListMethod}, {"params", Json::object()}, {"terminal_name", "Caja #2"},
                {"auth_token", token}};
  // Sent straight to the server's POST /rpc with the test pairing key and the owner's token, as a
  // register named "Caja #2" would send it.
  std::string rpc = raw(lan_request("POST", "/rpc", kTestPairingKey, envelope.dump()));
  // The body must be the fixed prefix, the local text unchanged, then the suffix. A result read
  // back into a value would come out with sorted keys and not match.
  EXPECT_EQ(reply_body(rpc), "{\"ok\":true,\"result\":" + local.result_json + ",\"error\":null}");

  // A second machine with its own database, left unseeded, so any catalogue its page gets must
  // have come over the LAN.
  testing::TempDir client_dir;
  auto client_db = testing::open_test_db(client_dir);
  ASSERT_NE(client_db, nullptr);
  SessionState client_session;
  client_session.set_current_user(owner(owner_id()));
  client_session.set_auth_token(token);
  RpcForwarder forwarder(no_service);
  // The forwarder follows the client config that page_list writes, sending the call to the
  // fixture's port with the owner's token.
  CommandReply remote = page_list(*client_db, client_session, forwarder, client_config(port(), kTestPairingKey));
  ASSERT_TRUE(remote.ok) << remote.error;
  // The same bytes on both machines, not merely an equal value.
  EXPECT_EQ(remote.result_json, local.result_json);
}

// One product in the page's form, and the same value as an older main
// register sends it (a JSON value's sorted keys).
const std::string kPageForm =
    R"([{"id":7,"name":"Blusa ñ","category":"Damas","brand":"","cost_usd":2.5,"price_list1_usd":5.0,)"
    R"("price_list2_usd":null,"wholesale_mode":"none","wholesale_min_qty":null,"wholesale_price1_usd":null,)"
    R"("wholesale_price2_usd":null,"active":true,"variants":[{"id":9,"sku":"B-1","barcode":null,"size":"M",)"
    R"("color":"Rojo","stock":3,"min_stock":0}]}])";

// The reply's own key order around a result text taken as given: the only envelope form the
// secondary register can pass on without reading it.
std::string plain_envelope(const std::string& result) {
  return "{\"ok\":true,\"result\":" + result + ",\"error\":null}";
}

// The page's text as the records' reader gives it: the present reading of
// any result that is not passed on as text.
Outcome<std::string> decoded_page_text(const Json& result) {
  // Used as the expected value, so each fallback case must match this decoder's output or error
  // text exactly.
  return command_detail::remote_page_text<Catalogue>(kListMethod, result);
}

TEST(LanCatalogueReplies, OtherFormsAreReadAsBeforeWithTheSameTexts) {
  std::string body;
  // The fake main register answers every request with whatever body holds at that moment, so each
  // case only has to set body before invoking.
  testing::ScriptedServer main_register([&](const testing::RecordedRequest&) -> std::optional<std::string> {
    return testing::http_reply("200 OK", body);
  });
  ASSERT_TRUE(main_register.listening()) << main_register.error();
  testing::TempDir app_dir;
  testing::ScopedEnv app_data("LOCALAPPDATA", app_dir.path().string());
  testing::TempDir db_dir;
  auto db = testing::open_test_db(db_dir);
  ASSERT_NE(db, nullptr);
  // The client config aims at the scripted server's port. The key "K" and the token "T" only need
  // to be present, since the scripted server answers every request the same way.
  ASSERT_TRUE(write_local_network_config_json(client_config(main_register.port(), "K")));
  SessionState session;
  session.set_current_user(owner(1));
  session.set_auth_token("T");
  RpcForwarder forwarder(no_service);
  Dispatcher client(CommandContext{*db, session, forwarder});

  // Parsing and then dumping rewrites kPageForm with its keys sorted, the form an older main
  // register sends.
  const Json sorted = Json::parse(kPageForm);
  // The double comma makes the envelope unreadable; the expected error is read_rpc_reply's own
  // text for it.
  const std::string broken = R"({"ok":true,"result":[{"id":7,,"error":null})";
  // An id given as a text: well-formed JSON whose decode into the catalogue fails.
  const std::string wrong_type = R"([{"id":"7"}])";
  std::string whole_price = kPageForm;
  // The replaced text "price_list1_usd":5.0 is 17+1+3 = 21 characters. The result still fits the
  // page form, so it travels as text with 5 rather than being rewritten as 5.0.
  whole_price.replace(whole_price.find(R"("price_list1_usd":5.0)"), 21, R"("price_list1_usd":5)");
  std::string out_of_range = kPageForm;
  // The text "stock":3 is 7+1+1 = 9 characters. The new value still parses as JSON but fails the
  // decode into the catalogue.
  out_of_range.replace(out_of_range.find(R"("stock":3)"), 9, R"("stock":4294967296)");
  // expected holds either the exact text the page must get or the exact error the reply must
  // carry.
  struct Case {
    const char* what;
    std::string body;
    Outcome<std::string> expected;
  };
  // Only the first two cases reach the page as received text. A change of envelope order, spacing
  // or key order, even for the same value, goes through the decoder instead.
  const std::vector<Case> cases = {
      {"page form, passed on", plain_envelope(kPageForm), kPageForm},
      // Read as a value it would be written back with "5.0": the text is
      // what the page gets.
      {"page form with a whole price as 5, passed on as it came", plain_envelope(whole_price), whole_price},
      {"sorted keys of an older main register", plain_envelope(sorted.dump()), decoded_page_text(sorted)},
      {"members in another envelope order", R"({"error":null,"ok":true,"result":)" + kPageForm + "}",
       decoded_page_text(sorted)},
      {"spaces inside the result", plain_envelope(" " + sorted.dump(1) + " "), decoded_page_text(sorted)},
      {"a member of another type", plain_envelope(wrong_type), decoded_page_text(Json::parse(wrong_type))},
      {"an integer out of range", plain_envelope(out_of_range), decoded_page_text(Json::parse(out_of_range))},
      {"a broken envelope", broken, fail(read_rpc_reply(broken).error())},
      {"the main register's error", R"({"ok":false,"result":null,"error":"Sesión expirada."})",
       fail("Sesión expirada.")},
      {"no result", R"({"ok":true,"error":null})", decoded_page_text(Json(nullptr))},
  };
  // One dispatcher serves every case; only the scripted body changes between calls.
  for (const auto& c : cases) {
    body = c.body;
    CommandReply reply = client.invoke(kListMethod, Json::object());
    // A success expectation compares the full result text; a failure expectation compares the
    // error message.
    if (c.expected) {
      EXPECT_TRUE(reply.ok) << c.what << ": " << reply.error;
      EXPECT_EQ(reply.result_json, *c.expected) << c.what;
    } else {
      EXPECT_FALSE(reply.ok) << c.what;
      EXPECT_EQ(reply.error, c.expected.error()) << c.what;
    }
  }
  // The failing decodes keep the present format-error text.
  EXPECT_FALSE(decoded_page_text(Json::parse(wrong_type)));
  EXPECT_FALSE(decoded_page_text(Json::parse(out_of_range)));
}

// The shape check on its own, with no network involved.
TEST(LanCataloguePageShape, OnlyTheExactPageFormIsTakenAsText) {
  auto taken = [](const std::string& text) { return command_detail::is_page_text_of<Catalogue>(text); };
  // variant.substr(7) drops {"id":9 (7 characters) so a case can put in its own id.
  // variant.substr(19) drops {"id":9,"sku":"B-1" (19 characters) so a case can replace the sku.
  const std::string variant = R"({"id":9,"sku":"B-1","barcode":null,"size":"M","color":"Rojo","stock":3,"min_stock":0})";
  // One product whose cost text is spliced in raw and whose variants list is given whole, so each
  // case changes a single token.
  auto product = [&](const std::string& cost, const std::string& variants) {
    return R"([{"id":7,"name":"Blusa","category":"","brand":"","cost_usd":)" + cost +
           R"(,"price_list1_usd":5,"price_list2_usd":null,"wholesale_mode":"none","wholesale_min_qty":3,)"
           R"("wholesale_price1_usd":1.25,"wholesale_price2_usd":null,"active":true,"variants":)" +
           variants + "}]";
  };
  struct Case {
    const char* what;
    std::string text;
    bool taken;
  };
  // Taken text uses JSON number grammar with finite values. Integer members take no fraction or
  // exponent and stay in a signed 64-bit range (-9223372036854775808 is taken, 9223372036854775808
  // is not). Keys are written plainly in the page's order, flags are true or false, and texts are
  // valid UTF-8 with valid escapes. The whole text is one value with only blanks around it; a null
  // cost is taken.
  const std::vector<Case> cases = {
      {"the page form", kPageForm, true},
      {"an empty catalogue", "[]", true},
      {"a product without variants", product("2.5", "[]"), true},
      {"a cost that was not finite", product("null", "[" + variant + "]"), true},
      {"a whole cost", product("2", "[" + variant + "]"), true},
      {"sorted keys", Json::parse(kPageForm).dump(), false},
      {"a member missing", product("2.5", R"([{"id":9}])"), false},
      {"a member added", product("2.5", "[" + variant.substr(0, variant.size() - 1) + R"(,"x":1}])"), false},
      {"a text where an integer goes", R"([{"id":"7"}])", false},
      {"a fraction where an integer goes", product("2.5", "[" + std::string(R"({"id":9.5)") + variant.substr(7) + "]"),
       false},
      {"a null where a text goes", product("2.5", "[" + std::string(R"({"id":9,"sku":null)") + variant.substr(19) + "]"),
       false},
      {"blanks between every token", " [ {\"id\" : 7 ,\n\"name\":\"B\",\t\"category\":\"\",\"brand\":\"\",\r\n"
       "\"cost_usd\":-2.5e-1,\"price_list1_usd\":5E+2,\"price_list2_usd\":null,\"wholesale_mode\":\"none\","
       "\"wholesale_min_qty\":null,\"wholesale_price1_usd\":null,\"wholesale_price2_usd\":null,"
       "\"active\":false,\"variants\":[ ]} ] ",
       true},
      {"escapes and accents in a text", product("2.5", "[" + std::string(R"({"id":9,"sku":"\"\\\/\b\f\n\r\t\u00e9\ud83d\ude00 ñ€😀")") + variant.substr(19) + "]"),
       true},
      {"a bad escape", product("2.5", "[" + std::string(R"({"id":9,"sku":"\x")") + variant.substr(19) + "]"), false},
      {"a lone low surrogate", product("2.5", "[" + std::string(R"({"id":9,"sku":"\udc00")") + variant.substr(19) + "]"),
       false},
      {"a high surrogate alone", product("2.5", "[" + std::string(R"({"id":9,"sku":"\ud83dx")") + variant.substr(19) + "]"),
       false},
      {"a control byte in a text", product("2.5", "[" + std::string("{\"id\":9,\"sku\":\"a\tb\"") + variant.substr(19) + "]"),
       false},
      {"a cut UTF-8 sequence", product("2.5", "[" + std::string("{\"id\":9,\"sku\":\"\xC3\"") + variant.substr(19) + "]"),
       false},
      {"an overlong UTF-8 form", product("2.5", "[" + std::string("{\"id\":9,\"sku\":\"\xC0\xAF\"") + variant.substr(19) + "]"),
       false},
      {"a surrogate in UTF-8", product("2.5", "[" + std::string("{\"id\":9,\"sku\":\"\xED\xA0\x80\"") + variant.substr(19) + "]"),
       false},
      {"a number too large to be finite", product("1e400", "[" + variant + "]"), false},
      {"a number with a leading zero", product("01.5", "[" + variant + "]"), false},
      {"a number without digits after the point", product("1.", "[" + variant + "]"), false},
      {"an integer with an exponent", product("2.5", "[" + std::string(R"({"id":9e0)") + variant.substr(7) + "]"), false},
      {"an integer past the type", product("2.5", "[" + std::string(R"({"id":9223372036854775808)") + variant.substr(7) + "]"),
       false},
      {"the smallest integer of the type", product("2.5", "[" + std::string(R"({"id":-9223372036854775808)") + variant.substr(7) + "]"),
       true},
      {"a key written with an escape", product("2.5", "[" + std::string(R"({"\u0069d":9)") + variant.substr(7) + "]"), false},
      {"a flag as a number", std::string(product("2.5", "[]")).replace(product("2.5", "[]").find("true"), 4, "1"), false},
      {"not a list", "{}", false},
      {"something after the value", kPageForm + " []", false},
      {"a cut text", kPageForm.substr(0, kPageForm.size() - 2), false},
      {"nothing", "", false},
  };
  // The text is printed with each failure, since many cases differ from the page form by a single
  // token.
  for (const auto& c : cases) {
    EXPECT_EQ(taken(c.text), c.taken) << c.what << ": " << c.text;
    // What is taken is JSON the reader itself accepts.
    if (c.taken) {
      // For every case here, text the check takes is also JSON the library accepts, so it is
      // readable by the page.
      EXPECT_TRUE(Json::accept(c.text)) << c.what;
    }
  }
}

}  // namespace
}  // namespace carbunex
