#include "platform/autostart.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "db/test_support.h"

namespace carbunex::platform {
namespace {

namespace fs = std::filesystem;

std::string exec_line(const std::string& entry) {
  std::istringstream in(entry);
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with("Exec=")) return line.substr(5);
  }
  return {};
}

TEST(ServerAutostart, ExecLineKeepsThePathOneArgument) {
  struct Case {
    const char* path;
    const char* exec;
  };
  const Case cases[] = {
      {"/opt/carbunex/carbunex", R"("/opt/carbunex/carbunex" --server)"},
      {"/home/ana/Mis Programas/carbunex", R"("/home/ana/Mis Programas/carbunex" --server)"},
      // Reserved characters are escaped for the quoted argument, then the
      // backslashes for the key's value; a percent sign is doubled.
      {"/x/a\"b$c`d\\e%f", R"("/x/a\\"b\\$c\\`d\\\\e%%f" --server)"},
  };
  for (const auto& c : cases) EXPECT_EQ(exec_line(server_autostart_entry(c.path)), c.exec) << c.path;
}

TEST(ServerAutostart, InstallTestAndRemoveFollowTheEntryFile) {
  testing::TempDir config;
  testing::ScopedEnv xdg("XDG_CONFIG_HOME", config.path().string());
  fs::path file = config.path() / "autostart" / "CARBUNEXServer.desktop";
  EXPECT_EQ(server_autostart_file(), file);

  EXPECT_FALSE(server_autostart_installed());
  remove_server_autostart();  // nothing there: silent
  ASSERT_TRUE(install_server_autostart());
  ASSERT_TRUE(install_server_autostart());  // twice: one entry, the last one
  EXPECT_TRUE(server_autostart_installed());
  EXPECT_EQ(std::distance(fs::directory_iterator(file.parent_path()), fs::directory_iterator()), 1);
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_TRUE(exec_line(text.str()).ends_with("core_tests\" --server")) << text.str();

  // The test does not look at the path: an entry left by a moved program
  // still counts.
  std::ofstream(file) << "[Desktop Entry]\nExec=\"/moved/carbunex\" --server\n";
  EXPECT_TRUE(server_autostart_installed());
  remove_server_autostart();
  EXPECT_FALSE(server_autostart_installed());
}

TEST(ServerAutostart, ConfigFolderFromTheEnvironment) {
  testing::ScopedEnv home("HOME", "/home/ana");
  {
    testing::ScopedEnv xdg("XDG_CONFIG_HOME", "relative/dir");
    EXPECT_EQ(server_autostart_file(), fs::path("/home/ana/.config/autostart/CARBUNEXServer.desktop"));
  }
  {
    testing::ScopedEnv xdg("XDG_CONFIG_HOME", std::nullopt);
    testing::ScopedEnv no_home("HOME", std::nullopt);
    EXPECT_EQ(server_autostart_file(), std::nullopt);
    EXPECT_FALSE(server_autostart_installed());
  }
}

}  // namespace
}  // namespace carbunex::platform
