// The branch hub between two installations, each with its own data folder
// and store database, and a real sync server in this process on 127.0.0.1:
// the head office has cloud sync on and the branch SUC-02 registered; the
// branch was set up from the head office's branch_init package and is
// connected to the head office's store with its code and token. A new
// price travels to the branch, a sale of the branch travels to the head
// office, a package the branch must refuse is passed over and shown, and
// connecting with blank fields, a wrong token or no server is refused with
// its Spanish text, storing nothing.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "auth/login_throttle.h"
#include "base/base64.h"
#include "commands/dispatcher.h"
#include "db/test_support.h"
#include "support/installation.h"
#include "platform/net/http_client.h"
#include "sync/sync_test_support.h"

namespace carbunex {
namespace {

using carbunex::testing::LocalSyncServer;
using carbunex::testing::ScopedEnv;
using carbunex::testing::product_args;
using carbunex::testing::TempDir;
using carbunex::testing::variant_args;

constexpr const char* kOwnerPin = "2468";

// An installation that can show its branch hub settings.
class Installation : public testing::Installation {
 public:
  std::string hub_keys() {
    return text("SELECT COALESCE(group_concat(key || '=' || value, ','), '') FROM sync_meta "
                "WHERE key LIKE 'branch_%' OR key = 'last_pushed_branch_fp'");
  }
};

Json connect_args(const std::string& url, const std::string& code, const std::string& token) {
  return {{"input", {{"cloud_url", url}, {"hub_store_code", code}, {"hub_sync_token", token}}}};
}

class BranchHubE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(hq_.ok() && branch_.ok());
    ASSERT_TRUE(server_.start());
    // The head office: one product in two sizes, the branch SUC-02 with
    // stock assigned, then cloud sync provisioned on the server.
    hq_.log_in(1, "6318");
    hq_.call("change_my_pin", {{"currentPin", "6318"}, {"newPin", kOwnerPin}});
    product_id_ = hq_.call("save_product_with_variants",
                           {{"input", product_args(std::nullopt, 20.0, {variant_args("S", 7), variant_args("M", 9)})},
                            {"autoBarcode", false}});
    Json created =
        hq_.call("create_branch", {{"input", {{"name", "Valencia Centro"}, {"city", "Valencia"}, {"address", ""}}}});
    ASSERT_EQ(created["code"], "SUC-02");
    branch_id_ = created["id"];
    for (const auto& line : hq_.call("get_branch_inventory", {{"branchId", branch_id_}})) {
      hq_.call("set_branch_stock", {{"branchId", branch_id_}, {"variantUuid", line["variant_uuid"]},
                                    {"stock", line["size"] == "S" ? 5 : 3}});
    }
    Json provisioned =
        hq_.call("provision_cloud_store", {{"cloudUrl", server_.url()}, {"terminalName", "Caja Matriz"}});
    ASSERT_TRUE(provisioned.is_object());
    store_code_ = provisioned.value("store_code", "");
    sync_token_ = provisioned.value("sync_token", "");
    ASSERT_FALSE(store_code_.empty());
    ASSERT_FALSE(sync_token_.empty());

    // The branch: set up from its login screen with the branch_init
    // package, then its owner (the head office's PIN) logs in.
    Json init = hq_.call("export_branch_package", {{"kind", "branch_init"}, {"branchId", branch_id_}});
    Json imported = branch_.call("import_branch_package_data", {{"base64Data", init["base64_data"]}});
    ASSERT_EQ(imported["branch_code"], "SUC-02");
    branch_.log_in(1, kOwnerPin);
  }

  void connect_branch() {
    // No scheme, lower case and blanks around: the address gets http://,
    // the code is stored trimmed and upper-cased, the token trimmed.
    const std::string bare = "127.0.0.1:" + std::to_string(server_.port()) + "/";
    Json status = branch_.call("connect_branch_cloud",
                               connect_args(bare, " " + lower(store_code_) + " ", sync_token_ + " "));
    ASSERT_EQ(status["branch_hub_enabled"], true);
    ASSERT_EQ(status["branch_hub_code"], store_code_);
    ASSERT_EQ(status["branch_hub_url"], server_.url());
    ASSERT_FALSE(status.dump().contains(sync_token_));
  }

