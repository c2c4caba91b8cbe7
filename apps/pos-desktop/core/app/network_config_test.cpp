/*
 * Tests for reading and writing network_config.json. The fixture points LOCALAPPDATA and HOME into
 * a temporary folder, so each test works on its own file under base(). Valid and damaged texts are
 * placed with put_file and checked two ways: through load_network_config, which reads the file,
 * and through parse_network_config, which takes the text directly. expect_defaults compares a
 * loaded record with a default one while ignoring the random pairing key. Later tests check the
 * exact written layout, write-then-load round trips, save failures, concurrent saves against a
 * reader, mode names, and the in-memory JSON form with its error texts.
 */
#include "app/network_config.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <ostream>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app/app_folders.h"
#include "db/test_support.h"

namespace carbunex {
// Failure output shows the configuration as its file text. Internal linkage,
// still found by argument-dependent lookup.
static void PrintTo(const LocalNetworkConfig& c, std::ostream* os) { *os << network_config_to_text(c); }

namespace {

namespace fs = std::filesystem;
using carbunex::testing::ScopedEnv;
using carbunex::testing::TempDir;

// Every test reads and writes the file in a temp base folder; HOME points
// there too so nothing can reach the real home.
class NetworkConfigFile : public ::testing::Test {
 protected:
  // Members are built in declaration order, so tmp_ exists before the ScopedEnv members use its
  // path. They are destroyed in reverse, so the variables are restored before the temporary folder
  // goes. XDG_DATA_HOME is given std::nullopt rather than a path.
  NetworkConfigFile()
      : local_("LOCALAPPDATA", tmp_.path().string()),
        home_("HOME", (tmp_.path() / "home").string()),
        xdg_("XDG_DATA_HOME", std::nullopt) {}

  // The tests assume the app base folder resolves to CARBUNEX under LOCALAPPDATA; file() and every
  // direct read or write depend on that.
  fs::path base() const { return tmp_.path() / "CARBUNEX"; }
  fs::path file() const { return base() / "network_config.json"; }

