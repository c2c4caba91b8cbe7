/*
 * Checks where the base and data folders land and how failures read, with `FolderEnv` setting
 * LOCALAPPDATA, XDG_DATA_HOME and HOME to paths under a temporary folder, so the real home is
 * never touched. Because the recorded shell folder can be set only once per process, the cases
 * that record one, or need none recorded, run in a child process through `EXPECT_EXIT`. There,
 * `check_resolution` and the concurrency check return an empty text when every check holds and a
 * short description of the first problem otherwise, and the child must exit with code 0.
 */
#include "app/app_folders.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/network_config.h"
#include "app/fresh_process_test_support.h"
#include "db/test_support.h"

namespace carbunex {
namespace {

namespace fs = std::filesystem;
using carbunex::testing::ScopedEnv;
using carbunex::testing::TempDir;

// Replaces a leading "{T}" with the temporary folder, so "{T}/home" with t = /tmp/x gives
// "/tmp/x/home". An absent value passes through as nullopt, and any other text, such as "" or the
// relative "xdg", is returned exactly as written.
std::optional<std::string> expand(const std::optional<std::string>& v, const fs::path& t) {
  if (!v) return std::nullopt;
  if (v->starts_with("{T}")) return t.string() + v->substr(3);
  return v;
}

// Puts a regular file where a folder is expected, creating its parents first, so that creating a
// folder at or below this path fails.
void make_file(const fs::path& p) {
  fs::create_directories(p.parent_path());
  std::ofstream(p) << "no soy una carpeta";
}

// Environment of every test here: the real home is never reachable.
struct FolderEnv {
  FolderEnv(const fs::path& t, std::optional<std::string> local, std::optional<std::string> xdg,
            std::optional<std::string> home)
      : local_("LOCALAPPDATA", expand(local, t)),
        xdg_("XDG_DATA_HOME", expand(xdg, t)),
        home_("HOME", expand(home, t)) {}
  // The three guards are built in the order LOCALAPPDATA, XDG_DATA_HOME, HOME, matching the
  // constructor's arguments.
  ScopedEnv local_, xdg_, home_;
};

TEST(AppFolders, BaseAndDataFoldersUnderLocalAppData) {
  TempDir tmp;
  FolderEnv env(tmp.path(), "{T}/no/existe/aun", std::nullopt, "{T}/home");
  fs::path base = tmp.path() / "no/existe/aun/CARBUNEX";

  // In the second round the folders already exist, and `created` must accept an existing directory
  // rather than fail.
  for (int round = 0; round < 2; ++round) {  // the second round finds them in place
    SCOPED_TRACE(round);
    auto b = app_base_dir();
    ASSERT_TRUE(b.has_value()) << b.error();
    EXPECT_EQ(*b, base);
    auto d = app_data_dir();
    ASSERT_TRUE(d.has_value()) << d.error();
    EXPECT_EQ(*d, base / "data");
    EXPECT_TRUE(fs::is_directory(base / "data"));
    auto cfg = network_config_path();
    ASSERT_TRUE(cfg.has_value());
    EXPECT_EQ(*cfg, base / "network_config.json");
  }
  // Once LOCALAPPDATA is set, the base folder lookup never falls through to the data home, so
  // nothing is created under HOME.
  EXPECT_FALSE(fs::exists(tmp.path() / "home" / ".local")) << "LOCALAPPDATA wins over the data home";
}

struct CreateFailureCase {
  const char* name;
  const char* file_in_the_way;  // under {T}
  const char* base_error;       // nullptr: base folder fine
  const char* data_error;
};

TEST(AppFolders, CreationFailuresAreReportedWithTheirReason) {
  // When the file blocks the base folder, `app_data_dir` fails with the same base error, because
  // it passes the base folder's error on unchanged.
  const CreateFailureCase cases[] = {
      {"LOCALAPPDATA is a file", "local", "Error creando carpeta base: ", "Error creando carpeta base: "},
      {"product folder is a file", "local/CARBUNEX", "Error creando carpeta base: ", "Error creando carpeta base: "},
      {"data folder is a file", "local/CARBUNEX/data", nullptr, "Error creando carpeta de datos: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir tmp;
    FolderEnv env(tmp.path(), "{T}/local", std::nullopt, "{T}/home");
    make_file(tmp.path() / c.file_in_the_way);

    auto b = app_base_dir();
    if (c.base_error == nullptr) {
      EXPECT_TRUE(b.has_value());
    } else {
      ASSERT_FALSE(b.has_value());
      EXPECT_TRUE(b.error().starts_with(c.base_error)) << b.error();
      // `created` appends the system's reason to the prefix, so a bare prefix would mean the
      // reason was lost.
      EXPECT_GT(b.error().size(), std::string(c.base_error).size()) << "the system's reason follows";
    }
    auto d = app_data_dir();
    ASSERT_FALSE(d.has_value());
    EXPECT_TRUE(d.error().starts_with(c.data_error)) << d.error();
  }
}

// The recorded shell folder is write-once for the whole process, so the
// cases that record one, or need none recorded, each run in a fresh process.
using AppFoldersFreshProcess = testing::FreshProcessTest;

struct ResolveCase {
  const char* name;
  std::optional<std::string> localappdata;
  std::optional<std::string> xdg_data_home;
  std::optional<std::string> home;
  std::vector<std::string> recorded;   // recorded in this order
  std::optional<std::string> base;     // expected base folder
  const char* error;                   // expected error prefix when there is no base
};

// Records the case's folders in order, then expects the first to remain. With {"{T}/first",
// "{T}/second"}, the second `record_app_data_dir` returns early, so the base folder is {T}/first.
// Without an expected base, `app_data_dir` and `network_config_path` must report exactly the base
// folder's error.
std::string check_resolution(const ResolveCase& c, const fs::path& t) {
  for (const auto& r : c.recorded) record_app_data_dir(*expand(r, t));
  if (!c.recorded.empty()) {
    auto rec = recorded_app_data_dir();
    if (!rec || *rec != fs::path(*expand(c.recorded.front(), t))) return "the first recorded folder must stay";
  }
  auto base = app_base_dir();
  auto data = app_data_dir();
  auto cfg = network_config_path();
  if (c.base) {
    fs::path want = *expand(c.base, t);
    if (!base) return "base folder failed: " + base.error();
    if (*base != want) return "base " + base->string() + " != " + want.string();
    if (!fs::is_directory(want)) return "base folder not created";
    if (!data || *data != want / "data" || !fs::is_directory(want / "data")) return "data folder wrong";
    if (!cfg || *cfg != want / "network_config.json") return "network_config.json not in the base folder";
    return {};
  }
  if (base) return "expected an error, got " + base->string();
  if (!base.error().starts_with(c.error)) return "error text: " + base.error();
  if (data || data.error() != base.error()) return "app_data_dir must pass the base error on";
  if (cfg || cfg.error() != base.error()) return "network_config_path must pass the base error on";
  return {};
}

TEST_F(AppFoldersFreshProcess, BaseFolderChoiceInOrder) {
  // A recorded shell folder is used as the base itself, with no "CARBUNEX" appended, whereas
  // LOCALAPPDATA and the data home both get that subfolder.
  const ResolveCase cases[] = {
      {"LOCALAPPDATA wins over the shell folder", "{T}/local", "{T}/xdg", "{T}/home", {"{T}/shell"},
       "{T}/local/CARBUNEX", nullptr},
      {"shell folder itself when LOCALAPPDATA is unset", std::nullopt, "{T}/xdg", "{T}/home", {"{T}/shell"},
       "{T}/shell", nullptr},
      {"empty LOCALAPPDATA counts as unset", "", "{T}/xdg", "{T}/home", {"{T}/shell"}, "{T}/shell", nullptr},
      {"first recorded folder wins", std::nullopt, std::nullopt, "{T}/home", {"{T}/first", "{T}/second"},
       "{T}/first", nullptr},
      {"data home when nothing is recorded", std::nullopt, "{T}/xdg", "{T}/home", {}, "{T}/xdg/CARBUNEX",
       nullptr},
      {"HOME when XDG_DATA_HOME is relative", std::nullopt, "xdg", "{T}/home", {},
       "{T}/home/.local/share/CARBUNEX", nullptr},
      {"no folder can be located", std::nullopt, std::nullopt, std::nullopt, {}, std::nullopt,
       "No se pudo localizar la carpeta de datos de la aplicación"},
      {"shell folder cannot be created", std::nullopt, "{T}/xdg", "{T}/home", {"{T}/file/shell"}, std::nullopt,
       "Error creando carpeta base de la app: "},
      {"data home folder cannot be created", std::nullopt, "{T}/file", "{T}/home", {}, std::nullopt,
       "Error creando carpeta base: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir tmp;
    // The blocking file is made in every case, but only the cases whose paths run through {T}/file
    // reach it.
    make_file(tmp.path() / "file");
    FolderEnv env(tmp.path(), c.localappdata, c.xdg_data_home, c.home);
    // Running in a child keeps each case's recorded folder out of the next case and out of this
    // process.
    EXPECT_EXIT(finish_child(check_resolution(c, tmp.path()), tmp.path()), ::testing::ExitedWithCode(0), "");
  }
}

// Eight threads race to record different folders. Each reads right after its own record, which has
// already published either its value or an earlier one, so every thread must see the same folder
// as the final one. The paths are only recorded, never created.
TEST_F(AppFoldersFreshProcess, ConcurrentRecordsAgreeOnOneFolder) {
  auto run = [] {
    std::vector<std::thread> threads;
    std::vector<fs::path> seen(8);
    for (int i = 0; i < 8; ++i) {
      threads.emplace_back([i, &seen] {
        record_app_data_dir(fs::path("/tmp/carbunex-never-created") / std::to_string(i));
        seen[i] = recorded_app_data_dir().value_or("");
      });
    }
    for (auto& t : threads) t.join();
    auto final_value = recorded_app_data_dir();
    std::string problem;
    if (!final_value) problem = "nothing recorded";
    for (const auto& s : seen) {
      if (final_value && s != *final_value) problem = "threads saw different folders";
    }
    return problem;
  };
  TempDir tmp;
  EXPECT_EXIT(finish_child(run(), tmp.path()), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace carbunex
