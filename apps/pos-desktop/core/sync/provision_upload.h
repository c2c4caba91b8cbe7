// Sends a store's initial events to the sync server that creates the store.
// A store that fits in one request goes as one provisioning request, which
// every server understands. A larger one (a year of sales is hundreds of
// megabytes) is created in steps: the store is made unfinished, its events
// follow in batches of bounded size, and a last call makes it whole; the
// server refuses to sync an unfinished store, so a provisioning cut short
// (the register killed, the network lost) never leaves a store that looks
// whole, and this device keeps none of it: provisioning again starts over.
//
// The events are built from `snapshot` while they are sent, a batch at a
// time, so neither side holds the whole store in memory. Blocks on the
// network; takes no lock.
#pragma once

#include <cstddef>
#include <string>

#include "base/clock.h"
#include "base/outcome.h"
#include "db/sqlite.h"
#include "sync/cloud_http.h"
#include "sync/provision_wire.h"

namespace carbunex {

struct ProvisionHead {
  std::string url;  // cleaned, for the messages
  std::string store_name;
  std::string device_id;
  std::string terminal;
  std::string provision_key;  // sent as X-Provision-Key when not blank
};

Outcome<ProvisionCloudResp> upload_new_store(const CloudAddress& target, const ProvisionHead& head,
                                             const Connection& snapshot, const Clock& clock,
                                             const ProvisionLimits& limits);

}  // namespace carbunex
