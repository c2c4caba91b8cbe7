// The test binary's entry. Code under test may start "this executable" with
// --server as the background service; in a test that executable is this
// binary, which would run the whole suite again and start itself again.
// Asked for --server it therefore ends at once, so a test that reaches that
// code by mistake costs one short-lived process, never a cascade.
#include <gtest/gtest.h>

#include <cstdio>
#include <string_view>

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::string_view(argv[i]) == "--server") {
      std::fputs("core_tests no es el programa: --server no se ejecuta aquí.\n", stderr);
      return 3;
    }
  }
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
