// Argument records of the commands that link this machine to a sync server:
// joining a store already provisioned in the cloud, linking a branch
// machine to its head office, and joining the Wi-Fi hub of a main register.
// Declared once (base/record.h) for their strict decoders (object by key or
// array in declared order; every field required) and RPC encoders (sorted
// keys). Pure values: safe from any thread.
#pragma once

#include <cstdint>
#include <string>

#include "base/record.h"

namespace carbunex {

struct JoinCloudStoreInput {
  std::string cloud_url;
  std::string store_code;
  std::string sync_token;
  std::string terminal_name;

  bool operator==(const JoinCloudStoreInput&) const = default;
};
constexpr auto fields(const JoinCloudStoreInput*) {
  using R = JoinCloudStoreInput;
  return record("JoinCloudStoreInput", field("cloud_url", &R::cloud_url), field("store_code", &R::store_code),
                field("sync_token", &R::sync_token), field("terminal_name", &R::terminal_name));
}

struct ConnectBranchCloudInput {
  std::string cloud_url;
  std::string hub_store_code;
  std::string hub_sync_token;

  bool operator==(const ConnectBranchCloudInput&) const = default;
};
constexpr auto fields(const ConnectBranchCloudInput*) {
  using R = ConnectBranchCloudInput;
  return record("ConnectBranchCloudInput", field("cloud_url", &R::cloud_url),
                field("hub_store_code", &R::hub_store_code), field("hub_sync_token", &R::hub_sync_token));
}

struct JoinWifiClientInput {
  std::string host_ip;
  std::uint16_t port = 0;  // 0: the body applies the hub's default port
  std::string store_code;
  std::string sync_token;
  std::string terminal_name;

  bool operator==(const JoinWifiClientInput&) const = default;
};
constexpr auto fields(const JoinWifiClientInput*) {
  using R = JoinWifiClientInput;
  return record("JoinWifiClientInput", field("host_ip", &R::host_ip), field("port", &R::port),
                field("store_code", &R::store_code), field("sync_token", &R::sync_token),
                field("terminal_name", &R::terminal_name));
}

}  // namespace carbunex
