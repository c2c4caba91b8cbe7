#include "db/migrations.h"

#include <optional>
#include <string>
#include <vector>

#include "base/pin_hash.h"
#include "db/local_branch.h"
#include "db/schema.h"
#include "base/uuid.h"
#include "db/sync_state.h"

namespace carbunex {

namespace {

constexpr const char* kSeedStoreName = "Mi Tienda CARBUNEX";
constexpr const char* kSeedOwnerName = "Dueño / Administrador";
constexpr const char* kSeedOwnerPin = "6318";
constexpr const char* kDefaultCategories[] = {"General", "Ropa", "Calzado", "Accesorios"};

// All-or-nothing scope for one step. A step that fails half-way must leave
// nothing behind: its probe column would otherwise exist on the next start
// while the rest of the step is missing, and the step would never run
// again. An immediate transaction also makes probe-then-alter atomic when
// the window and the background service migrate the same file at once.
// Inside a caller's transaction (a restore) a savepoint does the same job.
class StepScope {
 public:
  static Outcome<StepScope> begin(const Connection& conn) {
    StepScope s;
    if (sqlite3_get_autocommit(conn.raw()) != 0) {
      auto tx = Transaction::begin(conn, /*immediate=*/true);
      if (!tx) return fail(tx.error());
      s.tx_.emplace(std::move(*tx));
    } else {
      auto sp = Savepoint::begin(conn, "carbunex_migration_step");
      if (!sp) return fail(sp.error());
      s.sp_.emplace(std::move(*sp));
    }
    return s;
  }

  Done commit() {
    if (tx_) return tx_->commit();
    if (sp_) return sp_->release();
    return {};
  }

 private:
  StepScope() = default;
  std::optional<Transaction> tx_;
  std::optional<Savepoint> sp_;
};

// Runs `body` inside its own scope; a failure of begin or commit is
// reported like a failure of the body.
template <class Body>
Done in_scope(const Connection& conn, Body body) {
  auto scope = StepScope::begin(conn);
  if (!scope) return fail(scope.error());
  if (auto r = body(); !r) return r;  // the scope rolls back
  return scope->commit();
}

Done with_prefix(Done r, std::string_view prefix) {
  if (r) return r;
  return fail(std::string(prefix) + r.error());
}

// Whether `table` has a column named exactly `column`. Rows whose name does
// not read as text are passed over.
Outcome<bool> has_column(const Connection& conn, std::string_view table, std::string_view column) {
  auto st = conn.prepare("PRAGMA table_info(" + std::string(table) + ")");
  if (!st) return fail(st.error());
  while (true) {
    auto row = st->step();
    if (!row) return fail(row.error());
    if (!*row) return false;
    if (st->column_type(1) == SQLITE_TEXT && st->get_text(1) == column) return true;
  }
}

// A probe failure is the database's own text; a failure of the step's
// statements (or of its transaction) carries the step's message.
Done run_step(const Connection& conn, const schema::MigrationStep& step) {
  auto scope = StepScope::begin(conn);
  if (!scope) return with_prefix(fail(scope.error()), step.error_prefix);
  if (!step.probe_table.empty()) {
    auto present = has_column(conn, step.probe_table, step.probe_column);
    if (!present) return fail(present.error());
    if (*present) return with_prefix(scope->commit(), step.error_prefix);
  }
  if (auto r = conn.exec(step.sql); !r) return with_prefix(r, step.error_prefix);
  return with_prefix(scope->commit(), step.error_prefix);
}

Done seed_settings(const Connection& conn, const std::string& now) {
  return in_scope(conn, [&]() -> Done {
    auto n = conn.query_int("SELECT COUNT(*) FROM store_settings");
    if (!n) return fail(n.error());
    if (*n != 0) return {};
    auto r = conn.execute(
        "INSERT INTO store_settings (id, store_name, bcv_rate, bcv_updated_at, updated_at) "
        "VALUES (1, ?1, 45.0, ?2, ?2)",
        {std::string(kSeedStoreName), now});
    if (!r) return fail(r.error());
    return {};
  });
}

// Only an empty users table gets the owner: a store that has only sellers,
// or only inactive accounts, is left as it is.
Done seed_owner(const Connection& conn, const std::string& now) {
  return in_scope(conn, [&]() -> Done {
    auto n = conn.query_int("SELECT COUNT(*) FROM users");
    if (!n) return fail(n.error());
    if (*n != 0) return {};
    auto hash = hash_pin(kSeedOwnerPin);
    if (!hash) return fail(hash.error());
    auto r = conn.execute(
        "INSERT INTO users (full_name, role, pin_hash, must_change_pin, commission_pct, active, created_at)\n"
        "VALUES (?1, 'owner', ?2, 1, 0.0, 1, ?3)",
        {std::string(kSeedOwnerName), *hash, now});
    if (!r) return fail(r.error());
    return {};
  });
}

// Category rows come from the products' own category names first; the
// defaults are only for a store that has none at all. Outcomes are not
// reported: a missing category never stops the program.
void seed_categories(const Connection& conn, const std::string& now) {
  (void)in_scope(conn, [&]() -> Done {
    (void)conn.execute(
        "INSERT OR IGNORE INTO categories (name, created_at)\n"
        "SELECT DISTINCT trim(category), created_at FROM products WHERE trim(category) != ''");
    auto n = conn.query_int("SELECT COUNT(*) FROM categories");
    if (n.value_or(0) == 0) {
      for (const char* name : kDefaultCategories) {
        (void)conn.execute("INSERT OR IGNORE INTO categories (name, created_at) VALUES (?1, ?2)",
                           {std::string(name), now});
      }
    }
    return {};
  });
}

// Gives every row of a synchronised table a sync_uuid. One table per
// transaction: a large old store then costs one commit per table, not one
// per row.
Done backfill_sync_uuids(const Connection& conn, std::string_view table) {
  return in_scope(conn, [&]() -> Done {
    std::string table_name(table);
    auto st = conn.prepare("SELECT id FROM " + table_name + " WHERE sync_uuid IS NULL OR sync_uuid = ''");
    if (!st) return fail(st.error());
    std::vector<std::int64_t> ids;
    while (true) {
      auto row = st->step();
      if (!row) return fail(row.error());
      if (!*row) break;
      if (auto id = st->strict_int(0)) ids.push_back(*id);
    }
    std::string update = "UPDATE " + table_name + " SET sync_uuid = ?1 WHERE id = ?2";
    for (std::int64_t id : ids) {
      auto r = conn.execute(update, {new_uuid_v4(), id});
      if (!r) return fail(r.error());
    }
    return {};
  });
}

}  // namespace

Done migrate_database(const Connection& conn, const Clock& clock) {
  if (auto r = conn.exec("PRAGMA foreign_keys = ON"); !r) return r;

  if (auto r = in_scope(conn, [&] { return conn.exec(schema::kInitialBatch); }); !r) {
    return with_prefix(r, "Error ejecutando migración inicial: ");
  }
  for (const auto& step : schema::migration_steps()) {
    if (auto r = run_step(conn, step); !r) return r;
  }

  const std::string now = clock.now_rfc3339();
  if (auto r = seed_settings(conn, now); !r) return r;
  if (auto r = seed_owner(conn, now); !r) return r;
  seed_categories(conn, now);
  for (std::string_view table : schema::synchronised_tables()) {
    if (auto r = backfill_sync_uuids(conn, table); !r) return r;
  }
  (void)ensure_device_id(conn);
  return ensure_local_branch(Store{conn, clock});
}

}  // namespace carbunex
