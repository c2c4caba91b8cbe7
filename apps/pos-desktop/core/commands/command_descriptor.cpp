#include "commands/command_descriptor.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>

namespace carbunex::command_detail {

std::string camel_case(std::string_view snake) {
  std::string out;
  out.reserve(snake.size());
  bool upper = false;
  for (char c : snake) {
    if (c == '_') {
      upper = true;
      continue;
    }
    out += upper ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c;
    upper = false;
  }
  return out;
}

std::string page_text(const OrderedJson& v) {
  return v.dump(-1, ' ', false, OrderedJson::error_handler_t::replace);
}

std::string rpc_missing_param(std::string_view key) { return "Parámetro faltante '" + std::string(key) + "'"; }

std::string rpc_invalid_param(std::string_view key, const std::string& detail) {
  return "Parámetro inválido '" + std::string(key) + "': " + detail;
}

std::string rpc_format_error(std::string_view method, const std::string& detail) {
  return "Error de formato RPC (" + std::string(method) + "): " + detail;
}

Outcome<Unit> refuse_on_secondary(CommandCall& call, const CommandDescriptor& d) {
  if (d.options.secondary_refusal == nullptr) return Unit{};
  if (call.network_config().mode == NetworkMode::client_terminal) return fail(d.options.secondary_refusal);
  return Unit{};
}

namespace {

// Reads JSON text against the expected shape in one pass, building nothing,
// and stops at the first byte that does not fit. It takes only what the
// JSON grammar takes (strict: escapes, UTF-8, surrogate pairs, numbers),
// since what it takes goes to the page as it is. A key is matched as written
// (a key spelt with escapes does not match), an integer must be written as
// one and fit its type, a number must be finite: whatever it refuses is read
// as a value instead, so refusing is always safe.
class PageTextScan {
 public:
  explicit PageTextScan(std::string_view text) : p_(text.data()), end_(text.data() + text.size()) {}

  bool whole(const PageShape& shape) {
    skip_blanks();
    if (!value(shape)) return false;
    skip_blanks();
    return p_ == end_;
  }

 private:
  bool value(const PageShape& s) {
    if (p_ == end_) return false;
    if (*p_ == 'n') return s.nullable && word("null");
    switch (s.kind) {
      case PageShape::Kind::text: return *p_ == '"' && string();
      case PageShape::Kind::flag: return *p_ == 't' ? word("true") : word("false");
      case PageShape::Kind::integer: return integer(s);
      case PageShape::Kind::number: return number();
      case PageShape::Kind::list: return list(*s.item);
      case PageShape::Kind::record: return record(s);
      case PageShape::Kind::other: return false;
    }
    return false;
  }

  bool record(const PageShape& s) {
    if (!eat('{')) return false;
    skip_blanks();
    for (std::size_t i = 0; i < s.members.size(); ++i) {
      if (i > 0) {
        if (!eat(',')) return false;
        skip_blanks();
      }
      if (!key(s.members[i].first)) return false;
      skip_blanks();
      if (!eat(':')) return false;
      skip_blanks();
      if (!value(*s.members[i].second)) return false;
      skip_blanks();
    }
    return eat('}');
  }

  bool list(const PageShape& item) {
    if (!eat('[')) return false;
    skip_blanks();
    if (eat(']')) return true;
    for (;;) {
      if (!value(item)) return false;
      skip_blanks();
      if (eat(']')) return true;
      if (!eat(',')) return false;
      skip_blanks();
    }
  }

  bool key(std::string_view name) {
    if (static_cast<std::size_t>(end_ - p_) < name.size() + 2 || p_[0] != '"') return false;
    if (std::string_view(p_ + 1, name.size()) != name || p_[name.size() + 1] != '"') return false;
    p_ += name.size() + 2;
    return true;
  }

  bool word(std::string_view w) {
    if (static_cast<std::size_t>(end_ - p_) < w.size() || std::string_view(p_, w.size()) != w) return false;
    p_ += w.size();
    return true;
  }

  bool string() {
    ++p_;  // the opening quote
    while (p_ < end_) {
      const auto c = static_cast<unsigned char>(*p_);
      if (c == '"') {
        ++p_;
        return true;
      }
      if (c < 0x20) return false;
      if (c == '\\') {
        if (!escape()) return false;
      } else if (c < 0x80) {
        ++p_;
      } else if (!utf8_sequence()) {
        return false;
      }
    }
    return false;
  }

  bool escape() {
    ++p_;
    if (p_ == end_) return false;
    switch (*p_) {
      case '"': case '\\': case '/': case 'b': case 'f': case 'n': case 'r': case 't': ++p_; return true;
      case 'u': break;
      default: return false;
    }
    unsigned unit = 0;
    if (!hex4(unit)) return false;
    if (unit >= 0xDC00 && unit <= 0xDFFF) return false;  // a low surrogate alone
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      if (end_ - p_ < 2 || p_[0] != '\\' || p_[1] != 'u') return false;
      ++p_;
      unsigned low = 0;
      if (!hex4(low)) return false;
      return low >= 0xDC00 && low <= 0xDFFF;
    }
    return true;
  }

