#include "catalog/products.h"

#include <algorithm>
#include <limits>
#include <unordered_map>
#include <unordered_set>

#include "base/json_text_writer.h"
#include "base/uuid.h"
#include "catalog/catalog_events.h"
#include "catalog/catalog_text.h"
#include "catalog/ean13.h"
#include "catalog/price_limits.h"
#include "db/audit_log.h"
#include "db/row_records.h"
#include "db/sync_meta.h"

namespace carbunex {

namespace {

constexpr const char* kProductNotFoundText = "Producto no encontrado.";
constexpr const char* kStockOutOfRangeText = "el stock resultante está fuera de rango.";

// One variant row with the product it belongs to.
struct CatalogueVariantRow {
  std::int64_t id = 0;
  std::int64_t product_id = 0;
  std::string sku;
  std::optional<std::string> barcode;
  std::string size;
  std::string color;
  std::int32_t stock = 0;
  std::int32_t min_stock = 0;
};
constexpr auto fields(const CatalogueVariantRow*) {
  using R = CatalogueVariantRow;
  return record("CatalogueVariantRow", field("id", &R::id), field("product_id", &R::product_id),
                field("sku", &R::sku), field("barcode", &R::barcode), field("size", &R::size),
                field("color", &R::color), field("stock", &R::stock), field("min_stock", &R::min_stock));
}

Outcome<std::vector<ProductWithVariantsDto>> read_catalogue(const Connection& conn) {
  auto products = query_rows<ProductWithVariantsDto>(
      conn,
      "SELECT id, name, category, brand, cost_usd, price_list1_usd, price_list2_usd, wholesale_mode, "
      "wholesale_min_qty, wholesale_price1_usd, wholesale_price2_usd, active FROM products ORDER BY id DESC");
  if (!products) return fail(products.error());
  std::unordered_map<std::int64_t, std::size_t> by_id;
  by_id.reserve(products->size());
  for (std::size_t i = 0; i < products->size(); ++i) by_id.emplace((*products)[i].id.value_or(0), i);
  auto variants = for_each_record<CatalogueVariantRow>(
      conn, "SELECT id, product_id, sku, barcode, size, color, stock, min_stock FROM product_variants ORDER BY id ASC",
      {}, [&](CatalogueVariantRow&& v) {
        auto owner = by_id.find(v.product_id);
        if (owner == by_id.end()) return;  // an orphan variant is not shown
        (*products)[owner->second].variants.push_back(ProductVariantDto{
            v.id, std::move(v.sku), std::move(v.barcode), std::move(v.size), std::move(v.color), v.stock,
            v.min_stock, std::nullopt});
      });
  if (!variants) return fail(variants.error());
  return products;
}

struct StoredVariantStock {
  std::int64_t stock = 0;
  std::string sync_uuid;
};
constexpr auto fields(const StoredVariantStock*) {
  return record("StoredVariantStock", field("stock", &StoredVariantStock::stock),
                field("sync_uuid", &StoredVariantStock::sync_uuid));
}

struct StockEdit {
  std::int64_t variant_id;
  std::string variant_uuid;
  std::int64_t delta;
};

}  // namespace

std::string get_next_sku(const Connection& conn) {
  auto n = conn.query_int("SELECT COALESCE(MAX(id), 0) + 1 FROM products").value_or(1);
  return sku_for_number(n);
}

Outcome<std::vector<ProductWithVariantsDto>> list_products_with_variants(const Connection& conn) {
  return read_catalogue(conn);
}

namespace {

// One product's members as the page gets them, from a record or straight
// from a row; both texts write through here, so they cannot drift.
struct ProductView {
  std::optional<std::int64_t> id;
  std::string_view name, category, brand;
  double cost_usd = 0.0;
  double price_list1_usd = 0.0;
  std::optional<double> price_list2_usd;
  std::string_view wholesale_mode;
  std::optional<std::int32_t> wholesale_min_qty;
  std::optional<double> wholesale_price1_usd, wholesale_price2_usd;
  bool active = true;
};
struct VariantView {
  std::optional<std::int64_t> id;
  std::string_view sku;
  std::optional<std::string_view> barcode;
  std::string_view size, color;
  std::int32_t stock = 0;
  std::int32_t min_stock = 0;
};

// Opens the product's object and its variants array.
void begin_product(JsonTextWriter& w, const ProductView& p) {
  w.begin_object();
  w.plain_key("id");
  w.value(p.id);
  w.plain_key("name");
  w.value(p.name);
  w.plain_key("category");
  w.value(p.category);
  w.plain_key("brand");
  w.value(p.brand);
  w.plain_key("cost_usd");
  w.value(p.cost_usd);
  w.plain_key("price_list1_usd");
  w.value(p.price_list1_usd);
  w.plain_key("price_list2_usd");
  w.value(p.price_list2_usd);
  w.plain_key("wholesale_mode");
  w.value(p.wholesale_mode);
  w.plain_key("wholesale_min_qty");
  w.value(p.wholesale_min_qty);
  w.plain_key("wholesale_price1_usd");
  w.value(p.wholesale_price1_usd);
  w.plain_key("wholesale_price2_usd");
  w.value(p.wholesale_price2_usd);
  w.plain_key("active");
  w.value(p.active);
  w.plain_key("variants");
  w.begin_array();
}

void end_product(JsonTextWriter& w) {
  w.end_array();
  w.end_object();
}

void write_variant(JsonTextWriter& w, const VariantView& v) {
  w.begin_object();
  w.plain_key("id");
  w.value(v.id);
  w.plain_key("sku");
  w.value(v.sku);
  w.plain_key("barcode");
  w.value(v.barcode);
  w.plain_key("size");
  w.value(v.size);
  w.plain_key("color");
  w.value(v.color);
  w.plain_key("stock");
  w.value(v.stock);
  w.plain_key("min_stock");
  w.value(v.min_stock);
  w.end_object();
}

// About what a shop's rows take as text, so the text is not copied as it grows.
constexpr std::size_t kProductTextBytes = 320;
constexpr std::size_t kVariantTextBytes = 110;

}  // namespace

std::string products_to_json_text(const std::vector<ProductWithVariantsDto>& products) {
  JsonTextWriter w;
  std::size_t variants = 0;
  for (const auto& p : products) variants += p.variants.size();
  w.reserve(products.size() * kProductTextBytes + variants * kVariantTextBytes);
  w.begin_array();
  for (const auto& p : products) {
    begin_product(w, ProductView{p.id, p.name, p.category, p.brand, p.cost_usd, p.price_list1_usd,
                                 p.price_list2_usd, p.wholesale_mode, p.wholesale_min_qty, p.wholesale_price1_usd,
                                 p.wholesale_price2_usd, p.active});
    for (const auto& v : p.variants) {
      std::optional<std::string_view> barcode;
      if (v.barcode) barcode = *v.barcode;
      write_variant(w, VariantView{v.id, v.sku, barcode, v.size, v.color, v.stock, v.min_stock});
    }
    end_product(w);
  }
  w.end_array();
  return w.take();
}

namespace {

// A NULL in a required text column is a damaged row: the list refuses it
// rather than showing an empty name, in the words of the record reads
// (query_rows), with the column numbers of the product and variant reads
// on their own.
Outcome<std::string_view> required_text(const Statement& st, int col) {
  if (st.is_null(col)) {
    return fail("Invalid column type Null at index: " + std::to_string(col) + ", name: " +
                sqlite3_column_name(st.raw(), col));
  }
  return st.text_view(col);
}

// Every variant, read in table order (no index lookup per row) and written
// ahead as text, then handed out per product in creation order. A damaged
// row keeps its refusal, given only when its product is written, so an
// orphan's damage is never seen, as the orphan is not.
class VariantsByProduct {
 public:
  Done read(Statement& st, std::size_t expected_rows) {
    text_.reserve(expected_rows * kVariantTextBytes);
    parts_.reserve(expected_rows);
    for (;;) {
      auto row = st.step();
      if (!row) return fail(row.error());
      if (!*row) break;
      add(st);
    }
    // Creation order is table order, so a product's variants stay in it;
    // they usually come grouped already, and a sorted list sorts quickly.
    std::sort(parts_.begin(), parts_.end(), [](const Part& a, const Part& b) {
      return a.product_id != b.product_id ? a.product_id < b.product_id : a.row < b.row;
    });
    next_ = parts_.size();
    return {};
  }

