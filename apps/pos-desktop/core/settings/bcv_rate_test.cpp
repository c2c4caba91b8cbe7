// The BCV rate: reading the bank's page and the JSON service's reply (tables
// of texts and the rate each gives), storing a rate with its refusals and
// its upper bound, and the whole fetch against real HTTP servers on
// 127.0.0.1.

#include "settings/bcv_rate.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <limits>
#include <string>

#include "base/amount_limits.h"
#include "db/test_support.h"
#include "platform/net/http_server.h"
#include "platform/net/port_test_support.h"
#include "settings/store_settings.h"

namespace carbunex {
namespace {

// Wraps strong_text in spaces inside <strong>, a few tags after the marker. parse_figure drops the
// spaces because it keeps only digits, commas and points.
std::string page_with(std::string_view strong_text, std::string_view marker = R"(id="dolar")") {
  return "<html><body><div class=\"row\"><div " + std::string(marker) +
         " class=\"col\"><div><span> USD </span></div><div class=\"centrado\"><strong> " + std::string(strong_text) +
         " </strong></div></div></div></body></html>";
}

// The cases trace parse_figure. "Bs. 36,50" keeps ".36,50", and its comma drops the point, giving
// 36.50. "36.123.456" has no comma, so from_chars stops at the second point and fails the
// whole-text check. "0,00025" times 10000 is 2.5, rounded away to 3, giving 0.0003. Four hundred
// nines exceed the double range. "0,00" parses but usable_rate refuses zero.
TEST(BcvPage, ReadsTheFigureAfterTheMarker) {
  struct Case {
    const char* name;
    std::string html;
    std::optional<double> rate;
  };
  // Twelve hundred bytes push the closing tag past the window counted from the marker.
  const std::string filler(1200, 'x');
  const Case cases[] = {
      {"comma decimal", page_with("36,578"), 36.578},
      {"thousands and comma", page_with("2.345,67"), 2345.67},
      {"point decimal", page_with("36.5"), 36.5},
      {"two points", page_with("36.123.456"), std::nullopt},
      {"currency letters", page_with("Bs. 36,50"), 36.5},
      {"rounded to four decimals", page_with("36,56789"), 36.5679},
      {"half away from zero", page_with("0,00025"), 0.0003},
      {"trailing point", page_with("36."), 36.0},
      {"single quotes", page_with("40,1", "id='dolar'"), 40.1},
      {"no marker", page_with("36,5", R"(id="euro")"), std::nullopt},
      {"zero", page_with("0,00"), std::nullopt},
      {"no digits", page_with("N/D"), std::nullopt},
      {"lone comma", page_with(","), std::nullopt},
      {"strong without close", R"(<div id="dolar"><strong>36,5</div>)", std::nullopt},
      {"no strong", R"(<div id="dolar"><b>36,5</b></div>)", std::nullopt},
      {"close beyond window", R"(<div id="dolar"><strong>36,5)" + filler + "</strong>", std::nullopt},
      {"marker at the end", R"(<div id="dolar")", std::nullopt},
      {"first marker wins", page_with("41,0") + page_with("99,0"), 41.0},
      {"huge figure", page_with(std::string(400, '9')), std::nullopt},
  };
  // Presence is asserted first, so *c.rate is read only when both sides hold a value.
  for (const auto& c : cases) {
    auto rate = parse_bcv_page(c.html);
    ASSERT_EQ(rate.has_value(), c.rate.has_value()) << c.name;
    if (rate) {
      EXPECT_DOUBLE_EQ(*rate, *c.rate) << c.name;
    }
  }
}

// html_ending_at(n) pads with spaces so the text is exactly n bytes and ends with "</strong>". At
// 1201 the final '>' falls outside the window, so the closing tag is not found.
TEST(BcvPage, WindowIsTwelveHundredBytesFromTheMarker) {
  // The marker starts at byte 0, so "</strong>" must end by byte 1200.
  const std::string head = R"(id="dolar"><strong>36,5)";
  const std::string close = "</strong>";
  // Requires end to be at least head.size() plus close.size(), or the padding length wraps around.
  auto html_ending_at = [&](std::size_t end) { return head + std::string(end - head.size() - close.size(), ' ') + close; };
  EXPECT_TRUE(parse_bcv_page(html_ending_at(1200)));
  // Byte 1200 is the lead byte of ñ, not a continuation byte, so the window keeps its full 1200
  // bytes.
  EXPECT_TRUE(parse_bcv_page(html_ending_at(1200) + "ñ más texto"));
  EXPECT_FALSE(parse_bcv_page(html_ending_at(1201)));

  // A two-byte character across the limit: the window ends before it, and
  // nothing past it is read.
  const std::string straddle = head + std::string(1199 - head.size(), ' ') + "ñ" + close;
  // The ñ takes bytes 1199 and 1200. Byte 1200 is a continuation byte, so the length drops to 1199
  // and "</strong>" lies wholly beyond the window.
  EXPECT_FALSE(parse_bcv_page(straddle));
}

// Only a numeric promedio counts. The integer 40 is accepted, the quoted "36.5" is not, and
// 36.56789 rounds to 36.5679. A one-element array is read as the record, while a bare number is
// neither an object nor an array. Empty text, HTML and trailing text all fail the parse and are
// discarded.
TEST(RateApi, ReadsPromedio) {
  struct Case {
    const char* body;
    std::optional<double> rate;
  };
  const Case cases[] = {
      {R"({"fuente":"oficial","promedio":36.56789,"fechaActualizacion":"x"})", 36.5679},
      {R"({"promedio":40})", 40.0},
      {R"([36.5])", 36.5},
      {R"({"promedio":null})", std::nullopt},
      {R"({"otro":1})", std::nullopt},
      {R"({"promedio":"36.5"})", std::nullopt},
      {R"({"promedio":0})", std::nullopt},
      {R"({"promedio":-3})", std::nullopt},
      {R"([])", std::nullopt},
      {R"([1,2])", std::nullopt},
      {R"(36.5)", std::nullopt},
      {"<html>no</html>", std::nullopt},
      {"", std::nullopt},
      {R"({"promedio":36.5} trailing)", std::nullopt},
  };
  for (const auto& c : cases) {
    auto rate = parse_rate_api_reply(c.body);
    ASSERT_EQ(rate.has_value(), c.rate.has_value()) << c.body;
    if (rate) {
      EXPECT_DOUBLE_EQ(*rate, *c.rate) << c.body;
    }
  }
}

// Fixture over a seeded store database; its helpers record a failed read as a test failure.
class BcvRateTest : public testing::StoreDbTest {
 protected:
  // Returns -1 on a failed read, so no expected positive rate can match it.
  double stored_rate() {
    auto s = read_store_settings(conn());
    EXPECT_TRUE(s) << s.error();
    return s ? s->bcv_rate : -1;
  }
  std::string query_text(const std::string& sql) {
    auto v = conn().query_text(sql);
    EXPECT_TRUE(v) << sql << ": " << v.error();
    return v ? *v : std::string();
  }
};

// Captures the seeded timestamp so the successful save can be shown to change it.
TEST_F(BcvRateTest, StoresRateWithTimesAuditAndRefusals) {
  const std::string before = query_text("SELECT bcv_updated_at FROM store_settings");
  struct Case {
    UserRole actor;
    double rate;
    const char* message;
  };
  // A cashier with 0.0 gets the rate text, so cashiers may set the rate, while a seller is refused
  // by role even with a valid rate. NaN and infinity get the above-zero text because finiteness is
  // checked before the bound. nextafter gives the smallest double above kMaxBcvRate.
  const Case refused[] = {
      {UserRole::cashier, 0.0, "La tasa BCV debe ser mayor a cero."},
      {UserRole::owner, -2.0, "La tasa BCV debe ser mayor a cero."},
      {UserRole::owner, std::numeric_limits<double>::quiet_NaN(), "La tasa BCV debe ser mayor a cero."},
      {UserRole::owner, std::numeric_limits<double>::infinity(), "La tasa BCV debe ser mayor a cero."},
      {UserRole::seller, 36.5, "Permiso denegado: su rol actual no tiene autorización para esta acción."},
      {UserRole::owner, 1e308, kRateTooHighText},
      {UserRole::cashier, std::nextafter(kMaxBcvRate, 2 * kMaxBcvRate), kRateTooHighText},
  };
  for (const auto& c : refused) EXPECT_EQ(update_bcv_rate(store(), 1, c.actor, c.rate).error(), c.message) << c.rate;
  // The seeded 45.0 stays, and no audit row exists, because every refusal returns before the
  // transaction begins.
  EXPECT_DOUBLE_EQ(stored_rate(), 45.0);
  EXPECT_EQ(query_text("SELECT COUNT(*) || '' FROM app_audit_log"), "0");

  auto r = update_bcv_rate(store(), 1, UserRole::cashier, 36.126);
  ASSERT_TRUE(r) << r.error();
  EXPECT_DOUBLE_EQ(*r, 36.126);  // a typed rate is stored as given
  EXPECT_DOUBLE_EQ(stored_rate(), 36.126);
  EXPECT_NE(query_text("SELECT bcv_updated_at FROM store_settings"), before);
  // Both columns come from one now, so the comparison casts to "1".
  EXPECT_EQ(query_text("SELECT CAST(bcv_updated_at = updated_at AS TEXT) FROM store_settings"), "1");
  // The audit detail rounds to two decimals while the stored rate keeps 36.126.
  EXPECT_EQ(query_text("SELECT action || '|' || details FROM app_audit_log"), "BCV_SYNC|Tasa BCV en línea: Bs. 36.13");
}

// kMaxBcvRate itself is accepted, since only a rate strictly above it is refused. The settings
// dates and the audit row all carry the fixed clock's time.
TEST_F(BcvRateTest, RateAtTheBoundIsStoredWithTheCommandsClock) {
  fix_clock(std::chrono::sys_days{std::chrono::year{2029} / 12 / 31} + std::chrono::hours{23});
  auto r = update_bcv_rate(store(), 1, UserRole::owner, kMaxBcvRate);
  ASSERT_TRUE(r) << r.error();
  EXPECT_DOUBLE_EQ(stored_rate(), kMaxBcvRate);
  EXPECT_EQ(query_text("SELECT bcv_updated_at || '|' || updated_at FROM store_settings"),
            "2029-12-31T23:00:00+00:00|2029-12-31T23:00:00+00:00");
  EXPECT_EQ(query_text("SELECT created_at FROM app_audit_log"), "2029-12-31T23:00:00+00:00");
}

TEST_F(BcvRateTest, MissingSettingsRowIsNotReportedAsStored) {
  ASSERT_TRUE(conn().exec("DELETE FROM store_settings"));
  // Deleting the row makes the UPDATE change zero rows, so the kNoRowsText error is returned.
  EXPECT_EQ(update_bcv_rate(store(), 1, UserRole::owner, 36.5).error(), "Query returned no rows");
}

// Two real servers on 127.0.0.1 standing in for the bank and the service.
class RateSourcesTest : public ::testing::Test {
 protected:
  // Port 0 lets the system choose free ports, and the environment URLs are set only once those
  // ports are known. An ASSERT here returns from start alone, not from the test.
  void start(HttpResponse bank, HttpResponse api) {
    auto b = HttpServer::start("127.0.0.1", 0, [this, bank](const HttpRequest& req) {
      bank_user_agent_ = req.header("user-agent").value_or("");
      ++bank_hits_;
      return bank;
    });
    ASSERT_TRUE(b) << b.error();
    bank_ = std::move(*b);
    auto a = HttpServer::start("127.0.0.1", 0, [this, api](const HttpRequest& req) {
      api_path_ = req.path;
      ++api_hits_;
      return api;
    });
    ASSERT_TRUE(a) << a.error();
    api_ = std::move(*a);
    bank_env_.emplace("CARBUNEX_BCV_URL", "http://127.0.0.1:" + std::to_string(bank_->port()) + "/");
    api_env_.emplace("CARBUNEX_RATE_API_URL",
                     "http://127.0.0.1:" + std::to_string(api_->port()) + "/v1/dolares/oficial");
  }
  static HttpResponse html(int status, std::string body) {
    HttpResponse r;
    r.status = status;
    r.content_type = "text/html; charset=utf-8";
    r.body = std::move(body);
    return r;
  }
  static HttpResponse json(std::string body) {
    HttpResponse r;
    r.body = std::move(body);
    return r;
  }

