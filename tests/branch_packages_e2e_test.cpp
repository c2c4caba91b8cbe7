// Branch packages between two installations, each with its own data folder
// and store database, driven through the command dispatcher as the page
// drives it: the head office sets up a branch with a branch_init package
// that a fresh installation imports from its login screen (and whose users
// then log in with the head office's PINs), a catalog_update reaches the
// branch without touching its stock, and the branch's report is merged at
// the head office. Damaged, cut, misaddressed or unauthorised packages are
// refused with their Spanish text and change nothing.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "auth/login_throttle.h"
#include "base/base64.h"
#include "commands/dispatcher.h"
#include "db/test_support.h"
#include "support/installation.h"

namespace carbunex {
namespace {

using carbunex::testing::ScopedEnv;
using carbunex::testing::product_args;
using carbunex::testing::TempDir;
using carbunex::testing::variant_args;

constexpr const char* kOwnerPin = "2468";
constexpr const char* kSupervisorPin = "5757";
constexpr const char* kDecryptText =
    "No se pudo descifrar el paquete .cbxsync (clave secreta de sucursal distinta o archivo dañado).";

// An installation that names its users and sums up what a package could
// change.
class Installation : public testing::Installation {
 public:
  std::int64_t user_id(const std::string& full_name) {
    for (const auto& u : call("list_users_public")) {
      if (u["full_name"] == full_name) return u["id"];
    }
    ADD_FAILURE() << "no user " << full_name;
    return 0;
  }
  // Everything a package could change, as one text.
  std::string fingerprint() {
    return text(
        "SELECT (SELECT COALESCE(group_concat(name || ':' || price_list1_usd, ','), '') FROM products) || '|' || "
        "(SELECT COALESCE(group_concat(sku || ':' || stock, ','), '') FROM product_variants) || '|' || "
        "(SELECT COALESCE(group_concat(full_name || ':' || pin_hash, ','), '') FROM users) || '|' || "
        "(SELECT COALESCE(group_concat(code || ':' || is_local || ':' || COALESCE(last_import_at, ''), ','), '') "
        "FROM branches) || '|' || "
        "(SELECT COALESCE(group_concat(branch_id || ':' || variant_uuid || ':' || stock, ','), '') "
        "FROM branch_stocks) || '|' || "
        "(SELECT COUNT(*) FROM sales) || '|' || (SELECT COUNT(*) FROM cash_registers) || '|' || "
        "(SELECT COUNT(*) FROM app_audit_log) || '|' || "
        "(SELECT COALESCE(group_concat(key || '=' || value, ','), '') FROM sync_meta) || '|' || "
        "(SELECT store_name FROM store_settings WHERE id = 1)");
  }

};

std::string export_package(Installation& at, const char* kind, std::optional<std::int64_t> branch_id) {
  Json args = {{"kind", kind}};
  if (branch_id) args["branchId"] = *branch_id;
  return at.call("export_branch_package", args).value("base64_data", "");
}

Json import_package(Installation& at, const std::string& base64) {
  return at.call("import_branch_package_data", {{"base64Data", base64}});
}

// The package file with `edit` applied to its bytes.
template <class Edit>
std::string edited(const std::string& base64, Edit edit) {
  auto bytes = base64_decode(base64);
  EXPECT_TRUE(bytes);
  std::string file(bytes->begin(), bytes->end());
  edit(file);
  return base64_encode(file);
}

class BranchPackagesE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(hq_.ok() && branch_.ok());
    // The head office: owner PIN changed, a supervisor, one product in two
    // sizes, and the branch SUC-02 with stock assigned to it.
    hq_.log_in(1, "6318");
    hq_.call("change_my_pin", {{"currentPin", "6318"}, {"newPin", kOwnerPin}});
    hq_.call("save_user", {{"input",
                            {{"id", nullptr}, {"full_name", "Samuel Supervisor"}, {"role", "supervisor"},
                             {"pin", kSupervisorPin}, {"commission_pct", 0.0}, {"active", true}}}});
    product_id_ = hq_.call("save_product_with_variants",
                           {{"input", product_args(std::nullopt, 20.0, {variant_args("S", 7), variant_args("M", 9)})},
                            {"autoBarcode", false}});
    Json created = hq_.call("create_branch", {{"input", {{"name", " Valencia Centro "}, {"city", "Valencia"},
                                                         {"address", ""}}}});
    ASSERT_EQ(created["code"], "SUC-02");
    ASSERT_EQ(created["name"], "Valencia Centro");
    branch_id_ = created["id"];
    Json lines = hq_.call("get_branch_inventory", {{"branchId", branch_id_}});
    ASSERT_EQ(lines.size(), 2u);
    for (const auto& line : lines) {
      hq_.call("set_branch_stock", {{"branchId", branch_id_}, {"variantUuid", line["variant_uuid"]},
                                    {"stock", line["size"] == "S" ? 5 : 3}});
    }
  }