  // Puts product `id`'s variants into `w`, oldest first. Products must be
  // asked for from the highest id down; variants of a higher id than any
  // product asked for are orphans and are passed over.
  Done write_to(JsonTextWriter& w, std::int64_t product_id) {
    while (next_ > 0 && parts_[next_ - 1].product_id > product_id) --next_;
    const std::size_t end = next_;
    while (next_ > 0 && parts_[next_ - 1].product_id == product_id) --next_;
    const std::string_view all = text_.text();
    for (std::size_t i = next_; i < end; ++i) {
      const Part& part = parts_[i];
      if (part.refusal != 0) return fail(refusals_[part.refusal - 1]);
      std::string_view text = all.substr(part.begin, part.end - part.begin);
      // The comma this list's own writer put before it; `w` puts its own.
      if (!text.empty() && text.front() == ',') text.remove_prefix(1);
      w.raw(text);
    }
    return {};
  }

 private:
  void add(const Statement& st) {
    const std::size_t begin = text_.text().size();
    const std::int64_t product_id = st.get_int(1);
    auto sku = required_text(st, 2);
    auto size = required_text(st, 4);
    auto color = required_text(st, 5);
    if (!sku || !size || !color) {
      refusals_.push_back((!sku ? sku : !size ? size : color).error());
      parts_.push_back({product_id, parts_.size(), begin, begin, refusals_.size()});
      return;
    }
    std::optional<std::string_view> barcode;
    if (!st.is_null(3)) barcode = st.text_view(3);
    write_variant(text_, VariantView{st.get_int(0), *sku, barcode, *size, *color,
                                     static_cast<std::int32_t>(st.get_int(6)),
                                     static_cast<std::int32_t>(st.get_int(7))});
    parts_.push_back({product_id, parts_.size(), begin, text_.text().size(), 0});
  }

