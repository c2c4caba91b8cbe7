// The sync server's store in one SQLite file: tables stores, cloud_events,
// cloud_variant_stock and cloud_branch_packages, created at every open when
// missing (there are no migrations). The file runs in write-ahead-log mode
// with synchronous=FULL, so a batch whose append returned has reached the
// disk: an acknowledged event survives a crash of the process or of the
// machine.
//
// One object owns one connection; like every SyncStore it is used under the
// handlers' mutex, one call at a time.
#pragma once

#include <filesystem>
#include <memory>

#include "cloud_sync/sync_store.h"
#include "db/sqlite.h"

namespace carbunex::cloud_sync {

class SqliteSyncStore final : public SyncStore {
 public:
  // Creates the file's folders and the file when missing. Fails with the
  // system's or SQLite's own text.
  static Outcome<std::unique_ptr<SqliteSyncStore>> open(const std::filesystem::path& path);

  Outcome<std::optional<StoreRecord>> find_store(const std::string& store_code) override;
  Outcome<std::int64_t> create_store(const StoreRecord& store, const std::string& created_at,
                                     const EventBatch& first_events) override;
  Outcome<AppendResult> append_events(const std::string& store_code, const EventBatch& batch,
                                      const std::optional<std::string>& new_name) override;
  Done finish_provisioning(const std::string& store_code) override;
  Outcome<EventPage> read_events_after(const std::string& store_code, std::int64_t after_seq,
                                       std::size_t limit) override;
  Outcome<std::vector<VariantStock>> variant_stocks(const std::string& store_code) override;
  Outcome<std::int64_t> put_branch_package(const std::string& store_code, const std::string& branch_code,
                                           const std::string& package_kind, const std::string& payload_b64,
                                           const std::string& updated_at) override;
  Outcome<std::vector<BranchPackage>> branch_packages_after(const std::string& store_code,
                                                            const std::string& package_kind,
                                                            const std::optional<std::string>& branch_code,
                                                            std::int64_t since_seq) override;
  Outcome<std::int64_t> stored_bytes(const std::string& store_code) override;

  // The open connection, for tests that look at the file's tables.
  const Connection& connection() const { return conn_; }

 private:
  explicit SqliteSyncStore(Connection conn) : conn_(std::move(conn)) {}
  // Appends inside the caller's transaction; the sequence counter advances
  // in `seq`.
  Outcome<std::vector<std::string>> ingest(const std::string& store_code, const EventBatch& batch, std::int64_t& seq);
  Done write_stock(const std::string& store_code, StockChange::Kind kind, const std::string& variant_uuid,
                   std::int64_t amount, const std::string& stamped_at);

  Connection conn_;
  // Prepared once: the statements every append runs per event.
  Statement insert_event_;
  Statement update_seq_;
  Statement seed_stock_;
  Statement move_stock_;
};

}  // namespace carbunex::cloud_sync
