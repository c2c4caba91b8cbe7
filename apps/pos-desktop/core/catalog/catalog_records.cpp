/*
 * Decoders and encoders for the catalogue's argument records. Each decode_field resets its output,
 * reads the named members through a RecordReader and returns what finish() reports. Each
 * to_rpc_json builds a nlohmann::json, whose object keys come out sorted, writing an unset
 * optional as null and encoding a list item by item. The two to_json overloads build OrderedJson
 * instead, so the order in which members are assigned is the order of the output keys.
 */
#include "catalog/catalog_records.h"

namespace carbunex {

namespace {

// Turns an empty optional into JSON null and a set one into its value. For example,
// std::optional<std::int64_t>{5} gives 5 and std::nullopt gives null.
template <class T>
Json opt(const std::optional<T>& v) {
  return v ? Json(*v) : Json(nullptr);
}

// Same rule as opt, but it produces OrderedJson so the result can go into an ordered object.
template <class T>
OrderedJson opt_ordered(const std::optional<T>& v) {
  return v ? OrderedJson(*v) : OrderedJson(nullptr);
}

// Starts from an empty array, so an empty vector encodes as [] rather than null. Each item goes
// through the to_rpc_json overload for its type.
template <class T>
Json rpc_list(const std::vector<T>& items) {
  Json out = Json::array();
  for (const auto& item : items) out.push_back(to_rpc_json(item));
  return out;
}

}  // namespace

std::string decode_field(const Json& v, ProductVariantDto& out) {
  // Resetting first means a member the reader leaves alone keeps its declared default, not a value
  // from an earlier decode into the same object.
  out = {};
  RecordReader r(v, "ProductVariantDto", 7);
  r.field("id", out.id)
      .field("sku", out.sku)
      .field("barcode", out.barcode)
      .field("size", out.size)
      .field("color", out.color)
      .field("stock", out.stock)
      .field("min_stock", out.min_stock);
  return r.finish();
}

Json to_rpc_json(const ProductVariantDto& in) {
  // The brace list of key/value pairs builds an object whose keys come out sorted, whatever order
  // they are written in. Only id and barcode can be null.
  return Json{{"id", opt(in.id)},       {"sku", in.sku},     {"barcode", opt(in.barcode)},
              {"size", in.size},        {"color", in.color}, {"stock", in.stock},
              {"min_stock", in.min_stock}};
}

OrderedJson to_json(const ProductVariantDto& in) {
  // Keys are assigned in the record's declared order because OrderedJson keeps insertion order,
  // and that is the order the output shows.
  OrderedJson j = OrderedJson::object();
  j["id"] = opt_ordered(in.id);
  j["sku"] = in.sku;
  j["barcode"] = opt_ordered(in.barcode);
  j["size"] = in.size;
  j["color"] = in.color;
  j["stock"] = in.stock;
  j["min_stock"] = in.min_stock;
  return j;
}

std::string decode_field(const Json& v, ProductWithVariantsDto& out) {
  // Cleared first, so active starts true and every optional starts empty, as declared.
  out = {};
  RecordReader r(v, "ProductWithVariantsDto", 13);
  r.field("id", out.id)
      .field("name", out.name)
      .field("category", out.category)
      .field("brand", out.brand)
      .field("cost_usd", out.cost_usd)
      .field("price_list1_usd", out.price_list1_usd)
      .field("price_list2_usd", out.price_list2_usd)
      .field("wholesale_mode", out.wholesale_mode)
      .field("wholesale_min_qty", out.wholesale_min_qty)
      .field("wholesale_price1_usd", out.wholesale_price1_usd)
      .field("wholesale_price2_usd", out.wholesale_price2_usd)
      .field("active", out.active)
      .field("variants", out.variants);
  return r.finish();
}

Json to_rpc_json(const ProductWithVariantsDto& in) {
  // Five members can be null here: id, price_list2_usd and the three optional wholesale members.
  // variants is always an array.
  Json j = Json::object();
  j["id"] = opt(in.id);
  j["name"] = in.name;
  j["category"] = in.category;
  j["brand"] = in.brand;
  j["cost_usd"] = in.cost_usd;
  j["price_list1_usd"] = in.price_list1_usd;
  j["price_list2_usd"] = opt(in.price_list2_usd);
  j["wholesale_mode"] = in.wholesale_mode;
  j["wholesale_min_qty"] = opt(in.wholesale_min_qty);
  j["wholesale_price1_usd"] = opt(in.wholesale_price1_usd);
  j["wholesale_price2_usd"] = opt(in.wholesale_price2_usd);
  j["active"] = in.active;
  j["variants"] = rpc_list(in.variants);
  return j;
}

OrderedJson to_json(const ProductWithVariantsDto& in) {
  OrderedJson j = OrderedJson::object();
  j["id"] = opt_ordered(in.id);
  j["name"] = in.name;
  j["category"] = in.category;
  j["brand"] = in.brand;
  j["cost_usd"] = in.cost_usd;
  j["price_list1_usd"] = in.price_list1_usd;
  j["price_list2_usd"] = opt_ordered(in.price_list2_usd);
  j["wholesale_mode"] = in.wholesale_mode;
  j["wholesale_min_qty"] = opt_ordered(in.wholesale_min_qty);
  j["wholesale_price1_usd"] = opt_ordered(in.wholesale_price1_usd);
  j["wholesale_price2_usd"] = opt_ordered(in.wholesale_price2_usd);
  j["active"] = in.active;
  // Each variant goes through the ordered to_json, not to_rpc_json, so nested variant objects keep
  // declared order too.
  OrderedJson variants = OrderedJson::array();
  for (const auto& variant : in.variants) variants.push_back(to_json(variant));
  j["variants"] = std::move(variants);
  return j;
}

std::string decode_field(const Json& v, MerchandiseEntryItemInput& out) {
  // Cleared first, so new_cost_usd starts empty before the reader runs.
  out = {};
  RecordReader r(v, "MerchandiseEntryItemInput", 3);
  r.field("variant_id", out.variant_id).field("qty_added", out.qty_added).field("new_cost_usd", out.new_cost_usd);
  return r.finish();
}

Json to_rpc_json(const MerchandiseEntryItemInput& in) {
  // new_cost_usd is the only member here that can be null.
  return Json{{"variant_id", in.variant_id}, {"qty_added", in.qty_added}, {"new_cost_usd", opt(in.new_cost_usd)}};
}

std::string decode_field(const Json& v, RecordMerchandiseEntryRequest& out) {
  out = {};
  RecordReader r(v, "RecordMerchandiseEntryRequest", 2);
  r.field("supplier_note", out.supplier_note).field("items", out.items);
  return r.finish();
}

Json to_rpc_json(const RecordMerchandiseEntryRequest& in) {
  // items is encoded one by one through the MerchandiseEntryItemInput overload, and an empty list
  // gives [].
  return Json{{"supplier_note", in.supplier_note}, {"items", rpc_list(in.items)}};
}

std::string decode_field(const Json& v, BulkImportProductRow& out) {
  out = {};
  RecordReader r(v, "BulkImportProductRow", 12);
  r.field("name", out.name)
      .field("sku", out.sku)
      .field("barcode", out.barcode)
      .field("category", out.category)
      .field("brand", out.brand)
      .field("cost_usd", out.cost_usd)
      .field("price_list1_usd", out.price_list1_usd)
      .field("price_list2_usd", out.price_list2_usd)
      .field("size", out.size)
      .field("color", out.color)
      .field("stock", out.stock)
      .field("min_stock", out.min_stock);
  return r.finish();
}

Json to_rpc_json(const BulkImportProductRow& in) {
  // name and price_list1_usd are plain values. The optional texts, price_list2_usd and min_stock
  // go through opt and are null when unset.
  Json j = Json::object();
  j["name"] = in.name;
  j["sku"] = opt(in.sku);
  j["barcode"] = opt(in.barcode);
  j["category"] = opt(in.category);
  j["brand"] = opt(in.brand);
  j["cost_usd"] = in.cost_usd;
  j["price_list1_usd"] = in.price_list1_usd;
  j["price_list2_usd"] = opt(in.price_list2_usd);
  j["size"] = opt(in.size);
  j["color"] = opt(in.color);
  j["stock"] = in.stock;
  j["min_stock"] = opt(in.min_stock);
  return j;
}

}  // namespace carbunex
