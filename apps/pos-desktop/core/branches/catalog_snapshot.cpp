/*
 * Builds the catalogue packages that the head office sends to one branch, and reads nothing but
 * the database. A builder first reads the target branch row, then loads the lists in a fixed
 * order: settings, categories, users and products with their variants. It writes the lists into a
 * JSON payload and seals that payload into an envelope with the store's portable key. The
 * branch_init payload also carries the branch's identity and sync secret, and its variants carry
 * the stock assigned to that branch. The catalog_update payload carries only the branch code, and
 * its variants carry this installation's own stock.
 */
#include "branches/catalog_snapshot.h"

#include <unordered_map>

#include "auth/user_lookups.h"
#include "branches/branch_registry.h"
#include "branches/package_container.h"
#include "db/outbox.h"
#include "db/query_helpers.h"
#include "db/row_records.h"

namespace carbunex {

namespace {

// The branch row that a package is built for; code, name and sync_secret go into the envelope, and
// the init payload copies every field.
struct TargetBranch {
  std::string branch_uuid;
  std::string code;
  std::string name;
  std::string city;
  std::string address;
  std::string sync_secret;
};

constexpr auto fields(const TargetBranch*) {
  using R = TargetBranch;
  return record("TargetBranch", field("branch_uuid", &R::branch_uuid), field("code", &R::code),
                field("name", &R::name), field("city", &R::city), field("address", &R::address),
                field("sync_secret", &R::sync_secret));
}

// query_one yields a failed outcome or an empty optional. Both become kBranchNotFoundText, so a
// failing query also reports "not found" instead of its database text.
Outcome<TargetBranch> read_target_branch(const Connection& conn, std::int64_t branch_id) {
  auto found = query_one<TargetBranch>(
      conn, "SELECT branch_uuid, code, name, city, address, sync_secret FROM branches WHERE id = ?1", {branch_id});
  if (!found || !*found) return fail(kBranchNotFoundText);
  return std::move(**found);
}

struct CatalogLists {
  AnyJson settings;
  std::vector<CatalogCategorySnapshot> categories;
  std::vector<CatalogUserSnapshot> users;
  std::vector<CatalogProductSnapshot> products;
};

// Runs the loaders in order, and the first one that fails stops the load with its error text. The
// settings payload is wrapped as AnyJson so it travels untyped.
Outcome<CatalogLists> load_lists(const Connection& conn, std::optional<std::int64_t> target_branch) {
  CatalogLists l;
  auto settings = build_settings_payload(conn);
  if (!settings) return fail(settings.error());
  l.settings = AnyJson::of(*settings);
  auto categories = load_catalog_categories(conn);
  if (!categories) return fail(categories.error());
  l.categories = std::move(*categories);
  auto users = load_catalog_users(conn);
  if (!users) return fail(users.error());
  l.users = std::move(*users);
  auto products = load_catalog_products(conn, target_branch);
  if (!products) return fail(products.error());
  l.products = std::move(*products);
  return l;
}

// The portable key comes from the store. write_package_envelope picks the real key by kind: for
// branch_init it uses this key with the branch code, and for the other kinds the branch secret.
Outcome<std::vector<std::uint8_t>> seal(const Connection& conn, std::string_view kind, const TargetBranch& b,
                                        const std::string& payload) {
  auto key = store_portable_key(conn);
  if (!key) return fail(key.error());
  return write_package_envelope(kind, b.code, b.name, b.sync_secret, payload, *key);
}

// A branch's assigned stock of one variant.
struct AssignedStock {
  // A 32-bit field, so a stored value such as 3000000000 (above 2147483647) fails to read and
  // counts as no stock.
  std::int32_t stock = 0;
};
constexpr auto fields(const AssignedStock*) { return record("AssignedStock", field("stock", &AssignedStock::stock)); }

}  // namespace

// COALESCE turns a NULL sync_uuid into empty text so the row still reads. DamagedRow::skip drops
// any row that does not fit the record instead of failing the whole list.
Outcome<std::vector<CatalogCategorySnapshot>> load_catalog_categories(const Connection& conn) {
  return query_rows<CatalogCategorySnapshot>(
      conn, "SELECT COALESCE(sync_uuid, '') AS sync_uuid, name, created_at FROM categories ORDER BY id ASC", {}, {},
      DamagedRow::skip);
}

// Copies each user field by field, in the order list_user_copies returns them.
Outcome<std::vector<CatalogUserSnapshot>> load_catalog_users(const Connection& conn) {
  auto copies = list_user_copies(conn);
  if (!copies) return fail(copies.error());
  std::vector<CatalogUserSnapshot> users;
  users.reserve(copies->size());
  for (UserCopy& u : *copies) {
    users.push_back(CatalogUserSnapshot{std::move(u.sync_uuid), std::move(u.full_name), std::move(u.role),
                                        std::move(u.pin_hash), u.must_change_pin, u.commission_pct, u.active,
                                        std::move(u.created_at)});
  }
  return users;
}

Outcome<std::vector<CatalogProductSnapshot>> load_catalog_products(const Connection& conn,
                                                                   std::optional<std::int64_t> target_branch) {
  // A row that does not read is left out, product or variant.
  auto products = query_keyed_rows<CatalogProductSnapshot>(
      conn,
      "SELECT id, COALESCE(sync_uuid, '') AS sync_uuid, name, category, brand, cost_usd, price_list1_usd, "
      "price_list2_usd,\n"
      "wholesale_mode, wholesale_min_qty, wholesale_price1_usd, wholesale_price2_usd, active, created_at\n"
      "FROM products ORDER BY id ASC",
      {}, "id", {}, DamagedRow::skip);
  if (!products) return fail(products.error());
  // Maps each product id to its position in the list, so each variant can be attached to its
  // product in one lookup.
  std::unordered_map<std::int64_t, std::size_t> index;
  for (std::size_t i = 0; i < products->size(); ++i) index.emplace((*products)[i].key, i);

  // Keyed by product_id so each variant can find its product. Its own stock column is the value
  // used when there is no target branch.
  auto variants = query_keyed_rows<CatalogVariantSnapshot>(
      conn,
      "SELECT product_id, COALESCE(sync_uuid, '') AS sync_uuid, sku, barcode, size, color, stock, min_stock\n"
      "FROM product_variants ORDER BY id ASC",
      {}, "product_id", {}, DamagedRow::skip);
  if (!variants) return fail(variants.error());

  // One lookup per variant on the one prepared statement, its column
  // matched once.
  std::optional<Statement> assigned;
  std::optional<RecordColumns<AssignedStock>> assigned_columns;
  // If prepare or column matching fails, assigned stays empty and every variant of the target
  // branch gets stock 0.
  if (target_branch) {
    auto st = conn.prepare("SELECT stock FROM branch_stocks WHERE branch_id = ?1 AND variant_uuid = ?2");
    if (st) {
      if (auto columns = RecordColumns<AssignedStock>::of(*st)) {
        assigned_columns = *columns;
        assigned.emplace(std::move(*st));
      }
    }
  }
  for (auto& [product_id, variant] : *variants) {
    if (target_branch) {
      // No line, or any fault of the lookup (a stock beyond 32 bits too),
      // is no stock for the branch.
      AssignedStock line;
      if (assigned && assigned->bind_all({*target_branch, variant.sync_uuid})) {
        auto found = assigned->step();
        // A missing row, a step error or an unreadable stock all count as 0. reset lets the same
        // statement be bound again for the next variant.
        if (!found || !*found || !assigned_columns->read(*assigned, line)) line.stock = 0;
        assigned->reset();
      }
      // line starts at 0, so a failed bind also gives 0. Without a target branch this step is
      // skipped and the variant keeps its own stock.
      variant.stock = line.stock;
    }
    auto it = index.find(product_id);
    // A variant whose product row was skipped or does not exist is dropped.
    if (it == index.end()) continue;
    (*products)[it->second].record.variants.push_back(std::move(variant));
  }

  std::vector<CatalogProductSnapshot> out;
  out.reserve(products->size());
  // Products stay in id order, and each product's variants stay in variant id order.
  for (auto& p : *products) out.push_back(std::move(p.record));
  return out;
}

Outcome<CatalogUpdatePackage> build_catalog_update_package(const Connection& conn, std::int64_t branch_id) {
  auto branch = read_target_branch(conn, branch_id);
  if (!branch) return fail(branch.error());
  // std::nullopt: the update package carries this installation's own variant stock, not the stock
  // assigned to the branch.
  auto lists = load_lists(conn, std::nullopt);
  if (!lists) return fail(lists.error());
  CatalogUpdatePayload payload{branch->code, std::move(lists->settings), std::move(lists->categories),
                               std::move(lists->users), std::move(lists->products)};
  auto package = seal(conn, kKindCatalogUpdate, *branch, write_payload(payload));
  if (!package) return fail(package.error());
  return CatalogUpdatePackage{branch->code, branch->name, std::move(*package)};
}

Outcome<BranchInitPackage> build_branch_init_package(const Connection& conn, std::int64_t branch_id) {
  auto branch = read_target_branch(conn, branch_id);
  if (!branch) return fail(branch.error());
  // The branch id makes every variant carry the stock assigned to this branch.
  auto lists = load_lists(conn, branch_id);
  if (!lists) return fail(lists.error());
  // The count is taken here because the product list is moved into the payload on the next line.
  const std::uint64_t product_count = lists->products.size();
  BranchInitPayload payload{branch->branch_uuid,         branch->code,
                            branch->name,                branch->city,
                            branch->address,             branch->sync_secret,
                            std::move(lists->settings),  std::move(lists->categories),
                            std::move(lists->users),     std::move(lists->products)};
  auto package = seal(conn, kKindBranchInit, *branch, write_payload(payload));
  if (!package) return fail(package.error());
  return BranchInitPackage{branch->code, branch->name, std::move(*package), product_count};
}

}  // namespace carbunex