  struct Part {
    std::int64_t product_id = 0;
    std::size_t row = 0;  // place in table order: a refused row writes nothing, so begin can repeat
    std::size_t begin = 0;
    std::size_t end = 0;
    std::size_t refusal = 0;  // index + 1 into refusals_, 0 for a sound row
  };
  JsonTextWriter text_;
  std::vector<Part> parts_;
  std::vector<std::string> refusals_;
  std::size_t next_ = 0;  // parts_ before this index are not handed out yet
};

}  // namespace

Outcome<std::string> list_products_json_text(const Connection& conn) {
  // The products newest first, each with its variants in creation order.
  // The variants are read first, in table order, while the products' scan
  // is already open on its first row: both read one snapshot. Each cell is
  // read once; no product column is read per variant.
  auto products = conn.prepare(
      "SELECT id, name, category, brand, cost_usd, price_list1_usd, price_list2_usd, wholesale_mode, "
      "wholesale_min_qty, wholesale_price1_usd, wholesale_price2_usd, active FROM products ORDER BY id DESC");
  if (!products) return fail(products.error());
  auto variants = conn.prepare(
      "SELECT id, product_id, sku, barcode, size, color, stock, min_stock FROM product_variants ORDER BY id ASC");
  if (!variants) return fail(variants.error());
  // Room for the text from the highest ids (a lookup each, where counting
  // reads every row); room left by deleted rows is never touched. Ids far
  // apart (set by hand) must not ask for more than a large shop needs.
  auto rows_up_to_max_id = [&](const char* sql) {
    constexpr std::int64_t kMostRowsReserved = 1'000'000;
    return static_cast<std::size_t>(std::clamp<std::int64_t>(conn.query_int(sql).value_or(0), 0, kMostRowsReserved));
  };
  const std::size_t product_rows = rows_up_to_max_id("SELECT COALESCE(MAX(id), 0) FROM products");
  const std::size_t variant_rows = rows_up_to_max_id("SELECT COALESCE(MAX(id), 0) FROM product_variants");
  JsonTextWriter w;
  w.reserve(product_rows * kProductTextBytes + variant_rows * kVariantTextBytes);
  auto row = products->step();
  VariantsByProduct by_product;
  if (auto read = by_product.read(*variants, variant_rows); !read) return fail(read.error());
  w.begin_array();
  for (;; row = products->step()) {
    if (!row) return fail(row.error());
    if (!*row) break;
    const Statement& p = *products;
    const std::int64_t product_id = p.get_int(0);
    auto name = required_text(p, 1);
    auto category = required_text(p, 2);
    auto brand = required_text(p, 3);
    auto mode = required_text(p, 7);
    for (auto* t : {&name, &category, &brand, &mode}) {
      if (!*t) return fail(t->error());
    }
    std::optional<std::int32_t> min_qty;
    if (auto q = p.get_opt_int(8)) min_qty = static_cast<std::int32_t>(*q);
    begin_product(w, ProductView{product_id, *name, *category, *brand, p.get_double(4), p.get_double(5),
                                 p.get_opt_double(6), *mode, min_qty, p.get_opt_double(9), p.get_opt_double(10),
                                 p.get_int(11) != 0});
    if (auto done = by_product.write_to(w, product_id); !done) return fail(done.error());
    end_product(w);
  }
  w.end_array();
  return w.take();
}

namespace {

// Every price and the cost below the shared bound, so that no total made
// from them can overflow. A negative cost is the shop's own business.
Done check_product_amounts(const ProductWithVariantsDto& p) {
  for (auto price : {std::optional<double>(p.price_list1_usd), p.price_list2_usd, p.wholesale_price1_usd,
                     p.wholesale_price2_usd}) {
    if (auto ok = check_amount_bound(price, kPriceTooLargeText); !ok) return ok;
  }
  return check_amount_bound(p.cost_usd, kCostTooLargeText);
}

}  // namespace

Outcome<std::int64_t> save_product_with_variants(const Store& store, const ActiveUser& user, bool auto_barcode,
                                                 const ProductWithVariantsDto& input) {
  if (auto ok = check_role_allowed(user.role, kOwnerSupervisor); !ok) return fail(ok.error());
  std::string name = trim_text(input.name);
  if (name.empty()) return fail("El nombre del producto es obligatorio.");
  if (!(input.price_list1_usd > 0.0)) return fail("El precio regular (Lista 1) debe ser mayor a cero.");
  if (auto ok = check_product_amounts(input); !ok) return fail(ok.error());
  if (input.variants.empty()) return fail("Agregue al menos una talla/variante al producto.");

  const Connection& conn = store.conn;
  auto tx = Transaction::begin(conn);
  if (!tx) return fail(tx.error());
  const std::string now = store.now();

  std::string category = trim_text(input.category);
  if (category.empty()) category = "General";
  if (auto r = conn.execute("INSERT OR IGNORE INTO categories (sync_uuid, name, created_at) VALUES (?1, ?2, ?3)",
                            {new_uuid_v4(), category, now});
      !r) {
    return fail(r.error());
  }
  std::string wholesale_mode =
      (input.wholesale_mode == "pack" || input.wholesale_mode == "unit") ? input.wholesale_mode : "none";
  std::vector<SqlParam> values = {name,
                                  category,
                                  trim_text(input.brand),
                                  input.cost_usd,
                                  input.price_list1_usd,
                                  sql_opt(input.price_list2_usd),
                                  wholesale_mode,
                                  sql_opt(input.wholesale_min_qty),
                                  sql_opt(input.wholesale_price1_usd),
                                  sql_opt(input.wholesale_price2_usd),
                                  input.active};

  std::int64_t product_id = 0;
  if (input.id) {
    product_id = *input.id;
    values.push_back(product_id);
    auto r = conn.execute(
        "UPDATE products SET name = ?1, category = ?2, brand = ?3, cost_usd = ?4, price_list1_usd = ?5, "
        "price_list2_usd = ?6, wholesale_mode = ?7, wholesale_min_qty = ?8, wholesale_price1_usd = ?9, "
        "wholesale_price2_usd = ?10, active = ?11 WHERE id = ?12",
        values);
    if (!r) return fail(r.error());
    // An id that names no product must not turn into a half-done save.
    if (*r == 0) return fail(kProductNotFoundText);
  } else {
    values.insert(values.begin(), new_uuid_v4());
    values.push_back(now);
    auto r = conn.execute(
        "INSERT INTO products (sync_uuid, name, category, brand, cost_usd, price_list1_usd, price_list2_usd, "
        "wholesale_mode, wholesale_min_qty, wholesale_price1_usd, wholesale_price2_usd, active, created_at) "
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13)",
        values);
    if (!r) return fail(r.error());
    product_id = conn.last_insert_rowid();
  }

