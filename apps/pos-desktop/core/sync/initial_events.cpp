/*
 * Turns the whole store database into an ordered list of change events and hands each one to a
 * sink as soon as it is built. stream_initial_events reads the settings, categories, users,
 * products, cash registers, sales, layaways and expenses in that order, each table in ascending
 * id. Every event goes through EventList, which gives it a fresh v4 uuid and dates it either by
 * its own row or by the one build time read from store.now() at the start. EventList keeps the
 * sink's first fault, drops every later event and reports the fault through done(). A query fault
 * ends the walk at once, while a user, product, register or sale snapshot that cannot be built is
 * skipped. build_initial_events uses a sink that collects the events into a vector.
 */
#include "sync/initial_events.h"

#include <cstdint>
#include <utility>

#include "auth/user_lookups.h"
#include "base/uuid.h"
#include "cash/cash_events.h"
#include "catalog/catalog_events.h"
#include "db/outbox.h"
#include "db/row_records.h"
#include "db/sync_meta.h"
#include "db/sync_payloads.h"
#include "sales/layaway_events.h"
#include "sales/sale_events.h"

namespace carbunex {

namespace {

using nlohmann::json;

// Hands each event to the sink as it is made; the first fault of the sink
// stops the walk (every loop below asks failed()).
class EventList {
 public:
  // The sink is held by reference, so it must outlive the list; stream_initial_events builds the
  // list on its own stack from its own parameter, which meets this.
  EventList(std::string build_time, const InitialEventSink& sink) : build_time_(std::move(build_time)), sink_(sink) {}

  void add(std::string type, json payload) { add_dated(std::move(type), std::move(payload), build_time_); }
  void add_dated(std::string type, json payload, std::string created_at) {
    // Once a fault is stored, no later event reaches the sink and no uuid is made for it, so the
    // sink never sees an event that comes after the one it rejected.
    if (!fault_.empty()) return;
    auto r = sink_({new_uuid_v4(), std::move(type), std::move(payload), std::move(created_at)});
    if (!r) fault_ = r.error();
  }
  bool failed() const { return !fault_.empty(); }
  // Row callbacks return this value, so a sink fault becomes a failed Done and ends the row walk
  // that produced it.
  Done done() const {
    if (failed()) return fail(fault_);
    return {};
  }

 private:
  std::string build_time_;
  const InitialEventSink& sink_;
  std::string fault_;
};

// Runs `sql` (no parameters) and hands every row to on_row as a T; the
// first fault of the query, of a row or of on_row ends the walk.
template <class T, class OnRow>
Done each_row(const Connection& conn, std::string_view sql, OnRow&& on_row) {
  // The empty braces are the parameter list, so `sql` must not contain placeholders.
  return for_each_record<T>(conn, sql, {}, std::forward<OnRow>(on_row));
}

// The ids (or id and status) of a table, read whole before any snapshot
// builder runs its own queries; a row that does not read is passed over.
struct IdStatus {
  std::int64_t id = 0;
  std::string status;
};
constexpr auto fields(const IdStatus*) {
  return record("IdStatus", field("id", &IdStatus::id), field("status", &IdStatus::status));
}
// With DamagedRow::skip, a row that does not read is dropped, not failed. The queries built by
// row_ids select only id, so that call names "status" in the argument that the status query leaves
// empty.
Outcome<std::vector<IdStatus>> ids_of(const Connection& conn, std::string_view sql, bool with_status) {
  if (with_status) return query_rows<IdStatus>(conn, sql, {}, {}, DamagedRow::skip);
  return query_rows<IdStatus>(conn, sql, {}, {"status"}, DamagedRow::skip);
}

struct CategoryRow {
  std::string sync_uuid;
  std::string name;
  std::string created_at;
};
constexpr auto fields(const CategoryRow*) {
  using R = CategoryRow;
  return record("CategoryRow", field("sync_uuid", &R::sync_uuid), field("name", &R::name),
                field("created_at", &R::created_at));
}

// COALESCE turns a NULL sync_uuid into '', so such a row travels with an empty uuid and none is
// written back. Unlike snapshots, a category row that does not read fails the whole build.
Done add_categories(const Connection& conn, EventList& list) {
  return each_row<CategoryRow>(
      conn, "SELECT COALESCE(sync_uuid, '') AS sync_uuid, name, created_at FROM categories ORDER BY id ASC",
      [&](CategoryRow&& r) -> Done {
        // The event is dated by the category's own created_at, not by the build time.
        list.add_dated("category_upsert", category_upsert_payload(r.sync_uuid, r.name, r.created_at), r.created_at);
        return list.done();
      });
}

// A snapshot per id; one that cannot be built is left out.
template <class Builder>
Done add_snapshots(const Connection& conn, const Outcome<std::vector<std::int64_t>>& ids, const char* type,
                   Builder&& build, EventList& list) {
  // A failed id query fails the build, but a build(conn, id) that yields nothing only leaves that
  // one id out.
  if (!ids) return fail(ids.error());
  for (std::int64_t id : *ids) {
    if (list.failed()) break;
    if (auto payload = build(conn, id)) list.add(type, std::move(*payload));
  }
  // A sink fault is not returned from here. The later steps add nothing, and the final list.done()
  // in stream_initial_events reports the fault.
  return {};
}

// The ids of a table's rows; a row that does not read is passed over.
Outcome<std::vector<std::int64_t>> row_ids(const Connection& conn, std::string_view sql) {
  auto rows = ids_of(conn, sql, false);
  if (!rows) return fail(rows.error());
  std::vector<std::int64_t> ids;
  ids.reserve(rows->size());
  for (const auto& row : *rows) ids.push_back(row.id);
  return ids;
}

// Each register gets register_opened; only a row whose status is "closed" also gets
// register_closed. The close does not depend on the opening, so a register whose opening cannot be
// built still sends its close.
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
    // A voided sale's mark follows its snapshot, so a sale that cannot be built loses both events.
    if (!sale) continue;  // neither the sale nor its void marker
    list.add("sale_completed", std::move(*sale));
    if (row.status != "voided") continue;
    // Only the mark: the sale's stock already travels in its products.
    list.add("sale_voided", to_rpc_json(SaleVoidMarkPayload{sync_uuid_for(conn, "sales", row.id), {}}));
  }
  return {};
}

