#include "auth/users.h"

#include "base/text.h"
#include "auth/login_throttle.h"
#include "base/pin_hash.h"
#include "db/audit_log.h"
#include "base/uuid.h"
#include "db/outbox.h"
#include "db/row_records.h"

namespace carbunex {

namespace {

constexpr const char* kUserNotFoundText = "Usuario no encontrado.";
constexpr const char* kOwnerOnlyText = "Solo el Dueño puede crear o editar cuentas de Dueño.";
constexpr std::size_t kMinPinBytes = 4;
constexpr const char* kPinTooShortText = "El PIN debe tener mínimo 4 dígitos.";
constexpr const char* kPinDigitsText = "El PIN debe tener solo números (0-9).";
constexpr const char* kNewPinTooShortText = "El nuevo PIN debe tener al menos 4 dígitos.";
constexpr const char* kNewPinDigitsText = "El nuevo PIN debe tener solo números (0-9).";
constexpr const char* kCommissionRangeText = "La comisión debe estar entre 0 y 100 %.";

// The row a PIN login checks.
struct LoginAccount {
  std::int64_t id = 0;
  std::string full_name;
  std::string role;
  std::string pin_hash;
  bool must_change_pin = false;
  double commission_pct = 0.0;
  bool active = true;
};
constexpr auto fields(const LoginAccount*) {
  using R = LoginAccount;
  return record("LoginAccount", field("id", &R::id), field("full_name", &R::full_name), field("role", &R::role),
                field("pin_hash", &R::pin_hash), field("must_change_pin", &R::must_change_pin),
                field("commission_pct", &R::commission_pct), field("active", &R::active));
}

// PINs are typed on the login keypad, which has digits only: a PIN with
// letters or signs could be saved but never typed there.
bool all_digits(std::string_view pin) {
  for (char c : pin) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// The text refusing a (trimmed) PIN, or nullptr when it is usable.
const char* pin_refusal(std::string_view pin, const char* too_short, const char* not_digits) {
  if (pin.size() < kMinPinBytes) return too_short;
  if (!all_digits(pin)) return not_digits;
  return nullptr;
}

// Whether an edit takes the last active owner away: the row is an active
// owner now, the edit leaves it without the role or inactive, and no other
// active owner exists. Read inside the save's transaction, so two saves
// cannot each see the other owner and both go through.
Outcome<bool> takes_last_owner(const Connection& conn, std::int64_t id, bool stored_active_owner, UserRole role,
                               bool active) {
  if (!stored_active_owner || (role == UserRole::owner && active)) return false;
  auto others = conn.query_int("SELECT COUNT(*) FROM users WHERE role = 'owner' AND active != 0 AND id != ?1", {id});
  if (!others) return fail(others.error());
  return *others == 0;
}

// Edits an existing row. The stored row is read first: an id that matches no
// user is an error rather than a save of nothing, and an owner account may be
// touched only by an owner whatever role the input asks for.
Outcome<std::int64_t> update_user(const Store& store, std::int64_t actor_id, UserRole actor_role,
                                  const SaveUserInput& input, const std::string& name, UserRole role) {
  const Connection& conn = store.conn;
  auto tx = Transaction::begin(conn);
  if (!tx) return fail(tx.error());
  auto stored = find_user_account(conn, *input.id);
  if (!stored) return fail(stored.error());
  if (!*stored) return fail(kUserNotFoundText);
  const bool stored_owner = (*stored)->role == role_text(UserRole::owner);
  const bool stored_active = (*stored)->active;
  if (stored_owner && actor_role != UserRole::owner) return fail(kOwnerOnlyText);
  auto last_owner = takes_last_owner(conn, *input.id, stored_owner && stored_active, role, input.active);
  if (!last_owner) return fail(last_owner.error());
  if (*last_owner) return fail(kLastOwnerText);

  std::string pin = input.pin ? trim_text(*input.pin) : std::string();
  std::optional<std::string> hash;
  if (!pin.empty()) {
    if (const char* refusal = pin_refusal(pin, kPinTooShortText, kPinDigitsText)) return fail(refusal);
    auto h = hash_pin(pin);
    if (!h) return fail(h.error());
    hash = std::move(*h);
  }
  Outcome<std::int64_t> changed;
  const std::string role_name(role_text(role));
  if (hash) {
    changed = conn.execute(
        "UPDATE users SET full_name=?1, role=?2, pin_hash=?3, must_change_pin=0, commission_pct=?4, active=?5 "
        "WHERE id=?6",
        {name, role_name, *hash, input.commission_pct, input.active, *input.id});
  } else {
    changed = conn.execute("UPDATE users SET full_name=?1, role=?2, commission_pct=?3, active=?4 WHERE id=?5",
                           {name, role_name, input.commission_pct, input.active, *input.id});
  }
  if (!changed) return fail(changed.error());
  write_audit_log(store, actor_id, "USER_UPDATE", "Editado usuario #" + std::to_string(*input.id));
  enqueue_user_upsert(store, *input.id);
  if (auto ok = tx->commit(); !ok) return fail(ok.error());
  return *input.id;
}

Outcome<std::int64_t> create_user(const Store& store, std::int64_t actor_id, const SaveUserInput& input,
                                  const std::string& name, UserRole role) {
  const Connection& conn = store.conn;
  // A user given no PIN starts on the default one and must replace it at the
  // first login, as anyone who knows the default could otherwise use it.
  const bool default_pin = !input.pin.has_value();
  std::string pin = trim_text(default_pin ? std::string_view(kDefaultUserPin) : std::string_view(*input.pin));
  // A seller never logs in, so a seller's PIN may be short or empty; any PIN
  // given is still digits only.
  if (!all_digits(pin)) return fail(kPinDigitsText);
  if (role != UserRole::seller && pin.size() < kMinPinBytes) return fail(kPinTooShortText);
  auto hash = hash_pin(pin);
  if (!hash) return fail(hash.error());

  auto tx = Transaction::begin(conn);
  if (!tx) return fail(tx.error());
  auto inserted = conn.execute(
      "INSERT INTO users (sync_uuid, full_name, role, pin_hash, must_change_pin, commission_pct, active, created_at) "
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)",
      {new_uuid_v4(), name, std::string(role_text(role)), *hash, default_pin, input.commission_pct, input.active,
       store.now()});
  if (!inserted) return fail(inserted.error());
  const std::int64_t id = conn.last_insert_rowid();
  write_audit_log(store, actor_id, "USER_CREATE", "Creado usuario " + name);
  enqueue_user_upsert(store, id);
  if (auto ok = tx->commit(); !ok) return fail(ok.error());
  return id;
}

}  // namespace

Outcome<std::vector<PublicUserSummary>> list_users_public(const Connection& conn) {
  return query_rows<PublicUserSummary>(
      conn, "SELECT id, full_name, role, commission_pct, active, must_change_pin FROM users ORDER BY id ASC");
}

Outcome<std::optional<StoredUserAccount>> find_user_account(const Connection& conn, std::int64_t user_id) {
  return query_one<StoredUserAccount>(
      conn, "SELECT id, full_name, role, must_change_pin, commission_pct, active FROM users WHERE id = ?1", {user_id});
}

Outcome<std::int64_t> save_user(const Store& store, std::int64_t actor_id, UserRole actor_role,
                                const SaveUserInput& input) {
  if (auto ok = check_role_allowed(actor_role, kOwnerSupervisor); !ok) return fail(ok.error());
  auto role = parse_user_role(input.role);
  if (!role) return fail("Rol inválido.");
  if (*role == UserRole::owner && actor_role != UserRole::owner) return fail(kOwnerOnlyText);

  std::string name = trim_text(input.full_name);
  if (name.empty()) return fail("El nombre del empleado es obligatorio.");
  if (!(input.commission_pct >= 0.0 && input.commission_pct <= 100.0)) return fail(kCommissionRangeText);
  if (input.id) return update_user(store, actor_id, actor_role, input, name, *role);
  return create_user(store, actor_id, input, name, *role);
}

Outcome<ActiveUser> change_my_pin(const Store& store, const ActiveUser& actor, std::string_view current_pin,
                                  std::string_view new_pin) {
  std::string fresh = trim_text(new_pin);
  if (const char* refusal = pin_refusal(fresh, kNewPinTooShortText, kNewPinDigitsText)) return fail(refusal);

  const Connection& conn = store.conn;
  auto stored = conn.query_text("SELECT pin_hash FROM users WHERE id = ?1", {actor.id});
  if (!stored) return fail(stored.error());
  if (!verify_pin_hash(current_pin, *stored)) return fail("El PIN actual no coincide.");
  auto hash = hash_pin(fresh);
  if (!hash) return fail(hash.error());

  auto tx = Transaction::begin(conn);
  if (!tx) return fail(tx.error());
  auto changed = conn.execute("UPDATE users SET pin_hash = ?1, must_change_pin = 0 WHERE id = ?2", {*hash, actor.id});
  if (!changed) return fail(changed.error());
  write_audit_log(store, actor.id, "PIN_CHANGE", "Usuario actualizó su PIN");
  enqueue_user_upsert(store, actor.id);
  if (auto ok = tx->commit(); !ok) return fail(ok.error());

  ActiveUser updated = actor;
  updated.must_change_pin = false;
  return updated;
}

Outcome<ActiveUser> login_with_pin(const Store& store, std::int64_t user_id, std::string_view pin,
                                   std::string_view terminal_name) {
  const Connection& conn = store.conn;
  auto found = query_one<LoginAccount>(
      conn, "SELECT id, full_name, role, pin_hash, must_change_pin, commission_pct, active FROM users WHERE id = ?1",
      {user_id});
  if (!found || !*found) return fail(kUserNotFoundText);
  const LoginAccount& account = **found;
  if (!account.active) return fail("Este usuario está desactivado.");

  // Checked and recorded under the database lock, so concurrent attempts from
  // several registers cannot slip past the limit between check and verify.
  LoginThrottle& throttle = login_throttle();
  if (auto ok = throttle.check(user_id); !ok) return fail(ok.error());
  if (!verify_pin_hash(pin, account.pin_hash)) {
    throttle.record_failure(user_id);
    return fail("PIN incorrecto.");
  }
  throttle.record_success(user_id);

  auto role = parse_user_role(account.role);
  if (!role) return fail("Rol inválido");
  if (*role == UserRole::seller) {
    return fail("Los vendedores de piso se seleccionan en caja para comisiones y no inician sesión como cajeros.");
  }
  ActiveUser user{account.id, account.full_name, *role, account.must_change_pin, account.commission_pct};
  write_audit_log(store, user.id, "LOGIN", "Inicio de sesión con PIN (" + std::string(terminal_name) + ")");
  return user;
}

Outcome<ActiveUser> session_account(const Connection& conn, std::int64_t user_id) {
  auto account = find_user_account(conn, user_id);
  if (!account) return fail(account.error());
  // Gone, deactivated or no longer a role that logs in: the session is over.
  if (!*account || !(*account)->active) return fail(kLoginRequiredText);
  auto role = parse_user_role((*account)->role);
  if (!role || *role == UserRole::seller) return fail(kLoginRequiredText);
  return ActiveUser{(*account)->id, (*account)->full_name, *role, (*account)->must_change_pin,
                    (*account)->commission_pct};
}

}  // namespace carbunex
