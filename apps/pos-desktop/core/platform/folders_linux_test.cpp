/*
 * Checks the Linux folder lookups and the atomic file writers against a temporary folder. Each
 * lookup case sets HOME, XDG_DATA_HOME or XDG_CONFIG_HOME through ScopedEnv and, where needed,
 * writes a user-dirs.dirs file and creates folders before calling the function under test. The
 * writer tests read the target back and list its folder afterwards, so a leftover hidden temporary
 * file shows up as an extra name.
 */
#include "platform/folders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "db/test_support.h"

namespace carbunex::platform {
namespace {

namespace fs = std::filesystem;
using carbunex::testing::ScopedEnv;
using carbunex::testing::TempDir;

// "{T}" in a value stands for the test's temp folder.
std::optional<std::string> expand(const std::optional<std::string>& v, const fs::path& t) {
  // A none stays none, which the cases use for a variable that is not set; otherwise every "{T}"
  // is replaced, so "{T}/xdg" with a temp folder /tmp/a becomes "/tmp/a/xdg".
  if (!v) return std::nullopt;
  std::string s = *v;
  for (auto at = s.find("{T}"); at != std::string::npos; at = s.find("{T}", at)) s.replace(at, 3, t.string());
  return s;
}

// Binary mode and istreambuf_iterator read the bytes exactly, so the content ending in a NUL byte
// compares equal.
std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Creates the parent folders first, as the config folder that holds user-dirs.dirs does not exist
// yet in a fresh temp folder.
void write_file(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

// A none in xdg_data_home or home stands for a variable that is not set.
struct DataHomeCase {
  const char* name;
  std::optional<std::string> xdg_data_home;
  std::optional<std::string> home;
  std::optional<std::string> expected;  // none: no data home
};

// Traced: "xdg relative ignored" gives "rel/xdg", which is not absolute, so the lookup falls back
// to {T}/home/.local/share; "home empty" and "home relative" give no data home because "" and
// "home" are not absolute either.
TEST(PlatformFolders, DataHomeAndShellFolderFollowXdgThenHome) {
  const DataHomeCase cases[] = {
      {"xdg absolute wins", "{T}/xdg", "{T}/home", "{T}/xdg"},
      {"xdg relative ignored", "rel/xdg", "{T}/home", "{T}/home/.local/share"},
      {"xdg empty ignored", "", "{T}/home", "{T}/home/.local/share"},
      {"home only", std::nullopt, "{T}/home", "{T}/home/.local/share"},
      {"nothing set", std::nullopt, std::nullopt, std::nullopt},
      {"home empty", std::nullopt, "", std::nullopt},
      {"home relative", std::nullopt, "home", std::nullopt},
  };
  // One temp folder serves every case, since nothing is created under it.
  TempDir tmp;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Both variables are given a value on each case, so nothing from the previous case carries
    // over.
    ScopedEnv xdg("XDG_DATA_HOME", expand(c.xdg_data_home, tmp.path()));
    ScopedEnv home("HOME", expand(c.home, tmp.path()));
    auto expected = expand(c.expected, tmp.path());
    auto got = data_home();
    auto shell = shell_app_data_dir();
    // Without a data home the shell folder must be absent too, because it is derived from it.
    if (!expected) {
      EXPECT_FALSE(got.has_value());
      EXPECT_FALSE(shell.has_value());
      continue;
    }
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(*got, fs::path(*expected));
    ASSERT_TRUE(shell.has_value());
    EXPECT_EQ(*shell, fs::path(*expected) / "CARBUNEX");
    // Resolving the shell folder must not create it.
    EXPECT_FALSE(fs::exists(*shell)) << "only located, never created here";
  }
}

struct UserDirCase {
  const char* name;
  std::optional<std::string> user_dirs_file;  // written to <config>/user-dirs.dirs
  bool config_in_xdg;                          // config folder from XDG_CONFIG_HOME
  // Each entry is expanded and created as given, so a case chooses which configured or default
  // folders exist.
  std::vector<std::string> existing;           // folders created under {T}/home (or absolute with {T})
  std::optional<std::string> downloads;
  std::optional<std::string> documents;
};

// Traced: "configured folder missing" names $HOME/NoExiste, which is chosen over the default even
// though ~/Downloads exists, so the result is none. In "commented and malformed lines ignored" the
// comment, the unquoted value, the relative value and "$HOMEOTRO" (no slash after $HOME) are all
// rejected, so Downloads falls back to {T}/home/Downloads. In the escapes case the file holds
// \"x\", which reads back as "x" in quotes.
TEST(PlatformFolders, UserDirsFromFileElseDefaultsOnlyWhenPresent) {
  const UserDirCase cases[] = {
      {"no file, defaults exist", std::nullopt, false, {"{T}/home/Downloads", "{T}/home/Documents"},
       "{T}/home/Downloads", "{T}/home/Documents"},
      {"no file, defaults missing", std::nullopt, false, {}, std::nullopt, std::nullopt},
      {"file names translated folders",
       "# written by xdg-user-dirs-update\nXDG_DOWNLOAD_DIR=\"$HOME/Descargas\"\n"
       "XDG_DOCUMENTS_DIR=\"$HOME/Mis Documentos\"\n",
       false, {"{T}/home/Descargas", "{T}/home/Mis Documentos", "{T}/home/Downloads"},
       "{T}/home/Descargas", "{T}/home/Mis Documentos"},
      {"absolute path and escapes", "XDG_DOWNLOAD_DIR=\"{T}/abs/Bajadas \\\"x\\\"\"\n", false,
       {"{T}/abs/Bajadas \"x\"", "{T}/home/Documents"}, "{T}/abs/Bajadas \"x\"", "{T}/home/Documents"},
      {"config home from XDG_CONFIG_HOME", "XDG_DOCUMENTS_DIR=\"$HOME/Docs\"\n", true,
       {"{T}/home/Docs"}, std::nullopt, "{T}/home/Docs"},
      {"configured folder missing", "XDG_DOWNLOAD_DIR=\"$HOME/NoExiste\"\n", false, {"{T}/home/Downloads"},
       std::nullopt, std::nullopt},
      {"commented and malformed lines ignored",
       "#XDG_DOWNLOAD_DIR=\"$HOME/Comentado\"\nXDG_DOWNLOAD_DIR=$HOME/SinComillas\n"
       "XDG_DOWNLOAD_DIR=\"relativo/x\"\nXDG_DOWNLOAD_DIR=\"$HOMEOTRO\"\n",
       false, {"{T}/home/Comentado", "{T}/home/Downloads"}, "{T}/home/Downloads", std::nullopt},
      {"last valid line wins", "XDG_DOWNLOAD_DIR=\"$HOME/A\"\nXDG_DOWNLOAD_DIR=\"$HOME/B\"\n", false,
       {"{T}/home/A", "{T}/home/B"}, "{T}/home/B", std::nullopt},
  };
  // A fresh temp folder per case keeps folders made by one case from satisfying the next.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir tmp;
    const fs::path& t = tmp.path();
    fs::create_directories(t / "home");
    ScopedEnv home("HOME", (t / "home").string());
    // When config_in_xdg is false the variable is given none, so the lookup reads from
    // $HOME/.config instead.
    ScopedEnv cfg_home("XDG_CONFIG_HOME", c.config_in_xdg ? std::optional<std::string>((t / "cfg").string())
                                                          : std::nullopt);
    // The folder the lookup reads user-dirs.dirs from: XDG_CONFIG_HOME when it is set, else
    // HOME/.config.
    fs::path config = c.config_in_xdg ? t / "cfg" : t / "home" / ".config";
    if (c.user_dirs_file) write_file(config / "user-dirs.dirs", *expand(c.user_dirs_file, t));
    for (const auto& d : c.existing) fs::create_directories(*expand(d, t));

    auto down = downloads_dir();
    auto docs = documents_dir();
    auto want_down = expand(c.downloads, t);
    auto want_docs = expand(c.documents, t);
    // Comparing as optional strings checks presence and the exact path in one expectation.
    EXPECT_EQ(down ? std::optional<std::string>(down->string()) : std::nullopt, want_down);
    EXPECT_EQ(docs ? std::optional<std::string>(docs->string()) : std::nullopt, want_docs);
  }
}

// With HOME unset there is neither a default folder nor a base for "$HOME/..." entries, so both
// lookups give none.
TEST(PlatformFolders, UserDirsNeedAHome) {
  ScopedEnv home("HOME", std::nullopt);
  ScopedEnv cfg_home("XDG_CONFIG_HOME", std::nullopt);
  EXPECT_FALSE(downloads_dir().has_value());
  EXPECT_FALSE(documents_dir().has_value());
}

// Sorted so the comparison does not depend on directory order; hidden names are listed too, which
// is how a leftover temporary file would be seen.
std::vector<std::string> folder_entries(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(PlatformFolders, AtomicWriteCreatesAndReplacesLeavingNoTemporaries) {
  TempDir tmp;
  fs::path target = tmp.path() / "config.json";

  ASSERT_TRUE(write_file_atomically(target, "primero").has_value());
  EXPECT_EQ(read_file(target), "primero");

  // One MiB ending in a NUL byte, written in a single call.
  std::string big(1 << 20, 'x');
  big.back() = '\0';  // binary content goes through unchanged
  ASSERT_TRUE(write_file_atomically(target, big).has_value());
  EXPECT_EQ(read_file(target), big);

  // An empty write still replaces the earlier content with an empty file.
  ASSERT_TRUE(write_file_atomically(target, "").has_value());
  EXPECT_EQ(read_file(target), "");

  // Only the target remains: each temporary file was renamed over it.
  EXPECT_EQ(folder_entries(tmp.path()), std::vector<std::string>{"config.json"});
}

TEST(PlatformFolders, AtomicWriteFailureKeepsTargetAndCleansUp) {
  TempDir tmp;
  // Target folder missing: nothing can be written and nothing is created.
  auto missing = write_file_atomically(tmp.path() / "no" / "config.json", "x");
  ASSERT_FALSE(missing.has_value());
  EXPECT_FALSE(missing.error().empty());
  // The failed write must not create the missing folder.
  EXPECT_FALSE(fs::exists(tmp.path() / "no"));

  // Target is a folder: the rename fails, the folder and its content stay,
  // the temporary file is gone.
  fs::create_directories(tmp.path() / "config.json");
  write_file(tmp.path() / "config.json" / "inside", "keep");
  // The temporary file opens in tmp.path(), but renaming it over a non-empty folder fails, and the
  // writer's destructor then removes the temporary file.
  auto over_dir = write_file_atomically(tmp.path() / "config.json", "x");
  ASSERT_FALSE(over_dir.has_value());
  EXPECT_FALSE(over_dir.error().empty());
  EXPECT_EQ(read_file(tmp.path() / "config.json" / "inside"), "keep");
  EXPECT_EQ(folder_entries(tmp.path()), std::vector<std::string>{"config.json"});
}

// A new file never replaces another: a taken name answers false and keeps
// both files as they were, the next free name takes the file, and nothing
// temporary stays behind, also when the file is dropped unplaced.
TEST(PlatformFolders, CommitIfAbsentNeverReplaces) {
  TempDir tmp;
  write_file(tmp.path() / "doc.pdf", "viejo");
  {
    // The writer is opened for "doc" but placed under other names, since commit_if_absent takes
    // its own target on each call.
    auto file = AtomicFileWriter::open(tmp.path() / "doc");
    ASSERT_TRUE(file) << file.error();
    ASSERT_TRUE(file->write("nuevo"));
    ASSERT_TRUE(file->flush());
    auto taken = file->commit_if_absent(tmp.path() / "doc.pdf");
    ASSERT_TRUE(taken) << taken.error();
    // doc.pdf exists, so false comes back and the flushed temporary file is kept for the next
    // name.
    EXPECT_FALSE(*taken);
    auto placed = file->commit_if_absent(tmp.path() / "doc_2.pdf");
    ASSERT_TRUE(placed) << placed.error();
    EXPECT_TRUE(*placed);
  }
  EXPECT_EQ(read_file(tmp.path() / "doc.pdf"), "viejo");
  EXPECT_EQ(read_file(tmp.path() / "doc_2.pdf"), "nuevo");
  {
    auto dropped = AtomicFileWriter::open(tmp.path() / "doc");
    ASSERT_TRUE(dropped) << dropped.error();
    ASSERT_TRUE(dropped->write("nunca"));
    // No flush was called here; commit_if_absent flushes the open file before trying the name.
    auto taken = dropped->commit_if_absent(tmp.path() / "doc.pdf");  // flushes on its own
    ASSERT_TRUE(taken) << taken.error();
    EXPECT_FALSE(*taken);
  }
  // Leaving the block destroyed the unplaced writer, which removed its temporary file, so only the
  // two placed files remain.
  EXPECT_EQ(folder_entries(tmp.path()), (std::vector<std::string>{"doc.pdf", "doc_2.pdf"}));
}

}  // namespace
}  // namespace carbunex::platform
