// For tests that must run in a fresh process (the recorded shell folder is
// write-once for the whole process, and start-up may end it): a death test in
// "threadsafe" style starts the test binary again for just that test, and the
// child reports by its exit code through finish_child.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace carbunex::testing {

class FreshProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_style_ = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
  }
  void TearDown() override { GTEST_FLAG_SET(death_test_style, saved_style_); }

  // Ends the child: exit 0 when `problem` is empty, else 1 with the problem
  // on the error stream. The child's temp folder is removed first, since no
  // destructor runs after _Exit.
  [[noreturn]] static void finish_child(const std::string& problem, const std::filesystem::path& temp) {
    std::error_code ec;
    std::filesystem::remove_all(temp, ec);
    if (!problem.empty()) std::fputs(problem.c_str(), stderr);
    std::fflush(stderr);
    std::_Exit(problem.empty() ? 0 : 1);
  }

 private:
  std::string saved_style_;
};

}  // namespace carbunex::testing
