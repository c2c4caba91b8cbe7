// The package import on one store database: the head office merging branch
// reports (new rows counted once, closes and voids applied, taken tickets
// suffixed, unknown variants and names handled), the refusals before any
// write, and who may import an initialisation package.
#include "branches/package_import.h"

#include <gtest/gtest.h>

#include "branches/branch_registry.h"
#include "branches/branch_report.h"
#include "branches/catalog_snapshot.h"
#include "db/fresh_installation.h"
#include "branches/package_container.h"
#include "branches/payload_json.h"
#include "sales/sales_test_fixture.h"

namespace carbunex {
namespace {

// The fixture holds one product variant with stock 5 and size S, plus a registered branch
// Valencia. The reports use that branch's code SUC-02, while the local installation is SUC-01.
class PackageImportTest : public testing::SalesDbTest {
 protected:
  void SetUp() override {
    SalesDbTest::SetUp();
    variant_ = add_variant(add_product({}), 5, "S");
    auto made = create_branch(store(), owner_, {"Valencia", "", ""});
    ASSERT_TRUE(made) << made.error();
    branch_ = *made;
  }

  // Packs a payload as a package under this store's portable key, so import_branch_package can
  // open it with the same store's keys. The header always names Valencia.
  std::vector<std::uint8_t> seal(std::string_view kind, const std::string& code, const std::string& secret,
                                 const std::string& payload) {
    auto key = store_portable_key(conn());
    EXPECT_TRUE(key);
    auto file = write_package_envelope(kind, code, "Valencia", secret, payload, *key);
    EXPECT_TRUE(file);
    return *file;
  }
  // Seals the report with the registered branch's secret and imports it as the owner unless
  // another user is given.
  Outcome<ImportPackageResultDto> import_report(const BranchReportPayload& p,
                                                std::optional<ActiveUser> by = std::nullopt) {
    if (!by) by = owner_;
    return import_branch_package(store(), by, seal(kKindBranchReport, p.branch_code, branch_.sync_secret,
                                                   write_payload(p)));
  }

  // Builds a report with one open register opened by an unknown name and one completed sale with
  // ticket T-000001. The sale has a line for the fixture's variant, a line for an unknown variant
  // and one payment, and the report has one stock row with stock 3.
  BranchReportPayload report() {
    BranchReportPayload p;
    p.branch_uuid = branch_.branch_uuid;
    p.branch_code = "SUC-02";
    p.branch_name = "Valencia";
    p.exported_at = "2025-03-10T20:00:00+00:00";
    ReportRegisterSnapshot r;
    r.sync_uuid = "reg-1";
    r.terminal_name = "Caja #1";
    r.opened_by_name = "NADIE CONOCIDO";
    r.opened_at = "2025-03-10T12:00:00+00:00";
    r.status = "open";
    p.registers.push_back(r);
    ReportSaleSnapshot s;
    s.sync_uuid = "sale-1";
    s.ticket_number = "T-000001";
    s.register_uuid = "reg-1";
    s.terminal_name = "Caja #1";
    s.customer_name = "Ana";
    s.tariff_applied = "list1_bcv";
    s.bcv_rate_applied = 40;
    s.total_usd = 20;
    s.status = "completed";
    s.created_at = "2025-03-10T13:00:00+00:00";
    s.items = {{text("SELECT sync_uuid FROM product_variants WHERE id = ?1", {variant_}), "", "Franela", "S", "N", 2,
                10, 20},
               {"v-desconocida", "SKU-X", "Otra", "S", "N", 1, 5, 5}};
    s.payments = {{"efectivo_usd", "USD", 20, 20, "", "", "2025-03-10T13:00:00+00:00"}};
    p.sales.push_back(s);
    p.stock_snapshot = {{"v-a", "Franela", "General", "SKU-A", "S", "N", 10, 3, "t"}};
    return p;
  }

