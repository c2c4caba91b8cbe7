#include <gtest/gtest.h>

#include <set>
#include <string>

#include "commands/dispatcher.h"

namespace carbunex {
namespace {

// Every command is declared whole: a body, and the page's view of it
// (argument keys and result type) for the generated wrappers.
TEST(CommandTable, EveryCommandIsDeclaredWithItsBodyAndPageView) {
  for (const auto& d : command_table()) {
    SCOPED_TRACE(std::string(d.name));
    EXPECT_NE(d.run, nullptr);
    ASSERT_NE(d.page_signature, nullptr);
    PageSignature sig = d.page_signature(d);
    EXPECT_FALSE(sig.reply.empty()) << "no result type for the page";
    std::set<std::string> keys;
    for (const auto& a : sig.args) {
      EXPECT_FALSE(a.type.empty()) << a.key << " has no TypeScript type";
      EXPECT_TRUE(keys.insert(a.key).second) << a.key << " twice";
      EXPECT_TRUE(sig.example_args.contains(a.key)) << a.key;
    }
  }
}

// What a secondary register does with each command follows from its
// declaration: the runner forwards only Rpc::same_name; a by_body command
// sends itself; a method the LAN server answers itself has no serve_rpc.
TEST(CommandTable, RoutingOptionsAgreeWithTheServedMethods) {
  std::set<std::string_view> methods;
  for (const auto& d : command_table()) {
    SCOPED_TRACE(std::string(d.name));
    if (d.options.served_by_lan_server) {
      EXPECT_EQ(d.serve_rpc, nullptr);
    }
    std::string_view method = rpc_method_of(d);
    if (!method.empty()) {
      EXPECT_TRUE(methods.insert(method).second) << method << " served twice";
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
