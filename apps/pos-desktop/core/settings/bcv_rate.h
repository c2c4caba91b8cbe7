// The BCV exchange rate: storing a rate (typed or fetched) and fetching the
// official rate online from the central bank's page, falling back to a public
// JSON service. Source addresses come from CARBUNEX_BCV_URL and
// CARBUNEX_RATE_API_URL when set (tests serve them from 127.0.0.1).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "app/db_state.h"
#include "auth/roles.h"

namespace carbunex {

inline constexpr const char* kRateOfflineText =
    "No hay conexión a internet o el portal BCV no respondió. Puede editarla manualmente.";
inline constexpr const char* kRatePositiveText = "La tasa BCV debe ser mayor a cero.";

Outcome<double> update_bcv_rate(DbState& db, std::int64_t actor_id, UserRole actor_role, double rate);

// The rate inside the central bank's page, rounded to 4 decimals.
std::optional<double> parse_bcv_page(std::string_view html);
// The `promedio` of the JSON service's reply, rounded to 4 decimals.
std::optional<double> parse_rate_api_reply(std::string_view body);
// Page first, then the JSON service; the offline text when neither answers.
Outcome<double> fetch_official_rate();

}  // namespace carbunex
