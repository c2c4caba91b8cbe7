// The settings record on a real store database: the seeded row, a save with
// its trimming and timestamps (from the command's clock), the refusals that
// must change nothing (the rate's bound among them), the audit text and
// settings_upsert event, and the JSON forms.

#include "settings/store_settings.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>

#include "base/amount_limits.h"
#include "db/sync_meta.h"
#include "db/test_support.h"
#include "settings/bcv_rate.h"

namespace carbunex {
namespace {

// Exercises the store settings record against a real database through the StoreDbTest fixture,
// using conn() for direct SQL and store() for saves made through update_store_settings with a user
// id and role. Each test reads back with read_store_settings or queries app_audit_log and
// sync_outbox directly, so it checks what was actually written rather than what the call returned.
// Refused saves must leave the row and the audit log exactly as before. The untyped tests check
// the JSON forms: key order, null for a non-finite number, and decoding from both an object and an
// array.
class StoreSettingsTest : public testing::StoreDbTest {
 protected:
  // Records a test failure with the SQL and its error, then returns -1 so the calling assertion
  // still gets a value to compare and fails on it.
  std::int64_t query_int(const std::string& sql) {
    auto v = conn().query_int(sql);
    EXPECT_TRUE(v) << sql << ": " << v.error();
    return v ? *v : -1;
  }
  // Same as query_int, but an empty string stands in for a failed query.
  std::string query_text(const std::string& sql) {
    auto v = conn().query_text(sql);
    EXPECT_TRUE(v) << sql << ": " << v.error();
    return v ? *v : std::string();
  }

