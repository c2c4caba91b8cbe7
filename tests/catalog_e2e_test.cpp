// The catalogue through the real program: `carbunex --web-ui` in a fresh
// data folder, driven over POST /__invoke as the page drives it. A product in
// sizes and colours with generated SKUs and barcodes, its kardex, a
// merchandise entry as one batch, the stock and category refusals, a
// 1,000-row import in update mode, and a cashier who may read but not write.
#include <gtest/gtest.h>

#include <set>

#include "catalog/ean13.h"
#include "db/test_support.h"
#include "support/carbunex_process.h"
#include "support/invoke_replies.h"

namespace carbunex {
namespace {

using carbunex::testing::error_of;
using carbunex::testing::result_of;
using carbunex::testing::TempDir;
using carbunex::testing::WebUiProcess;
using nlohmann::json;

// The exact refusal text for a role without permission, compared verbatim in the cashier test.
constexpr const char* kDenied = "Permiso denegado: su rol actual no tiene autorización para esta acción.";

// Members are destroyed in reverse order, so process goes before appdata, the data folder it runs
// in.
struct Host {
  TempDir appdata;
  std::optional<WebUiProcess> process;
};

// Starts the program in a fresh data folder, with both rate URLs pointed at port 1 on the loopback
// address. It then logs in as user 1 with PIN 6318 and changes that PIN to 2468. The Host is
// returned even when the start fails, with an empty process, so the caller's ASSERT ends the test.
std::unique_ptr<Host> start_as_owner() {
  auto h = std::make_unique<Host>();
  std::string error;
  h->process = WebUiProcess::start(CARBUNEX_EXE,
                                   {{"LOCALAPPDATA", h->appdata.path().string()},
                                    {"CARBUNEX_BCV_URL", "http://127.0.0.1:1/"},
                                    {"CARBUNEX_RATE_API_URL", "http://127.0.0.1:1/"}},
                                   &error);
  EXPECT_TRUE(h->process) << error;
  // Without a process there is nothing to log into.
  if (!h->process) return h;
  result_of(h->process->invoke("login_with_pin", {{"userId", 1}, {"pin", "6318"}}));
  result_of(h->process->invoke("change_my_pin", {{"currentPin", "6318"}, {"newPin", "2468"}}));
  return h;
}

// A variant row with no id, an empty SKU and a null barcode, so the save fills them in; minimum
// stock is 1.
json variant(const char* size, const char* color, int stock) {
  return {{"id", nullptr}, {"sku", ""},     {"barcode", nullptr}, {"size", size},
          {"color", color}, {"stock", stock}, {"min_stock", 1}};
}

TEST(CatalogE2E, ProductEntryRefusalsAndImportThroughTheWebUi) {
  auto h = start_as_owner();
  ASSERT_TRUE(h->process);
  const WebUiProcess& host = *h->process;

  // 3 sizes x 2 colours, SKUs and in-store codes generated.
  json variants = json::array();
  // Stock rises from 1 to 6 in push order (S/Azul, S/Blanco, M/Azul and so on), so the first
  // variant starts at 1 and the second at 2.
  int stock = 1;
  for (const char* size : {"S", "M", "L"}) {
    for (const char* color : {"Azul", "Blanco"}) variants.push_back(variant(size, color, stock++));
  }
  json input = {{"id", nullptr},          {"name", "Camisa Oxford"},     {"category", "Ropa"},
                {"brand", "Carbunex"},    {"cost_usd", 8.0},             {"price_list1_usd", 19.9},
                {"price_list2_usd", nullptr}, {"wholesale_mode", "none"}, {"wholesale_min_qty", nullptr},
                {"wholesale_price1_usd", nullptr}, {"wholesale_price2_usd", nullptr}, {"active", true},
                {"variants", variants}};
  // autoBarcode true asks for barcodes on variants that have none. The first product in a fresh
  // database gets id 1.
  json id = result_of(host.invoke("save_product_with_variants", {{"input", input}, {"autoBarcode", true}}));
  ASSERT_EQ(id, 1);
  json list = result_of(host.invoke("list_products_with_variants"));
  ASSERT_EQ(list.size(), 1u);
  ASSERT_EQ(list[0]["variants"].size(), 6u);
  std::set<std::string> codes;
  // SKUs follow SKU-<4-digit product id>-<position>, so the third variant is SKU-0001-3. Each
  // barcode has 13 digits, starts with 200, and its last digit is the EAN-13 check digit of the
  // first 12.
  for (std::size_t k = 0; k < 6; ++k) {
    const json& v = list[0]["variants"][k];
    EXPECT_EQ(v["sku"], "SKU-0001-" + std::to_string(k + 1));
    std::string code = v["barcode"];
    ASSERT_EQ(code.size(), 13u);
    EXPECT_EQ(code.substr(0, 3), "200");
    EXPECT_EQ(ean13_check_digit(code.substr(0, 12)), code[12] - '0');
    codes.insert(code);
  }
  // The set proves the six codes are all distinct.
  EXPECT_EQ(codes.size(), 6u);
  // Each variant's initial stock is recorded as one purchase movement noted "Stock inicial".
  json kardex = result_of(host.invoke("get_kardex"));
  ASSERT_EQ(kardex.size(), 6u);
  for (const json& m : kardex) {
    EXPECT_EQ(m["movement_type"], "purchase");
    EXPECT_EQ(m["note"], "Stock inicial");
  }

  // A merchandise entry of two variants: their stock grows, one batch.
  std::int64_t first = list[0]["variants"][0]["id"];
  std::int64_t second = list[0]["variants"][1]["id"];
  json req = {{"supplier_note", "Textiles Barinas"},
              {"items", json::array({json{{"variant_id", first}, {"qty_added", 10}, {"new_cost_usd", nullptr}},
                                     json{{"variant_id", second}, {"qty_added", 5}, {"new_cost_usd", 7.5}}})}};
  // The reply is the total number of units added: 10 + 5 = 15.
  EXPECT_EQ(result_of(host.invoke("record_merchandise_entry", {{"req", req}})), 15);
  json history = result_of(host.invoke("get_merchandise_entries"));
  ASSERT_GE(history["batches"].size(), 1u);
  const json& batch = history["batches"][0];
  EXPECT_EQ(batch["note"], "Textiles Barinas");
  EXPECT_EQ(batch["total_units"], 15);
  // Stock grew from 1 to 11 and from 2 to 7.
  EXPECT_EQ(batch["items"][0]["current_stock"], 11);
  EXPECT_EQ(batch["items"][1]["current_stock"], 7);

  // Refusals with the exact texts.
  EXPECT_EQ(error_of(host.invoke("adjust_variant_stock",
                                 {{"variantId", first}, {"qtyDelta", -12}, {"movementType", "merma"}, {"note", ""}})),
            "El stock resultante no puede quedar negativo.");
  json categories = result_of(host.invoke("list_categories"));
  // ropa stays 0 if no category is named Ropa.
  std::int64_t ropa = 0;
  for (const json& c : categories) {
    if (c["name"] == "Ropa") ropa = c["id"];
  }
  // The category cannot be deleted while the shirt still uses it.
  EXPECT_EQ(error_of(host.invoke("delete_category", {{"id", ropa}})),
            "No se puede eliminar 'Ropa': tiene 1 producto(s) asignado(s).");

  // 1,000 rows in update mode: 10 match by SKU, 10 by barcode, 980 are new.
  json items = json::array();
  // The name changes every four rows (i / 4) and the size cycles T0 to T3, so each group of four
  // rows is one product in four sizes. Rows 0 to 2 carry the shirt's SKUs and rows 3 to 5 the
  // barcodes of its fourth to sixth variants, so six rows match existing variants.
  for (int i = 0; i < 1000; ++i) {
    json row = {{"name", "Importado " + std::to_string(i / 4)}, {"cost_usd", 3.0}, {"price_list1_usd", 9.5},
                {"stock", 2}, {"size", "T" + std::to_string(i % 4)}};
    if (i < 3) row["sku"] = "SKU-0001-" + std::to_string(i + 1);
    else if (i < 6) row["barcode"] = list[0]["variants"][i]["barcode"];
    items.push_back(row);
  }
  json imported = result_of(
      host.invoke("bulk_import_products", {{"items", items}, {"duplicateMode", "update"}, {"autoBarcode", false}}));
  // The count is six although every match belongs to the one shirt, so this figure counts matched
  // rows.
  EXPECT_EQ(imported["updated_products"], 6);
  EXPECT_EQ(imported["updated_variants"], 6);
  // The 1000 rows less the 6 matched ones.
  EXPECT_EQ(imported["created_variants"], 994);
  EXPECT_EQ(imported["created_products"], 249);  // rows 0-5 matched; 6-7 join group 1, 8-999 make groups 2-249
  EXPECT_EQ(imported["skipped_rows"], 0);
  EXPECT_EQ(imported["errors"], json::array());
  // The shirt plus the 249 imported products.
  EXPECT_EQ(result_of(host.invoke("list_products_with_variants")).size(), 250u);
}

// A cashier tries each catalogue write shown. Each is refused, and neither categories nor products
// change.
TEST(CatalogE2E, CashierGetsThePermissionTextAndNothingChanges) {
  auto h = start_as_owner();
  ASSERT_TRUE(h->process);
  const WebUiProcess& host = *h->process;
  json made = result_of(host.invoke(
      "save_user", {{"input", {{"id", nullptr}, {"full_name", "Cajera"}, {"role", "cashier"}, {"pin", "1357"},
                               {"commission_pct", 0.0}, {"active", true}}}}));
  result_of(host.invoke("logout_user"));
  result_of(host.invoke("login_with_pin", {{"userId", made}, {"pin", "1357"}}));
  // A snapshot of the categories, compared again after the refused writes.
  json before = result_of(host.invoke("list_categories"));
  EXPECT_EQ(error_of(host.invoke("create_category", {{"name", "Nueva"}})), kDenied);
  EXPECT_EQ(error_of(host.invoke("delete_category", {{"id", before[0]["id"]}})), kDenied);
  EXPECT_EQ(error_of(host.invoke("assign_missing_barcodes")), kDenied);
  EXPECT_EQ(error_of(host.invoke("bulk_import_products",
                                 {{"items", json::array({json{{"name", "X"}, {"cost_usd", 1}, {"price_list1_usd", 2},
                                                               {"stock", 1}}})},
                                  {"duplicateMode", "update"},
                                  {"autoBarcode", false}})),
            kDenied);
  EXPECT_EQ(result_of(host.invoke("list_categories")), before);
  // The refused import left no product behind.
  EXPECT_EQ(result_of(host.invoke("list_products_with_variants")), json::array());
}

}  // namespace
}  // namespace carbunex
