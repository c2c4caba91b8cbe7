// Small encoders shared by the command files: lists of records for the page,
// lists for RPC parameters, and decoders that read the main register's reply
// as the local body's own record and write it again, so the page sees the
// same fields in the same order whichever machine did the work.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "commands/command_call.h"

namespace carbunex {

inline std::string rpc_format_error(std::string_view method, const std::string& detail) {
  return "Error de formato RPC (" + std::string(method) + "): " + detail;
}

template <class Record>
OrderedJson list_to_json(const std::vector<Record>& rows) {
  OrderedJson list = OrderedJson::array();
  for (const auto& r : rows) list.push_back(to_json(r));
  return list;
}

template <class T>
Json rpc_list(const std::vector<T>& items) {
  Json out = Json::array();
  for (const auto& item : items) out.push_back(to_rpc_json(item));
  return out;
}

template <class Record>
CommandCall::RemoteDecoder remote_record(std::string_view method) {
  return [method](const Json& result) -> Outcome<OrderedJson> {
    Record r;
    if (auto err = decode_field(result, r); !err.empty()) return fail(rpc_format_error(method, err));
    return to_json(r);
  };
}

template <class Record>
CommandCall::RemoteDecoder remote_list(std::string_view method) {
  return [method](const Json& result) -> Outcome<OrderedJson> {
    std::vector<Record> rows;
    if (auto err = decode_field(result, rows); !err.empty()) return fail(rpc_format_error(method, err));
    return list_to_json(rows);
  };
}

// A method whose body returns nothing answers null.
inline CommandCall::RemoteDecoder remote_null(std::string_view method) {
  return [method](const Json& result) -> Outcome<OrderedJson> {
    if (!result.is_null()) return fail(rpc_format_error(method, invalid_type(result, "unit")));
    return OrderedJson(nullptr);
  };
}

}  // namespace carbunex