  std::int64_t variant_ = 0;
  BranchSummaryDto branch_;
};

TEST_F(PackageImportTest, AReportIsMergedOnceAndLaterClosesAndVoidsFollow) {
  // A local register and a sale already holding T-000001 make the imported ticket clash.
  exec("INSERT INTO cash_registers (opened_by, opened_at) VALUES (1, 't')");
  exec("INSERT INTO sales (ticket_number, cash_register_id, cashier_id, tariff_applied, bcv_rate_applied, "
       "subtotal_list1_usd, total_usd, total_bs, created_at) VALUES ('T-000001', 1, 1, 'list1_bcv', 40, 0, 0, 0, 't')");
  auto first = import_report(report());
  ASSERT_TRUE(first) << first.error();
  EXPECT_EQ(first->sales_imported, 1);
  EXPECT_EQ(first->registers_imported, 1);
  EXPECT_EQ(first->products_updated, 1);
  EXPECT_EQ(first->summary,
            "Reporte de 'Valencia' importado: 1 venta(s) nueva(s), 1 turno(s) nuevo(s), 1 productos en su inventario.");
  // A taken ticket gets the branch code; the unknown variant's line is left
  // out; the unknown opener is the first owner.
  EXPECT_EQ(text("SELECT ticket_number || ':' || branch_code || ':' || origin_device_id FROM sales "
                 "WHERE sync_uuid = 'sale-1'"),
            "T-000001-SUC-02:SUC-02:" + branch_.branch_uuid);
  EXPECT_EQ(count("SELECT COUNT(*) FROM sale_items"), 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM sale_payments"), 1);
  // count returns the single opened_by value here, so this checks that it is user 1.
  EXPECT_EQ(count("SELECT opened_by FROM cash_registers WHERE sync_uuid = 'reg-1'"), 1);
  EXPECT_EQ(stock_of(variant_), 5);  // imported sales move no stock here
  EXPECT_EQ(count("SELECT stock FROM branch_stocks WHERE branch_id = ?1", {branch_.id}), 3);

  // The same report arrives again with the register closed and the sale voided: nothing new is
  // counted, but the close and the void are applied.
  BranchReportPayload later = report();
  later.registers[0].status = "closed";
  later.registers[0].closed_at = "2025-03-10T21:00:00+00:00";
  later.registers[0].declared_cash_usd = 30;
  later.registers[0].layaway_cash_usd = 12.5;  // a report of a branch that counts layaways in its closes
  later.sales[0].status = "voided";
  auto second = import_report(later);
  ASSERT_TRUE(second) << second.error();
  EXPECT_EQ(second->sales_imported, 0);
  EXPECT_EQ(second->registers_imported, 0);
  EXPECT_EQ(text("SELECT status || ':' || declared_cash_usd || ':' || layaway_cash_usd || ':' || layaway_cash_bs "
                 "FROM cash_registers WHERE sync_uuid = 'reg-1'"),
            "closed:30.0:12.5:0.0");
  EXPECT_EQ(text("SELECT status FROM sales WHERE sync_uuid = 'sale-1'"), "voided");

  later.registers[0].declared_cash_usd = 99;  // a closed register stays as it was closed
  ASSERT_TRUE(import_report(later));
  EXPECT_EQ(number("SELECT declared_cash_usd FROM cash_registers WHERE sync_uuid = 'reg-1'"), 30.0);
  // Three imports give three audit rows, even though the last two added no new sales or registers.
  EXPECT_EQ(count("SELECT COUNT(*) FROM app_audit_log WHERE action = 'BRANCH_REPORT_IMPORT'"), 3);
}

TEST_F(PackageImportTest, RefusedReportsWriteNothing) {
  BranchReportPayload own = report();
  own.branch_code = "SUC-01";
  BranchReportPayload broken = report();
  broken.registers[0].status = "perdida";  // refused by the table: the whole import goes
  // Sums the rows a refused import could add, so the totals before and after can be compared.
  const auto rows = [&] {
    return count("SELECT (SELECT COUNT(*) FROM sales) + (SELECT COUNT(*) FROM cash_registers) + "
                 "(SELECT COUNT(*) FROM app_audit_log) + (SELECT COUNT(*) FROM branch_stocks WHERE stock > 0)");
  };
  const std::int64_t before = rows();
  const std::string local_secret = text("SELECT sync_secret FROM branches WHERE is_local = 1");
  // A report carrying the local code SUC-01, sealed with the local secret, is refused as this
  // branch's own.
  EXPECT_EQ(import_branch_package(store(), owner_, seal(kKindBranchReport, "SUC-01", local_secret, write_payload(own)))
                .error(),
            kOwnReportText);
  // A cashier is refused by the role check on a report that would otherwise import.
  EXPECT_EQ(import_report(report(), cashier_).error(), kPermissionDeniedText);
  // A code not registered here is refused with a message naming it.
  EXPECT_EQ(import_branch_package(store(), owner_, seal(kKindBranchReport, "SUC-07", "x", write_payload(report())))
                .error(),
            "Sucursal 'SUC-07' no está registrada en esta PC Principal.");
  auto bad = import_report(broken);
  ASSERT_FALSE(bad);
  EXPECT_NE(bad.error().find("CHECK"), std::string::npos) << bad.error();
  // A payload lacking a required key fails while being read, with the reader's missing-field text.
  auto missing = import_branch_package(
      store(), owner_, seal(kKindBranchReport, "SUC-02", branch_.sync_secret, R"({"branch_uuid":"x"})"));
  EXPECT_EQ(missing.error(), "missing field `branch_code`");
  EXPECT_EQ(rows(), before);
}

TEST_F(PackageImportTest, AnInitialisationNeedsTheOwnerUnlessTheInstallationIsFresh) {
  // The package is built from the registered branch SUC-02 on this same installation, which
  // already holds data.
  auto init = build_branch_init_package(conn(), branch_.id);
  ASSERT_TRUE(init) << init.error();
  EXPECT_FALSE(is_fresh_installation(conn()));  // it has a product and a branch
  EXPECT_EQ(import_branch_package(store(), std::nullopt, init->package).error(), kInitNeedsOwnerText);
  EXPECT_EQ(import_branch_package(store(), cashier_, init->package).error(), kPermissionDeniedText);
  auto by_owner = import_branch_package(store(), owner_, init->package);
  ASSERT_TRUE(by_owner) << by_owner.error();
  EXPECT_EQ(text("SELECT code FROM branches WHERE is_local = 1"), "SUC-02");
  // count returns the single local row's id, which is checked against the branch's original id.
  EXPECT_EQ(count("SELECT id FROM branches WHERE is_local = 1"), branch_.id);  // the row kept its id
}

class FreshInstallationTest : public testing::StoreDbTest {};

// Each insert on its own, made on a fresh database, is enough to make is_fresh_installation false.
TEST_F(FreshInstallationTest, AnythingAlreadyThereMakesItNotFresh) {
  struct Case {
    const char* name;
    const char* sql;
  };
  const Case kCases[] = {
      {"a product", "INSERT INTO products (name, price_list1_usd, created_at) VALUES ('x', 1, 't')"},
      {"a second branch row", "INSERT INTO branches (branch_uuid, code, name, sync_secret, created_at) "
                              "VALUES ('u', 'SUC-09', 'x', 's', 't')"},
      {"a cloud store", "INSERT INTO sync_meta (key, value) VALUES ('store_code', 'STR-1')"},
      {"a branch hub", "INSERT INTO sync_meta (key, value) VALUES ('branch_hub_url', 'http://x')"},
  };
  EXPECT_TRUE(is_fresh_installation(conn()));
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    auto tx = Transaction::begin(conn());
    ASSERT_TRUE(tx);
    ASSERT_TRUE(conn().execute(c.sql));
    EXPECT_FALSE(is_fresh_installation(conn()));
  }  // each case rolls back
  EXPECT_TRUE(is_fresh_installation(conn()));
}

}  // namespace
}  // namespace carbunex
