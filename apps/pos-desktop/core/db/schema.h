// The SQL texts of the store database: the initial batch that creates the
// first fourteen tables, and the eleven migration steps that bring any older
// file up to date, each with the probe that tells whether it already ran.
// Constant data; safe from any thread. Only migrations.cpp runs them.
#pragma once

#include <span>
#include <string_view>

namespace carbunex::schema {

// Creates store_settings ... app_audit_log with their first columns.
extern const std::string_view kInitialBatch;

// One migration step. A step with a probe runs only when the probe table
// has no column named `probe_column`; a step without one always runs and is
// written to be repeatable.
struct MigrationStep {
  std::string_view name;          // for tests and diagnostics
  std::string_view probe_table;   // empty: no probe
  std::string_view probe_column;
  std::string_view sql;           // a batch, statement after statement
  std::string_view error_prefix;  // the failure is prefix + the database's text
};

// The eleven steps, in the order they must run.
std::span<const MigrationStep> migration_steps();

// Tables whose rows carry a sync_uuid, in back-fill order.
std::span<const std::string_view> synchronised_tables();

}  // namespace carbunex::schema
