#include "sync/initial_events.h"

#include <cstdint>
#include <limits>
#include <utility>

#include "base/uuid.h"
#include "cash/cash_events.h"
#include "catalog/catalog_events.h"
#include "db/outbox.h"
#include "db/row_reader.h"
#include "db/sync_meta.h"
#include "sales/layaway_events.h"
#include "sales/sale_events.h"

namespace carbunex {

namespace {

using nlohmann::json;

// Hands each event to the sink as it is made; the first fault of the sink
// stops the walk (every loop below asks failed()).
class EventList {
 public:
  EventList(std::string build_time, const InitialEventSink& sink) : build_time_(std::move(build_time)), sink_(sink) {}

  void add(std::string type, json payload) { add_dated(std::move(type), std::move(payload), build_time_); }
  void add_dated(std::string type, json payload, std::string created_at) {
    if (!fault_.empty()) return;
    auto r = sink_({new_uuid_v4(), std::move(type), std::move(payload), std::move(created_at)});
    if (!r) fault_ = r.error();
  }
  bool failed() const { return !fault_.empty(); }
  Done done() const {
    if (failed()) return fail(fault_);
    return {};
  }

 private:
  std::string build_time_;
  const InitialEventSink& sink_;
  std::string fault_;
};

// Runs `sql` (no parameters) and calls on_row(reader) for every row; the
// first fault of a query or of a row ends the walk with its text.
template <class OnRow>
Done each_row(const Connection& conn, std::string_view sql, OnRow&& on_row) {
  auto st = conn.prepare(sql);
  if (!st) return fail(st.error());
  while (true) {
    auto row = st->step();
    if (!row) return fail(row.error());
    if (!*row) return {};
    RowReader r{*st, {}};
    if (auto ok = on_row(r); !ok) return ok;
  }
}

// The ids (or id and status) of a table, read whole before any snapshot
// builder runs its own queries; a row that does not read is passed over.
struct IdStatus {
  std::int64_t id = 0;
  std::string status;
};
Outcome<std::vector<IdStatus>> ids_of(const Connection& conn, std::string_view sql, bool with_status) {
  std::vector<IdStatus> out;
  auto walked = each_row(conn, sql, [&](RowReader& r) -> Done {
    IdStatus row{r.integer(0), with_status ? r.text(1) : std::string()};
    if (r.error.empty()) out.push_back(std::move(row));
    return {};
  });
  if (!walked) return fail(walked.error());
  return out;
}

Done add_categories(const Connection& conn, EventList& list) {
  return each_row(conn, "SELECT COALESCE(sync_uuid, ''), name, created_at FROM categories ORDER BY id ASC",
                  [&](RowReader& r) -> Done {
                    std::string uuid = r.text(0);
                    std::string name = r.text(1);
                    std::string created_at = r.text(2);
                    if (!r.error.empty()) return fail(r.error);
                    list.add_dated("category_upsert", category_upsert_payload(uuid, name, created_at), created_at);
                    return list.done();
                  });
}

// A snapshot per id; one that cannot be built is left out.
template <class Builder>
Done add_snapshots(const Connection& conn, std::string_view sql, const char* type, Builder&& build, EventList& list) {
  auto ids = ids_of(conn, sql, false);
  if (!ids) return fail(ids.error());
  for (const auto& row : *ids) {
    if (list.failed()) break;
    if (auto payload = build(conn, row.id)) list.add(type, std::move(*payload));
  }
  return {};
}

Done add_registers(const Connection& conn, EventList& list) {
  auto rows = ids_of(conn, "SELECT id, status FROM cash_registers ORDER BY id ASC", true);
  if (!rows) return fail(rows.error());
  for (const auto& row : *rows) {
    if (list.failed()) break;
    if (auto opened = register_opened_payload(conn, row.id)) list.add("register_opened", std::move(*opened));
    if (row.status != "closed") continue;
    if (auto closed = register_closed_payload(conn, row.id)) list.add("register_closed", std::move(*closed));
  }
  return {};
}

Done add_sales(const Connection& conn, EventList& list) {
  auto rows = ids_of(conn, "SELECT id, status FROM sales ORDER BY id ASC", true);
  if (!rows) return fail(rows.error());
  for (const auto& row : *rows) {
    if (list.failed()) break;
    auto sale = sale_completed_payload(conn, row.id);
    if (!sale) continue;  // neither the sale nor its void marker
    list.add("sale_completed", std::move(*sale));
    if (row.status != "voided") continue;
    // Only the mark: the sale's stock already travels in its products.
    list.add("sale_voided", to_rpc_json(SaleVoidMarkPayload{sync_uuid_for(conn, "sales", row.id), {}}));
  }
  return {};
}

Done add_layaways(const Connection& conn, EventList& list) {
  return each_row(conn,
                  "SELECT COALESCE(sync_uuid, ''), customer_name, customer_phone, variant_id, qty, total_usd, "
                  "paid_usd, status, created_at FROM layaways ORDER BY id ASC",
                  [&](RowReader& r) -> Done {
                    LayawayCreatedEvent e;
                    e.sync_uuid = r.text(0);
                    e.customer_name = r.text(1);
                    e.customer_phone = r.text(2);
                    std::int64_t variant_id = r.integer(3);
                    std::int64_t qty = r.integer(4);
                    e.total_usd = r.real(5);
                    e.paid_usd = r.real(6);
                    e.status = r.text(7);
                    std::string created_at = r.text(8);
                    if (!r.error.empty()) return fail(r.error);
                    if (qty < std::numeric_limits<std::int32_t>::min() ||
                        qty > std::numeric_limits<std::int32_t>::max()) {
                      return fail(bad_column_text(4));
                    }
                    e.qty = static_cast<std::int32_t>(qty);
                    e.variant_uuid = sync_uuid_for(conn, "product_variants", variant_id);
                    e.created_at = created_at;
                    list.add_dated("layaway_created", layaway_created_payload(e), std::move(created_at));
                    return list.done();
                  });
}

Done add_expenses(const Connection& conn, EventList& list) {
  return each_row(conn,
                  "SELECT sync_uuid, branch_code, category, description, currency, amount_original, amount_usd, "
                  "amount_bs, bcv_rate_used, payment_method, deduct_from_register, expense_date, notes, created_at "
                  "FROM business_expenses ORDER BY id ASC",
                  [&](RowReader& r) -> Done {
                    std::string uuid = r.text(0);
                    ExpenseItemDto e;
                    e.branch_code = r.text(1);
                    e.category = r.text(2);
                    e.description = r.text(3);
                    e.currency = r.text(4);
                    e.amount_original = r.real(5);
                    e.amount_usd = r.real(6);
                    e.amount_bs = r.real(7);
                    e.bcv_rate_used = r.real(8);
                    e.payment_method = r.text(9);
                    e.deduct_from_register = r.flag(10);
                    e.expense_date = r.text(11);
                    e.notes = r.text(12);
                    e.created_at = r.text(13);
                    if (!r.error.empty()) return fail(r.error);
                    list.add_dated("expense_upsert", expense_upsert_payload(uuid, e), e.created_at);
                    return list.done();
                  });
}

}  // namespace

json envelope_json(const SyncEventEnvelope& e) {
  return json{{"event_uuid", e.event_uuid},
              {"event_type", e.event_type},
              {"payload", e.payload},
              {"created_at", e.created_at}};
}

Done stream_initial_events(const Store& store, const InitialEventSink& sink) {
  const Connection& conn = store.conn;
  EventList list(store.now(), sink);

  auto settings = build_settings_payload(conn);
  if (!settings) return fail(settings.error());
  list.add("settings_upsert", std::move(*settings));

  if (auto ok = add_categories(conn, list); !ok) return fail(ok.error());
  if (auto ok = add_snapshots(conn, "SELECT id FROM users ORDER BY id ASC", "user_upsert", user_upsert_payload, list);
      !ok) {
    return fail(ok.error());
  }
  if (auto ok = add_snapshots(conn, "SELECT id FROM products ORDER BY id ASC", "product_upsert",
                              product_upsert_payload, list);
      !ok) {
    return fail(ok.error());
  }
  if (auto ok = add_registers(conn, list); !ok) return fail(ok.error());
  if (auto ok = add_sales(conn, list); !ok) return fail(ok.error());
  if (auto ok = add_layaways(conn, list); !ok) return fail(ok.error());
  if (auto ok = add_expenses(conn, list); !ok) return fail(ok.error());
  return list.done();
}

Outcome<std::vector<SyncEventEnvelope>> build_initial_events(const Store& store) {
  std::vector<SyncEventEnvelope> out;
  InitialEventSink keep = [&](SyncEventEnvelope&& e) -> Done {
    out.push_back(std::move(e));
    return {};
  };
  if (auto ok = stream_initial_events(store, keep); !ok) return fail(ok.error());
  return out;
}

}  // namespace carbunex
