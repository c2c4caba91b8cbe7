// Bodies of the backup commands. The export and the restore themselves live
// in branches/backup_export and branches/backup_restore; this file checks the
// machine's role and the user, finds the file, takes the store lock, and on
// a main register stops the background service around the replacement of
// the database file (it holds its own connection to it) and starts it again.
#include "commands/backup_cmd.h"

#include <array>
#include <chrono>
#include <fstream>
#include <iterator>
#include <sstream>
#include <system_error>
#include <thread>

#include "app/network_config.h"
#include "base/base64.h"
#include "base/file_errors.h"
#include "base/text.h"
#include "branches/backup_export.h"
#include "branches/backup_restore.h"
#include "commands/command_groups.h"
#include "db/audit_log.h"
#include "documents/pdf_save.h"
#include "commands/rpc_client.h"

namespace carbunex {
namespace fs = std::filesystem;
namespace {

constexpr Guard kAdmin = guard_roles(kOwnerSupervisor);
constexpr Guard kOwner = guard_roles(kOwnerOnly);
constexpr const char* kLoopback = "127.0.0.1";
constexpr std::chrono::milliseconds kServicePoll{120};
constexpr int kServicePolls = 25;

struct ExportBackupArgs {
  std::optional<std::string> destination_path;
};
constexpr auto fields(const ExportBackupArgs*) {
  return record("ExportBackupArgs", field("destination_path", &ExportBackupArgs::destination_path));
}

struct ImportBackupArgs {
  std::string source_path;
};
constexpr auto fields(const ImportBackupArgs*) {
  return record("ImportBackupArgs", field("source_path", &ImportBackupArgs::source_path));
}

// Runs under the runner's lock, the account already confirmed.
Outcome<WrittenBackup> export_backup(const CommandScope& s, const ExportBackupArgs& a, bool keep_bytes) {
  const Store& store = s.store();
  DbState& db = s.call().db();
  auto target = backup_target_path(a.destination_path, pdf_export_folder(db.data_dir()), db.db_path(),
                                   store.clock.now());
  if (!target) return fail(target.error());
  return write_encrypted_backup(store, *target, s.user().id, keep_bytes);
}

Outcome<std::string> export_backup_body(const CommandScope& s, const ExportBackupArgs& a) {
  auto written = export_backup(s, a, false);
  if (!written) return fail(written.error());
  return std::move(written->saved_path);
}

Outcome<BackupExportDataDto> export_backup_data_body(const CommandScope& s, const ExportBackupArgs& a) {
  auto written = export_backup(s, a, true);
  if (!written) return fail(written.error());
  return BackupExportDataDto{written->filename, written->saved_path, base64_encode(written->bytes)};
}

Outcome<std::vector<std::uint8_t>> read_backup_file(const fs::path& path) {
  std::error_code ec;
  if (!fs::exists(path, ec)) return fail("El archivo .krva indicado no existe.");
  return read_whole_file_bytes(path);
}

bool local_service_answers(const LocalNetworkConfig& cfg) {
  return static_cast<bool>(fetch_server_health(kLoopback, cfg.listen_port, cfg.pairing_key));
}

// Asks the main register's background service to stop and waits until it
// no longer answers. Whether it was running (and so must be started again).
Outcome<bool> stop_local_service(const LocalNetworkConfig& cfg) {
  if (!local_service_answers(cfg)) return false;
  (void)request_local_server_shutdown(cfg.listen_port, cfg.pairing_key);
  for (int i = 0; i < kServicePolls; ++i) {
    std::this_thread::sleep_for(kServicePoll);
    if (!local_service_answers(cfg)) return true;
  }
  return fail("No se pudo detener el servicio de Caja Principal para restaurar el respaldo.");
}

// Takes the lock itself: the restore is claimed before it waits for it.
Outcome<std::string> import_backup_body(const CommandScope& s, const ImportBackupArgs& a) {
  CommandCall& call = s.call();
  const LocalNetworkConfig cfg = load_network_config();
  // Taken before anything else of the restore: a second restore, from this
  // window or another process, is refused at once instead of queueing
  // behind the first and replacing its result.
  auto claim = claim_restore(call.db().data_dir());
  if (!claim) return fail(claim.error());
  auto file = read_backup_file(fs::path(trim_text(a.source_path)));
  if (!file) return fail(file.error());

  auto lock = call.db().lock();
  if (!lock) return fail(lock.error());
  const Clock& clock = call.ctx().clock;
  auto acting = call.confirm_account(lock->conn(), s.user());
  if (!acting) return fail(acting.error());
  const RestoreTarget target{call.db().data_dir()};
  // Everything that can be refused is refused before the service stops.
  auto staged = stage_backup_file(*file, lock->conn(), target, clock);
  if (!staged) return fail(staged.error());

  bool restart_service = false;
  if (cfg.mode == NetworkMode::server_host) {
    auto stopped = stop_local_service(cfg);
    if (!stopped) return fail(stopped.error());
    restart_service = *stopped;
  }
  auto restored = replace_with_staged(std::move(*staged), lock->mutable_conn(), target, clock);
  if (restored) {
    write_audit_log(Store{lock->conn(), clock}, acting->id, "BACKUP_MIGRATION_IMPORT",
                    "Base de datos restaurada desde paquete .krva");
  }
  if (restart_service) {
    // Not answering in the end is no failure of the restore: the network
    // settings show the service's state and can start it.
    (void)start_local_server_and_wait(cfg.listen_port, cfg.pairing_key,
                                      [&call] { return call.ctx().forwarder.start_local_service(); });
  }
  if (!restored) return fail(restored.error());
  // The users, roles and PINs are now the backup's: whoever was logged in
  // logs in again against them.
  call.session().set_current_user(std::nullopt);
  call.session().set_auth_token(std::nullopt);
  return std::string(kRestoreDoneText);
}

constexpr CommandOptions kBackupOptions{.rpc = Rpc::local, .secondary_refusal = kBackupFromClientText};
constexpr CommandOptions kRestoreOptions{.rpc = Rpc::local, .secondary_refusal = kRestoreFromClientText};
constexpr std::array kBackupCommands = {
    command<ExportBackupArgs, std::string, export_backup_body>("export_encrypted_backup", kAdmin, kBackupOptions),
    command<ExportBackupArgs, BackupExportDataDto, export_backup_data_body>("export_encrypted_backup_data", kAdmin,
                                                                            kBackupOptions),
    command<ImportBackupArgs, std::string, import_backup_body, DbUse::none>("import_migration_backup", kOwner,
                                                                            kRestoreOptions),
};

}  // namespace

std::span<const CommandDescriptor> backup_commands() { return kBackupCommands; }

}  // namespace carbunex
