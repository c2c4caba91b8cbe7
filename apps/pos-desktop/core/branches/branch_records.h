// Argument record of create_branch: the new branch's name, city and
// address, declared once (base/record.h) for its strict decoder (object by
// key or array in declared order; all fields required) and its RPC encoder
// (sorted keys). Pure value: safe from any thread.
#pragma once

#include <string>

#include "base/record.h"

namespace carbunex {

struct CreateBranchInput {
  std::string name;
  std::string city;
  std::string address;

  bool operator==(const CreateBranchInput&) const = default;
};
constexpr auto fields(const CreateBranchInput*) {
  return record("CreateBranchInput", field("name", &CreateBranchInput::name), field("city", &CreateBranchInput::city),
                field("address", &CreateBranchInput::address));
}

}  // namespace carbunex