  // Sets the branch up from its login screen; use with ASSERT_NO_FATAL_FAILURE.
  void set_up_branch() {
    Json init = import_package(branch_, export_package(hq_, "branch_init", branch_id_));
    ASSERT_EQ(init["kind"], "branch_init");
    ASSERT_EQ(init["branch_code"], "SUC-02");
    ASSERT_EQ(init["products_updated"], 1);
  }

  Installation hq_;
  Installation branch_;
  TempDir home_;
  ScopedEnv home_env_{"HOME", home_.path().string()};
  ScopedEnv xdg_env_{"XDG_CONFIG_HOME", (home_.path() / ".config").string()};
  ScopedEnv appdata_env_{"LOCALAPPDATA", home_.path().string()};
  std::int64_t product_id_ = 0;
  std::int64_t branch_id_ = 0;
};

TEST_F(BranchPackagesE2E, AFreshInstallationBecomesTheBranchAndItsStaffLogInWithTheHeadOfficePins) {
  ASSERT_NO_FATAL_FAILURE(set_up_branch());

  // The head office's owner and supervisor, with their PINs.
  branch_.log_in(branch_.user_id("Samuel Supervisor"), kSupervisorPin);
  branch_.log_out();
  branch_.log_in(1, kOwnerPin);
  Json me = branch_.call("get_current_user");
  EXPECT_EQ(me["role"], "owner");
  EXPECT_EQ(me["must_change_pin"], false);

  // Its local branch is SUC-02; the stock is what the head office assigned.
  Json branches = branch_.call("list_branches_summary");
  ASSERT_EQ(branches.size(), 2u);
  EXPECT_EQ(branches[0]["code"], "SUC-02");
  EXPECT_EQ(branches[0]["is_local"], true);
  EXPECT_EQ(branches[0]["name"], "Valencia Centro");
  EXPECT_EQ(branches[0]["total_units_stock"], 8);
  EXPECT_EQ(branches[1]["code"], "SUC-01");
  EXPECT_EQ(branches[1]["is_local"], false);
  Json products = branch_.call("list_products_with_variants");
  ASSERT_EQ(products.size(), 1u);
  EXPECT_EQ(products[0]["variants"][0]["stock"], 5);
  EXPECT_EQ(products[0]["variants"][1]["stock"], 3);
}

TEST_F(BranchPackagesE2E, ACatalogueUpdateChangesPricesAndKeepsTheBranchStock) {
  ASSERT_NO_FATAL_FAILURE(set_up_branch());
  // The head office raises the price and adds a size.
  Json hq_product = hq_.call("list_products_with_variants")[0];
  hq_.call("save_product_with_variants",
           {{"input", product_args(product_id_, 24.5,
                              {variant_args("S", 7, hq_product["variants"][0]["id"]),
                               variant_args("M", 9, hq_product["variants"][1]["id"]), variant_args("L", 4)})},
            {"autoBarcode", false}});
  std::string update = export_package(hq_, "catalog_update", branch_id_);

  EXPECT_EQ(branch_.error("import_branch_package_data", {{"base64Data", update}}),
            "Inicie sesión como Dueño o Supervisor para importar actualizaciones de catálogo.");
  branch_.log_in(branch_.user_id("Samuel Supervisor"), kSupervisorPin);
  Json result = import_package(branch_, update);
  EXPECT_EQ(result["kind"], "catalog_update");
  EXPECT_EQ(result["branch_name"], "Valencia Centro");
  EXPECT_EQ(result["summary"], "Catálogo y precios actualizados (1 productos) conservando el inventario local.");

  Json p = branch_.call("list_products_with_variants")[0];
  EXPECT_EQ(p["price_list1_usd"], 24.5);
  ASSERT_EQ(p["variants"].size(), 3u);
  EXPECT_EQ(p["variants"][0]["stock"], 5);
  EXPECT_EQ(p["variants"][1]["stock"], 3);
  EXPECT_EQ(p["variants"][2]["stock"], 0);  // new here: nothing counted yet
}

