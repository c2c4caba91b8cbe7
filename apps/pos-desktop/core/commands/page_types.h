// The page's TypeScript types of the command interface, written from the
// records' own declarations and the command table: the text of
// ui/src/lib/records.generated.ts. The file is committed; a test fails when
// it differs from what the declarations give, and `make page-types` writes
// it again.
#pragma once

#include <string>

namespace carbunex {

std::string page_types_typescript();

}  // namespace carbunex