  static std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
  }

  void sell_two_small() {
    branch_.call("open_register", {{"openingUsd", 10.0}, {"openingBs", 0.0}});
    std::int64_t small = branch_.call("list_products_with_variants")[0]["variants"][0]["id"];
    Json sale = branch_.sell_cash(small, 2, 40.0);
    ASSERT_EQ(sale["branch_code"], "SUC-02");
  }

  TempDir home_;
  ScopedEnv home_env_{"HOME", home_.path().string()};
  ScopedEnv xdg_env_{"XDG_CONFIG_HOME", (home_.path() / ".config").string()};
  ScopedEnv appdata_env_{"LOCALAPPDATA", home_.path().string()};
  TempDir server_dir_;
  LocalSyncServer server_{server_dir_.path() / "hub.db"};
  Installation hq_;
  Installation branch_;
  std::int64_t product_id_ = 0;
  std::int64_t branch_id_ = 0;
  std::string store_code_;
  std::string sync_token_;
};

TEST_F(BranchHubE2E, ANewPriceFromTheHeadOfficeReachesTheBranchAndKeepsItsStock) {
  ASSERT_NO_FATAL_FAILURE(connect_branch());
  Json hq_product = hq_.call("list_products_with_variants")[0];
  hq_.call("save_product_with_variants",
           {{"input", product_args(product_id_, 24.5,
                              {variant_args("S", 7, hq_product["variants"][0]["id"]),
                               variant_args("M", 9, hq_product["variants"][1]["id"])})},
            {"autoBarcode", false}});

  EXPECT_EQ(hq_.call("push_branches_catalog_cloud"), 1);
  Json status = branch_.call("sync_cloud_now");
  EXPECT_EQ(status["last_error"], nullptr);
  EXPECT_NE(status["branch_last_sync_at"], nullptr);
  EXPECT_EQ(branch_.meta("branch_catalog_pull_seq"), "1");

  Json p = branch_.call("list_products_with_variants")[0];
  EXPECT_EQ(p["price_list1_usd"], 24.5);
  EXPECT_EQ(p["variants"][0]["stock"], 5);
  EXPECT_EQ(p["variants"][1]["stock"], 3);

  // The next round finds nothing new and changes nothing.
  const std::string before = branch_.hub_keys();
  branch_.call("sync_cloud_now");
  EXPECT_EQ(branch_.hub_keys(), before);
}

TEST_F(BranchHubE2E, ASaleAtTheBranchIsMergedAtTheHeadOfficeOnce) {
  ASSERT_NO_FATAL_FAILURE(connect_branch());
  // The connect's own round published the first report.
  const std::string first_fp = branch_.meta("last_pushed_branch_fp");
  EXPECT_FALSE(first_fp.empty());

  ASSERT_NO_FATAL_FAILURE(sell_two_small());
  branch_.call("sync_cloud_now");
  EXPECT_NE(branch_.meta("last_pushed_branch_fp"), first_fp);

  Json status = hq_.call("sync_cloud_now");
  EXPECT_EQ(status["last_error"], nullptr);
  Json sales = hq_.call("list_branch_sales", {{"branchCode", "SUC-02"}});
  ASSERT_EQ(sales.size(), 1u);
  EXPECT_EQ(sales[0]["total_usd"], 40.0);
  EXPECT_EQ(sales[0]["customer_name"], "Ana");
  const std::string seen = hq_.meta("branch_report_pull_seq");
  EXPECT_NE(seen, "0");

  // Nothing new: the head office resumes after the last report it saw.
  hq_.call("sync_cloud_now");
  EXPECT_EQ(hq_.call("list_branch_sales", {{"branchCode", "SUC-02"}}).size(), 1u);
  EXPECT_EQ(hq_.meta("branch_report_pull_seq"), seen);
}