  // The text fields carry leading and trailing spaces so a save can show what gets trimmed. Both
  // timestamps are set to "ignored" because the save must replace them with its own clock.
  static StoreSettingsDto sample() {
    StoreSettingsDto s;
    s.store_name = "  Boutique Ñ  ";
    s.rif = " J-12345678-9 ";
    s.phone = "0414-1234567";
    s.address = " Mérida ";
    s.bcv_rate = 36.5;
    s.bcv_updated_at = "ignored";
    s.enable_cashea = true;
    s.enable_binance = false;
    s.enable_dual_price = true;
    s.dual_price_rule = " all_foreign ";
    s.binance_rate_factor = 1.1;
    s.enable_igtf = true;
    s.igtf_percent = 3.0;
    s.cashea_default_mdr_pct = 5.5;
    s.printer_name = " POS-80 ";
    s.paper_width_mm = 58;
    s.auto_show_receipt = true;
    s.updated_at = "ignored";
    return s;
  }
};

// Expects the values the database seed writes, so a change to the seed must be mirrored here.
TEST_F(StoreSettingsTest, SeededRowReads) {
  auto s = read_store_settings(conn());
  ASSERT_TRUE(s) << s.error();
  EXPECT_EQ(s->store_name, "Mi Tienda CARBUNEX");
  EXPECT_DOUBLE_EQ(s->bcv_rate, 45.0);
  EXPECT_EQ(s->dual_price_rule, "all_foreign");
  EXPECT_EQ(s->paper_width_mm, 80);
  EXPECT_FALSE(s->bcv_updated_at.empty());
}

// One supervisor save checks trimming, a round trip through a fresh read, and the audit row.
TEST_F(StoreSettingsTest, SaveTrimsTextsAndStampsBothTimes) {
  auto saved = update_store_settings(store(), 1, UserRole::supervisor, sample());
  ASSERT_TRUE(saved) << saved.error();
  EXPECT_EQ(saved->store_name, "Boutique Ñ");
  EXPECT_EQ(saved->rif, "J-12345678-9");
  EXPECT_EQ(saved->address, "Mérida");
  EXPECT_EQ(saved->printer_name, "POS-80");
  EXPECT_EQ(saved->dual_price_rule, " all_foreign ");  // stored as given
  EXPECT_DOUBLE_EQ(saved->bcv_rate, 36.5);
  EXPECT_FALSE(saved->enable_binance);
  EXPECT_TRUE(saved->enable_igtf);
  EXPECT_DOUBLE_EQ(saved->binance_rate_factor, 1.1);
  EXPECT_DOUBLE_EQ(saved->cashea_default_mdr_pct, 5.5);
  EXPECT_EQ(saved->paper_width_mm, 58);
  EXPECT_TRUE(saved->auto_show_receipt);
  EXPECT_NE(saved->bcv_updated_at, "ignored");
  // Both stamps come from a single clock reading, so they match exactly and carry a UTC offset.
  EXPECT_EQ(saved->bcv_updated_at, saved->updated_at);
  EXPECT_NE(saved->updated_at.find("+00:00"), std::string::npos) << saved->updated_at;

  auto again = read_store_settings(conn());
  ASSERT_TRUE(again);
  EXPECT_EQ(*again, *saved);

  // The audit details print the rate with two decimals (36.5 becomes 36.50) and the three flags as
  // true or false.
  EXPECT_EQ(query_text("SELECT action || '|' || user_id || '|' || details FROM app_audit_log"),
            "SETTINGS_UPDATE|1|Tasa BCV: 36.50, Cashea: true, Binance: false, DobleTarifa: true");
}

// Snapshots the row first, then requires it to be unchanged and the audit log empty after every
// refused case.
TEST_F(StoreSettingsTest, RefusalsChangeNothing) {
  auto before = read_store_settings(conn());
  ASSERT_TRUE(before);
  struct Case {
    UserRole actor;
    double rate;
    const char* message;
  };
  // Cashier and seller fail the role check. Zero, negative, NaN and infinite rates share one
  // message. The last two rows probe the upper bound, and nextafter gives the smallest double just
  // above kMaxBcvRate.
  const Case cases[] = {
      {UserRole::cashier, 36.5, "Permiso denegado: su rol actual no tiene autorización para esta acción."},
      {UserRole::seller, 36.5, "Permiso denegado: su rol actual no tiene autorización para esta acción."},
      {UserRole::owner, 0.0, "La tasa BCV debe ser mayor a cero."},
      {UserRole::owner, -1.0, "La tasa BCV debe ser mayor a cero."},
      {UserRole::owner, std::numeric_limits<double>::quiet_NaN(), "La tasa BCV debe ser mayor a cero."},
      {UserRole::owner, std::numeric_limits<double>::infinity(), "La tasa BCV debe ser mayor a cero."},
      // A rate that would make the next sale's bolivar total infinite.
      {UserRole::owner, 1e308, kRateTooHighText},
      {UserRole::owner, std::nextafter(kMaxBcvRate, 2 * kMaxBcvRate), kRateTooHighText},
  };
  // Each case starts from the valid sample and changes only the rate, so the refusal can only come
  // from the role or the rate.
  for (const auto& c : cases) {
    StoreSettingsDto in = sample();
    in.bcv_rate = c.rate;
    auto r = update_store_settings(store(), 1, c.actor, in);
    ASSERT_FALSE(r) << c.rate;
    EXPECT_EQ(r.error(), c.message);
  }
  auto after = read_store_settings(conn());
  ASSERT_TRUE(after);
  EXPECT_EQ(*after, *before);
  EXPECT_EQ(query_int("SELECT COUNT(*) FROM app_audit_log"), 0);
}

// The bound is inclusive: kMaxBcvRate itself is accepted, while the next double up is refused in
// RefusalsChangeNothing.
TEST_F(StoreSettingsTest, RateUpToTheBoundIsSaved) {
  StoreSettingsDto in = sample();
  in.bcv_rate = kMaxBcvRate;
  auto saved = update_store_settings(store(), 1, UserRole::owner, in);
  ASSERT_TRUE(saved) << saved.error();
  EXPECT_DOUBLE_EQ(saved->bcv_rate, kMaxBcvRate);
}

// With the command's clock pinned, the settings stamps and the audit row's created_at all show
// that same instant in UTC.
TEST_F(StoreSettingsTest, SaveIsStampedWithTheCommandsClock) {
  fix_clock(std::chrono::sys_days{std::chrono::year{2030} / 1 / 2} + std::chrono::hours{3});
  auto saved = update_store_settings(store(), 1, UserRole::owner, sample());
  ASSERT_TRUE(saved) << saved.error();
  EXPECT_EQ(saved->updated_at, "2030-01-02T03:00:00+00:00");
  EXPECT_EQ(saved->bcv_updated_at, "2030-01-02T03:00:00+00:00");
  EXPECT_EQ(query_text("SELECT created_at FROM app_audit_log"), "2030-01-02T03:00:00+00:00");
}

// With the single settings row deleted, a save fails the same way as a read and writes no audit
// row.
TEST_F(StoreSettingsTest, MissingRowIsAnErrorForReadAndSave) {
  ASSERT_TRUE(conn().exec("DELETE FROM store_settings"));
  EXPECT_EQ(read_store_settings(conn()).error(), "Query returned no rows");
  EXPECT_EQ(update_store_settings(store(), 1, UserRole::owner, sample()).error(), "Query returned no rows");
  EXPECT_EQ(query_int("SELECT COUNT(*) FROM app_audit_log"), 0);
}

// The first save runs while cloud sync is off and must queue nothing. Only after cloud_enabled is
// set to "1" does a save add exactly one settings_upsert row.
TEST_F(StoreSettingsTest, OneSettingsEventPerSaveWhileCloudSyncIsOn) {
  ASSERT_TRUE(update_store_settings(store(), 1, UserRole::owner, sample()));
  EXPECT_EQ(query_int("SELECT COUNT(*) FROM sync_outbox"), 0);
  ASSERT_TRUE(set_sync_meta(conn(), "cloud_enabled", "1"));
  ASSERT_TRUE(update_store_settings(store(), 1, UserRole::owner, sample()));
  EXPECT_EQ(query_int("SELECT COUNT(*) FROM sync_outbox WHERE event_type = 'settings_upsert'"), 1);
  // The printer is a per-machine setting and does not travel.
  EXPECT_EQ(query_text("SELECT payload_json FROM sync_outbox").find("printer"), std::string::npos);
}

// Builds a DTO from defaults and only makes the rate NaN, which must come out as JSON null rather
// than a number.
TEST(StoreSettingsJson, WritesEighteenKeysInOrderAndNullForNonFinite) {
  StoreSettingsDto s;
  s.bcv_rate = std::numeric_limits<double>::quiet_NaN();
  OrderedJson j = to_json(s);
  std::vector<std::string> keys;
  for (auto it = j.begin(); it != j.end(); ++it) keys.push_back(it.key());
  const std::vector<std::string> expected = {
      "store_name",  "rif",          "phone",          "address",          "bcv_rate",      "bcv_updated_at",
      "enable_cashea", "enable_binance", "enable_dual_price", "dual_price_rule", "binance_rate_factor", "enable_igtf",
      "igtf_percent", "cashea_default_mdr_pct", "printer_name", "paper_width_mm", "auto_show_receipt", "updated_at"};
  EXPECT_EQ(keys, expected);
  EXPECT_TRUE(j["bcv_rate"].is_null());
  // The paper width must serialize as an integer, not as 80.0.
  EXPECT_TRUE(j["paper_width_mm"].is_number_integer());
}

// Round-trips a DTO through the object form and the positional array form, then checks the
// defaults and errors for missing, short and mistyped input.
TEST(StoreSettingsJson, DecodesObjectAndArrayForms) {
  StoreSettingsDto s;
  s.store_name = "X";
  s.bcv_rate = 40.0;
  s.auto_show_receipt = true;
  Json object = Json(to_json(s));

  StoreSettingsDto back;
  ASSERT_EQ(decode_field(object, back), "");
  EXPECT_EQ(back, s);

  const OrderedJson ordered = to_json(s);
  Json array = Json::array();
  // Builds the array in to_json's key order, because the array form is decoded by position.
  for (const auto& [k, v] : ordered.items()) array.push_back(Json(v));
  StoreSettingsDto from_array;
  ASSERT_EQ(decode_field(array, from_array), "");
  EXPECT_EQ(from_array, s);

  // A missing auto_show_receipt falls back to false, while a missing updated_at is an error.
  Json no_receipt = object;
  no_receipt.erase("auto_show_receipt");
  StoreSettingsDto d;
  ASSERT_EQ(decode_field(no_receipt, d), "");
  EXPECT_FALSE(d.auto_show_receipt);

  Json no_updated = object;
  no_updated.erase("updated_at");
  EXPECT_EQ(decode_field(no_updated, d), "missing field `updated_at`");

  // Dropping the last element leaves 17 of the required 18.
  Json short_array = array;
  short_array.erase(short_array.size() - 1);
  EXPECT_EQ(decode_field(short_array, d), "invalid length 17, expected struct StoreSettingsDto with 18 elements");

  Json wrong_type = object;
  wrong_type["paper_width_mm"] = 80.5;
  EXPECT_NE(decode_field(wrong_type, d), "");
  // A fractional paper width and a bare string are both rejected. Only a non-empty error is
  // required, not its exact text.
  EXPECT_NE(decode_field(Json("texto"), d), "");
}

}  // namespace
}  // namespace carbunex
