#include "platform/service.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

#include <unistd.h>

#include "base/wait_test_support.h"
#include "db/test_support.h"

namespace carbunex::platform {
namespace {

namespace fs = std::filesystem;

// Waits for a file the started program writes; the program runs on its own,
// so only its result can be awaited.
bool appears(const fs::path& p) {
  return testing::wait_until(
      [&] {
        std::error_code ec;
        return fs::exists(p, ec) && fs::file_size(p, ec) > 0 && !ec;
      },
      std::chrono::seconds(30));
}

TEST(SpawnDetached, StartsTheProgramInItsOwnSessionWithItsArguments) {
  testing::TempDir dir;
  fs::path out = dir.path() / "out.txt";
  // The program reports its arguments and its session, which must not be
  // the caller's: closing the window's terminal or session leaves it running.
  std::string script = "echo \"$1 $2\" > '" + out.string() + ".tmp'; " +
                       "awk '{print $6}' /proc/$$/stat >> '" + out.string() + ".tmp'; mv '" + out.string() +
                       ".tmp' '" + out.string() + "'";
  ASSERT_TRUE(spawn_detached("/bin/sh", {"-c", script, "sh", "--server", "a b"}));
  ASSERT_TRUE(appears(out));
  std::ifstream in(out);
  std::string first, session;
  std::getline(in, first);
  std::getline(in, session);
  EXPECT_EQ(first, "--server a b");
  EXPECT_NE(session, std::to_string(::getsid(0)));
  EXPECT_NE(session, "");
}

TEST(SpawnDetached, AProgramThatCannotStartIsReported) {
  auto r = spawn_detached("/nonexistent/carbunex", {"--server"});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "No such file or directory");
}

TEST(RunningExecutable, IsThisTestProgram) {
  auto exe = running_executable();
  ASSERT_TRUE(exe) << exe.error();
  EXPECT_EQ(exe->filename(), "core_tests");
}

}  // namespace
}  // namespace carbunex::platform
