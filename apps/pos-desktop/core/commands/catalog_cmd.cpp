// The catalogue commands of the page: decode the arguments, run the table's
// guard, build the RPC parameters and route to the catalogue bodies (or to
// the main register); the rules live in catalog/.
#include <cstdint>
#include <string>
#include <vector>

#include "catalog/bulk_import.h"
#include "catalog/categories.h"
#include "catalog/ean13.h"
#include "catalog/products.h"
#include "catalog/stock_movements.h"
#include "commands/command_codec.h"
#include "commands/command_groups.h"

namespace carbunex {

namespace {

// Reads the main register's reply as the body's own result type and writes
// it for the page the way the local body does.
template <class T, class Encode>
CommandCall::RemoteDecoder reply_as(std::string_view method, Encode encode) {
  return [method, encode](const Json& result) -> Outcome<OrderedJson> {
    T value{};
    if (auto err = decode_field(result, value); !err.empty()) return fail(rpc_format_error(method, err));
    return encode(value);
  };
}

template <class T>
CommandCall::RemoteDecoder reply_scalar(std::string_view method) {
  return reply_as<T>(method, [](const T& v) { return OrderedJson(v); });
}

template <class T>
Json opt_json(const std::optional<T>& v) {
  return v ? Json(*v) : Json(nullptr);
}

// Turns a body's Outcome<T> into the page's JSON.
template <class T, class Encode>
Outcome<OrderedJson> encoded(Outcome<T> out, Encode encode) {
  if (!out) return fail(out.error());
  return encode(*out);
}

template <class T>
Outcome<OrderedJson> scalar(const Outcome<T>& out) {
  if (!out.has_value()) return fail(out.error());
  const T value = out.value();
  return OrderedJson(value);
}

// The page's list of codes to avoid; a record of its own so that an
// optional list decodes through the usual optional rule.
struct CodeList {
  std::vector<std::string> codes;
};
std::string decode_field(const Json& v, CodeList& out) { return carbunex::decode_field(v, out.codes); }

Outcome<OrderedJson> cmd_get_next_sku(CommandCall& call) {
  if (auto g = call.guard(); !g) return fail(g.error());
  return call.route("get_next_sku", Json::object(), [&] { return scalar(get_next_sku(call.db())); },
                    reply_scalar<std::string>("get_next_sku"));
}

Outcome<OrderedJson> cmd_generate_next_ean13(CommandCall& call) {
  auto exclude = call.opt_arg<CodeList>("excludeCodes");
  if (!exclude) return fail(exclude.error());
  if (auto g = call.guard(); !g) return fail(g.error());
  std::vector<std::string> codes = *exclude ? (*exclude)->codes : std::vector<std::string>{};
  return call.route("generate_next_ean13", Json{{"exclude_codes", codes}},
                    [&] { return scalar(generate_next_ean13(call.db(), codes)); },
                    reply_scalar<std::string>("generate_next_ean13"));
}

Outcome<OrderedJson> cmd_assign_missing_barcodes(CommandCall& call) {
  auto user = call.guard();
  if (!user) return fail(user.error());
  return call.route("assign_missing_barcodes", Json::object(),
                    [&] { return scalar(assign_missing_barcodes(call.db(), *user)); },
                    reply_scalar<std::uint64_t>("assign_missing_barcodes"));
}

// The whole catalogue: the counter loads it at once, so its JSON is written
// straight as text.
Outcome<std::string> cmd_list_products_with_variants(CommandCall& call) {
  if (auto g = call.guard(); !g) return fail(g.error());
  return call.route_text(
      "list_products_with_variants", Json::object(),
      [&] { return list_products_json_text(call.db()); },
      [](const Json& result) -> Outcome<std::string> {
        std::vector<ProductWithVariantsDto> list;
        if (auto err = decode_field(result, list); !err.empty()) {
          return fail(rpc_format_error("list_products_with_variants", err));
        }
        return products_to_json_text(list);
      });
}

Outcome<OrderedJson> cmd_save_product_with_variants(CommandCall& call) {
  auto input = call.arg<ProductWithVariantsDto>("input");
  if (!input) return fail(input.error());
  auto auto_barcode = call.opt_arg<bool>("autoBarcode");
  if (!auto_barcode) return fail(auto_barcode.error());
  auto user = call.guard();
  if (!user) return fail(user.error());
  bool flag = auto_barcode->value_or(false);
  return call.route("save_product_with_variants", Json{{"input", to_rpc_json(*input)}, {"auto_barcode", flag}},
                    [&] { return scalar(save_product_with_variants(call.db(), *user, flag, *input)); },
                    reply_scalar<std::int64_t>("save_product_with_variants"));
}

Outcome<OrderedJson> cmd_adjust_variant_stock(CommandCall& call) {
  auto variant_id = call.arg<std::int64_t>("variantId");
  if (!variant_id) return fail(variant_id.error());
  auto qty_delta = call.arg<std::int32_t>("qtyDelta");
  if (!qty_delta) return fail(qty_delta.error());
  auto movement_type = call.arg<std::string>("movementType");
  if (!movement_type) return fail(movement_type.error());
  auto note = call.arg<std::string>("note");
  if (!note) return fail(note.error());
  auto user = call.guard();
  if (!user) return fail(user.error());
  Json params = {{"variant_id", *variant_id}, {"qty_delta", *qty_delta}, {"movement_type", *movement_type},
                 {"note", *note}};
  return call.route(
      "adjust_variant_stock", params,
      [&] { return scalar(adjust_variant_stock(call.db(), *user, *variant_id, *qty_delta, *movement_type, *note)); },
      reply_scalar<std::int32_t>("adjust_variant_stock"));
}

Outcome<OrderedJson> cmd_record_merchandise_entry(CommandCall& call) {
  auto req = call.arg<RecordMerchandiseEntryRequest>("req");
  if (!req) return fail(req.error());
  auto user = call.guard();
  if (!user) return fail(user.error());
  return call.route("record_merchandise_entry", Json{{"req", to_rpc_json(*req)}},
                    [&] { return scalar(record_merchandise_entry(call.db(), *user, *req)); },
                    reply_scalar<std::int32_t>("record_merchandise_entry"));
}

Outcome<OrderedJson> cmd_get_merchandise_entries(CommandCall& call) {
  auto from = call.opt_arg<std::string>("dateFrom");
  if (!from) return fail(from.error());
  auto to = call.opt_arg<std::string>("dateTo");
  if (!to) return fail(to.error());
  if (auto g = call.guard(); !g) return fail(g.error());
  auto encode = [](const MerchandiseEntryHistoryDto& h) { return to_json(h); };
  return call.route("get_merchandise_entries", Json{{"date_from", opt_json(*from)}, {"date_to", opt_json(*to)}},
                    [&] { return encoded(get_merchandise_entries(call.db(), *from, *to), encode); },
                    reply_as<MerchandiseEntryHistoryDto>("get_merchandise_entries", encode));
}

Outcome<OrderedJson> cmd_get_kardex(CommandCall& call) {
  auto limit = call.opt_arg<std::int64_t>("limit");
  if (!limit) return fail(limit.error());
  if (auto g = call.guard(); !g) return fail(g.error());
  auto encode = [](const std::vector<KardexEntryDto>& l) { return list_to_json(l); };
  return call.route("get_kardex", Json{{"limit", opt_json(*limit)}},
                    [&] { return encoded(get_kardex(call.db(), *limit), encode); },
                    reply_as<std::vector<KardexEntryDto>>("get_kardex", encode));
}

Outcome<OrderedJson> cmd_list_categories(CommandCall& call) {
  if (auto g = call.guard(); !g) return fail(g.error());
  auto encode = [](const std::vector<CategoryDto>& l) { return list_to_json(l); };
  return call.route("list_categories", Json::object(),
                    [&] { return encoded(list_categories(call.db()), encode); },
                    reply_as<std::vector<CategoryDto>>("list_categories", encode));
}

Outcome<OrderedJson> cmd_create_category(CommandCall& call) {
  auto name = call.arg<std::string>("name");
  if (!name) return fail(name.error());
  auto user = call.guard();
  if (!user) return fail(user.error());
  auto encode = [](const CategoryDto& c) { return to_json(c); };
  return call.route("create_category", Json{{"name", *name}},
                    [&] { return encoded(create_category(call.db(), *user, *name), encode); },
                    reply_as<CategoryDto>("create_category", encode));
}

Outcome<OrderedJson> cmd_delete_category(CommandCall& call) {
  auto id = call.arg<std::int64_t>("id");
  if (!id) return fail(id.error());
  auto user = call.guard();
  if (!user) return fail(user.error());
  return call.route(
      "delete_category", Json{{"id", *id}},
      [&]() -> Outcome<OrderedJson> {
        if (auto r = delete_category(call.db(), *user, *id); !r) return fail(r.error());
        return OrderedJson(nullptr);
      },
      [](const Json& result) -> Outcome<OrderedJson> {
        if (!result.is_null()) return fail(rpc_format_error("delete_category", invalid_type(result, "unit")));
        return OrderedJson(nullptr);
      });
}

Outcome<OrderedJson> cmd_bulk_import_products(CommandCall& call) {
  auto items = call.arg<std::vector<BulkImportProductRow>>("items");
  if (!items) return fail(items.error());
  auto mode = call.arg<std::string>("duplicateMode");
  if (!mode) return fail(mode.error());
  auto auto_barcode = call.arg<bool>("autoBarcode");
  if (!auto_barcode) return fail(auto_barcode.error());
  auto user = call.guard();
  if (!user) return fail(user.error());
  Json rows = Json::array();
  for (const auto& row : *items) rows.push_back(to_rpc_json(row));
  auto encode = [](const BulkImportResultDto& r) { return to_json(r); };
  return call.route(
      "bulk_import_products", Json{{"items", std::move(rows)}, {"duplicate_mode", *mode}, {"auto_barcode", *auto_barcode}},
      [&] { return encoded(bulk_import_products(call.db(), *user, *items, *mode, *auto_barcode), encode); },
      reply_as<BulkImportResultDto>("bulk_import_products", encode));
}

constexpr NamedHandler kHandlers[] = {
    {"get_next_sku", cmd_get_next_sku},
    {"generate_next_ean13", cmd_generate_next_ean13},
    {"assign_missing_barcodes", cmd_assign_missing_barcodes},
    {"list_products_with_variants", nullptr, cmd_list_products_with_variants},
    {"save_product_with_variants", cmd_save_product_with_variants},
    {"adjust_variant_stock", cmd_adjust_variant_stock},
    {"record_merchandise_entry", cmd_record_merchandise_entry},
    {"get_merchandise_entries", cmd_get_merchandise_entries},
    {"get_kardex", cmd_get_kardex},
    {"list_categories", cmd_list_categories},
    {"create_category", cmd_create_category},
    {"delete_category", cmd_delete_category},
    {"bulk_import_products", cmd_bulk_import_products},
};

}  // namespace

std::span<const NamedHandler> catalog_command_handlers() { return kHandlers; }

}  // namespace carbunex
