// The page's TypeScript types of the command interface, written from the
// records' own declarations and the command table: the texts of
// ui/src/lib/records.generated.ts and ui/src/lib/commands.generated.ts. The
// files are committed; a test fails when one differs from what the
// declarations give, and `make page-types` writes them again.
#pragma once

#include <string>

namespace carbunex {

std::string page_types_typescript();

// The page's command wrappers, written from the command table: for each
// command its name, its argument keys with their types and its result
// type, and one typed call (ui/src/lib/commands.generated.ts).
std::string page_commands_typescript();

}  // namespace carbunex
