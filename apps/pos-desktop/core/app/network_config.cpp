// Reading and writing network_config.json. The reader is strict (anything
// doubtful reads as the defaults) and the writer replaces the file
// atomically, so a reader in another command or process never sees half of it.
#include "app/network_config.h"

#include <array>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>
#include <vector>

#include "app/app_folders.h"
#include "base/json_decode.h"
#include "base/uuid.h"
#include "platform/folders.h"

namespace carbunex {

namespace fs = std::filesystem;

namespace {

constexpr const char* kConfigFileName = "network_config.json";
constexpr std::size_t kFieldCount = std::tuple_size_v<decltype(shape_of<LocalNetworkConfig>().fields)>;

// Field names in declared order: the key order of the file and the element
// order of the array form.
const std::array<std::string_view, kFieldCount>& field_names() {
  static const auto names = std::apply([](const auto&... f) { return std::array<std::string_view, kFieldCount>{f.name...}; },
                                       shape_of<LocalNetworkConfig>().fields);
  return names;
}

// The fields an older file may lack come last; the ones before are required.
std::size_t required_fields() {
  return std::apply([](const auto&... f) { return (std::size_t{0} + ... + (f.has_fallback ? 0 : 1)); },
                    shape_of<LocalNetworkConfig>().fields);
}

constexpr std::array<std::pair<std::string_view, NetworkMode>, 4> kModeNames = {{
    {"standalone", NetworkMode::standalone},
    {"cloud_sync", NetworkMode::cloud_sync},
    {"server_host", NetworkMode::server_host},
    {"client_terminal", NetworkMode::client_terminal},
}};

bool is_field_name(std::string_view key) {
  for (auto name : field_names()) {
    if (name == key) return true;
  }
  return false;
}

}  // namespace

// The mode as its name, or as a one-key object {"name": null}.
std::string decode_field(const Json& v, NetworkMode& out) {
  if (v.is_string()) {
    auto m = parse_network_mode(v.get_ref<const std::string&>());
    if (!m) return m.error();
    out = *m;
    return {};
  }
  if (v.is_object()) {
    if (v.size() != 1) return "invalid type: map, expected value of enum NetworkMode";
    auto it = v.begin();
    auto m = parse_network_mode(it.key());
    if (!m) return m.error();
    if (!it.value().is_null()) return invalid_type(it.value(), "unit variant");
    out = *m;
    return {};
  }
  return invalid_type(v, "value of enum NetworkMode");
}

void to_json(Json& j, NetworkMode m) { j = std::string(network_mode_name(m)); }
void to_json(OrderedJson& j, NetworkMode m) { j = std::string(network_mode_name(m)); }

namespace {

// Duplicate-key watch for the file text. nlohmann keeps only the last of
// repeated keys, so repeats are caught while parsing. A repeated record key
// at the top, or any repeat inside a record field's value (the mode object),
// spoils the file; keys the record does not know are skipped with whatever
// they hold.
class DuplicateKeyWatch {
 public:
  bool operator()(int /*depth*/, Json::parse_event_t event, Json& parsed) {
    switch (event) {
      case Json::parse_event_t::object_start:
        frames_.push_back(Frame{child_kind(), true, {}, {}});
        break;
      case Json::parse_event_t::array_start:
        frames_.push_back(Frame{child_kind(), false, {}, {}});
        break;
      case Json::parse_event_t::object_end:
      case Json::parse_event_t::array_end:
        if (!frames_.empty()) frames_.pop_back();
        break;
      case Json::parse_event_t::key: {
        if (frames_.empty() || !parsed.is_string()) break;
        Frame& f = frames_.back();
        f.last_key = parsed.get<std::string>();
        bool counts = f.kind == Kind::strict || (f.kind == Kind::record && is_field_name(f.last_key));
        if (!f.keys.insert(f.last_key).second && counts) duplicate_ = true;
        break;
      }
      case Json::parse_event_t::value:
        break;
    }
    return true;
  }

  bool found_duplicate() const { return duplicate_; }

 private:
  enum class Kind { record, strict, skipped };
  struct Frame {
    Kind kind;
    bool is_object;
    std::set<std::string> keys;
    std::string last_key;
  };

  // The kind of a container that starts now, from the one around it.
  Kind child_kind() const {
    if (frames_.empty()) return Kind::record;  // the top value (object or array)
    const Frame& parent = frames_.back();
    if (parent.kind == Kind::record && frames_.size() == 1) {
      if (!parent.is_object) return Kind::strict;  // an element of the array form
      return is_field_name(parent.last_key) ? Kind::strict : Kind::skipped;
    }
    return parent.kind;
  }

  std::vector<Frame> frames_;
  bool duplicate_ = false;
};

std::string read_whole_file(const fs::path& path, bool& ok) {
  ok = false;
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad() || text.bad()) return {};
  ok = true;
  return std::move(text).str();
}

// One writer at a time inside the process; the rename keeps readers and
// other processes safe.
std::mutex g_save_mutex;

}  // namespace

