#include "settings/bcv_rate.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "base/amount_limits.h"
#include "platform/environment.h"
#include "db/audit_log.h"
#include "platform/net/https_client.h"
#include "db/outbox.h"

namespace carbunex {

namespace {

constexpr const char* kDefaultBankUrl = "https://www.bcv.org.ve/";
constexpr const char* kDefaultRateApiUrl = "https://ve.dolarapi.com/v1/dolares/oficial";
constexpr long kBankTimeoutMs = 7000;
constexpr long kRateApiTimeoutMs = 6000;
constexpr const char* kBankUserAgent = "User-Agent: Mozilla/5.0 (Windows NT 10.0; Win64; x64)";
// The bank's figure sits in a <strong> shortly after the marker; looking
// further would risk reading some other number of the page.
constexpr std::size_t kMarkerWindowBytes = 1200;

std::string url_from_env(const char* name, const char* fallback) {
  return platform::environment_setting(name).value_or(fallback);
}

// Four decimals, halves away from zero; nothing that is not a positive rate.
std::optional<double> usable_rate(double v) {
  if (!std::isfinite(v) || v <= 0.0) return std::nullopt;
  double r = std::round(v * 10000.0) / 10000.0;
  if (!std::isfinite(r) || r <= 0.0) return std::nullopt;
  return r;
}

bool is_utf8_continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// "36,578", "2.345,67", "Bs. 36,50" (Spanish form when a comma is present)
// or "36.5"; anything else that does not read as one decimal number is none.
std::optional<double> parse_figure(std::string_view text) {
  std::string kept;
  for (char c : text) {
    if ((c >= '0' && c <= '9') || c == ',' || c == '.') kept.push_back(c);
  }
  if (kept.empty()) return std::nullopt;
  if (kept.find(',') != std::string::npos) {
    std::string spanish;
    for (char c : kept) {
      if (c == '.') continue;
      spanish.push_back(c == ',' ? '.' : c);
    }
    kept = std::move(spanish);
  }
  double v = 0.0;
  const char* end = kept.data() + kept.size();
  auto [ptr, ec] = std::from_chars(kept.data(), end, v, std::chars_format::fixed);
  if (ec != std::errc() || ptr != end) return std::nullopt;
  return v;
}

}  // namespace

Done check_bcv_rate(double rate) {
  if (!std::isfinite(rate) || rate <= 0.0) return fail(kRatePositiveText);
  if (rate > kMaxBcvRate) return fail(kRateTooHighText);
  return {};
}

Outcome<double> update_bcv_rate(const Store& store, std::int64_t actor_id, UserRole actor_role, double rate) {
  if (auto ok = check_role_allowed(actor_role, kCounterRoles); !ok) return fail(ok.error());
  if (auto ok = check_bcv_rate(rate); !ok) return fail(ok.error());
  const std::string now = store.now();
  const Connection& conn = store.conn;
  auto tx = Transaction::begin(conn);
  if (!tx) return fail(tx.error());
  auto changed =
      conn.execute("UPDATE store_settings SET bcv_rate = ?1, bcv_updated_at = ?2, updated_at = ?2 WHERE id = 1",
                   {rate, now});
  if (!changed) return fail(changed.error());
  // No settings row means the rate was not stored: never report it as saved.
  if (*changed == 0) return fail(kNoRowsText);
  write_audit_log(store, actor_id, "BCV_SYNC", fmt::format("Tasa BCV en línea: Bs. {:.2f}", rate));
  enqueue_settings_upsert(store);
  if (auto ok = tx->commit(); !ok) return fail(ok.error());
  return rate;
}

std::optional<double> parse_bcv_page(std::string_view html) {
  std::size_t start = html.find("id=\"dolar\"");
  if (start == std::string_view::npos) start = html.find("id='dolar'");
  if (start == std::string_view::npos) return std::nullopt;

  std::size_t len = std::min(kMarkerWindowBytes, html.size() - start);
  // Never end the window inside a character: cut before it.
  while (len > 0 && start + len < html.size() && is_utf8_continuation(html[start + len])) --len;
  std::string_view window = html.substr(start, len);

  std::size_t open = window.find("<strong");
  if (open == std::string_view::npos) return std::nullopt;
  std::size_t gt = window.find('>', open);
  if (gt == std::string_view::npos) return std::nullopt;
  std::size_t close = window.find("</strong>", gt + 1);
  if (close == std::string_view::npos) return std::nullopt;

  auto figure = parse_figure(window.substr(gt + 1, close - gt - 1));
  if (!figure) return std::nullopt;
  return usable_rate(*figure);
}

std::optional<double> parse_rate_api_reply(std::string_view body) {
  nlohmann::json reply = nlohmann::json::parse(body, nullptr, false);
  if (reply.is_discarded()) return std::nullopt;
  const nlohmann::json* promedio = nullptr;
  if (reply.is_object()) {
    auto it = reply.find("promedio");
    if (it == reply.end()) return std::nullopt;
    promedio = &*it;
  } else if (reply.is_array() && reply.size() == 1) {
    promedio = &reply[0];  // the record written as a one-field array
  } else {
    return std::nullopt;
  }
  if (!promedio->is_number()) return std::nullopt;  // null, or not a number at all
  return usable_rate(promedio->get<double>());
}

Outcome<double> fetch_official_rate() {
  bool too_high = false;
  auto page = https_get(url_from_env("CARBUNEX_BCV_URL", kDefaultBankUrl), {kBankUserAgent}, kBankTimeoutMs);
  if (page && page->status >= 200 && page->status <= 299) {
    if (auto rate = parse_bcv_page(page->body)) {
      if (check_bcv_rate(*rate)) return *rate;
      too_high = true;
    }
  }
  // Any fault of the bank's page only sends us to the JSON service.
  auto api = https_get(url_from_env("CARBUNEX_RATE_API_URL", kDefaultRateApiUrl), {}, kRateApiTimeoutMs);
  if (api) {
    if (auto rate = parse_rate_api_reply(api->body)) {
      if (check_bcv_rate(*rate)) return *rate;
      too_high = true;
    }
  }
  return fail(too_high ? kRateTooHighText : kRateOfflineText);
}

}  // namespace carbunex
