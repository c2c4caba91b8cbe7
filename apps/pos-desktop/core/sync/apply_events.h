// Writes the events that other devices of the store produced into this
// database. The sync cycle makes one applier per exchange, inside that
// exchange's transaction, and applies the pulled events in the server's
// order; the applier keeps its prepared statements for the exchange, so a
// page of 400 events does not prepare the same SQL 400 times.
//
// Records are matched by sync_uuid; missing payload members take their
// defaults; a reference that finds nothing is skipped or stands in for the
// first owner. Applying an event again leaves the same result: records
// already present are skipped or rewritten with the same values, and a
// stock_adjust is written once (its uuid is remembered).
//
// Runs on the caller's connection under the caller's lock; never writes an
// outbox event.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <memory>
#include <string>
#include <string_view>

#include "base/uuid.h"
#include "db/sqlite.h"
#include "sync/cloud_wire.h"

namespace carbunex {

// The local owner account a joining installation had before it joined (its
// row id and its sync_uuid then, "" for none). While the join lasts, the
// store's first owner takes that row instead of becoming a second owner.
struct SeededOwner {
  std::int64_t id = 0;
  std::string sync_uuid;
};

class PulledEventApplier {
 public:
  // `local_branch_code` is this installation's branch, stamped on the
  // registers and sales it receives.
  PulledEventApplier(const Connection& conn, std::string local_branch_code);
  PulledEventApplier(const PulledEventApplier&) = delete;
  PulledEventApplier& operator=(const PulledEventApplier&) = delete;
  ~PulledEventApplier();

  // Success, or the database error text of the first write that must not
  // fail. Event types it does not write (exchange_processed among them)
  // succeed without effect.
  Done apply(const PulledCloudEvent& event, bool first_join);

  // During a join (even one resumed after a restart): an owner the store
  // sends that is not known here replaces `owner` if that row is still the
  // seeded one; otherwise the first-join rule of apply() holds.
  void replace_seeded_owner(SeededOwner owner);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// One event on its own (tests and single calls).
Done apply_pulled_event(const Connection& conn, const PulledCloudEvent& event, bool first_join);

}  // namespace carbunex
