#include "catalog/bulk_import.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "base/uuid.h"
#include "catalog/catalog_events.h"
#include "catalog/catalog_text.h"
#include "catalog/ean13.h"
#include "catalog/price_limits.h"
#include "db/audit_log.h"
#include "db/sync_meta.h"

namespace carbunex {

namespace {

constexpr std::size_t kMaxMessages = 15;
constexpr const char* kBulkUpdateNote = "Actualización masiva Excel/CSV";

bool equals_ascii_ci(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
           return lower(x) == lower(y);
         });
}

std::string ascii_lower(std::string s) {
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return s;
}

std::optional<std::string> non_empty_trimmed(const std::optional<std::string>& s) {
  if (!s) return std::nullopt;
  std::string t = trim_text(*s);
  if (t.empty()) return std::nullopt;
  return t;
}

// A row as the import writes it. A field that is none came blank: a new
// variant takes its default, an update keeps the stored value.
struct NormalRow {
  std::string name;
  std::optional<std::string> category;
  std::optional<std::string> brand;
  std::optional<double> cost;
  double price1 = 0.0;
  std::optional<double> price2;
  std::optional<std::string> size;
  std::optional<std::string> color;
  std::optional<std::int64_t> stock;
  std::optional<std::int64_t> min_stock;
  std::optional<std::string> sku;
  std::optional<std::string> barcode;

  std::string category_or_default() const { return category.value_or("General"); }
};

// Finite prices and costs above the shared bound refuse the row, so that no
// total made from them can overflow. Values that are not finite keep their
// own rules below (a cost or a list-2 price that is not finite is dropped).
Done check_row_amounts(const BulkImportProductRow& row) {
  auto finite = [](std::optional<double> v) { return v && std::isfinite(*v) ? v : std::nullopt; };
  for (auto price : {finite(row.price_list1_usd), finite(row.price_list2_usd)}) {
    if (auto ok = check_amount_bound(price, kPriceTooLargeText); !ok) return ok;
  }
  return check_amount_bound(finite(row.cost_usd), kCostTooLargeText);
}

NormalRow normalise(const BulkImportProductRow& row, std::string name) {
  NormalRow n;
  n.name = std::move(name);
  n.category = non_empty_trimmed(row.category);
  n.brand = non_empty_trimmed(row.brand);
  if (row.cost_usd) n.cost = (std::isfinite(*row.cost_usd) && *row.cost_usd >= 0.0) ? round2(*row.cost_usd) : 0.0;
  n.price1 = round2(row.price_list1_usd);
  if (row.price_list2_usd && std::isfinite(*row.price_list2_usd) && *row.price_list2_usd > 0.0) {
    n.price2 = round2(*row.price_list2_usd);
  }
  n.size = non_empty_trimmed(row.size);
  n.color = non_empty_trimmed(row.color);
  if (row.stock) n.stock = std::max(*row.stock, 0);
  if (row.min_stock) n.min_stock = std::max(*row.min_stock, 0);
  n.sku = non_empty_trimmed(row.sku);
  n.barcode = non_empty_trimmed(row.barcode);
  return n;
}

// The statements of the import, prepared once and reused for every row.
struct Statements {
  Statement category, by_sku, by_barcode, update_product, update_variant, movement, sku_count, barcode_count,
      insert_product, insert_variant, savepoint, release, rollback_to, run_savepoint, run_release, run_rollback_to;

