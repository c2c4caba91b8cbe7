// Register shifts: the rule that finds a terminal's open register on this
// installation (branch, terminal name, device), opening a shift, and the
// reads of the caller's own open shift and of every open shift.
//
// Everything runs on the caller's connection or Store, under the database
// lock the command boundary holds (sale recording, the blind close and cash
// expenses call the lookups inside their own bodies). Any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "auth/roles.h"
#include "db/store.h"
#include "sales/sale_records.h"

namespace carbunex {

inline constexpr const char* kDefaultTerminalName = "Caja Principal";

// The installation that owns the database: its device id (created when
// missing) and its branch code ("SUC-01" when unset).
struct RegisterScope {
  std::string device_id;
  std::string branch_code;
};
RegisterScope read_register_scope(const Connection& conn);

// The id of the open register of `terminal_name`: status 'open', this
// branch, exactly this terminal name, and a blank or this device's
// origin_device_id; the highest id wins. nullopt when there is none; a
// database failure is returned as its text (callers decide what it means).
Outcome<std::optional<std::int64_t>> find_open_register_id(const Connection& conn, std::string_view terminal_name,
                                                           const RegisterScope& scope);
Outcome<std::optional<std::int64_t>> find_open_register_id(const Connection& conn, std::string_view terminal_name);

// The caller's open shift with its running totals, or nullopt when there is
// none or it cannot be read (never an error).
std::optional<ActiveRegisterDto> read_active_register(const Connection& conn, std::string_view terminal_name);
// The same for a known register id, whatever its status; nullopt when unread.
std::optional<ActiveRegisterDto> read_register_by_id(const Connection& conn, std::int64_t register_id);

// Bodies of the commands. open_register and list_all_open_registers check
// the role themselves; open_register stamps the shift with the Store's
// clock and writes it, its audit row and its event in one transaction.
Outcome<ActiveRegisterDto> open_register(const Store& store, const ActiveUser& user, std::string_view terminal_name,
                                         double opening_usd, double opening_bs);
Outcome<std::optional<ActiveRegisterDto>> get_active_register(const Connection& conn, std::string_view terminal_name);
Outcome<std::vector<ActiveRegisterDto>> list_all_open_registers(const Connection& conn, const ActiveUser& user);

}  // namespace carbunex
