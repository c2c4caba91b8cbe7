#include <gtest/gtest.h>

#include <set>
#include <string>

#include "commands/dispatcher.h"

namespace carbunex {
namespace {

// The commands whose bodies come with the sync, branch and backup parts of
// the program. Every other name must have a body.
const std::set<std::string> kLaterParts = {};

TEST(CommandTable, EveryNameHasABodyOrIsMarkedForALaterPart) {
  std::set<std::string> planned;
  for (const auto& d : planned_commands()) planned.emplace(d.name);
  EXPECT_EQ(planned, kLaterParts);
  for (const auto& d : command_table()) {
    if (kLaterParts.count(std::string(d.name))) {
      EXPECT_TRUE(d.planned()) << d.name;
    } else {
      EXPECT_NE(d.run, nullptr) << d.name << " has no declared body";
    }
  }
}

TEST(CommandTable, NamesAreUniqueAndFoundByName) {
  std::set<std::string_view> seen;
  for (const auto& d : command_table()) {
    EXPECT_TRUE(seen.insert(d.name).second) << d.name << " is declared twice";
    EXPECT_EQ(find_command(d.name), &d);
  }
  EXPECT_EQ(find_command("no_such_command"), nullptr);
}

}  // namespace
}  // namespace carbunex
