// Staff roles, the logged-in user record and the three role lists that
// guards use. Sellers are in no list: they are picked at the counter for
// commissions and never log in.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/json_decode.h"
#include "base/outcome.h"
#include "base/record.h"

namespace carbunex {

enum class UserRole : int { owner = 0, supervisor = 1, cashier = 2, seller = 3 };

std::optional<UserRole> parse_user_role(std::string_view text);
std::string_view role_text(UserRole role);

// A role travels as its text ("cashier"), in page JSON and in RPC alike.
void to_json(Json& j, UserRole role);
void to_json(OrderedJson& j, UserRole role);
std::string decode_field(const Json& v, UserRole& out);

struct ActiveUser {
  std::int64_t id = 0;
  std::string full_name;
  UserRole role = UserRole::cashier;
  bool must_change_pin = false;
  double commission_pct = 0.0;
};

constexpr auto fields(const ActiveUser*) {
  return record("ActiveUser", field("id", &ActiveUser::id), field("full_name", &ActiveUser::full_name),
                field("role", &ActiveUser::role).ts("UserRole"),
                field("must_change_pin", &ActiveUser::must_change_pin),
                field("commission_pct", &ActiveUser::commission_pct));
}

using RoleList = std::span<const UserRole>;
inline constexpr UserRole kOwnerOnly[] = {UserRole::owner};
inline constexpr UserRole kOwnerSupervisor[] = {UserRole::owner, UserRole::supervisor};
inline constexpr UserRole kCounterRoles[] = {UserRole::owner, UserRole::supervisor, UserRole::cashier};

inline constexpr const char* kPermissionDeniedText =
    "Permiso denegado: su rol actual no tiene autorización para esta acción.";
inline constexpr const char* kLoginRequiredText = "Debe iniciar sesión con su PIN antes de realizar esta acción.";
inline constexpr const char* kSessionLockedText = "Sesión bloqueada";

Done check_role_allowed(UserRole role, RoleList allowed);

}  // namespace carbunex