  static Outcome<Statements> prepare(const Connection& c) {
    Statements s;
    struct Item {
      Statement* st;
      const char* sql;
    };
    const Item items[] = {
        {&s.category, "INSERT OR IGNORE INTO categories (sync_uuid, name, created_at) VALUES (?1, ?2, ?3)"},
        {&s.by_sku, "SELECT id, product_id, stock FROM product_variants WHERE sku = ?1 LIMIT 1"},
        {&s.by_barcode, "SELECT id, product_id, stock FROM product_variants WHERE barcode = ?1 LIMIT 1"},
        {&s.update_product,
         "UPDATE products SET name=?1, category=COALESCE(?2, category), brand=COALESCE(?3, brand), "
         "cost_usd=COALESCE(?4, cost_usd), price_list1_usd=?5, price_list2_usd=COALESCE(?6, price_list2_usd), "
         "active=1 WHERE id=?7"},
        {&s.update_variant,
         "UPDATE product_variants SET size=COALESCE(?1, size), color=COALESCE(?2, color), "
         "stock=COALESCE(?3, stock), min_stock=COALESCE(?4, min_stock), barcode=COALESCE(?5, barcode) WHERE id=?6"},
        {&s.movement,
         "INSERT INTO inventory_movements (variant_id, movement_type, qty_delta, note, user_id, created_at) "
         "VALUES (?1, ?2, ?3, ?4, ?5, ?6)"},
        {&s.sku_count, "SELECT COUNT(*) FROM product_variants WHERE sku = ?1"},
        {&s.barcode_count, "SELECT COUNT(*) FROM product_variants WHERE barcode = ?1"},
        {&s.insert_product,
         "INSERT INTO products (sync_uuid, name, category, brand, cost_usd, price_list1_usd, price_list2_usd, "
         "wholesale_mode, active, created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, 'none', 1, ?8)"},
        {&s.insert_variant,
         "INSERT INTO product_variants (sync_uuid, product_id, sku, barcode, size, color, stock, min_stock) "
         "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)"},
        {&s.savepoint, "SAVEPOINT import_row"},
        {&s.release, "RELEASE import_row"},
        {&s.rollback_to, "ROLLBACK TO import_row"},
        {&s.run_savepoint, "SAVEPOINT import_run"},
        {&s.run_release, "RELEASE import_run"},
        {&s.run_rollback_to, "ROLLBACK TO import_run"},
    };
    for (const Item& i : items) {
      auto st = c.prepare(i.sql);
      if (!st) return fail(st.error());
      *i.st = std::move(*st);
    }
    return s;
  }
};

// Runs a reused statement that returns no row.
Done run(Statement& st, const std::vector<SqlParam>& params) {
  st.reset();
  if (auto b = st.bind_all(params); !b) return b;
  auto r = st.step();
  if (!r) return fail(r.error());
  return {};
}

// The first row of a reused lookup; none when it finds nothing or fails.
bool lookup(Statement& st, const std::vector<SqlParam>& params) {
  st.reset();
  if (!st.bind_all(params)) return false;
  auto r = st.step();
  return r && *r;
}

std::int64_t count_of(Statement& st, const std::string& value) {
  std::int64_t n = lookup(st, {value}) ? st.get_int(0) : 0;
  st.reset();
  return n;
}

// One row's savepoint on the import's prepared statements (re-parsing the
// savepoint text for every row of a large import is a measurable share of
// its cost). Rolls the row back unless released.
class RowSavepoint {
 public:
  static Outcome<RowSavepoint> begin(Statements& s);
  RowSavepoint(RowSavepoint&& o) noexcept : s_(std::exchange(o.s_, nullptr)) {}
  RowSavepoint(const RowSavepoint&) = delete;
  RowSavepoint& operator=(const RowSavepoint&) = delete;
  ~RowSavepoint() {
    if (s_ == nullptr) return;
    (void)run(s_->rollback_to, {});
    (void)run(s_->release, {});
  }
  Done release() {
    auto r = run(s_->release, {});
    if (r) s_ = nullptr;
    return r;
  }

 private:
  explicit RowSavepoint(Statements* s) : s_(s) {}
  Statements* s_;
};

Outcome<RowSavepoint> RowSavepoint::begin(Statements& s) {
  if (auto r = run(s.savepoint, {}); !r) return fail(r.error());
  return RowSavepoint(&s);
}

struct Match {
  std::int64_t variant_id;
  std::int64_t product_id;
  std::int64_t stock;
  bool by_barcode;
};

// Read cursors are closed before the row's savepoint starts.
std::optional<Match> match_in(Statement& st, const std::string& value, bool by_barcode) {
  std::optional<Match> m;
  if (lookup(st, {value})) m = Match{st.get_int(0), st.get_int(1), st.get_int(2), by_barcode};
  st.reset();
  return m;
}

// The one rule that says which stored variant a row updates: its SKU, and
// when that finds nothing, its barcode. The import and its preview both ask
// here.
std::optional<Match> find_match(Statement& by_sku, Statement& by_barcode, const std::optional<std::string>& sku,
                                const std::optional<std::string>& barcode) {
  if (sku) {
    if (auto m = match_in(by_sku, *sku, false)) return m;
  }
  if (barcode) return match_in(by_barcode, *barcode, true);
  return std::nullopt;
}

std::optional<Match> find_match(Statements& s, const NormalRow& row) {
  return find_match(s.by_sku, s.by_barcode, row.sku, row.barcode);
}

// "Franela Oversize", or "Franela Oversize → Camisa" when the import
// renamed it; the products in the order rows first updated them, at most
// the message limit.
template <class NameOf>
std::vector<std::string> updated_names(const std::vector<std::int64_t>& order,
                                       const std::unordered_map<std::int64_t, std::string>& before,
                                       NameOf&& name_of) {
  std::vector<std::string> names;
  for (std::int64_t id : order) {
    if (names.size() == kMaxMessages) break;
    const std::string& old_name = before.at(id);
    std::string now = name_of(id);
    names.push_back(now.empty() || now == old_name ? old_name : old_name + " → " + now);
  }
  return names;
}

