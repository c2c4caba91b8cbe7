// The real desktop window under a virtual X display: the page must load from
// the embedded assets, reach the core through the window's bridge and show
// the owner on the login screen. The window saves its own snapshot, kept in
// the test output folder.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <filesystem>

#include "db/test_support.h"
#include "support/carbunex_process.h"

namespace carbunex {
namespace {

using testing::ChildProcess;
using testing::TempDir;

TEST(DesktopWindow, LoginRendersThroughTheBridge) {
  if (!CARBUNEX_PAGE_BUILT) GTEST_SKIP() << "the page was not built (Node.js 20+ missing): placeholder embedded";
  ASSERT_TRUE(std::filesystem::exists("/usr/bin/xvfb-run")) << "xvfb-run (package xvfb) is needed";
  TempDir appdata;
  std::filesystem::path out = std::filesystem::path(CARBUNEX_TEST_OUTPUT_DIR);
  std::filesystem::create_directories(out);
  std::filesystem::path png = out / "desktop_window_login.png";
  std::filesystem::remove(png);

  auto child = ChildProcess::spawn("/usr/bin/xvfb-run",
                                   {"-a", "-s", "-screen 0 1280x800x24", CARBUNEX_EXE},
                                   {{"LOCALAPPDATA", appdata.path().string()},
                                    {"CARBUNEX_WINDOW_CHECK", png.string()},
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
  EXPECT_TRUE(std::filesystem::exists(png));
  EXPECT_GT(std::filesystem::file_size(png), 1000u);
}

}  // namespace
}  // namespace carbunex
