/*
 * Checks that the two committed TypeScript files in the UI source tree equal, byte for byte, the
 * texts page_types_typescript and page_commands_typescript build, and looks for a few exact
 * fragments of those texts. CARBUNEX_UI_SRC names that source directory. Each failure message
 * tells the reader to run `make page-types`, which writes both files again.
 */
#include "commands/page_types.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace carbunex {
namespace {

TEST(PageTypes, CommittedFileMatchesTheDeclarations) {
  // Opened in binary mode so line endings are compared exactly as stored, with no platform
  // translation.
  std::ifstream in(std::string(CARBUNEX_UI_SRC) + "/lib/records.generated.ts", std::ios::binary);
  ASSERT_TRUE(in) << "ui/src/lib/records.generated.ts is missing: run `make page-types`";
  std::stringstream committed;
  committed << in.rdbuf();
  EXPECT_EQ(committed.str(), page_types_typescript())
      << "ui/src/lib/records.generated.ts differs from the core's declarations: run `make page-types`";
}

TEST(PageTypes, CommittedCommandWrappersMatchTheTable) {
  std::ifstream in(std::string(CARBUNEX_UI_SRC) + "/lib/commands.generated.ts", std::ios::binary);
  ASSERT_TRUE(in) << "ui/src/lib/commands.generated.ts is missing: run `make page-types`";
  std::stringstream committed;
  committed << in.rdbuf();
  EXPECT_EQ(committed.str(), page_commands_typescript())
      << "ui/src/lib/commands.generated.ts differs from the command table: run `make page-types`";
}

// A command's page view comes from its declaration: camelCase keys, an
// optional argument that may be left out, the result's record.
TEST(PageTypes, CommandWrappersCarryKeysAndResults) {
  // The fragments show snake_case declarations reaching the page as camelCase keys, an optional
  // argument written with `?:`, an argument-free command typed as Record<string, never>, and
  // COMMAND_ARG_KEYS listing keys in declared order.
  std::string text = page_commands_typescript();
  EXPECT_NE(text.find("  void_sale: {\n    args: { saleId: number; reason: string };\n    reply: null;\n  };\n"),
            std::string::npos);
  EXPECT_NE(text.find("provisionKey?: string | null"), std::string::npos);
  EXPECT_NE(text.find("  list_products_with_variants: {\n    args: Record<string, never>;\n    reply: ProductWithVariantsDto[];\n"),
            std::string::npos);
  EXPECT_NE(text.find("  get_network_status: {\n    args: Record<string, never>;\n    reply: NetworkStatusDto;\n"), std::string::npos);
  EXPECT_NE(text.find("  save_network_config: ['input'],\n"), std::string::npos);
}

TEST(PageTypes, NarrowTypesAreImportedOnlyWhenNamed) {
  std::string text = page_types_typescript();
  EXPECT_NE(text.find("export interface CartLineRequest {\n  variant_id: number;\n  qty: number;\n}\n"),
            std::string::npos);
  EXPECT_NE(text.find("| 'create_sale'"), std::string::npos);
}

}  // namespace
}  // namespace carbunex