struct PairHash {
  std::size_t operator()(const std::pair<std::string, std::string>& k) const {
    return std::hash<std::string>()(k.first) * 31 ^ std::hash<std::string>()(k.second);
  }
};

// Every row's savepoint keeps the pages it changes in a statement journal;
// kept in memory for the length of the import, not in a temp file, which
// otherwise costs a file write per page per row. Restores the setting after.
class MemoryTempStore {
 public:
  // Changing the setting drops the connection's TEMP objects; the core
  // keeps none, and when the connection already keeps temp data in memory
  // nothing is changed at all.
  explicit MemoryTempStore(const Connection& c) : c_(c) {
    old_ = c.query_int("PRAGMA temp_store").value_or(0);
    if (old_ != kMemory) (void)c.exec("PRAGMA temp_store = MEMORY");
  }
  ~MemoryTempStore() {
    if (old_ != kMemory) (void)c_.exec("PRAGMA temp_store = " + std::to_string(old_));
  }
  MemoryTempStore(const MemoryTempStore&) = delete;
  MemoryTempStore& operator=(const MemoryTempStore&) = delete;

 private:
  static constexpr std::int64_t kMemory = 2;
  const Connection& c_;
  std::int64_t old_ = 0;
};

// How many rows go under one savepoint before the next (see the import).
constexpr std::size_t kRowsPerRun = 512;

// What the import has built from the rows so far: copied when a run of
// rows starts, so that the run can be done again from there.
struct ImportState {
  BulkImportResultDto result;
  std::int64_t sku_counter = 1;
  std::unordered_set<std::string> import_barcodes;
  std::unordered_map<std::pair<std::string, std::string>, std::int64_t, PairHash> groups;
  std::vector<std::int64_t> touched;
  std::unordered_set<std::int64_t> touched_set;
  std::vector<std::pair<std::int64_t, std::int64_t>> stock_edits;  // (variant id, stock delta) of known variants
  std::unordered_set<std::int64_t> created_variants;
  std::unordered_set<std::string> seen_categories;
  // The products rows updated, with their names before the import.
  std::unordered_map<std::int64_t, std::string> updated_before;
  std::vector<std::int64_t> updated_order;
};

}  // namespace

Outcome<std::vector<BulkImportMatchDto>> match_bulk_import_rows(const Connection& conn,
                                                                const std::vector<BulkImportProductRow>& items) {
  auto by_sku = conn.prepare("SELECT id, product_id, stock FROM product_variants WHERE sku = ?1 LIMIT 1");
  if (!by_sku) return fail(by_sku.error());
  auto by_barcode = conn.prepare("SELECT id, product_id, stock FROM product_variants WHERE barcode = ?1 LIMIT 1");
  if (!by_barcode) return fail(by_barcode.error());
  auto names = conn.prepare(
      "SELECT p.name, v.sku FROM product_variants v JOIN products p ON p.id = v.product_id WHERE v.id = ?1");
  if (!names) return fail(names.error());
  std::vector<BulkImportMatchDto> matches;
  for (std::size_t i = 0; i < items.size(); ++i) {
    auto m = find_match(*by_sku, *by_barcode, non_empty_trimmed(items[i].sku), non_empty_trimmed(items[i].barcode));
    if (!m) continue;
    BulkImportMatchDto out{i, m->product_id, "", "", m->by_barcode ? "barcode" : "sku"};
    if (lookup(*names, {m->variant_id})) {
      out.product_name = names->get_text(0);
      out.variant_sku = names->get_text(1);
    }
    names->reset();
    matches.push_back(std::move(out));
  }
  return matches;
}

