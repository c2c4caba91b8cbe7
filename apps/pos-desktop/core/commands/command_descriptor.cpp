#include "commands/command_descriptor.h"

#include <cctype>
#include <vector>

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

namespace {

// Walks the parser's events against the expected shape and stops at the
// first one that does not fit.
class PageShapeCheck {
 public:
  explicit PageShapeCheck(const PageShape& root) : expect_(&root) {}

  bool null() { return scalar(expect_ != nullptr && expect_->nullable); }
  bool boolean(bool) { return scalar(is(PageShape::Kind::flag)); }
  bool number_integer(std::int64_t n) {
    if (is(PageShape::Kind::number)) return scalar(true);
    return scalar(is(PageShape::Kind::integer) && n >= expect_->min &&
                  (n < 0 || static_cast<std::uint64_t>(n) <= expect_->max));
  }
  bool number_unsigned(std::uint64_t n) {
    if (is(PageShape::Kind::number)) return scalar(true);
    return scalar(is(PageShape::Kind::integer) && n <= expect_->max);
  }
  bool number_float(double, const std::string&) { return scalar(is(PageShape::Kind::number)); }
  bool string(std::string&) { return scalar(is(PageShape::Kind::text)); }
  bool binary(Json::binary_t&) { return false; }

  bool start_object(std::size_t) {
    if (!is(PageShape::Kind::record)) return false;
    open_.push_back(Open{expect_, 0});
    expect_ = nullptr;  // a key comes first
    return true;
  }
  bool key(std::string& name) {
    if (open_.empty() || expect_ != nullptr) return false;
    Open& o = open_.back();
    if (o.shape->kind != PageShape::Kind::record || o.next >= o.shape->members.size()) return false;
    const auto& [member, shape] = o.shape->members[o.next];
    if (member != name) return false;
    ++o.next;
    expect_ = shape;
    return true;
  }
  bool end_object() {
    if (open_.empty() || open_.back().shape->kind != PageShape::Kind::record) return false;
    if (open_.back().next != open_.back().shape->members.size()) return false;
    return close();
  }
  bool start_array(std::size_t) {
    if (!is(PageShape::Kind::list)) return false;
    open_.push_back(Open{expect_, 0});
    expect_ = expect_->item;
    return true;
  }
  bool end_array() {
    if (open_.empty() || open_.back().shape->kind != PageShape::Kind::list) return false;
    return close();
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }

 private:
  struct Open {
    const PageShape* shape;
    std::size_t next;  // records: the member whose key comes next
  };

  bool is(PageShape::Kind kind) const { return expect_ != nullptr && expect_->kind == kind; }
  // After a value: the next one is the list's next item, or a key.
  bool scalar(bool fits) {
    if (!fits) return false;
    return after_value();
  }
  bool close() {
    open_.pop_back();
    return after_value();
  }
  bool after_value() {
    if (open_.empty()) {
      expect_ = nullptr;  // the one value is complete
    } else if (open_.back().shape->kind == PageShape::Kind::list) {
      expect_ = open_.back().shape->item;
    } else {
      expect_ = nullptr;
    }
    return true;
  }

  const PageShape* expect_;
  std::vector<Open> open_;
};

}  // namespace

bool text_has_page_shape(std::string_view text, const PageShape& shape) {
  PageShapeCheck check(shape);
  try {
    return Json::sax_parse(text.begin(), text.end(), &check, Json::input_format_t::json, /*strict=*/true);
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace carbunex::command_detail