// A layaway row; its quantity must fit the event's 32-bit member.
struct LayawayRow {
  std::string sync_uuid;
  std::string customer_name;
  std::string customer_phone;
  std::int64_t variant_id = 0;
  // A stored qty beyond the 32-bit range does not read. Because each_row does not skip damaged
  // rows, that fails the whole build with the database's column-type error.
  std::int32_t qty = 0;
  double total_usd = 0.0;
  double paid_usd = 0.0;
  std::string status;
  std::string created_at;
};
constexpr auto fields(const LayawayRow*) {
  using R = LayawayRow;
  return record("LayawayRow", field("sync_uuid", &R::sync_uuid), field("customer_name", &R::customer_name),
                field("customer_phone", &R::customer_phone), field("variant_id", &R::variant_id),
                field("qty", &R::qty), field("total_usd", &R::total_usd), field("paid_usd", &R::paid_usd),
                field("status", &R::status), field("created_at", &R::created_at));
}

Done add_layaways(const Connection& conn, EventList& list) {
  return each_row<LayawayRow>(
      conn,
      "SELECT COALESCE(sync_uuid, '') AS sync_uuid, customer_name, customer_phone, variant_id, qty, total_usd, "
      "paid_usd, status, created_at FROM layaways ORDER BY id ASC",
      [&](LayawayRow&& r) -> Done {
        LayawayCreatedEvent e;
        e.sync_uuid = std::move(r.sync_uuid);
        e.customer_name = std::move(r.customer_name);
        e.customer_phone = std::move(r.customer_phone);
        // This is looked up for each row; a layaway whose variant row no longer exists travels
        // with an empty variant_uuid.
        e.variant_uuid = sync_uuid_for(conn, "product_variants", r.variant_id);
        e.qty = r.qty;
        e.total_usd = r.total_usd;
        e.paid_usd = r.paid_usd;
        e.status = std::move(r.status);
        // This copies rather than moves because r.created_at is moved on the next line to date the
        // event; if the order of the two steps were swapped, the payload would get an empty
        // string.
        e.created_at = r.created_at;
        list.add_dated("layaway_created", layaway_created_payload(e), std::move(r.created_at));
        return list.done();
      });
}

Done add_expenses(const Connection& conn, EventList& list) {
  // Rows read straight into the RPC payload type, so each selected column must match a field of
  // ExpenseUpsertPayload by name.
  return each_row<ExpenseUpsertPayload>(
      conn,
      "SELECT sync_uuid, branch_code, category, description, currency, amount_original, amount_usd, "
      "amount_bs, bcv_rate_used, payment_method, deduct_from_register, expense_date, notes, created_at "
      "FROM business_expenses ORDER BY id ASC",
      // created_at is NOT NULL in the table, so the payload always carries it.
      [&](ExpenseUpsertPayload&& p) -> Done {
        std::string created_at = p.created_at.value_or("");
        list.add_dated("expense_upsert", to_rpc_json(p), std::move(created_at));
        return list.done();
      });
}

}  // namespace

// nlohmann's default object keeps its keys sorted, so the dumped text always starts with
// "created_at" whatever order is listed here.
json envelope_json(const SyncEventEnvelope& e) {
  return json{{"event_uuid", e.event_uuid},
              {"event_type", e.event_type},
              {"payload", e.payload},
              {"created_at", e.created_at}};
}

// The build time is read once here, so every event not dated by its own row carries the same time.
Done stream_initial_events(const Store& store, const InitialEventSink& sink) {
  const Connection& conn = store.conn;
  EventList list(store.now(), sink);

  auto settings = build_settings_payload(conn);
  // If the settings row cannot be read, the build fails before any event reaches the sink.
  if (!settings) return fail(settings.error());
  list.add("settings_upsert", std::move(*settings));

  // The steps run in a fixed order so that every build lists the tables the same way; each step's
  // failure ends the stream with its text.
  if (auto ok = add_categories(conn, list); !ok) return fail(ok.error());
  if (auto ok = add_snapshots(conn, list_user_ids(conn), "user_upsert", user_upsert_payload, list);
      !ok) {
    return fail(ok.error());
  }
  if (auto ok = add_snapshots(conn, row_ids(conn, "SELECT id FROM products ORDER BY id ASC"), "product_upsert",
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

// The collecting sink never fails, so only database faults can end this build early.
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