Outcome<NetworkMode> parse_network_mode(std::string_view text) {
  for (const auto& [name, mode] : kModeNames) {
    if (name == text) return mode;
  }
  return fail("unknown variant `" + std::string(text) +
              "`, expected one of `standalone`, `cloud_sync`, `server_host`, `client_terminal`");
}

std::string_view network_mode_name(NetworkMode m) {
  for (const auto& [name, mode] : kModeNames) {
    if (mode == m) return name;
  }
  return "standalone";
}

LocalNetworkConfig default_network_config() {
  LocalNetworkConfig cfg;
  cfg.pairing_key = std::to_string(random_uniform(1000, 9998));
  return cfg;
}

Outcome<LocalNetworkConfig> network_config_from_json(const Json& v) {
  const auto& names = field_names();
  const std::size_t required = required_fields();
  std::array<const Json*, kFieldCount> values{};
  if (v.is_object()) {
    for (std::size_t i = 0; i < kFieldCount; ++i) {
      auto it = v.find(std::string(names[i]));
      if (it != v.end()) values[i] = &*it;
    }
    for (std::size_t i = 0; i < required; ++i) {
      if (values[i] == nullptr) return fail("missing field `" + std::string(names[i]) + "`");
    }
  } else if (v.is_array()) {
    if (v.size() < required || v.size() > kFieldCount) {
      return fail("invalid length " + std::to_string(v.size()) + ", expected struct LocalNetworkConfig with " +
                  std::to_string(required) + " to " + std::to_string(kFieldCount) + " elements");
    }
    for (std::size_t i = 0; i < v.size(); ++i) values[i] = &v[i];
  } else {
    return fail(invalid_type(v, "struct LocalNetworkConfig"));
  }

  // A field an older file lacks keeps its declared default.
  LocalNetworkConfig cfg;
  std::string err;
  std::size_t i = 0;
  std::apply(
      [&](const auto&... f) {
        (
            [&] {
              const Json* value = values[i++];
              if (f.has_fallback) cfg.*(f.member) = f.fallback;
              if (value != nullptr && err.empty()) err = decode_field(*value, cfg.*(f.member));
            }(),
            ...);
      },
      shape_of<LocalNetworkConfig>().fields);
  if (!err.empty()) return fail(std::move(err));
  return cfg;
}

OrderedJson network_config_to_json(const LocalNetworkConfig& cfg) { return to_json(cfg); }

Outcome<LocalNetworkConfig> parse_network_config(std::string_view text) {
  // nlohmann would skip a byte-order mark and stop at a NUL byte; neither is
  // white space, so both make the file invalid here.
  if (text.starts_with("\xEF\xBB\xBF")) return fail("byte-order mark before the value");
  if (text.find('\0') != std::string_view::npos) return fail("NUL byte in the text");

  DuplicateKeyWatch watch;
  Json::parser_callback_t cb = [&watch](int depth, Json::parse_event_t event, Json& parsed) {
    return watch(depth, event, parsed);
  };
  // Strict parse: UTF-8 checked inside strings, only space, tab, CR and LF
  // allowed after the value.
  Json v = Json::parse(text.begin(), text.end(), cb, /*allow_exceptions=*/false);
  if (v.is_discarded()) return fail("invalid JSON");
  if (watch.found_duplicate()) return fail("duplicate field");
  return network_config_from_json(v);
}

std::string network_config_to_text(const LocalNetworkConfig& cfg) {
  // Bytes that are not UTF-8 in a text field (only possible from C++
  // callers) come out as U+FFFD, so the text is always valid JSON.
  return network_config_to_json(cfg).dump(2, ' ', false, Json::error_handler_t::replace);
}

Outcome<fs::path> network_config_path() {
  auto base = app_base_dir();
  if (!base) return fail(base.error());
  return *base / kConfigFileName;
}

LocalNetworkConfig load_network_config() {
  // Read on every call that routes, so it costs no folder check: a folder
  // that is not there holds no file, which reads as the defaults.
  auto base = located_app_base_dir();
  if (!base) return default_network_config();
  bool ok = false;
  std::string text = read_whole_file(*base / kConfigFileName, ok);
  if (!ok) return default_network_config();
  auto cfg = parse_network_config(text);
  if (!cfg) return default_network_config();
  return std::move(*cfg);
}

Done write_local_network_config_json(const LocalNetworkConfig& cfg) {
  auto path = network_config_path();
  if (!path) return fail(path.error());
  // Unlike network_config_to_text, saving refuses text fields that are not
  // UTF-8 rather than store something other than what was given.
  std::string text;
  try {
    text = network_config_to_json(cfg).dump(2);
  } catch (const Json::exception&) {
    return fail("No se pudo guardar la configuración de red: hay texto que no es UTF-8 válido");
  }
  std::lock_guard<std::mutex> lock(g_save_mutex);
  auto written = platform::write_file_atomically(*path, text);
  if (!written) return fail("No se pudo guardar la configuración de red: " + written.error());
  return {};
}

}  // namespace carbunex
