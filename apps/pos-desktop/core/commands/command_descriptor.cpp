#include "commands/command_descriptor.h"

#include <cctype>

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

std::string rpc_format_error(std::string_view method, const std::string& detail) {
  return "Error de formato RPC (" + std::string(method) + "): " + detail;
}

}  // namespace carbunex::command_detail
