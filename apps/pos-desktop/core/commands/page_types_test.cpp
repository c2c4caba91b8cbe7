#include "commands/page_types.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace carbunex {
namespace {

TEST(PageTypes, CommittedFileMatchesTheDeclarations) {
  std::ifstream in(std::string(CARBUNEX_UI_SRC) + "/lib/records.generated.ts", std::ios::binary);
  ASSERT_TRUE(in) << "ui/src/lib/records.generated.ts is missing: run `make page-types`";
  std::stringstream committed;
  committed << in.rdbuf();
  EXPECT_EQ(committed.str(), page_types_typescript())
      << "ui/src/lib/records.generated.ts differs from the core's declarations: run `make page-types`";
}

TEST(PageTypes, NarrowTypesAreImportedOnlyWhenNamed) {
  std::string text = page_types_typescript();
  EXPECT_NE(text.find("export interface CartLineRequest {\n  variant_id: number;\n  qty: number;\n}\n"),
            std::string::npos);
  EXPECT_NE(text.find("| 'create_sale'"), std::string::npos);
}

}  // namespace
}  // namespace carbunex
