/*
 * Hand-written decoders and RPC encoders for the three records that link this machine to a sync
 * server. Each decoder clears its output, reads every field through one RecordReader in
 * declaration order, and returns finish's text: empty on success, otherwise the first problem,
 * such as a missing field or a value out of range. Each encoder writes the same keys back as a
 * JSON object.
 */
#include "sync/sync_records.h"

namespace carbunex {

std::string decode_field(const Json& v, JoinCloudStoreInput& out) {
  // Cleared first so no value from an earlier decode into the same record survives.
  out = {};
  // The count 4 matches the number of field calls below; the order of those calls is the order an
  // array form is read in.
  RecordReader r(v, "JoinCloudStoreInput", 4);
  r.field("cloud_url", out.cloud_url)
      .field("store_code", out.store_code)
      .field("sync_token", out.sync_token)
      .field("terminal_name", out.terminal_name);
  return r.finish();
}

Json to_rpc_json(const JoinCloudStoreInput& in) {
  return Json{{"cloud_url", in.cloud_url},
              {"store_code", in.store_code},
              {"sync_token", in.sync_token},
              {"terminal_name", in.terminal_name}};
}

std::string decode_field(const Json& v, ConnectBranchCloudInput& out) {
  out = {};
  // Three fields here; a body missing any one of them fails with that field's name.
  RecordReader r(v, "ConnectBranchCloudInput", 3);
  r.field("cloud_url", out.cloud_url)
      .field("hub_store_code", out.hub_store_code)
      .field("hub_sync_token", out.hub_sync_token);
  return r.finish();
}

Json to_rpc_json(const ConnectBranchCloudInput& in) {
  return Json{
      {"cloud_url", in.cloud_url}, {"hub_store_code", in.hub_store_code}, {"hub_sync_token", in.hub_sync_token}};
}

std::string decode_field(const Json& v, JoinWifiClientInput& out) {
  out = {};
  // The port goes through the same reader into a uint16_t, so null, strings, fractions, negatives
  // and values above 65535 fail, while 0 decodes as a value.
  RecordReader r(v, "JoinWifiClientInput", 5);
  r.field("host_ip", out.host_ip)
      .field("port", out.port)
      .field("store_code", out.store_code)
      .field("sync_token", out.sync_token)
      .field("terminal_name", out.terminal_name);
  return r.finish();
}

Json to_rpc_json(const JoinWifiClientInput& in) {
  return Json{{"host_ip", in.host_ip},
              {"port", in.port},
              {"store_code", in.store_code},
              {"sync_token", in.sync_token},
              {"terminal_name", in.terminal_name}};
}

}  // namespace carbunex
