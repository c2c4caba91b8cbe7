// Staff accounts on a real store database: the seeded owner, creating and
// editing employees with their refusals (which must write nothing), the
// last active owner who keeps the role, changing one's own PIN, PIN login
// and its attempt limit, what an open session's account may still do, and
// the side records (audit rows, user_upsert events) each change leaves,
// stamped with the command's clock.

#include "auth/users.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <tuple>
#include <vector>

#include "auth/login_throttle.h"
#include "base/pin_hash.h"
#include "db/sync_meta.h"
#include "db/test_support.h"

namespace carbunex {
namespace {

using namespace std::chrono_literals;

// One app_audit_log row cut down to the columns the tests compare. user_id is optional because
// get_opt_int reads a nullable column, and the defaulted == lets whole vectors of rows go into
// EXPECT_EQ.
struct AuditRow {
  std::optional<std::int64_t> user_id;
  std::string action;
  std::string details;
  bool operator==(const AuditRow&) const = default;
};

// Each test starts from a store where the seeded owner is the only account, and SetUp records that
// account's id.
class UsersTest : public testing::StoreDbTest {
 protected:
  void SetUp() override {
    // The throttle is reset before the store comes up, so failed logins counted by an earlier test
    // cannot lock an account in this one.
    login_throttle().reset();
    StoreDbTest::SetUp();
    // The seeded owner is the only row with role 'owner' at this point, so the query returns a
    // single id.
    owner_id_ = query_int("SELECT id FROM users WHERE role = 'owner'");
  }
  void TearDown() override {
    // Puts the real steady clock back. The lockout test installs a lambda that captures a local
    // time point by reference, and that reference would dangle once the test returns.
    login_throttle().set_clock([] { return std::chrono::steady_clock::now(); });
    login_throttle().reset();
    StoreDbTest::TearDown();
  }

  // Uses EXPECT rather than ASSERT because gtest's ASSERT cannot return a value. A failed query is
  // recorded and gives -1, so the test goes on and fails on its next comparison.
  std::int64_t query_int(const std::string& sql, const std::vector<SqlParam>& params = {}) {
    auto v = conn().query_int(sql, params);
    EXPECT_TRUE(v) << sql << ": " << v.error();
    return v ? *v : -1;
  }
  // Like query_int, a failed query is recorded and gives an empty string.
  std::string query_text(const std::string& sql, const std::vector<SqlParam>& params = {}) {
    auto v = conn().query_text(sql, params);
    EXPECT_TRUE(v) << sql << ": " << v.error();
    return v ? *v : std::string();
  }
  void exec(const std::string& sql) {
    auto ok = conn().exec(sql);
    // ASSERT inside a void helper returns only from the helper, so the calling test keeps running
    // after a failed exec.
    ASSERT_TRUE(ok) << ok.error();
  }
  // Reads every audit row in insertion order. If prepare or a step fails, the loop just ends, and
  // the error shows up as missing rows in the comparison.
  std::vector<AuditRow> audit() {
    auto st = conn().prepare("SELECT user_id, action, details FROM app_audit_log ORDER BY id");
    std::vector<AuditRow> rows;
    while (st && st->step().value_or(false)) rows.push_back({st->get_opt_int(0), st->get_text(1), st->get_text(2)});
    return rows;
  }

  // Always creates a new account, since the id is nullopt. The actor id is always the seeded
  // owner's, but the actor role is passed separately, and the refusals below are driven by that
  // role.
  Outcome<std::int64_t> create(UserRole actor, std::string name, std::string role, std::optional<std::string> pin,
                               double pct = 0.0, bool active = true) {
    return save_user(store(), owner_id_, actor, SaveUserInput{std::nullopt, name, role, pin, pct, active});
  }

