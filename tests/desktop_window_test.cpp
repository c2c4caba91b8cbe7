// The real desktop window under a virtual X display: the page must load from
// the embedded assets, reach the core through the window's bridge and show
// the owner on the login screen, then, logged in as the owner, the counter.
// The window saves its own snapshots of both, kept in the test output folder.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <filesystem>

#include "db/test_support.h"
#include "support/carbunex_process.h"
#include "support/lan_registers.h"

namespace carbunex {
namespace {

using testing::ChildProcess;
using testing::TempDir;

TEST(DesktopWindow, LoginRendersThroughTheBridge) {
  if (!CARBUNEX_PAGE_BUILT) GTEST_SKIP() << "built with CARBUNEX_PLACEHOLDER_PAGE: no page to show";
  ASSERT_TRUE(std::filesystem::exists("/usr/bin/xvfb-run")) << "xvfb-run (package xvfb) is needed";
  TempDir appdata;
  std::filesystem::path out = std::filesystem::path(CARBUNEX_TEST_OUTPUT_DIR);
  std::filesystem::create_directories(out);
  std::filesystem::path png = out / "desktop_window_login.png";
  std::filesystem::path counter_png = out / "desktop_window_counter.png";
  std::filesystem::remove(png);
  std::filesystem::remove(counter_png);

  auto child = ChildProcess::spawn("/usr/bin/xvfb-run",
                                   {"-a", "-s", "-screen 0 1280x800x24", CARBUNEX_EXE},
                                   {{"LOCALAPPDATA", appdata.path().string()},
                                    {"CARBUNEX_WINDOW_CHECK", png.string()},
                                    {"CARBUNEX_WINDOW_CHECK_COUNTER", counter_png.string()},
                                    {"CARBUNEX_BCV_URL", "http://127.0.0.1:1/"},
                                    {"CARBUNEX_RATE_API_URL", "http://127.0.0.1:1/"},
                                    {"WAYLAND_DISPLAY", std::nullopt}});
  ASSERT_TRUE(child.has_value());
  auto line = child->read_line(90000);
  ASSERT_TRUE(line.has_value()) << "the window never showed the login";
  EXPECT_EQ(line->rfind("CARBUNEX window ready in ", 0), 0u) << *line;
  auto status = child->wait_exit(30000);
  ASSERT_TRUE(status.has_value());
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
  for (const auto& shot : {png, counter_png}) {
    ASSERT_TRUE(std::filesystem::exists(shot)) << shot;
    EXPECT_GT(std::filesystem::file_size(shot), 1000u) << shot;
  }
}

// A secondary register's window: its page reaches the core through the
// window's bridge, and the core sends every command on to the main
// register. The window's own check logs the owner in and changes the first
// PIN; that PIN is then the main register's.
TEST(DesktopWindow, ASecondaryRegisterWorksThroughTheMainRegister) {
  if (!CARBUNEX_PAGE_BUILT) GTEST_SKIP() << "built with CARBUNEX_PLACEHOLDER_PAGE: no page to show";
  ASSERT_TRUE(std::filesystem::exists("/usr/bin/xvfb-run")) << "xvfb-run (package xvfb) is needed";
  TempDir main_appdata;
  testing::MainRegisterProcess main_register(main_appdata.path(), testing::free_port(), "CBX-4417");
  std::string error;
  ASSERT_TRUE(main_register.start(&error)) << error;

  TempDir appdata;
  testing::write_network_file(appdata.path(),
                              testing::client_register_config(main_register.port(), main_register.key()));
  std::filesystem::path out = std::filesystem::path(CARBUNEX_TEST_OUTPUT_DIR);
  std::filesystem::create_directories(out);
  std::filesystem::path png = out / "desktop_window_secondary_login.png";
  std::filesystem::path counter_png = out / "desktop_window_secondary_counter.png";
  std::filesystem::remove(png);
  std::filesystem::remove(counter_png);
  auto child = ChildProcess::spawn("/usr/bin/xvfb-run",
                                   {"-a", "-s", "-screen 0 1280x800x24", CARBUNEX_EXE},
                                   {{"LOCALAPPDATA", appdata.path().string()},
                                    {"CARBUNEX_WINDOW_CHECK", png.string()},
                                    {"CARBUNEX_WINDOW_CHECK_COUNTER", counter_png.string()},
                                    {"CARBUNEX_BCV_URL", "http://127.0.0.1:1/"},
                                    {"CARBUNEX_RATE_API_URL", "http://127.0.0.1:1/"},
                                    {"WAYLAND_DISPLAY", std::nullopt}});
  ASSERT_TRUE(child.has_value());
  auto line = child->read_line(90000);
  ASSERT_TRUE(line.has_value()) << "the window never showed the login";
  auto status = child->wait_exit(30000);
  ASSERT_TRUE(status.has_value());
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
  EXPECT_TRUE(std::filesystem::exists(counter_png));

  // The PIN the window set is the one the main register now checks.
  const LocalNetworkConfig lan = testing::client_register_config(main_register.port(), main_register.key());
  auto users = rpc_call(lan, std::nullopt, "list_users_public", Json::object());
  ASSERT_TRUE(users) << users.error();
  const std::int64_t owner = (*users)[0]["id"].get<std::int64_t>();
  EXPECT_FALSE(rpc_call(lan, std::nullopt, "login_with_pin", Json{{"pin", "6318"}, {"user_id", owner}}));
  auto new_pin = rpc_call(lan, std::nullopt, "login_with_pin", Json{{"pin", "2580"}, {"user_id", owner}});
  ASSERT_TRUE(new_pin) << new_pin.error();
  EXPECT_FALSE((*new_pin)["user"]["must_change_pin"].get<bool>()) << new_pin->dump();
  main_register.shut_down();
}

}  // namespace
}  // namespace carbunex
