/*
 * Converts staff roles between the enum and their stored words, and checks a role against an
 * allowed list. parse_user_role and role_text map the same four lower-case words both ways, and
 * JSON encoding and decoding go through them, so a role written out always reads back.
 */
#include "auth/roles.h"

#include <algorithm>

namespace carbunex {

// Matching is exact: "Owner" or " owner" gives none.
std::optional<UserRole> parse_user_role(std::string_view text) {
  if (text == "owner") return UserRole::owner;
  if (text == "supervisor") return UserRole::supervisor;
  if (text == "cashier") return UserRole::cashier;
  if (text == "seller") return UserRole::seller;
  return std::nullopt;
}

std::string_view role_text(UserRole role) {
  switch (role) {
    case UserRole::owner: return "owner";
    case UserRole::supervisor: return "supervisor";
    case UserRole::cashier: return "cashier";
    case UserRole::seller: return "seller";
  }
  // Reached only for a value outside the four enumerators, such as one cast from an int; it then
  // reads as seller.
  return "seller";
}

void to_json(Json& j, UserRole role) { j = std::string(role_text(role)); }
void to_json(OrderedJson& j, UserRole role) { j = std::string(role_text(role)); }

std::string decode_field(const Json& v, UserRole& out) {
  if (!v.is_string()) return invalid_type(v, "variant identifier");
  const std::string& text = v.get_ref<const std::string&>();
  auto role = parse_user_role(text);
  // On any error `out` is left as it was; an empty returned string means the role was read.
  if (!role) return "unknown variant `" + text + "`, expected one of `owner`, `supervisor`, `cashier`, `seller`";
  out = *role;
  return {};
}

Done check_role_allowed(UserRole role, RoleList allowed) {
  // Linear search over the span; an empty list refuses every role.
  if (std::find(allowed.begin(), allowed.end(), role) != allowed.end()) return {};
  return fail(kPermissionDeniedText);
}

}  // namespace carbunex
