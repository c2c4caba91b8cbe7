#include "sync/sync_state.h"

#include <optional>
#include <string_view>

#include "app/network_config.h"
#include "db/sync_meta.h"
#include "db/uuid.h"

namespace carbunex {

namespace {

// Decodes one UTF-8 code point at `i`; returns its length, 0 when invalid.
std::size_t decode_utf8(std::string_view s, std::size_t i, char32_t& cp) {
  auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char c = b(i);
  std::size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
  if (n == 0 || i + n > s.size()) return 0;
  cp = n == 1 ? c : n == 2 ? (c & 0x1F) : n == 3 ? (c & 0x0F) : (c & 0x07);
  for (std::size_t k = 1; k < n; ++k) {
    if ((b(i + k) & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b(i + k) & 0x3F);
  }
  return n;
}

bool is_unicode_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// A value made only of white space (any Unicode white space) counts as unset.
bool is_blank(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    char32_t cp = 0;
    std::size_t n = decode_utf8(s, i, cp);
    if (n == 0 || !is_unicode_space(cp)) return false;
    i += n;
  }
  return true;
}

std::optional<std::string> present(std::optional<std::string> v) {
  if (v && !is_blank(*v)) return v;
  return std::nullopt;
}

}  // namespace

std::string ensure_device_id(const Connection& conn) {
  if (auto v = present(sync_meta_get(conn, "device_id"))) return *v;
  std::string id = new_uuid_v4();
  // A failed store is not fatal: this call still uses the new id and the
  // next call makes another, until one is stored.
  (void)set_sync_meta(conn, "device_id", id);
  return id;
}

std::string sync_terminal_name(const Connection& conn) {
  if (auto v = present(sync_meta_get(conn, "terminal_name"))) return *v;
  LocalNetworkConfig cfg = load_network_config();
  if (!is_blank(cfg.terminal_name)) return cfg.terminal_name;
  return "Caja #1";
}

std::string local_branch_code(const Connection& conn) {
  if (auto v = present(sync_meta_get(conn, "local_branch_code"))) return *v;
  return "SUC-01";
}

}  // namespace carbunex
