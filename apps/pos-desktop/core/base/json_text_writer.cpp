#include "base/json_text_writer.h"

#include <array>
#include <charconv>
#include <cmath>

#include <nlohmann/json.hpp>

namespace carbunex {

namespace {

// The length of the well-formed UTF-8 sequence at the start of `s`, or 0.
std::size_t utf8_sequence_length(std::string_view s) {
  const auto b = [&s](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  const unsigned char lead = b(0);
  std::size_t n = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    n = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    n = 3;
    if (lead == 0xE0) low = 0xA0;   // no overlong forms
    if (lead == 0xED) high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    n = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;  // nothing above U+10FFFF
  } else {
    return 0;
  }
  if (s.size() < n) return 0;
  if (b(1) < low || b(1) > high) return 0;
  for (std::size_t i = 2; i < n; ++i) {
    if (b(i) < 0x80 || b(i) > 0xBF) return 0;
  }
  return n;
}

// The bytes that go out as they are: printable ASCII but the quote and the
// backslash.
constexpr std::array<bool, 256> kPlain = [] {
  std::array<bool, 256> t{};
  for (int c = 0x20; c < 0x80; ++c) t[static_cast<std::size_t>(c)] = c != '"' && c != '\\';
  return t;
}();

}  // namespace

void JsonTextWriter::begin_object() {
  separate();
  out_ += '{';
  need_comma_ = false;
}

void JsonTextWriter::end_object() {
  out_ += '}';
  need_comma_ = true;
}

void JsonTextWriter::begin_array() {
  separate();
  out_ += '[';
  need_comma_ = false;
}

void JsonTextWriter::end_array() {
  out_ += ']';
  need_comma_ = true;
}

void JsonTextWriter::key(std::string_view name) {
  separate();
  write_string(name);
  out_ += ':';
  need_comma_ = false;
}

void JsonTextWriter::raw(std::string_view json) {
  separate();
  out_ += json;
}

void JsonTextWriter::value(std::string_view text) {
  separate();
  write_string(text);
}

void JsonTextWriter::value(std::int64_t number) {
  separate();
  char buf[24];
  auto end = std::to_chars(buf, buf + sizeof buf, number).ptr;
  out_.append(buf, end);
}

void JsonTextWriter::value(std::uint64_t number) {
  separate();
  char buf[24];
  auto end = std::to_chars(buf, buf + sizeof buf, number).ptr;
  out_.append(buf, end);
}

void JsonTextWriter::value(double number) {
  separate();
  if (!std::isfinite(number)) {
    out_ += "null";
    return;
  }
  if (form_ == Form::library) {
    // The library's own spelling (its digits may be longer than the
    // shortest, and it writes whole numbers up to 1e15 in full).
    char buf[64];
    char* end = nlohmann::detail::to_chars(buf, buf + sizeof buf, number);
    out_.append(buf, end);
    return;
  }
  char buf[32];
  auto end = std::to_chars(buf, buf + sizeof buf, number).ptr;
  const std::string_view digits(buf, static_cast<std::size_t>(end - buf));
  out_ += digits;
  if (digits.find_first_of(".e") == std::string_view::npos) out_ += ".0";
}

void JsonTextWriter::value(bool flag) {
  separate();
  out_ += flag ? "true" : "false";
}

void JsonTextWriter::null() {
  separate();
  out_ += "null";
}

void JsonTextWriter::write_library_string(std::string_view text) {
  out_ += nlohmann::json(std::string(text)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

void JsonTextWriter::write_string(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  const std::size_t start = out_.size();
  out_ += '"';
  std::size_t i = 0;
  while (i < text.size()) {
    // Plain printable ASCII goes out as one run.
    std::size_t run = i;
    while (run < text.size() && kPlain[static_cast<unsigned char>(text[run])]) ++run;
    out_.append(text.data() + i, run - i);
    i = run;
    if (i == text.size()) break;

    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c >= 0x80) {
      const std::size_t n = utf8_sequence_length(text.substr(i));
      if (n == 0 && form_ == Form::library) {
        // The library replaces a malformed sequence its own way: the whole
        // text is written by it.
        out_.resize(start);
        write_library_string(text);
        return;
      }
      if (n == 0) {
        out_ += "\xEF\xBF\xBD";
        ++i;
      } else {
        out_.append(text.data() + i, n);
        i += n;
      }
      continue;
    }
    switch (c) {
      case '"': out_ += "\\\""; break;
      case '\\': out_ += "\\\\"; break;
      case '\b': out_ += "\\b"; break;
      case '\f': out_ += "\\f"; break;
      case '\n': out_ += "\\n"; break;
      case '\r': out_ += "\\r"; break;
      case '\t': out_ += "\\t"; break;
      default: {
        const char escaped[] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 0xF]};
        out_.append(escaped, sizeof escaped);
      }
    }
    ++i;
  }
  out_ += '"';
}

}  // namespace carbunex
