/*
 * Keeps the table of branches: it creates remote branches and builds the owner's or supervisor's
 * overview of every branch. create_branch checks the role and the name, makes sure the local row
 * exists, and then, in one transaction, picks a free code, inserts the branch with a zero stock
 * line for every product variant, and writes an audit row. list_branches_summary scans today's
 * completed sales once into a map keyed by branch code. It then walks the branch rows and runs
 * per-branch count queries for open registers and units in stock.
 */
#include "branches/branch_registry.h"

#include <cstdio>
#include <map>

#include "base/local_dates.h"
#include "base/rounding.h"
#include "base/text.h"
#include "base/uuid.h"
#include "db/row_records.h"
#include "db/audit_log.h"
#include "db/local_branch.h"
#include "db/query_helpers.h"

namespace carbunex {

namespace {

// Copies every stored field, the sync secret included; clearing the secret for a supervisor is
// left to the caller. The per-day figures keep the DTO's own defaults.
BranchSummaryDto summary_of(const BranchRow& r) {
  BranchSummaryDto d;
  d.id = r.id;
  d.branch_uuid = r.branch_uuid;
  d.code = r.code;
  d.name = r.name;
  d.city = r.city;
  d.address = r.address;
  d.is_local = r.is_local;
  d.sync_secret = r.sync_secret;
  d.last_import_at = r.last_import_at;
  d.created_at = r.created_at;
  return d;
}

// The day's sale count and the unrounded dollar sum for one branch code; the sum is rounded only
// when it is copied into the DTO.
struct DayFigures {
  std::int64_t count = 0;
  double sum_usd = 0.0;
};

// Completed sales of today's local date per branch code. The dates are
// compared in memory, in the machine's zone; a failing query leaves the
// figures gathered so far.
// A completed sale as the day's figures count it.
struct SaleOfDay {
  std::string branch_code;
  double total_usd = 0.0;
  std::string created_at;
};
// Lists the members for the record helpers under the same names the query below selects, so the
// names and the SELECT aliases must stay matched.
constexpr auto fields(const SaleOfDay*) {
  return record("SaleOfDay", field("branch_code", &SaleOfDay::branch_code),
                field("total_usd", &SaleOfDay::total_usd), field("created_at", &SaleOfDay::created_at));
}

// A sale whose branch_code is null is counted under SUC-01. Its figures land in the map under that
// code.
std::map<std::string, DayFigures> todays_sales_by_code(const Connection& conn, const LocalDate& today) {
  std::map<std::string, DayFigures> out;
  LocalDateLookup dates;
  // A row that does not read is passed over; a failing step keeps what
  // was gathered.
  (void)for_each_record<SaleOfDay>(
      conn,
      "SELECT COALESCE(branch_code, 'SUC-01') AS branch_code, total_usd, created_at FROM sales "
      "WHERE status = 'completed'",
      {},
      [&](SaleOfDay&& sale) {
        // A created_at that does not parse gives no date and is skipped. So is one that falls on
        // another local day, for example 23:00 of the previous day under UTC.
        auto date = dates.date_of(sale.created_at);
        if (!date || *date != today) return;
        // operator[] makes a zeroed entry on a code's first sale. Codes with no branch row, such
        // as the test's SUC-09, still get an entry, but no branch ever looks them up.
        DayFigures& f = out[sale.branch_code];
        f.count += 1;
        f.sum_usd += sale.total_usd;
      },
      {}, DamagedRow::skip);
  return out;
}

// A failing query or an empty result reads as 0, so one broken figure shows as zero instead of
// failing the whole overview.
std::int64_t count_or_zero(const Connection& conn, std::string_view sql, const std::vector<SqlParam>& params) {
  return conn.query_int(sql, params).value_or(0);
}

}  // namespace

// is_local DESC puts the local row (1) before remote rows (0). The overview and its tests rely on
// index 0 being the local branch.
Outcome<std::vector<BranchRow>> load_branch_rows(const Connection& conn) {
  return query_rows<BranchRow>(
      conn,
      "SELECT id, branch_uuid, code, name, city, address, is_local, sync_secret, last_import_at, created_at "
      "FROM branches ORDER BY is_local DESC, id ASC",
      {}, {}, DamagedRow::skip);
}

std::string branch_code_for(std::int64_t number) {
  char buf[32];
  // %02lld pads only up to two digits: 2 gives "SUC-02" and 100 gives "SUC-100". The 32-byte
  // buffer holds "SUC-" plus any long long.
  std::snprintf(buf, sizeof buf, "SUC-%02lld", static_cast<long long>(number));
  return buf;
}

Outcome<BranchSummaryDto> create_branch(const Store& store, const ActiveUser& user, const CreateBranchInput& input) {
  // The role is checked before any trimming or database access, so a refused caller writes
  // nothing.
  if (auto ok = check_role_allowed(user.role, kOwnerOnly); !ok) return fail(ok.error());
  BranchRow row;
  row.name = trim_text(input.name);
  // A name made only of spaces trims to empty and is refused before the database is touched.
  if (row.name.empty()) return fail(kBranchNameRequiredText);
  row.city = trim_text(input.city);
  row.address = trim_text(input.address);

  const Connection& conn = store.conn;
  // This runs before the transaction opens, so the local row is already counted by COUNT(*) below.
  // A later failure leaves that local row in place.
  if (auto ok = ensure_local_branch(store); !ok) return fail(ok.error());
  auto tx = Transaction::begin(conn);
  if (!tx) return fail(tx.error());

  // The count gives the next number; codes freed by renumbering or taken
  // out of order are skipped until a free one comes up.
  std::int64_t number = conn.query_int("SELECT COUNT(*) FROM branches").value_or(0) + 1;
  row.code = branch_code_for(number);
  // Example: the local row plus SUC-02 and SUC-04 give a count of 3, so the first try is SUC-04.
  // That code is taken, so the loop moves on and returns SUC-05.
  while (conn.query_int("SELECT COUNT(*) FROM branches WHERE code = ?1", {row.code}).value_or(0) > 0) {
    row.code = branch_code_for(++number);
  }
  // Two separate v4 UUIDs, so the branch's identity and its sync secret never share a value.
  row.branch_uuid = new_uuid_v4();
  row.sync_secret = new_uuid_v4();
  row.created_at = store.now();

  if (auto r = conn.execute(
          "INSERT INTO branches (branch_uuid, code, name, city, address, is_local, sync_secret, created_at) "
          "VALUES (?1, ?2, ?3, ?4, ?5, 0, ?6, ?7)",
          {row.branch_uuid, row.code, row.name, row.city, row.address, row.sync_secret, row.created_at});
      !r) {
    return fail(r.error());
  }
  row.id = conn.last_insert_rowid();
  // One row per product variant, stock 0, list-1 price from the product and updated_at equal to
  // the branch's created_at. A variant without a sync_uuid gets the empty text; two such variants
  // make this insert fail.
  if (auto r = conn.execute(
          "INSERT INTO branch_stocks (branch_id, variant_uuid, product_name, category, sku, size, color, "
          "price_list1_usd, stock, updated_at) "
          "SELECT ?1, COALESCE(v.sync_uuid, ''), p.name, p.category, v.sku, v.size, v.color, p.price_list1_usd, 0, ?2 "
          "FROM product_variants v JOIN products p ON p.id = v.product_id",
          {row.id, row.created_at});
      !r) {
    return fail(r.error());
  }
  // The audit row is written inside the same transaction, so it is kept only if the commit
  // succeeds. Its own result is not checked.
  write_audit_log(store, user.id, "BRANCH_CREATE", "Sucursal " + row.code + " (" + row.name + ") creada");
  if (auto c = tx->commit(); !c) return fail(c.error());
  return summary_of(row);
}

Outcome<std::vector<BranchSummaryDto>> list_branches_summary(const Store& store, const ActiveUser& user) {
  if (auto ok = check_role_allowed(user.role, kOwnerSupervisor); !ok) return fail(ok.error());
  const Connection& conn = store.conn;
  if (auto ok = ensure_local_branch(store); !ok) return fail(ok.error());
  // Sales are scanned once for all branches, before the branch rows are read. The day comes from
  // the store's clock.
  const auto figures = todays_sales_by_code(conn, store.clock.today());
  auto rows = load_branch_rows(conn);
  if (!rows) return fail(rows.error());

  const bool sees_secrets = user.role == UserRole::owner;
  std::vector<BranchSummaryDto> out;
  out.reserve(rows->size());
  for (const BranchRow& row : *rows) {
    BranchSummaryDto d = summary_of(row);
    if (!sees_secrets && !row.is_local) d.sync_secret.clear();
    d.open_registers_count = count_or_zero(
        conn, "SELECT COUNT(*) FROM cash_registers WHERE COALESCE(branch_code, 'SUC-01') = ?1 AND status = 'open'",
        {row.code});
    // The local branch's units are the sum of its own variants' stock; a remote branch's units
    // come from its lines in branch_stocks.
    d.total_units_stock =
        row.is_local ? count_or_zero(conn, "SELECT COALESCE(SUM(stock), 0) FROM product_variants", {})
                     : count_or_zero(conn, "SELECT COALESCE(SUM(stock), 0) FROM branch_stocks WHERE branch_id = ?1",
                                     {row.id});
    if (auto it = figures.find(row.code); it != figures.end()) {
      d.today_sales_count = it->second.count;
      // Rounding here makes 1.10 + 2.20 + 3.30 compare equal to 6.6, as the overview test expects.
      d.today_sales_usd = round2(it->second.sum_usd);
    }
    out.push_back(std::move(d));
  }
  return out;
}

}  // namespace carbunex
