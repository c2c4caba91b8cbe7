/*
 * Converts CreateBranchInput from JSON, resetting the output and reading its three fields, and
 * back to a JSON object.
 */
#include "branches/branch_records.h"

namespace carbunex {

std::string decode_field(const Json& v, CreateBranchInput& out) {
  out = {};
  RecordReader r(v, "CreateBranchInput", 3);
  r.field("name", out.name).field("city", out.city).field("address", out.address);
  return r.finish();
}

Json to_rpc_json(const CreateBranchInput& in) {
  return Json{{"name", in.name}, {"city", in.city}, {"address", in.address}};
}

}  // namespace carbunex
