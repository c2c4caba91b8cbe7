// Argument records of the commands that link this machine to a sync server:
// joining a store already provisioned in the cloud, linking a branch
// machine to its head office, and joining the Wi-Fi hub of a main register.
// Strict decoders (object by key or array in declared order; every field
// required) and RPC parameter encoders (sorted keys). Pure values: safe
// from any thread.
#pragma once

#include <cstdint>
#include <string>

#include "db/json_decode.h"

namespace carbunex {

struct JoinCloudStoreInput {
  std::string cloud_url;
  std::string store_code;
  std::string sync_token;
  std::string terminal_name;

  bool operator==(const JoinCloudStoreInput&) const = default;
};
std::string decode_field(const Json& v, JoinCloudStoreInput& out);
Json to_rpc_json(const JoinCloudStoreInput& in);

struct ConnectBranchCloudInput {
  std::string cloud_url;
  std::string hub_store_code;
  std::string hub_sync_token;

  bool operator==(const ConnectBranchCloudInput&) const = default;
};
std::string decode_field(const Json& v, ConnectBranchCloudInput& out);
Json to_rpc_json(const ConnectBranchCloudInput& in);

struct JoinWifiClientInput {
  std::string host_ip;
  std::uint16_t port = 0;  // 0: the body applies the hub's default port
  std::string store_code;
  std::string sync_token;
  std::string terminal_name;

  bool operator==(const JoinWifiClientInput&) const = default;
};
std::string decode_field(const Json& v, JoinWifiClientInput& out);
Json to_rpc_json(const JoinWifiClientInput& in);

}  // namespace carbunex
