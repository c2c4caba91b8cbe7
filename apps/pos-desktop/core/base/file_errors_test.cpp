// The Spanish texts of file faults and of exceptions at a command's edge,
// with real files in a temporary folder.
#include "base/file_errors.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <ios>
#include <new>
#include <stdexcept>

#include <nlohmann/json.hpp>

namespace carbunex {
namespace {

namespace fs = std::filesystem;

// Each test gets its own empty folder under the temporary directory, and the folder is removed
// again after the test.
class FileErrorsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The random seed and the test's name together keep separate runs and separate tests out of
    // one another's folders.
    dir_ = fs::temp_directory_path() / ("carbunex_file_errors_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                                        "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears anything left behind by an earlier run that was interrupted before its TearDown.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
};

TEST_F(FileErrorsTest, ReadsAWholeFile) {
  // 200,000 bytes is larger than one 64 KiB chunk, so the read spans several chunks; the 'A' and
  // 'Z' markers show that the first and last bytes both survive.
  std::string content(200'000, 'x');
  content[0] = 'A';
  content.back() = 'Z';
  std::ofstream(dir_ / "big.bin", std::ios::binary) << content;
  auto bytes = read_whole_file_bytes(dir_ / "big.bin");
  ASSERT_TRUE(bytes) << bytes.error();
  EXPECT_EQ(std::string(bytes->begin(), bytes->end()), content);

  // The temporary stream creates a file of zero bytes; the first read returns 0, the loop stops,
  // and the result is an empty vector rather than a failure.
  std::ofstream(dir_ / "empty.bin", std::ios::binary);
  auto empty = read_whole_file_bytes(dir_ / "empty.bin");
  ASSERT_TRUE(empty) << empty.error();
  EXPECT_TRUE(empty->empty());
}

TEST_F(FileErrorsTest, UnreadablePathsSayWhyInSpanish) {
  fs::create_directories(dir_ / "carpeta");
  std::ofstream(dir_ / "archivo.txt") << "x";
  struct Case {
    const char* name;
    fs::path path;
    const char* message;
  };
  // The third path puts a regular file where a folder should be, so the directory check is false
  // and fopen fails with ENOTDIR.
  const Case kCases[] = {
      {"folder", dir_ / "carpeta", "No se pudo leer el archivo: es una carpeta."},
      {"missing", dir_ / "no-hay.krva", "No se pudo leer el archivo: no existe."},
      {"file used as a folder", dir_ / "archivo.txt" / "dentro.krva",
       "No se pudo leer el archivo: una parte de la ruta no es una carpeta."},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    auto r = read_whole_file_bytes(c.path);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), c.message);
  }
}

TEST(FileErrorReasonTest, CommonErrorNumbersAreSpanish) {
  const std::pair<int, const char*> kCases[] = {
      {ENOENT, "no existe"},          {EISDIR, "es una carpeta"},
      {EACCES, "permiso denegado"},   {EPERM, "permiso denegado"},
      {ENOSPC, "no queda espacio en el disco"}, {EROFS, "el disco es de solo lectura"},
  };
  for (const auto& [err, text] : kCases) EXPECT_EQ(file_error_reason(err), text) << err;
  // An error code in the generic category goes through the error-number table, so it gets the same
  // Spanish text as the plain number.
  EXPECT_EQ(file_error_reason(std::make_error_code(std::errc::is_a_directory)), "es una carpeta");
}

// A writer's message says "disk full" with or without its own prefix.
TEST(FileErrorReasonTest, DiskFullIsToldFromAWritersMessage) {
  // The bare reason and a prefixed writer's message both count as disk full; another reason and
  // the empty text do not.
  const std::pair<std::string, bool> kCases[] = {
      {file_error_reason(ENOSPC), true},
      {"No se pudo guardar: " + file_error_reason(ENOSPC), true},
      {file_error_reason(EACCES), false},
      {"", false},
  };
  for (const auto& [text, full] : kCases) EXPECT_EQ(is_disk_full_reason(text), full) << text;
}

TEST(InternalErrorTextTest, NoExceptionTextReachesThePerson) {
  // The error code's reason is mapped to Spanish and placed inside the parentheses of the
  // filesystem sentence.
  const std::string kFs = "Error interno: no se pudo usar el archivo (permiso denegado).";
  struct Case {
    const char* name;
    std::exception_ptr thrown;
    std::string message;
  };
  // Each exception carries an English what(), and none of that text may appear in the expected
  // sentence.
  const Case kCases[] = {
      {"memory", std::make_exception_ptr(std::bad_alloc()),
       "Error interno: memoria insuficiente para completar la operación."},
      {"filesystem",
       std::make_exception_ptr(fs::filesystem_error("copy", std::make_error_code(std::errc::permission_denied))), kFs},
      {"stream", std::make_exception_ptr(std::ios_base::failure("basic_filebuf::underflow error reading the file")),
       "Error interno: no se pudo leer o escribir un archivo."},
      {"json", std::make_exception_ptr(nlohmann::json::parse_error::create(101, 1, "unexpected end", nullptr)),
       "Error interno: datos con formato inválido."},
      {"anything else", std::make_exception_ptr(std::out_of_range("vector::_M_range_check")),
       "Error interno: la operación no se pudo completar."},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    try {
      // Rethrowing and catching by base reference hands internal_error_text the real dynamic type,
      // which is what its casts test.
      std::rethrow_exception(c.thrown);
    } catch (const std::exception& e) {
      EXPECT_EQ(internal_error_text(e), c.message);
    }
  }
}

}  // namespace
}  // namespace carbunex
