// The two text rules by which the client reads a reply head: white space
// around names and values, and names compared without regard to ASCII case
// (the servers' stricter head rules lower-case names the same way). Pure:
// safe from any thread.
#pragma once

#include <string>
#include <string_view>

namespace carbunex {

inline bool is_http_space(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

inline std::string_view trim_http_space(std::string_view s) {
  while (!s.empty() && is_http_space(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_http_space(s.back())) s.remove_suffix(1);
  return s;
}

inline std::string ascii_lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

}  // namespace carbunex