TEST_F(BranchPackagesE2E, TheBranchReportIsMergedAtTheHeadOfficeOnce) {
  ASSERT_NO_FATAL_FAILURE(set_up_branch());
  branch_.log_in(1, kOwnerPin);
  branch_.call("open_register", {{"openingUsd", 10.0}, {"openingBs", 0.0}});
  std::int64_t small = branch_.call("list_products_with_variants")[0]["variants"][0]["id"];
  Json sale = branch_.sell_cash(small, 2, 40.0);
  ASSERT_EQ(sale["branch_code"], "SUC-02");

  Json exported = branch_.call("export_branch_package", {{"kind", "branch_report"}});
  EXPECT_EQ(exported["filename"].get<std::string>().rfind("CARBUNEX_Cierre_SUC-02_", 0), 0u);
  EXPECT_EQ(exported["summary"],
            "Cierre de 'Valencia Centro' (SUC-02) listo para enviar al Dueño (1 ventas, 1 turnos).");
  const std::string report = exported["base64_data"];

  Json merged = import_package(hq_, report);
  EXPECT_EQ(merged["kind"], "branch_report");
  EXPECT_EQ(merged["sales_imported"], 1);
  EXPECT_EQ(merged["registers_imported"], 1);
  EXPECT_EQ(merged["products_updated"], 2);
  Json sales = hq_.call("list_branch_sales", {{"branchCode", "SUC-02"}});
  ASSERT_EQ(sales.size(), 1u);
  EXPECT_EQ(sales[0]["total_usd"], 40.0);
  EXPECT_EQ(sales[0]["customer_name"], "Ana");
  Json stock = hq_.call("get_branch_inventory", {{"branchId", branch_id_}});
  ASSERT_EQ(stock.size(), 2u);
  // S was 5 and sold 2; M stays at 3.
  for (const auto& line : stock) EXPECT_EQ(line["stock"], 3) << line.dump();
  // The head office's own stock is not the branch's.
  EXPECT_EQ(hq_.call("list_products_with_variants")[0]["variants"][0]["stock"], 7);

  Json again = import_package(hq_, report);
  EXPECT_EQ(again["sales_imported"], 0);
  EXPECT_EQ(again["registers_imported"], 0);
  EXPECT_EQ(hq_.call("list_branch_sales", {{"branchCode", "SUC-02"}}).size(), 1u);
  EXPECT_EQ(hq_.text("SELECT CAST(COUNT(*) AS TEXT) FROM app_audit_log WHERE action = 'BRANCH_REPORT_IMPORT'"), "2");
}

TEST_F(BranchPackagesE2E, RefusedPackagesSayWhyAndChangeNothing) {
  ASSERT_NO_FATAL_FAILURE(set_up_branch());
  branch_.log_in(1, kOwnerPin);
  const std::string update = export_package(hq_, "catalog_update", branch_id_);
  const std::string init = export_package(hq_, "branch_init", branch_id_);
  const std::string own_report = export_package(branch_, "branch_report", std::nullopt);
  Json other = hq_.call("create_branch", {{"input", {{"name", "Maracay"}, {"city", ""}, {"address", ""}}}});
  const std::string for_other = export_package(hq_, "catalog_update", other["id"].get<std::int64_t>());

  struct Case {
    const char* name;
    std::string base64;
    bool logged_in;
    const char* error;
  };
  const Case kCases[] = {
      {"a byte of the ciphertext changed", edited(update, [](std::string& f) { f[f.size() - 20] ^= 0x01; }), true,
       kDecryptText},
      {"the tag cut off", edited(update, [](std::string& f) { f.resize(f.size() - 10); }), true, kDecryptText},
      {"cut inside the header", edited(update, [](std::string& f) { f.resize(40); }), true,
       "Archivo .cbxsync corrupto o incompleto."},
      {"only the start of the magic", edited(update, [](std::string& f) { f.resize(8); }), true,
       "Archivo inválido: no corresponde a un paquete cifrado .cbxsync de CARBUNEX."},
      {"made for another branch", for_other, true, kDecryptText},
      {"the branch's own report", own_report, true, "Ese archivo pertenece a esta misma sucursal local."},
      {"a second initialisation from the login screen", init, false,
       "Este equipo ya tiene datos: inicie sesión como Dueño para importar un paquete inicial de sucursal."},
      {"not Base64", "@@@@", true, "Carácter Base64 inválido"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    if (c.logged_in) branch_.log_in(1, kOwnerPin);
    else branch_.log_out();
    const std::string before = branch_.fingerprint();
    EXPECT_EQ(branch_.error("import_branch_package_data", {{"base64Data", c.base64}}), c.error);
    EXPECT_EQ(branch_.fingerprint(), before);
  }

  // The untouched package still imports after all that.
  branch_.log_in(1, kOwnerPin);
  EXPECT_EQ(import_package(branch_, update)["kind"], "catalog_update");
}

}  // namespace
}  // namespace carbunex
