// Exporting packages: who may make which kind, the file names (a branch
// code from elsewhere never leaves the export folder), the second name of a
// taken one, and a file that cannot be written, which loses nothing.
#include "branches/package_export.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "base/base64.h"
#include "branches/branch_registry.h"
#include "sales/sales_test_fixture.h"

namespace carbunex {
namespace {

using namespace std::chrono;

// The fixed clock, 2025-03-01 18:45:02 UTC, makes the dates and time stamps in file names known in
// advance. One product with a variant and one created branch give the builders something to pack.
class PackageExportTest : public testing::SalesDbTest {
 protected:
  void SetUp() override {
    SalesDbTest::SetUp();
    fix_clock(sys_days{2025y / 3 / 1} + 18h + 45min + 2s);
    add_variant(add_product({}), 5);
    auto made = create_branch(store(), owner_, {"Valencia", "", ""});
    ASSERT_TRUE(made);
    branch_id_ = made->id;
  }
  Outcome<ExportPackageDto> do_export(const ActiveUser& by, const std::string& kind, std::optional<std::int64_t> id) {
    return export_branch_package(store(), by, dir_.path(), kind, id);
  }

  testing::TempDir home_;
  // Pointing HOME and the XDG config folder at an empty temporary directory keeps a Downloads or
  // Documents folder from being found. The export therefore goes to the data folder's
  // "pdf_tickets".
  testing::ScopedEnv home_env_{"HOME", home_.path().string()};
  testing::ScopedEnv xdg_env_{"XDG_CONFIG_HOME", (home_.path() / ".config").string()};
  std::int64_t branch_id_ = 0;
};

TEST_F(PackageExportTest, EachKindHasItsRoleBranchNameAndSummary) {
  struct Case {
    const char* name;
    ActiveUser by;
    std::string kind;
    bool with_branch;
    std::string result;  // the file name, or the refusal
  };
  // The created branch is SUC-02, while the report is named after the local branch SUC-01.
  // Refusals show that the role is checked before the branch and that the kind must match exactly.
  const Case kCases[] = {
      {"init by the owner", owner_, "branch_init", true, "CARBUNEX_Alta_SUC-02.cbxsync"},
      {"init by a supervisor", supervisor_, "branch_init", true, kPermissionDeniedText},
      {"init without a branch", owner_, "branch_init", false, kPickInitBranchText},
      {"update by a supervisor", supervisor_, "catalog_update", true, "CARBUNEX_Catalogo_SUC-02.cbxsync"},
      {"update by a cashier without a branch", cashier_, "catalog_update", false, kPermissionDeniedText},
      {"update without a branch", owner_, "catalog_update", false, kPickTargetBranchText},
      {"report by a cashier", cashier_, "branch_report", false, "CARBUNEX_Cierre_SUC-01_20250301.cbxsync"},
      {"a kind in capitals", owner_, "Branch_Report", false, kUnknownExportKindText},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    auto r = do_export(c.by, c.kind, c.with_branch ? std::optional(branch_id_) : std::nullopt);
    if (!r) {
      EXPECT_EQ(r.error(), c.result);
      continue;
    }
    EXPECT_EQ(r->filename, c.result);
    EXPECT_EQ(std::filesystem::path(r->saved_path).parent_path(), dir_.path() / "pdf_tickets");
    auto bytes = base64_decode(r->base64_data);
    ASSERT_TRUE(bytes);
    EXPECT_EQ(std::filesystem::file_size(r->saved_path), bytes->size());
  }
  // The first case already took this name, so this export gets the stamp of the fixed time.
  auto init = do_export(owner_, "branch_init", branch_id_);
  ASSERT_TRUE(init);
  EXPECT_EQ(init->summary,
            "Paquete inicial de 'Valencia' (SUC-02) listo para enviar por WhatsApp o correo (1 productos).");
  EXPECT_EQ(std::filesystem::path(init->saved_path).filename(), "CARBUNEX_Alta_SUC-02_184502.cbxsync");
  // A branch id with no row returns the builder's not-found text.
  EXPECT_EQ(do_export(owner_, "branch_init", 999).error(), kBranchNotFoundText);
}

TEST_F(PackageExportTest, CodesFromElsewhereBecomePlainFileNames) {
  const std::pair<const char*, const char*> kCases[] = {
      {"SUC-02", "SUC-02"}, {"../../etc/x", "______etc_x"}, {"SUC\\03", "SUC_03"}, {"", "_"}, {"Ñ", "__"}};
  for (const auto& [code, name] : kCases) EXPECT_EQ(package_file_component(code), name) << code;
}

TEST_F(PackageExportTest, AFileThatCannotBeWrittenIsSaidAndThePackageStillReturned) {
  // The export folder is a file, so nothing can be written inside it.
  std::filesystem::create_directories(dir_.path());
  { std::ofstream(dir_.path() / "pdf_tickets") << "x"; }
  auto r = do_export(owner_, "catalog_update", branch_id_);
  ASSERT_TRUE(r) << r.error();
  // The failed save shows only as an empty path and the summary's prefix; the package is still
  // returned.
  EXPECT_EQ(r->saved_path, "");
  EXPECT_EQ(r->summary.rfind("No se pudo guardar el archivo ", 0), 0u) << r->summary;
  EXPECT_NE(r->summary.find("lista para compartir."), std::string::npos);
  EXPECT_FALSE(r->base64_data.empty());
}

}  // namespace
}  // namespace carbunex