  // The write is binary and uses an explicit size, so CR, LF and an embedded NUL (as in the
  // "}\0garbage" case) reach the file exactly as given. The folder is created first because the
  // tests may put a file before anything has been saved.
  void put_file(std::string_view text) const {
    fs::create_directories(base());
    std::ofstream out(file(), std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
  }
  // Returns the raw bytes; a missing file reads as an empty string.
  std::string read_file() const {
    std::ifstream in(file(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  // tmp_ must stay declared before the ScopedEnv members because their initialisers read its path.
  TempDir tmp_;
  ScopedEnv local_, home_, xdg_;
};

// Requires exactly four ASCII digits, so std::stoi cannot throw here. The range check rejects
// "0999" (999) and "9999", matching the documented 1000 to 9998.
bool is_default_pairing_key(const std::string& key) {
  if (key.size() != 4) return false;
  for (char c : key) {
    if (c < '0' || c > '9') return false;
  }
  int n = std::stoi(key);
  return n >= 1000 && n <= 9998;
}

// A default configuration, whatever its pairing key.
void expect_defaults(const LocalNetworkConfig& cfg) {
  // The pairing key is copied over because it is random, so the defaulted == compares every other
  // field with the declared defaults.
  LocalNetworkConfig want;
  want.pairing_key = cfg.pairing_key;
  EXPECT_EQ(cfg, want);
  EXPECT_TRUE(is_default_pairing_key(cfg.pairing_key)) << cfg.pairing_key;
}

// The seven required fields of a secondary register, as in every valid case.
LocalNetworkConfig client_seven() {
  // Both ports equal the default 17890, while mode, name, host, key and flag all differ from the
  // defaults. The four later fields keep their declared defaults, so this equals a file that holds
  // only the seven required keys.
  LocalNetworkConfig c;
  c.mode = NetworkMode::client_terminal;
  c.terminal_name = "Caja #2";
  c.listen_port = 17890;
  c.server_host = "192.168.1.10";
  c.server_port = 17890;
  c.pairing_key = "4821";
  c.auto_start_server = false;
  return c;
}

// Each load draws a fresh key, so the keys are made equal before comparing the rest of the two
// records.
TEST_F(NetworkConfigFile, NoFileReadsAsFreshDefaultsAndWritesNothing) {
  LocalNetworkConfig a = load_network_config();
  LocalNetworkConfig b = load_network_config();
  expect_defaults(a);
  expect_defaults(b);
  a.pairing_key = b.pairing_key;
  EXPECT_EQ(a, b) << "only the pairing key differs between two reads";
  EXPECT_FALSE(fs::exists(file())) << "the reader never writes the defaults";
}

// 2000 draws from the 8999 possible keys would give about 1800 distinct values if uniform (8999 ×
// (1 − e^−0.222)). The bound of 1000 therefore leaves a wide margin while still catching a fixed
// or barely varying key.
TEST(NetworkConfigDefaults, PairingKeyIsDrawnInRangeEachTime) {
  std::set<std::string> keys;
  for (int i = 0; i < 2000; ++i) {
    std::string key = default_network_config().pairing_key;
    ASSERT_TRUE(is_default_pairing_key(key)) << key;
    keys.insert(key);
  }
  EXPECT_GT(keys.size(), 1000u) << "keys are drawn anew, not fixed";
}

// expected is a plain function pointer, so only capture-free lambdas or functions such as
// client_seven fit.
struct ValidCase {
  const char* name;
  const char* text;
  LocalNetworkConfig (*expected)();
};

// The text must end in '}', because seven_keys_then removes the final character.
const char* const kSevenKeys =
    R"({"mode":"client_terminal","terminal_name":"Caja #2","listen_port":17890,"server_host":"192.168.1.10",)"
    R"("server_port":17890,"pairing_key":"4821","auto_start_server":false})";

// In the second case, the repeated "extra" and the inner repeated "a" are allowed because "extra"
// and "Mode" are not field names; DuplicateKeyWatch marks their contents as skipped. The
// eleven-element array with zero ports shows that the reader applies no range policy beyond the
// type.
TEST_F(NetworkConfigFile, ValidFilesAreReadAsWritten) {
  const ValidCase cases[] = {
      {"seven keys take the defaults for the rest", kSevenKeys, client_seven},
      {"keys in any order, unknown keys skipped with whatever they hold",
       R"({"auto_start_server":false,"extra":{"deep":[1,{"a":1,"a":2}]},"pairing_key":"4821","extra":0,)"
       R"("server_port":17890,"Mode":"x","server_host":"192.168.1.10","listen_port":17890,)"
       R"("terminal_name":"Caja #2","mode":"client_terminal"})",
       client_seven},
      {"array of seven in field order", R"(["client_terminal","Caja #2",17890,"192.168.1.10",17890,"4821",false])",
       client_seven},
      {"mode as a one-key object", R"([{"client_terminal":null},"Caja #2",17890,"192.168.1.10",17890,"4821",false])",
       client_seven},
      {"white space around the value",
       " \t\r\n[\"client_terminal\",\"Caja #2\",17890,\"192.168.1.10\",17890,\"4821\",false] \t\r\n", client_seven},
      {"array of eleven with null optionals",
       R"(["client_terminal","Caja #2",17890,"192.168.1.10",17890,"4821",false,false,8787,null,null])",
       client_seven},
      {"array of eleven with every field",
       R"(["server_host","  Caja Ñandú  ",0,"",65535,"",true,true,0,"EPSON TM-T20",-5])",
       [] {
         LocalNetworkConfig c;
         c.mode = NetworkMode::server_host;
         c.terminal_name = "  Caja Ñandú  ";  // taken as stored, nothing trimmed
         c.listen_port = 0;
         c.server_host = "";
         c.server_port = 65535;
         c.pairing_key = "";
         c.auto_start_server = true;
         c.host_wifi_hub = true;
         c.wifi_sync_port = 0;  // not turned into 8787 by the reader
         c.local_printer_name = "EPSON TM-T20";
         c.local_paper_width_mm = -5;
         return c;
       }},
      {"paper width 58",
       R"({"mode":"client_terminal","terminal_name":"Caja #2","listen_port":17890,"server_host":"192.168.1.10",)"
       R"("server_port":17890,"pairing_key":"4821","auto_start_server":false,"local_paper_width_mm":58})",
       [] {
         LocalNetworkConfig c = client_seven();
         c.local_paper_width_mm = 58;
         return c;
       }},
      {"paper width null is absent",
       R"({"mode":"client_terminal","terminal_name":"Caja #2","listen_port":17890,"server_host":"192.168.1.10",)"
       R"("server_port":17890,"pairing_key":"4821","auto_start_server":false,"local_paper_width_mm":null,)"
       R"("local_printer_name":null})",
       client_seven},
      {"hub flags",
       R"({"mode":"cloud_sync","terminal_name":"Caja #2","listen_port":17890,"server_host":"192.168.1.10",)"
       R"("server_port":17890,"pairing_key":"4821","auto_start_server":false,"host_wifi_hub":true,)"
       R"("wifi_sync_port":9000})",
       [] {
         LocalNetworkConfig c = client_seven();
         c.mode = NetworkMode::cloud_sync;
         c.host_wifi_hub = true;
         c.wifi_sync_port = 9000;
         return c;
       }},
  };
  // put_file truncates, so each case overwrites the previous case's file.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    put_file(c.text);
    EXPECT_EQ(load_network_config(), c.expected());
    auto parsed = parse_network_config(c.text);
    ASSERT_TRUE(parsed.has_value()) << parsed.error();
    EXPECT_EQ(*parsed, c.expected());
  }
}

// text is a std::string so that cases built with the s suffix keep their embedded NUL.
struct InvalidCase {
  const char* name;
  std::string text;
};

// kSevenKeys with its closing brace replaced by `tail`.
std::string seven_keys_then(const std::string& tail) {
  // Dropping the closing brace lets tail add more keys; for example a tail of
  // ,"mode":"client_terminal"} repeats a required key.
  std::string s = kSevenKeys;
  s.pop_back();
  return s + tail;
}

// kSevenKeys with one substring replaced.
std::string seven_keys_with(const std::string& from, const std::string& to) {
  // Replaces the first occurrence only; "false" and "client_terminal" each appear once in
  // kSevenKeys. EXPECT rather than ASSERT is used because ASSERT cannot appear in a function that
  // returns a value.
  std::string s = kSevenKeys;
  auto at = s.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  return s.replace(at, from.size(), to);
}

TEST_F(NetworkConfigFile, DamagedFilesReadAsDefaultsAndStayUntouched) {
  using namespace std::string_literals;
  // Covers each rejection path. A repeated optional key still counts as a duplicate because it is
  // a field name. A form feed or a comment after the value is refused. A NUL and a byte-order mark
  // are caught before nlohmann runs. Ports outside uint16 and modes in the wrong case, type or
  // shape are also refused.
  const InvalidCase cases[] = {
      {"missing auto_start_server", seven_keys_with(R"(,"auto_start_server":false)", "")},
      {"missing mode", seven_keys_with(R"("mode":"client_terminal",)", "")},
      {"array of twelve",
       R"(["client_terminal","Caja #2",17890,"192.168.1.10",17890,"4821",false,false,8787,null,null,null])"},
      {"array of six", R"(["client_terminal","Caja #2",17890,"192.168.1.10",17890,"4821"])"},
      {"repeated key", seven_keys_then(R"(,"mode":"client_terminal"})")},
      {"repeated optional key", seven_keys_then(R"(,"wifi_sync_port":1,"wifi_sync_port":1})")},
      {"repeated key inside the mode object", seven_keys_with(R"("mode":"client_terminal")",
                                                              R"("mode":{"standalone":null,"standalone":null})")},
      {"port 65536", seven_keys_with("\"listen_port\":17890", "\"listen_port\":65536")},
      {"negative port", seven_keys_with("\"listen_port\":17890", "\"listen_port\":-1")},
      {"port with a fraction", seven_keys_with("\"listen_port\":17890", "\"listen_port\":17890.0")},
      {"port with an exponent", seven_keys_with("\"server_port\":17890", "\"server_port\":1e3")},
      {"port as text", seven_keys_with("\"listen_port\":17890", "\"listen_port\":\"17890\"")},
      {"capitalised mode", seven_keys_with("client_terminal", "Client_terminal")},
      {"unknown mode", seven_keys_with("client_terminal", "server")},
      {"mode as a number", seven_keys_with(R"("client_terminal")", "3")},
      {"mode object with a value", seven_keys_with(R"("client_terminal")", R"({"client_terminal":1})")},
      {"mode object with two keys",
       seven_keys_with(R"("client_terminal")", R"({"client_terminal":null,"standalone":null})")},
      {"terminal name null", seven_keys_with(R"("Caja #2")", "null")},
      {"pairing key as a number", seven_keys_with(R"("4821")", "4821")},
      {"flag as text", seven_keys_with("false", "\"false\"")},
      {"flag as a number", seven_keys_with("false", "0")},
      {"hub flag null", seven_keys_then(R"(,"host_wifi_hub":null})")},
      {"paper width with a fraction", seven_keys_then(R"(,"local_paper_width_mm":58.5})")},
      {"printer name as a number", seven_keys_then(R"(,"local_printer_name":5})")},
      {"second value after it", seven_keys_then("}{}")},
      {"stray characters after it", seven_keys_then("} x")},
      {"comment after it", seven_keys_then("} // nota")},
      {"form feed after it", seven_keys_then("}\f")},
      {"NUL then garbage after it", seven_keys_then("}\0garbage"s)},
      {"byte-order mark", "\xEF\xBB\xBF"s + kSevenKeys},
      {"bytes that are not UTF-8", seven_keys_with("Caja #2", "Caja \xFF")},
      {"overlong UTF-8", seven_keys_with("Caja #2", "Caja \xC0\xAF")},
      {"UTF-8 encoded surrogate", seven_keys_with("Caja #2", "Caja \xED\xA0\x80")},
      {"unpaired surrogate escape", seven_keys_with("Caja #2", "Caja \\ud800")},
      {"a string", R"("client_terminal")"},
      {"a number", "17890"},
      {"null", "null"},
      {"true", "true"},
      {"empty file", ""},
      {"cut short", seven_keys_with(R"(,"auto_start_server":false})", R"(,"auto_start_server":fal)")},
  };
  // Three checks per case: the loader falls back to defaults, the parser refuses the text, and
  // nothing rewrites the file.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    put_file(c.text);
    expect_defaults(load_network_config());
    EXPECT_FALSE(parse_network_config(c.text).has_value());
    EXPECT_EQ(read_file(), c.text) << "a damaged file is left as it is";
  }
}

// A folder sits where the file should be, so reading cannot yield valid JSON; every failing path
// in the loader returns defaults.
TEST_F(NetworkConfigFile, UnreadableFileReadsAsDefaults) {
  fs::create_directories(file());  // a folder where the file should be
  expect_defaults(load_network_config());
}

// The expected text is a two-space indent with no final newline. The unset printer name is written
// as null, and the four later fields are written even at their defaults.
TEST_F(NetworkConfigFile, WrittenTextHasTheFixedLayout) {
  LocalNetworkConfig c = client_seven();
  c.local_paper_width_mm = 58;
  ASSERT_TRUE(write_local_network_config_json(c).has_value());
  EXPECT_EQ(read_file(),
            "{\n"
            "  \"mode\": \"client_terminal\",\n"
            "  \"terminal_name\": \"Caja #2\",\n"
            "  \"listen_port\": 17890,\n"
            "  \"server_host\": \"192.168.1.10\",\n"
            "  \"server_port\": 17890,\n"
            "  \"pairing_key\": \"4821\",\n"
            "  \"auto_start_server\": false,\n"
            "  \"host_wifi_hub\": false,\n"
            "  \"wifi_sync_port\": 8787,\n"
            "  \"local_printer_name\": null,\n"
            "  \"local_paper_width_mm\": 58\n"
            "}");
  // For valid UTF-8, the saved text and network_config_to_text use the same dump, so the two must
  // match byte for byte.
  EXPECT_EQ(read_file(), network_config_to_text(c));
}

// All four modes, an extreme record, and a default record with a random key must each load back
// exactly as written.
TEST_F(NetworkConfigFile, WriteThenLoadRoundTrips) {
  std::vector<LocalNetworkConfig> configs;
  for (NetworkMode m : {NetworkMode::standalone, NetworkMode::cloud_sync, NetworkMode::server_host,
                        NetworkMode::client_terminal}) {
    LocalNetworkConfig c = client_seven();
    c.mode = m;
    configs.push_back(c);
  }
  LocalNetworkConfig full = client_seven();
  // Every byte here is valid UTF-8, so the save is accepted; the quotes, backslash and control
  // characters must survive escaping and unescaping.
  full.terminal_name = "Caja \"Ñ\" \\ 1\n\t\x01";  // quotes, backslash, control characters, non-ASCII
  full.host_wifi_hub = true;
  full.wifi_sync_port = 0;
  full.local_printer_name = "";
  full.local_paper_width_mm = INT64_MIN;
  configs.push_back(full);
  configs.push_back(default_network_config());

  for (const auto& c : configs) {
    SCOPED_TRACE(network_config_to_text(c));
    ASSERT_TRUE(write_local_network_config_json(c).has_value());
    EXPECT_EQ(load_network_config(), c);
  }
  // The atomic write renames its temporary file into place, so the file must be the only entry
  // left in the folder.
  std::vector<std::string> entries;
  for (const auto& e : fs::directory_iterator(base())) entries.push_back(e.path().filename().string());
  EXPECT_EQ(entries, std::vector<std::string>{"network_config.json"}) << "no temporary file is left";
}

TEST_F(NetworkConfigFile, SaveFailuresAreReportedAndLeaveTheFile) {
  // Text that is not UTF-8 is refused rather than changed.
  ASSERT_TRUE(write_local_network_config_json(client_seven()).has_value());
  std::string before = read_file();
  LocalNetworkConfig bad = client_seven();
  // The 0xFF byte makes the strict dump throw. The save is refused before the lock and the write,
  // so the earlier file stays byte-identical.
  bad.terminal_name = "Caja \xFF";
  auto refused = write_local_network_config_json(bad);
  ASSERT_FALSE(refused.has_value());
  EXPECT_TRUE(refused.error().starts_with("No se pudo guardar la configuración de red: ")) << refused.error();
  EXPECT_EQ(read_file(), before);

  // The file's place is taken by a folder: the OS error is reported.
  fs::remove(file());
  // Giving the folder a child makes it non-empty, so the rename onto file() cannot replace it and
  // the platform error text is appended.
  fs::create_directories(file() / "x");
  auto blocked = write_local_network_config_json(client_seven());
  ASSERT_FALSE(blocked.has_value());
  EXPECT_TRUE(blocked.error().starts_with("No se pudo guardar la configuración de red: ")) << blocked.error();
  EXPECT_GT(blocked.error().size(), std::string("No se pudo guardar la configuración de red: ").size());
  fs::remove_all(file());

  // No base folder: its own error text comes back.
  ScopedEnv local("LOCALAPPDATA", (tmp_.path() / "file").string());
  std::ofstream(tmp_.path() / "file") << "x";
  auto no_base = write_local_network_config_json(client_seven());
  ASSERT_FALSE(no_base.has_value());
  EXPECT_TRUE(no_base.error().starts_with("Error creando carpeta base: ")) << no_base.error();
}

// Two writers make 100 saves each while a reader keeps parsing the raw file. The mutex orders
// saves within the process, and the rename means the reader only sees whole files.
TEST_F(NetworkConfigFile, ConcurrentSavesNeverLeaveAPartialFile) {
  constexpr int kSaves = 100;
  auto config_for = [](int writer, int i) {
    LocalNetworkConfig c = client_seven();
    // Lengths differ from save to save, so a mixed or cut file would show.
    c.terminal_name = "Caja " + std::to_string(writer) + std::string(static_cast<std::size_t>(i % 97), 'x');
    // writer × 1000 + i gives each save its own value, for example 2099 for writer 2's last save,
    // so the final file can be traced to one save.
    c.local_paper_width_mm = writer * 1000 + i;
    return c;
  };
  // The first save runs before the reader starts, so the reader never meets a missing file, which
  // would read as empty text and count as a bad read.
  ASSERT_TRUE(write_local_network_config_json(config_for(0, 0)).has_value());

  std::atomic<bool> done{false};
  std::atomic<int> save_failures{0};
  std::atomic<int> bad_reads{0};
  std::atomic<int> reads{0};
  std::thread reader([&] {
    while (!done.load()) {
      std::ifstream in(file(), std::ios::binary);
      std::string text(std::istreambuf_iterator<char>(in), {});
      if (!parse_network_config(text).has_value()) bad_reads.fetch_add(1);
      reads.fetch_add(1);
    }
  });
  std::vector<std::thread> writers;
  for (int w = 1; w <= 2; ++w) {
    writers.emplace_back([&, w] {
      for (int i = 0; i < kSaves; ++i) {
        if (!write_local_network_config_json(config_for(w, i)).has_value()) save_failures.fetch_add(1);
      }
    });
  }
  for (auto& t : writers) t.join();
  done.store(true);
  reader.join();

  EXPECT_EQ(save_failures.load(), 0);
  EXPECT_EQ(bad_reads.load(), 0) << "of " << reads.load() << " reads";
  LocalNetworkConfig last = load_network_config();
  // The writers finish in no fixed order, so either writer's final save may be the one left on
  // disk.
  EXPECT_TRUE(last == config_for(1, kSaves - 1) || last == config_for(2, kSaves - 1));
}

TEST(NetworkConfigRecord, ModeNames) {
  const std::pair<const char*, NetworkMode> names[] = {
      {"standalone", NetworkMode::standalone},
      {"cloud_sync", NetworkMode::cloud_sync},
      {"server_host", NetworkMode::server_host},
      {"client_terminal", NetworkMode::client_terminal},
  };
  for (const auto& [name, mode] : names) {
    EXPECT_EQ(parse_network_mode(name), mode);
    EXPECT_EQ(network_mode_name(mode), name);
  }
  // Matching is exact and case-sensitive, so a trailing space or an empty string is refused. Each
  // error must list all four valid names.
  for (const char* bad : {"Standalone", "STANDALONE", "standalone ", "", "server"}) {
    auto r = parse_network_mode(bad);
    ASSERT_FALSE(r.has_value()) << bad;
    for (const auto& [name, mode] : names) EXPECT_NE(r.error().find(name), std::string::npos) << r.error();
  }
}

TEST(NetworkConfigRecord, JsonFormKeepsFieldOrderAndReadsBothShapes) {
  LocalNetworkConfig c = client_seven();
  c.local_printer_name = "POS-80";
  // ordered_json keeps field order. Both the key check and the array built below rely on that
  // iteration order.
  nlohmann::ordered_json j = network_config_to_json(c);
  std::vector<std::string> keys;
  for (auto it = j.begin(); it != j.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"mode", "terminal_name", "listen_port", "server_host", "server_port",
                                            "pairing_key", "auto_start_server", "host_wifi_hub", "wifi_sync_port",
                                            "local_printer_name", "local_paper_width_mm"}));
  EXPECT_EQ(j["mode"], "client_terminal");
  EXPECT_TRUE(j["local_paper_width_mm"].is_null());

  // Passing through a plain json reorders the keys, which the object form tolerates because it
  // looks each field up by name.
  auto back = network_config_from_json(nlohmann::json::parse(j.dump()));
  ASSERT_TRUE(back.has_value()) << back.error();
  EXPECT_EQ(*back, c);

  nlohmann::json as_array = nlohmann::json::array();
  // Each value is re-parsed because the elements are ordered_json and the array being built is a
  // plain json.
  for (const auto& v : j) as_array.push_back(nlohmann::json::parse(v.dump()));
  auto from_array = network_config_from_json(as_array);
  ASSERT_TRUE(from_array.has_value()) << from_array.error();
  EXPECT_EQ(*from_array, c);
}

TEST(NetworkConfigRecord, JsonFormRefusalsNameTheFault) {
  struct Case {
    const char* name;
    const char* json;
    const char* detail_part;
  };
  // The error text must name the cause: the missing field, the array length (1 and 12, outside 7
  // to 11), the expected struct, the unknown variant, or the out-of-range port value.
  const Case cases[] = {
      {"missing field", R"({"mode":"standalone"})", "terminal_name"},
      {"short array", R"(["standalone"])", "invalid length 1"},
      {"long array", R"(["standalone","a",1,"h",1,"k",true,false,1,null,null,null])", "invalid length 12"},
      {"not a record", R"("standalone")", "struct LocalNetworkConfig"},
      {"null", "null", "struct LocalNetworkConfig"},
      {"bad mode", R"(["Standalone","a",1,"h",1,"k",true])", "unknown variant `Standalone`"},
      {"port out of range", R"(["standalone","a",70000,"h",1,"k",true])", "70000"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = network_config_from_json(nlohmann::json::parse(c.json));
    ASSERT_FALSE(r.has_value());
    EXPECT_NE(r.error().find(c.detail_part), std::string::npos) << r.error();
  }
}

}  // namespace
}  // namespace carbunex
