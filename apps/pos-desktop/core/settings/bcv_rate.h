// The BCV exchange rate: storing a rate (typed or fetched) and fetching the
// official rate online from the central bank's page, falling back to a public
// JSON service. Source addresses come from CARBUNEX_BCV_URL and
// CARBUNEX_RATE_API_URL when set (tests serve them from 127.0.0.1).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "auth/roles.h"
#include "db/store.h"

namespace carbunex {

inline constexpr const char* kRateOfflineText =
    "No hay conexión a internet o el portal BCV no respondió. Puede editarla manualmente.";
inline constexpr const char* kRatePositiveText = "La tasa BCV debe ser mayor a cero.";
inline constexpr const char* kRateTooHighText =
    "La tasa BCV no puede ser mayor a 1.000.000.000.000 Bs. por dólar. Revise la cifra.";

// A rate the store may keep: finite, above zero and at most kMaxBcvRate
// (base/amount_limits.h), else the text that says which rule it breaks.
Done check_bcv_rate(double rate);

// Stores a typed or fetched rate in one transaction, with its audit row and
// settings event.
Outcome<double> update_bcv_rate(const Store& store, std::int64_t actor_id, UserRole actor_role, double rate);

// The rate inside the central bank's page, rounded to 4 decimals.
std::optional<double> parse_bcv_page(std::string_view html);
// The `promedio` of the JSON service's reply, rounded to 4 decimals.
std::optional<double> parse_rate_api_reply(std::string_view body);
// Page first, then the JSON service; the offline text when neither answers.
// A source whose figure is above the bound counts as no answer; when that is
// all the sources gave, the too-high text says so instead. Holds no lock:
// it waits on the network.
Outcome<double> fetch_official_rate();

}  // namespace carbunex