TEST_F(BranchHubE2E, APackageTheBranchRefusesIsPassedOverAndShownAndTheNextOneIsApplied) {
  ASSERT_NO_FATAL_FAILURE(connect_branch());
  // Bytes that are no package, straight onto the relay with the head
  // office's credentials.
  auto pushed = http_request("127.0.0.1", server_.port(), "POST", "/api/v1/branches/push",
                             {{"Content-Type", "application/json"}, {"X-Store-Code", store_code_},
                              {"X-Sync-Token", sync_token_}},
                             Json{{"branch_code", "SUC-02"}, {"package_kind", "catalog_update"},
                                  {"payload_b64", base64_encode(std::string("CSYN1 roto"))}}
                                 .dump());
  ASSERT_TRUE(pushed);
  ASSERT_EQ(pushed->status, 200) << pushed->body;
  const Json before = branch_.call("list_products_with_variants");

  Json status = branch_.call("sync_cloud_now");
  ASSERT_TRUE(status["last_error"].is_string()) << status.dump();
  EXPECT_EQ(status["last_error"].get<std::string>().rfind("Paquete de sucursal #1 rechazado: ", 0), 0u)
      << status["last_error"];
  EXPECT_EQ(branch_.meta("branch_catalog_pull_seq"), "1");
  EXPECT_EQ(branch_.call("list_products_with_variants"), before);

  // The head office's next catalogue is applied as usual.
  Json hq_product = hq_.call("list_products_with_variants")[0];
  hq_.call("save_product_with_variants",
           {{"input", product_args(product_id_, 31.0,
                              {variant_args("S", 7, hq_product["variants"][0]["id"]),
                               variant_args("M", 9, hq_product["variants"][1]["id"])})},
            {"autoBarcode", false}});
  EXPECT_EQ(hq_.call("push_branches_catalog_cloud"), 1);
  status = branch_.call("sync_cloud_now");
  EXPECT_EQ(status["last_error"], nullptr);
  EXPECT_EQ(branch_.meta("branch_catalog_pull_seq"), "2");
  EXPECT_EQ(branch_.call("list_products_with_variants")[0]["price_list1_usd"], 31.0);
}

TEST_F(BranchHubE2E, ConnectingIsRefusedWithItsTextAndStoresNothing) {
  LocalSyncServer stopped{server_dir_.path() / "stopped.db"};
  ASSERT_TRUE(stopped.start());
  const std::string down_url = stopped.url();
  stopped.stop();

  struct Case {
    const char* what;
    std::string url, code, token;
    std::string expected_prefix;  // the whole text unless it ends in ": "
  };
  const std::string blank = "Complete la URL de Nube, el Código Matriz (STR-XXXXXX) y el Token.";
  const Case cases[] = {
      {"blank address", "  ", store_code_, sync_token_, blank},
      {"blank code", server_.url(), " ", sync_token_, blank},
      {"blank token", server_.url(), store_code_, "\t", blank},
      {"wrong token", server_.url(), store_code_, "otro-token",
       "Código o Token de Matriz rechazado ({\"error\":\"Token de sincronización inválido.\",\"ok\":false})"},
      {"unknown store", server_.url(), "str-noexiste", sync_token_,
       "Código o Token de Matriz rechazado ({\"error\":\"Tienda 'STR-NOEXISTE' no registrada en Cloud Sync.\","
       "\"ok\":false})"},
      {"server down", down_url, store_code_, sync_token_, "No se pudo contactar el servidor Nube " + down_url + ": "},
  };
  const std::string before = branch_.hub_keys();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CommandReply r = branch_.raw("connect_branch_cloud", connect_args(c.url, c.code, c.token));
    ASSERT_FALSE(r.ok);
    if (c.expected_prefix.ends_with(": ")) {
      EXPECT_EQ(r.error.rfind(c.expected_prefix, 0), 0u) << r.error;
      EXPECT_GT(r.error.size(), c.expected_prefix.size()) << r.error;
    } else {
      EXPECT_EQ(r.error, c.expected_prefix);
    }
    EXPECT_FALSE(r.error.contains(sync_token_));
    EXPECT_EQ(branch_.hub_keys(), before);
  }
  EXPECT_EQ(branch_.call("get_cloud_status")["branch_hub_enabled"], false);
}

}  // namespace
}  // namespace carbunex