  std::unique_ptr<HttpServer> bank_, api_;
  std::optional<testing::ScopedEnv> bank_env_, api_env_;
  std::string bank_user_agent_, api_path_;
  std::atomic<int> bank_hits_{0}, api_hits_{0};
};

// The sent header value is what follows "User-Agent: ", and a good page means the service is never
// asked.
TEST_F(RateSourcesTest, BankPageGivesTheRate) {
  start(html(200, page_with("36,578")), json(R"({"promedio":99})"));
  auto rate = fetch_official_rate();
  ASSERT_TRUE(rate) << rate.error();
  EXPECT_DOUBLE_EQ(*rate, 36.578);
  EXPECT_EQ(bank_user_agent_, "Mozilla/5.0 (Windows NT 10.0; Win64; x64)");
  EXPECT_EQ(api_hits_.load(), 0);
}

// A 503 is outside 200 to 299, so the page is not parsed. The path shows that the environment URL
// is used as given.
TEST_F(RateSourcesTest, FailingBankPageFallsBackToTheService) {
  // A 503 is not searched even when it holds a figure.
  start(html(503, page_with("11,11")), json(R"({"promedio":36.56789})"));
  auto rate = fetch_official_rate();
  ASSERT_TRUE(rate) << rate.error();
  EXPECT_DOUBLE_EQ(*rate, 36.5679);
  EXPECT_EQ(bank_hits_.load(), 1);
  EXPECT_EQ(api_path_, "/v1/dolares/oficial");
}

// A figure above the bound is no rate: the bank's sends us to the service,
// and when that is all the sources gave the message says the rate is too
// high rather than that nobody answered.
TEST_F(RateSourcesTest, FigureAboveTheBoundIsNoRate) {
  // "1000000000001,5" reads as 1000000000001.5, which passes usable_rate but fails check_bcv_rate,
  // so the service is asked.
  start(html(200, page_with("1000000000001,5")), json(R"({"promedio":37.25})"));
  auto rate = fetch_official_rate();
  ASSERT_TRUE(rate) << rate.error();
  EXPECT_DOUBLE_EQ(*rate, 37.25);
  EXPECT_EQ(api_hits_.load(), 1);
}

TEST_F(RateSourcesTest, OnlyFiguresAboveTheBoundSayTooHigh) {
  // 1e300 is finite and positive, so it also reaches the bound check. With too_high set by both
  // sources, the too-high text is returned.
  start(html(200, page_with("1000000000001,5")), json(R"({"promedio":1e300})"));
  auto rate = fetch_official_rate();
  ASSERT_FALSE(rate);
  EXPECT_EQ(rate.error(), kRateTooHighText);
}

// Neither source yields a figure, so too_high stays false and the offline text is returned.
TEST_F(RateSourcesTest, PageWithoutFigureAndNullPromedioIsOffline) {
  start(html(200, "<html>mantenimiento</html>"), json(R"({"promedio":null})"));
  auto rate = fetch_official_rate();
  ASSERT_FALSE(rate);
  EXPECT_EQ(rate.error(), "No hay conexión a internet o el portal BCV no respondió. Puede editarla manualmente.");
}

// Both addresses point at a closed port, so both requests fail before any parsing.
TEST(RateSourcesOffline, NothingListeningIsOffline) {
  const std::string url = "http://127.0.0.1:" + std::to_string(testing::closed_port()) + "/";
  testing::ScopedEnv bank("CARBUNEX_BCV_URL", url);
  testing::ScopedEnv api("CARBUNEX_RATE_API_URL", url + "v1/dolares/oficial");
  auto rate = fetch_official_rate();
  ASSERT_FALSE(rate);
  EXPECT_EQ(rate.error(), "No hay conexión a internet o el portal BCV no respondió. Puede editarla manualmente.");
}

}  // namespace
}  // namespace carbunex