  auto movement = conn.prepare(
      "INSERT INTO inventory_movements (variant_id, movement_type, qty_delta, note, user_id, created_at) "
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
  if (!movement) return fail(movement.error());
  auto write_movement = [&](std::int64_t variant_id, const char* type, std::int64_t delta,
                            const char* note) -> Done {
    movement->reset();
    if (auto b = movement->bind_all({variant_id, std::string(type), delta, std::string(note), user.id, now}); !b) {
      return b;
    }
    auto s = movement->step();
    if (!s) return fail(s.error());
    return {};
  };

  const std::size_t n = input.variants.size();
  // Codes this save uses: the ones typed in any row (a row that got the
  // page's "Auto" code is not stored yet when an empty row before it asks
  // for the next free code) and the ones generated so far.
  std::unordered_set<std::string> generated;
  for (const auto& v : input.variants) {
    if (!v.barcode) continue;
    if (std::string b = trim_text(*v.barcode); !b.empty()) generated.insert(std::move(b));
  }
  std::vector<StockEdit> edits;
  for (std::size_t i = 0; i < n; ++i) {
    const ProductVariantDto& v = input.variants[i];
    std::optional<std::string> barcode;
    if (v.barcode) {
      std::string b = trim_text(*v.barcode);
      if (!b.empty()) barcode = std::move(b);
    }
    if (!barcode && auto_barcode) {
      barcode = next_free_ean13(conn, generated);
      generated.insert(*barcode);
    }
    std::string size = trim_text(v.size);
    if (size.empty()) size = "Única";
    std::string color = trim_text(v.color);
    if (color.empty()) color = "Estándar";
    std::string sku = trim_text(v.sku);
    if (sku.empty()) sku = generated_variant_sku(product_id, i + 1, n);

    if (!v.id) {
      auto r = conn.execute(
          "INSERT INTO product_variants (sync_uuid, product_id, sku, barcode, size, color, stock, min_stock) "
          "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)",
          {new_uuid_v4(), product_id, sku, sql_opt(barcode), size, color, std::int64_t{v.stock},
           std::int64_t{v.min_stock}});
      if (!r) return fail("Error creando variante " + sku + ": " + r.error());
      std::int64_t variant_id = conn.last_insert_rowid();
      if (v.stock != 0) {
        if (auto m = write_movement(variant_id, "purchase", v.stock, "Stock inicial"); !m) return fail(m.error());
      }
      continue;
    }

    std::optional<std::pair<std::int64_t, std::string>> old;
    if (auto stored = query_one<StoredVariantStock>(
            conn,
            "SELECT stock, COALESCE(sync_uuid, '') AS sync_uuid FROM product_variants WHERE id = ?1 AND product_id = ?2",
            {*v.id, product_id});
        stored && *stored) {
      old.emplace((*stored)->stock, std::move((*stored)->sync_uuid));
    }
    // With the stock the form loaded, only the person's own change moves the
    // stock: sales and entries made since then stay counted. The sum may go
    // below zero, as a typed stock may.
    std::int64_t stock = v.stock;
    if (v.loaded_stock && old) stock = old->first + (std::int64_t{v.stock} - *v.loaded_stock);
    if (stock < std::numeric_limits<std::int32_t>::min() || stock > std::numeric_limits<std::int32_t>::max()) {
      return fail("Error guardando variante " + sku + ": " + kStockOutOfRangeText);
    }
    auto r = conn.execute(
        "UPDATE product_variants SET sku = ?1, barcode = ?2, size = ?3, color = ?4, stock = ?5, min_stock = ?6 "
        "WHERE id = ?7 AND product_id = ?8",
        {sku, sql_opt(barcode), size, color, stock, std::int64_t{v.min_stock}, *v.id, product_id});
    if (!r) return fail("Error guardando variante " + sku + ": " + r.error());
    if (old && old->first != stock) {
      // The kardex must explain every stock, including a hand edit here.
      std::int64_t delta = stock - old->first;
      if (auto m = write_movement(*v.id, "adjustment", delta, kDirectStockEditNote); !m) return fail(m.error());
      edits.push_back({*v.id, old->second, delta});
    }
  }

  write_audit_log(store, user.id, "PRODUCT_SAVE", "Producto: " + name);
  enqueue_product_upsert(store, product_id);
  if (!edits.empty() && outbox_recording(conn)) {
    std::string user_uuid = sync_uuid_for(conn, "users", user.id);
    for (const auto& e : edits) {
      if (e.variant_uuid.empty()) continue;
      enqueue_stock_adjust(store, {e.variant_uuid, "adjustment", e.delta, kDirectStockEditNote, user_uuid, now});
    }
  }
  if (auto c = tx->commit(); !c) return fail(c.error());
  return product_id;
}

}  // namespace carbunex