  std::int64_t owner_id_ = 0;
};

// A fresh store holds exactly one account, the seeded owner, who must change the seed PIN. Logging
// in with that PIN succeeds and leaves the flag set, so login does not clear it.
TEST_F(UsersTest, SeededOwnerIsListedAndMustChangePin) {
  auto list = list_users_public(conn());
  ASSERT_TRUE(list) << list.error();
  ASSERT_EQ(list->size(), 1u);
  const auto& owner = list->front();
  EXPECT_EQ(owner.full_name, "Dueño / Administrador");
  EXPECT_EQ(owner.role, "owner");
  EXPECT_TRUE(owner.active);
  EXPECT_TRUE(owner.must_change_pin);

  auto user = login_with_pin(store(), owner.id, kSeedOwnerPin, "Caja #1");
  ASSERT_TRUE(user) << user.error();
  EXPECT_EQ(user->role, UserRole::owner);
  EXPECT_TRUE(user->must_change_pin);
}

TEST_F(UsersTest, PublicSummaryJsonKeepsDeclaredOrder) {
  // to_json follows the order in which fields() declares the members, not alphabetical order.
  PublicUserSummary u{4, "Ana", "cashier", 2.5, false, true};
  EXPECT_EQ(to_json(u).dump(),
            R"({"id":4,"full_name":"Ana","role":"cashier","commission_pct":2.5,"active":false,"must_change_pin":true})");
}

// decode_field returns an empty string on success. An object is read by key and an array by
// position, in fields() order: id, full_name, role, pin, commission_pct, active.
TEST_F(UsersTest, SaveUserInputDecodesObjectAndArray) {
  SaveUserInput a, b;
  EXPECT_EQ(decode_field(Json::parse(R"({"full_name":"Ana","role":"cashier","commission_pct":1,"active":true})"), a), "");
  // Missing keys for optional members decode as nullopt.
  EXPECT_FALSE(a.id);
  EXPECT_FALSE(a.pin);
  EXPECT_EQ(decode_field(Json::parse(R"([3,"Ana","cashier","1234",1.5,false])"), b), "");
  EXPECT_EQ(b.id, 3);
  EXPECT_EQ(b.pin, "1234");
  EXPECT_FALSE(b.active);
  SaveUserInput c;
  // A missing "active" is refused even though the member has a default, so only optional members
  // may be left out.
  EXPECT_NE(decode_field(Json::parse(R"({"full_name":"Ana","role":"cashier","commission_pct":1})"), c), "");
  // to_rpc_json sorts keys, writes the integer commission as 1.0 and writes absent optionals as
  // null, unlike to_json above.
  EXPECT_EQ(to_rpc_json(a).dump(),
            R"({"active":true,"commission_pct":1.0,"full_name":"Ana","id":null,"pin":null,"role":"cashier"})");
}

// Without a PIN the account gets kDefaultUserPin and must_change_pin = 1, and logging in with it
// keeps the flag.
TEST_F(UsersTest, CreatedWithoutPinGetsDefaultPinAndMustChangeIt) {
  auto id = create(UserRole::owner, "Carla", "cashier", std::nullopt);
  ASSERT_TRUE(id) << id.error();
  EXPECT_EQ(query_int("SELECT must_change_pin FROM users WHERE id = ?1", {*id}), 1);

  auto user = login_with_pin(store(), *id, kDefaultUserPin, "Caja #1");
  ASSERT_TRUE(user) << user.error();
  EXPECT_TRUE(user->must_change_pin);
}

// A supervisor actor may create a cashier. The name and PIN are stored trimmed, and a PIN chosen
// by the creator leaves must_change_pin at 0.
TEST_F(UsersTest, CreatedWithPinStoresTrimmedValues) {
  auto id = create(UserRole::supervisor, "  Luis Pérez  ", "cashier", "  4455 ", 3.5);
  ASSERT_TRUE(id) << id.error();
  EXPECT_EQ(query_text("SELECT full_name FROM users WHERE id = ?1", {*id}), "Luis Pérez");
  EXPECT_EQ(query_int("SELECT must_change_pin FROM users WHERE id = ?1", {*id}), 0);
  // 36 characters is the length of a UUID in its hyphenated text form.
  EXPECT_EQ(query_text("SELECT sync_uuid FROM users WHERE id = ?1", {*id}).size(), 36u);
  EXPECT_FALSE(query_text("SELECT created_at FROM users WHERE id = ?1", {*id}).empty());

  auto ok = login_with_pin(store(), *id, "4455", "Caja #1");
  ASSERT_TRUE(ok) << ok.error();
  EXPECT_FALSE(ok->must_change_pin);
  EXPECT_DOUBLE_EQ(ok->commission_pct, 3.5);
  // What is typed at login is not trimmed.
  EXPECT_EQ(login_with_pin(store(), *id, " 4455", "Caja #1").error(), "PIN incorrecto.");
}

// Each case breaks one rule, and several show which rule wins. A supervisor is refused on any
// owner row whatever the new role is, because the stored role of the target decides. A seller's
// "-1" is both short and non-numeric and gets the digits message. NaN commission fails the range
// check.
TEST_F(UsersTest, RefusedSavesWriteNothing) {
  const std::int64_t owner = owner_id_;
  struct Case {
    const char* what;
    UserRole actor;
    SaveUserInput input;
    const char* message;
  };
  const Case cases[] = {
      {"cashier actor", UserRole::cashier, {std::nullopt, "Ana", "cashier", "1234", 0, true},
       "Permiso denegado: su rol actual no tiene autorización para esta acción."},
      {"seller actor", UserRole::seller, {std::nullopt, "Ana", "cashier", "1234", 0, true},
       "Permiso denegado: su rol actual no tiene autorización para esta acción."},
      {"capitalised role", UserRole::owner, {std::nullopt, "Ana", "Cashier", "1234", 0, true}, "Rol inválido."},
      {"empty role", UserRole::owner, {std::nullopt, "Ana", "", "1234", 0, true}, "Rol inválido."},
      {"supervisor creates owner", UserRole::supervisor, {std::nullopt, "Ana", "owner", "1234", 0, true},
       "Solo el Dueño puede crear o editar cuentas de Dueño."},
      {"blank name", UserRole::owner, {std::nullopt, "   ", "cashier", "1234", 0, true},
       "El nombre del empleado es obligatorio."},
      {"short pin", UserRole::owner, {std::nullopt, "Ana", "cashier", "12", 0, true},
       "El PIN debe tener mínimo 4 dígitos."},
      {"short pin after trim", UserRole::owner, {std::nullopt, "Ana", "supervisor", "  123  ", 0, true},
       "El PIN debe tener mínimo 4 dígitos."},
      {"empty pin for cashier", UserRole::owner, {std::nullopt, "Ana", "cashier", "", 0, true},
       "El PIN debe tener mínimo 4 dígitos."},
      {"letters in the pin", UserRole::owner, {std::nullopt, "Ana", "cashier", "12ab", 0, true},
       "El PIN debe tener solo números (0-9)."},
      {"inner blank in the pin", UserRole::owner, {std::nullopt, "Ana", "supervisor", "12 34", 0, true},
       "El PIN debe tener solo números (0-9)."},
      {"signs in a seller's pin", UserRole::owner, {std::nullopt, "Ana", "seller", "-1", 0, true},
       "El PIN debe tener solo números (0-9)."},
      {"negative commission", UserRole::owner, {std::nullopt, "Ana", "seller", std::nullopt, -1, true},
       "La comisión debe estar entre 0 y 100 %."},
      {"commission above 100", UserRole::owner, {std::nullopt, "Ana", "cashier", "1234", 100.5, true},
       "La comisión debe estar entre 0 y 100 %."},
      {"commission not a number", UserRole::owner, {std::nullopt, "Ana", "cashier", "1234", std::nan(""), true},
       "La comisión debe estar entre 0 y 100 %."},
      {"edit with a letter pin", UserRole::owner, {owner, "Dueño / Administrador", "owner", "63a8", 0, true},
       "El PIN debe tener solo números (0-9)."},
      {"edit with commission above 100", UserRole::owner, {owner, "Dueño / Administrador", "owner", std::nullopt, 150, true},
       "La comisión debe estar entre 0 y 100 %."},
      {"unknown id", UserRole::owner, {999, "Ana", "cashier", std::nullopt, 0, true}, "Usuario no encontrado."},
      {"supervisor demotes owner", UserRole::supervisor, {owner, "Ex dueño", "cashier", std::nullopt, 0, true},
       "Solo el Dueño puede crear o editar cuentas de Dueño."},
      {"supervisor deactivates owner", UserRole::supervisor, {owner, "Dueño / Administrador", "owner", std::nullopt, 0, false},
       "Solo el Dueño puede crear o editar cuentas de Dueño."},
      {"supervisor re-pins owner", UserRole::supervisor, {owner, "Dueño / Administrador", "supervisor", "0000", 0, true},
       "Solo el Dueño puede crear o editar cuentas de Dueño."},
  };
  // The hash is taken before the loop so the letter-PIN and supervisor re-pin cases can be shown
  // to have left the owner's PIN alone.
  const std::string owner_hash = query_text("SELECT pin_hash FROM users WHERE id = ?1", {owner});
  for (const auto& c : cases) {
    auto r = save_user(store(), owner, c.actor, c.input);
    // ASSERT stops at the first save that goes through, before later cases run against a changed
    // store.
    ASSERT_FALSE(r) << c.what;
    EXPECT_EQ(r.error(), c.message) << c.what;
  }
  // One row and an unchanged owner prove that no refused create or edit wrote anything. The empty
  // audit log shows refusals leave no audit row either.
  EXPECT_EQ(query_int("SELECT COUNT(*) FROM users"), 1);
  EXPECT_EQ(query_text("SELECT role || '|' || full_name || '|' || active FROM users WHERE id = ?1", {owner}),
            "owner|Dueño / Administrador|1");
  EXPECT_EQ(query_text("SELECT pin_hash FROM users WHERE id = ?1", {owner}), owner_hash);
  EXPECT_TRUE(audit().empty());
}

// An owner may rename another owner. A supervisor may promote a cashier to supervisor but not to
// owner, because the requested role counts as well as the stored one.
TEST_F(UsersTest, OnlyAnOwnerEditsOwnerAccounts) {
  auto second = create(UserRole::owner, "Socia", "owner", "7777");
  ASSERT_TRUE(second) << second.error();
  auto by_owner = save_user(store(), owner_id_, UserRole::owner, {*second, "Socia Mayor", "owner", std::nullopt, 0, true});
  ASSERT_TRUE(by_owner) << by_owner.error();
  EXPECT_EQ(query_text("SELECT full_name FROM users WHERE id = ?1", {*second}), "Socia Mayor");

  // A supervisor may still edit a cashier, and promote nobody to owner.
  auto cashier = create(UserRole::owner, "Caja", "cashier", "1111");
  ASSERT_TRUE(cashier);
  EXPECT_TRUE(save_user(store(), owner_id_, UserRole::supervisor, {*cashier, "Caja 2", "supervisor", std::nullopt, 0, true}));
  EXPECT_EQ(save_user(store(), owner_id_, UserRole::supervisor, {*cashier, "Caja 2", "owner", std::nullopt, 0, true}).error(),
            "Solo el Dueño puede crear o editar cuentas de Dueño.");
}

// A PIN that is absent or only blanks leaves both the hash and the must-change flag as they were,
// and this holds for both forms.
TEST_F(UsersTest, EditKeepsOrReplacesThePin) {
  auto id = create(UserRole::owner, "Marta", "cashier", std::nullopt);
  ASSERT_TRUE(id);
  const std::string first_hash = query_text("SELECT pin_hash FROM users WHERE id = ?1", {*id});

  // Absent or blank PIN: the stored PIN and the must-change flag stay.
  for (std::optional<std::string> pin : {std::optional<std::string>{}, std::optional<std::string>{"   "}}) {
    auto r = save_user(store(), owner_id_, UserRole::owner, {*id, "Marta R.", "cashier", pin, 4.0, true});
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(query_text("SELECT pin_hash FROM users WHERE id = ?1", {*id}), first_hash);
    EXPECT_EQ(query_int("SELECT must_change_pin FROM users WHERE id = ?1", {*id}), 1);
  }

  // An edit that supplies a PIN replaces the hash with one for the trimmed value and clears
  // must_change_pin. This edit also deactivates the account.
  auto r = save_user(store(), owner_id_, UserRole::owner, {*id, "Marta R.", "supervisor", " 2468 ", 5.0, false});
  ASSERT_TRUE(r) << r.error();
  // SQLite renders the REAL commission as 5.0 when it concatenates. The result shows active = 0
  // and must_change_pin = 0.
  EXPECT_EQ(query_text("SELECT role || '|' || commission_pct || '|' || active || '|' || must_change_pin "
                       "FROM users WHERE id = ?1", {*id}),
            "supervisor|5.0|0|0");
  EXPECT_TRUE(verify_pin_hash("2468", query_text("SELECT pin_hash FROM users WHERE id = ?1", {*id})));
  // A deactivated account is refused with its own message even when the PIN is correct.
  EXPECT_EQ(login_with_pin(store(), *id, "2468", "Caja #1").error(), "Este usuario está desactivado.");
}

// A seller may be created with an empty PIN, which a cashier may not. A PIN that is given must
// still meet the length rule, and even a valid PIN does not let a seller log in.
TEST_F(UsersTest, SellerPinRules) {
  auto seller = create(UserRole::owner, "Vendedora", "seller", "");
  ASSERT_TRUE(seller) << seller.error();
  EXPECT_EQ(save_user(store(), owner_id_, UserRole::owner, {*seller, "Vendedora", "seller", "12", 5, true}).error(),
            "El PIN debe tener mínimo 4 dígitos.");

  auto with_pin = create(UserRole::owner, "Vendedor", "seller", "5555");
  ASSERT_TRUE(with_pin);
  EXPECT_EQ(login_with_pin(store(), *with_pin, "5555", "Caja #1").error(),
            "Los vendedores de piso se seleccionan en caja para comisiones y no inician sesión como cajeros.");
}

TEST_F(UsersTest, SavesAndLoginsLeaveAuditRows) {
  auto id = create(UserRole::owner, " Ana ", "cashier", "1234");
  ASSERT_TRUE(id);
  ASSERT_TRUE(save_user(store(), owner_id_, UserRole::owner, {*id, "Ana", "cashier", std::nullopt, 0, true}));
  // The wrong PIN produces no row in the expected list below, so a failed login leaves no audit
  // record.
  ASSERT_FALSE(login_with_pin(store(), *id, "9999", "Caja #1"));  // a failure writes nothing
  ASSERT_TRUE(login_with_pin(store(), *id, "1234", "Caja Norte"));

  // USER_CREATE carries the trimmed name, USER_UPDATE carries the id, and LOGIN is filed under the
  // user who logged in, with the terminal name in its details.
  const std::vector<AuditRow> expected = {
      {owner_id_, "USER_CREATE", "Creado usuario Ana"},
      {owner_id_, "USER_UPDATE", "Editado usuario #" + std::to_string(*id)},
      {*id, "LOGIN", "Inicio de sesión con PIN (Caja Norte)"},
  };
  EXPECT_EQ(audit(), expected);
}

// A user_upsert event goes into sync_outbox only once cloud_enabled is "1". The account created
// before that leaves the outbox at zero.
TEST_F(UsersTest, UserEventsOnlyWhileCloudSyncIsOn) {
  ASSERT_TRUE(create(UserRole::owner, "Sin nube", "cashier", "1234"));
  EXPECT_EQ(query_int("SELECT COUNT(*) FROM sync_outbox"), 0);
  ASSERT_TRUE(set_sync_meta(conn(), "cloud_enabled", "1"));
  auto id = create(UserRole::owner, "Con nube", "cashier", "1234");
  ASSERT_TRUE(id);
  EXPECT_EQ(query_int("SELECT COUNT(*) FROM sync_outbox WHERE event_type = 'user_upsert'"), 1);
  // The actor is built by hand rather than by logging in; change_my_pin reads the account by the
  // actor's id.
  ActiveUser actor{*id, "Con nube", UserRole::cashier, false, 0};
  ASSERT_TRUE(change_my_pin(store(), actor, "1234", "4321"));
  EXPECT_EQ(query_int("SELECT COUNT(*) FROM sync_outbox WHERE event_type = 'user_upsert'"), 2);
}

// Refused changes leave must_change_pin at 1. A success returns the refreshed user with the flag
// cleared, the new PIN is stored trimmed, and the old one stops working.
TEST_F(UsersTest, ChangeMyPin) {
  auto user = login_with_pin(store(), owner_id_, kSeedOwnerPin, "Caja #1");
  ASSERT_TRUE(user);

  EXPECT_EQ(change_my_pin(store(), *user, kSeedOwnerPin, " 12 ").error(), "El nuevo PIN debe tener al menos 4 dígitos.");
  EXPECT_EQ(change_my_pin(store(), *user, kSeedOwnerPin, "98x6").error(), "El nuevo PIN debe tener solo números (0-9).");
  EXPECT_EQ(change_my_pin(store(), *user, "0000", "9876").error(), "El PIN actual no coincide.");
  EXPECT_EQ(query_int("SELECT must_change_pin FROM users WHERE id = ?1", {owner_id_}), 1);

  auto changed = change_my_pin(store(), *user, kSeedOwnerPin, " 9876 ");
  ASSERT_TRUE(changed) << changed.error();
  EXPECT_FALSE(changed->must_change_pin);
  EXPECT_EQ(changed->id, owner_id_);
  EXPECT_EQ(query_int("SELECT must_change_pin FROM users WHERE id = ?1", {owner_id_}), 0);
  EXPECT_TRUE(login_with_pin(store(), owner_id_, "9876", "Caja #1"));
  EXPECT_EQ(login_with_pin(store(), owner_id_, kSeedOwnerPin, "Caja #1").error(), "PIN incorrecto.");
  // The failed login just before this adds no row, so the last row is the successful login that
  // came before it.
  EXPECT_EQ(audit().back(), (AuditRow{owner_id_, "LOGIN", "Inicio de sesión con PIN (Caja #1)"}));

  // An id with no users row passes the store's raw query error up, not "Usuario no encontrado.".
  ActiveUser ghost{4242, "Nadie", UserRole::cashier, false, 0};
  EXPECT_EQ(change_my_pin(store(), ghost, "1234", "5678").error(), "Query returned no rows");
}

TEST_F(UsersTest, LoginRefusals) {
  EXPECT_EQ(login_with_pin(store(), 999, "1234", "Caja #1").error(), "Usuario no encontrado.");

  auto id = create(UserRole::owner, "Rara", "cashier", "1234");
  ASSERT_TRUE(id);
  // A role text the program does not know (written around the CHECK).
  exec("PRAGMA ignore_check_constraints = ON; UPDATE users SET role = 'Cashier' WHERE id = " + std::to_string(*id) +
       "; PRAGMA ignore_check_constraints = OFF;");
  // The PIN is checked before the role text is read. A wrong PIN reports "PIN incorrecto.", and
  // only the right PIN reaches "Rol inválido".
  EXPECT_EQ(login_with_pin(store(), *id, "0000", "Caja #1").error(), "PIN incorrecto.");
  EXPECT_EQ(login_with_pin(store(), *id, "1234", "Caja #1").error(), "Rol inválido");

  // A stored hash that is not a PHC string is a wrong PIN, not a crash.
  exec("UPDATE users SET role = 'cashier', pin_hash = 'basura' WHERE id = " + std::to_string(*id));
  // A stored hash that cannot be parsed counts as a failed verification.
  EXPECT_EQ(login_with_pin(store(), *id, "1234", "Caja #1").error(), "PIN incorrecto.");
}

// The throttle gets a fake clock that the test moves by hand; TearDown restores the real one.
TEST_F(UsersTest, FiveWrongPinsLockTheUserForThirtySeconds) {
  auto now = std::chrono::steady_clock::time_point{} + 1000s;
  login_throttle().set_clock([&now] { return now; });
  auto other = create(UserRole::owner, "Otra", "cashier", "1234");
  ASSERT_TRUE(other);

  // All five failures happen at the same instant, so the lock is timed from that instant.
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(login_with_pin(store(), owner_id_, "0000", "Caja #1").error(), "PIN incorrecto.") << i;
  }
  const char* locked = "Demasiados intentos fallidos. Espere 30 segundos e intente de nuevo.";
  // While the account is locked, even the right PIN is refused with the lock message.
  EXPECT_EQ(login_with_pin(store(), owner_id_, kSeedOwnerPin, "Caja #1").error(), locked);
  EXPECT_TRUE(login_with_pin(store(), *other, "1234", "Caja #1")) << "the limit is per user";

