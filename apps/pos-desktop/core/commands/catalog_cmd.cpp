// The catalogue commands: one descriptor each, with its argument record and
// a body that calls the catalogue's rules on the command's store. The
// runner decodes the page's arguments, checks the guard and sends the call
// to the main register or runs the body under the database lock; the rules
// live in catalog/.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "catalog/bulk_import.h"
#include "catalog/categories.h"
#include "catalog/ean13.h"
#include "catalog/products.h"
#include "catalog/stock_movements.h"
#include "commands/command_groups.h"

namespace carbunex {

namespace {

// Owner or supervisor only. The writers below use it, and the readers use kLoggedIn, so a cashier
// can read the catalogue but the runner refuses every change with the permission text.
constexpr Guard kAdmin = guard_roles(kOwnerSupervisor);

// ---- argument records (snake_case names as the RPC parameters carry them) ----

struct GenerateEan13Args {
  // Left out or null from the page (the page key is "excludeCodes") means there are no codes to
  // avoid. Both the body and the RPC form read it as an empty list.
  std::optional<std::vector<std::string>> exclude_codes;
};
constexpr auto fields(const GenerateEan13Args*) {
  return record("GenerateEan13Args", field("exclude_codes", &GenerateEan13Args::exclude_codes));
}
// Hand-written RPC form: the main register is always sent a list, the
// empty one when the page gave none.
Json to_rpc_json(const GenerateEan13Args& a) {
  // For a page that sent no codes, the main register receives {"exclude_codes":[]} and never a
  // null. This matches what next_ean13_body passes to the rule locally, so a forwarded call and a
  // local call see the same list.
  return Json{{"exclude_codes", a.exclude_codes.value_or(std::vector<std::string>{})}};
}

struct SaveProductArgs {
  ProductWithVariantsDto input;
  // A null or missing flag counts as false in two places: in the local body and in the RPC form
  // below. A terminal and the main register therefore decide the same way about generating
  // barcodes.
  std::optional<bool> auto_barcode;
};
constexpr auto fields(const SaveProductArgs*) {
  return record("SaveProductArgs", field("input", &SaveProductArgs::input),
                field("auto_barcode", &SaveProductArgs::auto_barcode));
}
// Hand-written RPC form: the flag always travels as true or false, false
// when the page gave none.
Json to_rpc_json(const SaveProductArgs& a) {
  // The product DTO travels in full, so fields the page left out arrive as null. In the test a
  // product given without price_list2_usd is forwarded with 13 input fields and 7 per variant.
  return Json{{"input", carbunex::to_rpc_json(a.input)}, {"auto_barcode", a.auto_barcode.value_or(false)}};
}

struct AdjustStockArgs {
  std::int64_t variant_id = 0;
  // The change is signed and applied to the variant's stock by the rule. The runner rejects a
  // variantId sent as a JSON string with a type error before it checks the session.
  std::int32_t qty_delta = 0;
  std::string movement_type;
  std::string note;
};
constexpr auto fields(const AdjustStockArgs*) {
  using R = AdjustStockArgs;
  return record("AdjustStockArgs", field("variant_id", &R::variant_id), field("qty_delta", &R::qty_delta),
                field("movement_type", &R::movement_type), field("note", &R::note));
}

struct MerchandiseEntryArgs {
  // When forwarded, the request carries every field, including those the page left out. An item
  // given only variant_id and qty_added is sent with "new_cost_usd":null.
  RecordMerchandiseEntryRequest req;
};
constexpr auto fields(const MerchandiseEntryArgs*) {
  return record("MerchandiseEntryArgs", field("req", &MerchandiseEntryArgs::req));
}

struct EntryHistoryArgs {
  // Both ends are optional, and an absent end reaches the rule as nullopt. The history the page
  // receives then reports date_from as null.
  std::optional<std::string> date_from;
  std::optional<std::string> date_to;
};
constexpr auto fields(const EntryHistoryArgs*) {
  return record("EntryHistoryArgs", field("date_from", &EntryHistoryArgs::date_from),
                field("date_to", &EntryHistoryArgs::date_to));
}

struct KardexArgs {
  // An absent limit is passed to get_kardex as nullopt and forwarded as {"limit":null}.
  std::optional<std::int64_t> limit;
};
constexpr auto fields(const KardexArgs*) { return record("KardexArgs", field("limit", &KardexArgs::limit)); }

struct CreateCategoryArgs {
  std::string name;
};
constexpr auto fields(const CreateCategoryArgs*) {
  return record("CreateCategoryArgs", field("name", &CreateCategoryArgs::name));
}

struct DeleteCategoryArgs {
  std::int64_t id = 0;
};
constexpr auto fields(const DeleteCategoryArgs*) {
  return record("DeleteCategoryArgs", field("id", &DeleteCategoryArgs::id));
}

struct BulkImportArgs {
  std::vector<BulkImportProductRow> items;
  // Passed to the rule as given; the tests use "update" and "skip".
  std::string duplicate_mode;
  // Unlike SaveProductArgs, this flag is a plain bool defaulting to false, so the record needs no
  // hand-written RPC form for it.
  bool auto_barcode = false;
};
constexpr auto fields(const BulkImportArgs*) {
  return record("BulkImportArgs", field("items", &BulkImportArgs::items),
                field("duplicate_mode", &BulkImportArgs::duplicate_mode),
                field("auto_barcode", &BulkImportArgs::auto_barcode));
}

struct MatchImportArgs {
  std::vector<BulkImportProductRow> items;
};
constexpr auto fields(const MatchImportArgs*) {
  return record("MatchImportArgs", field("items", &MatchImportArgs::items));
}

// ---- bodies ----

Outcome<std::string> next_sku_body(const CommandScope& s, const NoArgs&) { return get_next_sku(s.store().conn); }

Outcome<std::string> next_ean13_body(const CommandScope& s, const GenerateEan13Args& a) {
  // Uses the same empty-list default as to_rpc_json above, so the rule never sees a missing list.
  return generate_next_ean13(s.store().conn, a.exclude_codes.value_or(std::vector<std::string>{}));
}

Outcome<std::uint64_t> assign_barcodes_body(const CommandScope& s, const NoArgs&) {
  // Needs the store and the user, not only the connection, because it writes. The count it returns
  // goes to the page unchanged.
  return assign_missing_barcodes(s.store(), s.user());
}

// The whole catalogue: the counter loads it at once, so its JSON is written
// straight from the rows as text.
Outcome<JsonText> list_products_body(const CommandScope& s, const NoArgs&) {
  // The text is built on the connection alone. An error from the query is passed on as the
  // command's failure.
  auto text = list_products_json_text(s.store().conn);
  if (!text) return fail(text.error());
  // Wrapping the text in JsonText sends it out as ready-made JSON instead of encoding a DTO. A
  // terminal therefore receives exactly the main register's text, byte for byte.
  return JsonText{std::move(*text)};
}

Outcome<std::int64_t> save_product_body(const CommandScope& s, const SaveProductArgs& a) {
  return save_product_with_variants(s.store(), s.user(), a.auto_barcode.value_or(false), a.input);
}

Outcome<std::int32_t> adjust_stock_body(const CommandScope& s, const AdjustStockArgs& a) {
  return adjust_variant_stock(s.store(), s.user(), a.variant_id, a.qty_delta, a.movement_type, a.note);
}

Outcome<std::int32_t> merchandise_entry_body(const CommandScope& s, const MerchandiseEntryArgs& a) {
  return record_merchandise_entry(s.store(), s.user(), a.req);
}

Outcome<MerchandiseEntryHistoryDto> entry_history_body(const CommandScope& s, const EntryHistoryArgs& a) {
  return get_merchandise_entries(s.store().conn, a.date_from, a.date_to);
}

Outcome<std::vector<KardexEntryDto>> kardex_body(const CommandScope& s, const KardexArgs& a) {
  return get_kardex(s.store().conn, a.limit);
}

Outcome<std::vector<CategoryDto>> list_categories_body(const CommandScope& s, const NoArgs&) {
  return list_categories(s.store().conn);
}

Outcome<CategoryDto> create_category_body(const CommandScope& s, const CreateCategoryArgs& a) {
  return create_category(s.store(), s.user(), a.name);
}

Outcome<Unit> delete_category_body(const CommandScope& s, const DeleteCategoryArgs& a) {
  // Only the failure carries information. On success the body returns Unit, which the page
  // receives as "null".
  if (auto r = delete_category(s.store(), s.user(), a.id); !r) return fail(r.error());
  return Unit{};
}

Outcome<std::vector<BulkImportMatchDto>> match_import_body(const CommandScope& s, const MatchImportArgs& a) {
  // Only reads the connection and takes no user, yet it is registered under kAdmin with the
  // writers.
  return match_bulk_import_rows(s.store().conn, a.items);
}

Outcome<BulkImportResultDto> bulk_import_body(const CommandScope& s, const BulkImportArgs& a) {
  return bulk_import_products(s.store(), s.user(), a.items, a.duplicate_mode, a.auto_barcode);
}

// None of these descriptors passes CommandOptions, so on a terminal set up as a client each one is
// sent to the main register. The extra type on list_products_with_variants sits beside JsonText,
// the type the body returns, and names the list of product DTOs that the text holds.
constexpr std::array kCommands = {
    command<NoArgs, std::string, next_sku_body>("get_next_sku", kLoggedIn),
    command<GenerateEan13Args, std::string, next_ean13_body>("generate_next_ean13", kLoggedIn),
    command<NoArgs, std::uint64_t, assign_barcodes_body>("assign_missing_barcodes", kAdmin),
    command<NoArgs, JsonText, list_products_body, DbUse::locked, std::vector<ProductWithVariantsDto>>(
        "list_products_with_variants", kLoggedIn),
    command<SaveProductArgs, std::int64_t, save_product_body>("save_product_with_variants", kAdmin),
    command<AdjustStockArgs, std::int32_t, adjust_stock_body>("adjust_variant_stock", kAdmin),
    command<MerchandiseEntryArgs, std::int32_t, merchandise_entry_body>("record_merchandise_entry", kAdmin),
    command<EntryHistoryArgs, MerchandiseEntryHistoryDto, entry_history_body>("get_merchandise_entries", kLoggedIn),
    command<KardexArgs, std::vector<KardexEntryDto>, kardex_body>("get_kardex", kLoggedIn),
    command<NoArgs, std::vector<CategoryDto>, list_categories_body>("list_categories", kLoggedIn),
    command<CreateCategoryArgs, CategoryDto, create_category_body>("create_category", kAdmin),
    command<DeleteCategoryArgs, Unit, delete_category_body>("delete_category", kAdmin),
    command<BulkImportArgs, BulkImportResultDto, bulk_import_body>("bulk_import_products", kAdmin),
    command<MatchImportArgs, std::vector<BulkImportMatchDto>, match_import_body>("match_bulk_import_rows", kAdmin),
};

}  // namespace


// A span over the static array, valid for the whole program.
std::span<const CommandDescriptor> catalog_commands() { return kCommands; }

}  // namespace carbunex
