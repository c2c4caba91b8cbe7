#include "sales/register_shifts.h"

#include <cmath>

#include <fmt/format.h>

#include "db/audit_log.h"
#include "db/query_helpers.h"
#include "db/row_records.h"
#include "db/sync_meta.h"
#include "base/uuid.h"
#include "sales/pricing.h"
#include "db/outbox.h"
#include "sales/sale_events.h"
#include "db/sync_state.h"

namespace carbunex {

namespace {

struct RegisterId {
  std::int64_t id = 0;
};
constexpr auto fields(const RegisterId*) { return record("RegisterId", field("id", &RegisterId::id)); }

// The four conditions of "this terminal's open register", with ?1 the
// terminal name, ?2 this device and ?3 this branch.
constexpr const char* kOpenRegisterWhere =
    "WHERE cr.status = 'open'\n"
    "AND COALESCE(cr.branch_code, 'SUC-01') = ?3\n"
    "AND COALESCE(cr.terminal_name, 'Caja Principal') = ?1\n"
    "AND (COALESCE(cr.origin_device_id, '') = '' OR cr.origin_device_id = ?2)\n";

constexpr const char* kRegisterColumns =
    "SELECT cr.id, COALESCE(cr.branch_code, 'SUC-01') AS branch_code, "
    "COALESCE(cr.terminal_name, 'Caja Principal') AS terminal_name, u.full_name AS opened_by_name, "
    "cr.opened_at, cr.opening_usd, cr.opening_bs\n"
    "FROM cash_registers cr\n"
    "JOIN users u ON u.id = cr.opened_by\n";

std::vector<SqlParam> rule_params(std::string_view terminal_name, const RegisterScope& scope) {
  return {std::string(terminal_name), scope.device_id, scope.branch_code};
}

// A register row of kRegisterColumns with its running totals added.
ActiveRegisterDto with_totals(const Connection& conn, ActiveRegisterDto dto) {
  RegisterSalesTotals totals = register_sales_totals(conn, dto.id);
  dto.sales_count = totals.count;
  dto.total_sold_usd = round2(totals.total_usd);
  dto.total_sold_bs = round2(totals.total_bs);
  return dto;
}

// The one register of the query, or nullopt when there is none or its row
// does not read.
std::optional<ActiveRegisterDto> one_register(const Connection& conn, const std::string& sql,
                                              const std::vector<SqlParam>& params) {
  // The running totals are worked out here, not read from the row.
  auto found = query_one<ActiveRegisterDto>(conn, sql, params, {"sales_count", "total_sold_usd", "total_sold_bs"});
  if (!found || !*found) return std::nullopt;
  return with_totals(conn, std::move(**found));
}

// An opening amount below zero, or not a number, is an empty drawer.
double opening_amount(double v) { return (std::isfinite(v) && v > 0.0) ? round2(v) : 0.0; }

}  // namespace

RegisterScope read_register_scope(const Connection& conn) {
  return RegisterScope{ensure_device_id(conn), local_branch_code(conn)};
}

Outcome<std::optional<std::int64_t>> find_open_register_id(const Connection& conn, std::string_view terminal_name,
                                                           const RegisterScope& scope) {
  std::string sql = "SELECT cr.id FROM cash_registers cr\n";
  sql += kOpenRegisterWhere;
  sql += "ORDER BY cr.id DESC LIMIT 1";
  auto found = query_one<RegisterId>(conn, sql, rule_params(terminal_name, scope));
  if (!found) return fail(found.error());
  if (!*found) return std::optional<std::int64_t>{};
  return std::optional<std::int64_t>{(*found)->id};
}

Outcome<std::optional<std::int64_t>> find_open_register_id(const Connection& conn, std::string_view terminal_name) {
  return find_open_register_id(conn, terminal_name, read_register_scope(conn));
}

std::optional<ActiveRegisterDto> read_active_register(const Connection& conn, std::string_view terminal_name) {
  RegisterScope scope = read_register_scope(conn);
  std::string sql = kRegisterColumns;
  sql += kOpenRegisterWhere;
  sql += "ORDER BY cr.id DESC LIMIT 1";
  return one_register(conn, sql, rule_params(terminal_name, scope));
}

std::optional<ActiveRegisterDto> read_register_by_id(const Connection& conn, std::int64_t register_id) {
  std::string sql = kRegisterColumns;
  sql += "WHERE cr.id = ?1";
  return one_register(conn, sql, {register_id});
}

Outcome<ActiveRegisterDto> open_register(const Store& store, const ActiveUser& user, std::string_view terminal_name,
                                         double opening_usd, double opening_bs) {
  if (auto allowed = check_role_allowed(user.role, kCounterRoles); !allowed) return fail(allowed.error());
  const Connection& conn = store.conn;
  // The check for an open shift and the new shift share one transaction, so
  // a second process on the same file cannot open the terminal in between.
  auto tx = Transaction::begin(conn);
  if (!tx) return fail(tx.error());

  RegisterScope scope = read_register_scope(conn);
  // A failed check must not be read as "no shift open": that would let a
  // second shift open on the same terminal, so the error is the answer.
  std::string count_sql = "SELECT COUNT(*) FROM cash_registers cr\n";
  count_sql += kOpenRegisterWhere;
  auto open_count = conn.query_int(count_sql, rule_params(terminal_name, scope));
  if (!open_count) return fail(open_count.error());
  if (*open_count >= 1) return fail(fmt::format("Ya existe un turno de caja abierto en {}.", terminal_name));

  std::string sync_uuid = new_uuid_v4();
  std::string opened_at = store.now();
  double usd = opening_amount(opening_usd);
  double bs = opening_amount(opening_bs);
  auto inserted = conn.execute(
      "INSERT INTO cash_registers (sync_uuid, origin_device_id, branch_code, terminal_name, opened_by, opened_at, "
      "opening_usd, opening_bs, status) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, 'open')",
      {sync_uuid, scope.device_id, scope.branch_code, std::string(terminal_name), user.id, opened_at, usd, bs});
  if (!inserted) return fail(inserted.error());
  std::int64_t id = conn.last_insert_rowid();

  write_audit_log(store, user.id, "REGISTER_OPEN", fmt::format("Caja #{} abierta ({})", id, terminal_name));
  if (outbox_recording(conn)) {
    if (auto payload = register_opened_payload(conn, id)) {
      (void)enqueue_outbox_event(store, "register_opened", *payload);
    }
  }
  if (auto committed = tx->commit(); !committed) return fail(committed.error());

  ActiveRegisterDto dto;
  dto.id = id;
  dto.branch_code = scope.branch_code;
  dto.terminal_name = std::string(terminal_name);
  dto.opened_by_name = user.full_name;
  dto.opened_at = opened_at;
  dto.opening_usd = usd;
  dto.opening_bs = bs;
  return dto;
}

Outcome<std::optional<ActiveRegisterDto>> get_active_register(const Connection& conn, std::string_view terminal_name) {
  return read_active_register(conn, terminal_name);
}

Outcome<std::vector<ActiveRegisterDto>> list_all_open_registers(const Connection& conn, const ActiveUser& user) {
  if (auto allowed = check_role_allowed(user.role, kOwnerSupervisor); !allowed) return fail(allowed.error());

  std::string sql = kRegisterColumns;
  sql += "WHERE cr.status = 'open'\nORDER BY cr.id ASC";
  auto rows = query_rows<ActiveRegisterDto>(conn, sql, {}, {"sales_count", "total_sold_usd", "total_sold_bs"});
  if (!rows) return fail(rows.error());
  for (auto& dto : *rows) dto = with_totals(conn, std::move(dto));
  return rows;
}

}  // namespace carbunex