  // At 29 s after the fifth failure the account is still locked. At exactly 30 s it is free again,
  // so the lock ends once 30 s have passed.
  now += 29s;
  EXPECT_EQ(login_with_pin(store(), owner_id_, kSeedOwnerPin, "Caja #1").error(), locked);
  now += 1s;
  EXPECT_TRUE(login_with_pin(store(), owner_id_, kSeedOwnerPin, "Caja #1"));

  // A correct PIN clears the count: four more failures do not lock.
  for (int i = 0; i < 4; ++i) ASSERT_FALSE(login_with_pin(store(), owner_id_, "0000", "Caja #1"));
  // The success at 30 s reset the count, so four more failures leave the account open.
  EXPECT_TRUE(login_with_pin(store(), owner_id_, kSeedOwnerPin, "Caja #1"));
}

// Only an owner may create owners, so the store must never lose its last
// active owner: the save that would take the role away or deactivate it is
// refused and writes nothing, while a second active owner makes the same
// edit possible.
TEST_F(UsersTest, LastActiveOwnerKeepsRoleAndActiveFlag) {
  // Each refused edit would either take the owner role away or clear active for the only active
  // owner.
  const std::string name = "Dueño / Administrador";
  struct Case {
    const char* what;
    SaveUserInput edit;
  };
  const Case refused[] = {
      {"demoted to supervisor", {owner_id_, name, "supervisor", std::nullopt, 0, true}},
      {"demoted to seller", {owner_id_, name, "seller", std::nullopt, 0, true}},
      {"deactivated", {owner_id_, name, "owner", std::nullopt, 0, false}},
      {"demoted and deactivated", {owner_id_, name, "cashier", "2580", 0, false}},
  };
  // The snapshot includes pin_hash, so the refused case that also sets a PIN can be shown to have
  // changed nothing.
  const std::string before = query_text("SELECT role || '|' || active || '|' || pin_hash FROM users WHERE id = ?1",
                                        {owner_id_});
  for (const auto& c : refused) {
    EXPECT_EQ(save_user(store(), owner_id_, UserRole::owner, c.edit).error(), kLastOwnerText) << c.what;
  }
  // An inactive second owner is no owner the store can use.
  auto dormant = create(UserRole::owner, "Socio retirado", "owner", "7777", 0.0, /*active=*/false);
  ASSERT_TRUE(dormant) << dormant.error();
  EXPECT_EQ(save_user(store(), owner_id_, UserRole::owner, refused[0].edit).error(), kLastOwnerText);
  EXPECT_EQ(query_text("SELECT role || '|' || active || '|' || pin_hash FROM users WHERE id = ?1", {owner_id_}), before);
  // The one audit row is the dormant owner's USER_CREATE; none of the five refusals wrote one.
  EXPECT_EQ(audit().size(), 1u) << "only the dormant owner's creation";

  // Renaming the last owner, or re-pinning it, is still an ordinary edit.
  EXPECT_TRUE(save_user(store(), owner_id_, UserRole::owner, {owner_id_, "La Dueña", "owner", "2580", 0, true}));

  // With a second active owner, the same demotion that was refused above now goes through.
  auto partner = create(UserRole::owner, "Socia", "owner", "8888");
  ASSERT_TRUE(partner) << partner.error();
  ASSERT_TRUE(save_user(store(), owner_id_, UserRole::owner, refused[0].edit));
  EXPECT_EQ(query_text("SELECT role FROM users WHERE id = ?1", {owner_id_}), "supervisor");
  // Now the partner is the last one.
  EXPECT_EQ(save_user(store(), *partner, UserRole::owner, {*partner, "Socia", "owner", std::nullopt, 0, false}).error(),
            kLastOwnerText);
}

// What a session's account may still do, read from the users table.
TEST_F(UsersTest, SessionAccountFollowsTheStoredRow) {
  auto cashier = create(UserRole::owner, "Caja", "cashier", "1234", 1.5);
  ASSERT_TRUE(cashier);
  auto now = session_account(conn(), *cashier);
  ASSERT_TRUE(now) << now.error();
  EXPECT_EQ(now->role, UserRole::cashier);
  EXPECT_EQ(now->full_name, "Caja");
  EXPECT_DOUBLE_EQ(now->commission_pct, 1.5);

  ASSERT_TRUE(save_user(store(), owner_id_, UserRole::owner, {*cashier, "Caja", "supervisor", std::nullopt, 1.5, true}));
  EXPECT_EQ(session_account(conn(), *cashier)->role, UserRole::supervisor);

  struct Case {
    const char* what;
    const char* sql;  // applied to the cashier's row
  };
  // These changes are applied in order to the same row: deactivated, then reactivated as a seller,
  // then given a role text the program cannot read, then deleted. Each state on its own ends the
  // session.
  const Case ended[] = {
      {"deactivated", "UPDATE users SET active = 0 WHERE id = ?1"},
      {"made a seller", "UPDATE users SET active = 1, role = 'seller' WHERE id = ?1"},
      {"role unreadable", "UPDATE users SET role = 'Supervisor' WHERE id = ?1"},
      {"deleted", "DELETE FROM users WHERE id = ?1"},
  };
  exec("PRAGMA ignore_check_constraints = ON");
  for (const auto& c : ended) {
    ASSERT_TRUE(conn().execute(c.sql, {*cashier})) << c.what;
    EXPECT_EQ(session_account(conn(), *cashier).error(), kLoginRequiredText) << c.what;
  }
  exec("PRAGMA ignore_check_constraints = OFF");
}

// Fixes the store's command clock at a known instant. Both the users row and every audit row the
// create and login wrote carry that instant, to the second, with a +00:00 offset.
TEST_F(UsersTest, RowsAreStampedWithTheCommandsClock) {
  fix_clock(std::chrono::sys_days{std::chrono::year{2031} / 5 / 17} + 9h + 30min);
  auto id = create(UserRole::owner, "Nueva", "cashier", "1234");
  ASSERT_TRUE(id) << id.error();
  ASSERT_TRUE(login_with_pin(store(), *id, "1234", "Caja #1"));
  EXPECT_EQ(query_text("SELECT created_at FROM users WHERE id = ?1", {*id}), "2031-05-17T09:30:00+00:00");
  // DISTINCT gives a single value, so the USER_CREATE and LOGIN rows share the one stamp.
  EXPECT_EQ(testing::query_column(conn(), "SELECT DISTINCT created_at FROM app_audit_log"),
            std::vector<std::string>{"2031-05-17T09:30:00+00:00"});
}

}  // namespace
}  // namespace carbunex
