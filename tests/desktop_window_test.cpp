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

// Runs the window's own check under Xvfb with `appdata` as its data folder:
// it snapshots the login as <stem>_login.png and, logged in, the counter as
// <stem>_counter.png in the test output folder. The wait status and the
// window's first line.
struct WindowCheck {
  std::optional<int> status;
  std::optional<std::string> first_line;
  std::filesystem::path login_png;
  std::filesystem::path counter_png;
};

WindowCheck run_window_check(const std::filesystem::path& appdata, const std::string& stem) {
  WindowCheck check;
  std::filesystem::path out = std::filesystem::path(CARBUNEX_TEST_OUTPUT_DIR);
  std::filesystem::create_directories(out);
  check.login_png = out / (stem + "_login.png");
  check.counter_png = out / (stem + "_counter.png");
  std::filesystem::remove(check.login_png);
  std::filesystem::remove(check.counter_png);
  auto child = ChildProcess::spawn("/usr/bin/xvfb-run",
                                   {"-a", "-s", "-screen 0 1280x800x24", CARBUNEX_EXE},
                                   {{"LOCALAPPDATA", appdata.string()},
                                    {"CARBUNEX_WINDOW_CHECK", check.login_png.string()},
                                    {"CARBUNEX_WINDOW_CHECK_COUNTER", check.counter_png.string()},
                                    {"CARBUNEX_BCV_URL", "http://127.0.0.1:1/"},
                                    {"CARBUNEX_RATE_API_URL", "http://127.0.0.1:1/"},
                                    {"WAYLAND_DISPLAY", std::nullopt}});
  if (!child) return check;
  check.first_line = child->read_line(90000);
  if (check.first_line) check.status = child->wait_exit(30000);
  return check;
}

TEST(DesktopWindow, LoginRendersThroughTheBridge) {
  if (!CARBUNEX_PAGE_BUILT) GTEST_SKIP() << "built with CARBUNEX_PLACEHOLDER_PAGE: no page to show";
  ASSERT_TRUE(std::filesystem::exists("/usr/bin/xvfb-run")) << "xvfb-run (package xvfb) is needed";
  TempDir appdata;
  WindowCheck check = run_window_check(appdata.path(), "desktop_window");
  ASSERT_TRUE(check.first_line.has_value()) << "the window never showed the login";
  EXPECT_EQ(check.first_line->rfind("CARBUNEX window ready in ", 0), 0u) << *check.first_line;
  ASSERT_TRUE(check.status.has_value());
  EXPECT_TRUE(WIFEXITED(*check.status) && WEXITSTATUS(*check.status) == 0);
  for (const auto& shot : {check.login_png, check.counter_png}) {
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
  testing::MainRegisterProcess main_register(main_appdata.path(), testing::own_pairing_key());
  std::string error;
  ASSERT_TRUE(main_register.start(&error)) << error;

  TempDir appdata;
  testing::write_network_file(appdata.path(),
                              testing::client_register_config(main_register.port(), main_register.key()));
  WindowCheck check = run_window_check(appdata.path(), "desktop_window_secondary");
  ASSERT_TRUE(check.first_line.has_value()) << "the window never showed the login";
  ASSERT_TRUE(check.status.has_value());
  EXPECT_TRUE(WIFEXITED(*check.status) && WEXITSTATUS(*check.status) == 0);
  EXPECT_TRUE(std::filesystem::exists(check.counter_png));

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
