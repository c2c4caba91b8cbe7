// What provisioning a store and uploading its first events share: the
// server's answer to the request that creates a store, and the sizes the
// upload keeps its requests within. Plain records, no behaviour.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "base/record.h"

namespace carbunex {

// The server's answer to a provisioning request; every member required.
struct ProvisionCloudResp {
  bool ok = false;
  std::string store_code;
  std::string sync_token;
  std::string store_name;
  std::int64_t server_seq = 0;
};
constexpr auto fields(const ProvisionCloudResp*) {
  using R = ProvisionCloudResp;
  return record("ProvisionCloudResp", field("ok", &R::ok), field("store_code", &R::store_code),
                field("sync_token", &R::sync_token), field("store_name", &R::store_name),
                field("server_seq", &R::server_seq));
}

struct ProvisionLimits {
  // Below the server's 16 MiB body limit, with room for the request's head.
  std::size_t single_request_bytes = 12u * 1024 * 1024;
  std::size_t batch_bytes = 2u * 1024 * 1024;
};

}  // namespace carbunex