  // After the 'u': four hex digits.
  bool hex4(unsigned& unit) {
    ++p_;
    if (end_ - p_ < 4) return false;
    for (int i = 0; i < 4; ++i, ++p_) {
      const char c = *p_;
      unit <<= 4;
      if (c >= '0' && c <= '9') {
        unit |= static_cast<unsigned>(c - '0');
      } else if (c >= 'a' && c <= 'f') {
        unit |= static_cast<unsigned>(c - 'a' + 10);
      } else if (c >= 'A' && c <= 'F') {
        unit |= static_cast<unsigned>(c - 'A' + 10);
      } else {
        return false;
      }
    }
    return true;
  }

  // One well-formed UTF-8 sequence of two to four bytes (no overlong form,
  // no surrogate, nothing past U+10FFFF).
  bool utf8_sequence() {
    const auto lead = static_cast<unsigned char>(*p_);
    int more = 0;
    unsigned char lo = 0x80, hi = 0xBF;  // the second byte's range
    if (lead >= 0xC2 && lead <= 0xDF) {
      more = 1;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      more = 2;
      if (lead == 0xE0) lo = 0xA0;
      if (lead == 0xED) hi = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      more = 3;
      if (lead == 0xF0) lo = 0x90;
      if (lead == 0xF4) hi = 0x8F;
    } else {
      return false;
    }
    if (end_ - p_ <= more) return false;
    for (int i = 1; i <= more; ++i) {
      const auto c = static_cast<unsigned char>(p_[i]);
      if (i == 1 ? (c < lo || c > hi) : (c < 0x80 || c > 0xBF)) return false;
    }
    p_ += more + 1;
    return true;
  }

  // -?(0|[1-9][0-9]*) with no fraction or exponent, within the type's range.
  bool integer(const PageShape& s) {
    const bool negative = p_ < end_ && *p_ == '-';
    if (negative) ++p_;
    const char* digits = p_;
    while (p_ < end_ && *p_ >= '0' && *p_ <= '9') ++p_;
    const std::size_t n = static_cast<std::size_t>(p_ - digits);
    if (n == 0 || (n > 1 && digits[0] == '0') || n > 20) return false;
    if (p_ < end_ && (*p_ == '.' || *p_ == 'e' || *p_ == 'E')) return false;
    std::uint64_t magnitude = 0;
    for (const char* d = digits; d < p_; ++d) {
      const auto digit = static_cast<std::uint64_t>(*d - '0');
      if (magnitude > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return false;
      magnitude = magnitude * 10 + digit;
    }
    if (!negative) return magnitude <= s.max;
    if (magnitude == 0) return false;  // "-0" is left to the reader
    // min is at most zero: its magnitude, without overflow.
    const std::uint64_t limit = static_cast<std::uint64_t>(-(s.min + 1)) + 1;
    return s.min < 0 && magnitude <= limit;
  }

  // The JSON number grammar, and a finite value.
  bool number() {
    const char* start = p_;
    if (p_ < end_ && *p_ == '-') ++p_;
    const char* digits = p_;
    while (p_ < end_ && *p_ >= '0' && *p_ <= '9') ++p_;
    if (p_ == digits || (p_ - digits > 1 && digits[0] == '0')) return false;
    if (p_ < end_ && *p_ == '.') {
      const char* fraction = ++p_;
      while (p_ < end_ && *p_ >= '0' && *p_ <= '9') ++p_;
      if (p_ == fraction) return false;
    }
    if (p_ < end_ && (*p_ == 'e' || *p_ == 'E')) {
      ++p_;
      if (p_ < end_ && (*p_ == '+' || *p_ == '-')) ++p_;
      const char* exponent = p_;
      while (p_ < end_ && *p_ >= '0' && *p_ <= '9') ++p_;
      if (p_ == exponent) return false;
    }
    double v = 0.0;
    auto [ptr, ec] = std::from_chars(start, p_, v);
    return ec == std::errc() && ptr == p_ && std::isfinite(v);
  }

  bool eat(char c) {
    if (p_ == end_ || *p_ != c) return false;
    ++p_;
    return true;
  }
  void skip_blanks() {
    while (p_ < end_ && (*p_ == ' ' || *p_ == '\n' || *p_ == '\r' || *p_ == '\t')) ++p_;
  }

  const char* p_;
  const char* end_;
};

}  // namespace

bool text_has_page_shape(std::string_view text, const PageShape& shape) { return PageTextScan(text).whole(shape); }

}  // namespace carbunex::command_detail
