// Argument record of create_branch: the new branch's name, city and
// address. Strict decoder (object by key or array in declared order; all
// fields required) and RPC parameter encoder (sorted keys). Pure value:
// safe from any thread.
#pragma once

#include <string>

#include "db/json_decode.h"

namespace carbunex {

struct CreateBranchInput {
  std::string name;
  std::string city;
  std::string address;

  bool operator==(const CreateBranchInput&) const = default;
};
std::string decode_field(const Json& v, CreateBranchInput& out);
Json to_rpc_json(const CreateBranchInput& in);

}  // namespace carbunex