Outcome<BulkImportResultDto> bulk_import_products(const Store& store, const ActiveUser& user,
                                                  const std::vector<BulkImportProductRow>& items,
                                                  std::string_view duplicate_mode, bool auto_barcode) {
  if (auto ok = check_role_allowed(user.role, kOwnerSupervisor); !ok) return fail(ok.error());
  if (items.empty()) return fail("No hay productos válidos para importar.");
  const bool update_mode = equals_ascii_ci(duplicate_mode, "update");

  const Connection& conn = store.conn;
  MemoryTempStore temp_store(conn);  // outlives the transaction
  auto tx = Transaction::begin(conn);
  if (!tx) return fail(tx.error());
  auto prepared = Statements::prepare(conn);
  if (!prepared) return fail(prepared.error());
  Statements& s = *prepared;

  const std::string created_at = store.now();
  UuidBatch uuids;
  ImportState state;
  state.sku_counter = conn.query_int("SELECT COALESCE(MAX(id), 0) + 1 FROM products").value_or(1);
  auto product_name = [&conn](std::int64_t id) {
    return conn.query_text("SELECT name FROM products WHERE id = ?1", {id}).value_or("");
  };

  // One row. With `own_savepoint` a statement that fails skips the row with
  // its message and the savepoint takes back what the row wrote; without
  // it the answer is false, and the caller does the rows again with theirs.
  auto import_row = [&](ImportState& st, std::size_t i, bool own_savepoint) -> Outcome<bool> {
    BulkImportResultDto& result = st.result;
    auto skip = [&](std::string message) {
      result.skipped_rows += 1;
      if (!message.empty() && result.errors.size() < kMaxMessages) result.errors.push_back(std::move(message));
    };
    auto touch = [&](std::int64_t product_id) {
      if (st.touched_set.insert(product_id).second) st.touched.push_back(product_id);
    };
    const BulkImportProductRow& raw = items[i];
    const std::string n = std::to_string(i + 1);
    std::string name = trim_text(raw.name);
    if (name.empty()) {
      skip("Fila " + n + ": sin nombre de producto.");
      return true;
    }
    // A price that rounds to 0.00 would store a product that sells for nothing.
    if (!std::isfinite(raw.price_list1_usd) || !(raw.price_list1_usd > 0.0) || round2(raw.price_list1_usd) <= 0.0) {
      skip("Fila " + n + " (" + name + "): precio venta inválido.");
      return true;
    }
    if (auto ok = check_row_amounts(raw); !ok) {
      skip("Fila " + n + " (" + name + "): " + ok.error());
      return true;
    }
    NormalRow row = normalise(raw, name);
    // Outside the row's savepoint: the category stays even when the row is
    // skipped later. Once per name and import: a repeat would be ignored.
    if (st.seen_categories.insert(ascii_lower(row.category_or_default())).second) {
      (void)run(s.category, {uuids.next(), row.category_or_default(), created_at});
    }

    auto match = find_match(s, row);
    if (match && !update_mode) {
      skip("");
      return true;
    }
    std::optional<RowSavepoint> sp;
    if (own_savepoint) {
      auto begun = RowSavepoint::begin(s);
      if (!begun) return fail(begun.error());
      sp.emplace(std::move(*begun));
    }
    // The row's statement failed: skipped with its message (the savepoint
    // rolls the row back), or, without a savepoint, false.
    auto row_error = [&](const std::string& error) {
      if (own_savepoint) skip("Fila " + n + " (" + name + "): " + error);
      return own_savepoint;
    };
    auto release = [&]() -> Done { return sp ? sp->release() : Done{}; };

    if (match) {
      const bool first_update = !st.updated_before.contains(match->product_id);
      const std::string name_before = first_update ? product_name(match->product_id) : std::string();
      if (auto r = run(s.update_product, {row.name, sql_opt(row.category), sql_opt(row.brand), sql_opt(row.cost),
                                          row.price1, sql_opt(row.price2), match->product_id});
          !r) {
        return row_error(r.error());
      }
      if (auto r = run(s.update_variant, {sql_opt(row.size), sql_opt(row.color), sql_opt(row.stock),
                                          sql_opt(row.min_stock), sql_opt(row.barcode), match->variant_id});
          !r) {
        return row_error(r.error());
      }
      const std::int64_t stock_delta = row.stock ? *row.stock - match->stock : 0;
      if (stock_delta != 0) {
        if (auto r = run(s.movement, {match->variant_id, std::string("adjustment"), stock_delta,
                                      std::string(kBulkUpdateNote), user.id, created_at});
            !r) {
          return row_error(r.error());
        }
      }
      if (auto r = release(); !r) return fail(r.error());
      if (first_update) {
        st.updated_before.emplace(match->product_id, name_before);
        st.updated_order.push_back(match->product_id);
      }
      // A variant this import created travels whole in its product's
      // snapshot, final stock included: a delta would count twice.
      if (stock_delta != 0 && !st.created_variants.contains(match->variant_id)) {
        st.stock_edits.push_back({match->variant_id, stock_delta});
      }
      result.updated_products += 1;
      result.updated_variants += 1;
      touch(match->product_id);
      return true;
    }

    std::string sku;
    if (row.sku) {
      sku = *row.sku;
    } else {
      do {
        sku = sku_for_number(st.sku_counter++);
      } while (count_of(s.sku_count, sku) != 0);
    }
    std::optional<std::string> barcode;
    if (row.barcode) {
      if (count_of(s.barcode_count, *row.barcode) == 0 && !st.import_barcodes.contains(*row.barcode)) {
        barcode = row.barcode;
      }
    } else if (auto_barcode) {
      barcode = next_free_ean13(conn, st.import_barcodes);
    }

    const std::string category = row.category_or_default();
    const std::int64_t stock = row.stock.value_or(0);
    auto key = std::make_pair(ascii_lower(row.name), ascii_lower(category));
    auto group = st.groups.find(key);
    std::int64_t product_id = 0;
    bool new_product = group == st.groups.end();
    if (new_product) {
      if (auto r = run(s.insert_product, {uuids.next(), row.name, category, row.brand.value_or(""),
                                          row.cost.value_or(0.0), row.price1, sql_opt(row.price2), created_at});
          !r) {
        if (!own_savepoint) return false;
        return fail(r.error());  // the whole import is rolled back
      }
      product_id = conn.last_insert_rowid();
    } else {
      product_id = group->second;
    }
    if (auto r = run(s.insert_variant, {uuids.next(), product_id, sku, sql_opt(barcode), row.size.value_or("Única"),
                                        row.color.value_or("Estándar"), stock, row.min_stock.value_or(2)});
        !r) {
      // The product made for this row goes with it: no empty product is left.
      return row_error(r.error());
    }
    std::int64_t variant_id = conn.last_insert_rowid();
    st.created_variants.insert(variant_id);
    if (stock > 0) {
      if (auto r = run(s.movement, {variant_id, std::string("purchase"), stock,
                                    std::string("Importación masiva Excel/CSV"), user.id, created_at});
          !r) {
        return row_error(r.error());
      }
    }
    if (auto r = release(); !r) return fail(r.error());
    if (barcode) st.import_barcodes.insert(*barcode);
    if (new_product) {
      st.groups.emplace(std::move(key), product_id);
      result.created_products += 1;
    }
    result.created_variants += 1;
    touch(product_id);
    return true;
  };

  // A savepoint per row copies every page the row changes into its journal
  // and drops it again, most of an import's cost. So the rows go in runs
  // under one savepoint, each row without its own; when a statement of the
  // run fails, the run is rolled back and done again from the state it
  // started in, each row with its own savepoint: the outcome is the one of
  // rows done one by one.
  for (std::size_t first = 0; first < items.size(); first += kRowsPerRun) {
    const std::size_t end = std::min(items.size(), first + kRowsPerRun);
    ImportState at_start = state;
    if (auto r = run(s.run_savepoint, {}); !r) return fail(r.error());
    bool clean = true;
    for (std::size_t i = first; i < end && clean; ++i) {
      auto done = import_row(state, i, false);
      clean = done && *done;
    }
    if (!clean) {
      if (auto r = run(s.run_rollback_to, {}); !r) return fail(r.error());
      state = std::move(at_start);
      for (std::size_t i = first; i < end; ++i) {
        if (auto done = import_row(state, i, true); !done) return fail(done.error());
      }
    }
    if (auto r = run(s.run_release, {}); !r) return fail(r.error());
  }
  BulkImportResultDto& result = state.result;

  if (outbox_recording(conn)) {
    for (std::int64_t product_id : state.touched) enqueue_product_upsert(store, product_id);
    // A known variant keeps its stock when a product_upsert arrives (on the
    // server and on the other registers), and the next sync round would set
    // this one back to the server's figure: the change travels as a delta.
    const std::string user_uuid = sync_uuid_for(conn, "users", user.id);
    for (const auto& [variant_id, delta] : state.stock_edits) {
      std::string variant_uuid = sync_uuid_for(conn, "product_variants", variant_id);
      if (variant_uuid.empty()) continue;
      enqueue_stock_adjust(store, {variant_uuid, "adjustment", delta, kBulkUpdateNote, user_uuid, created_at});
    }
  }
  // Only when something was updated: an import that creates only answers as before.
  if (!state.updated_order.empty()) {
    result.updated_names = updated_names(state.updated_order, state.updated_before, product_name);
  }
  write_audit_log(store, user.id, "CATALOG_BULK_IMPORT",
                  "Importación Excel/CSV: " + std::to_string(result.created_products) + " creados, " +
                      std::to_string(result.updated_products) + " actualizados, " +
                      std::to_string(result.skipped_rows) + " omitidos");
  if (auto c = tx->commit(); !c) return fail(c.error());
  return std::move(result);
}

}  // namespace carbunex
