#include "auth/roles.h"

#include <algorithm>

namespace carbunex {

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
  return "seller";
}

nlohmann::ordered_json active_user_to_json(const ActiveUser& u) {
  nlohmann::ordered_json j;
  j["id"] = u.id;
  j["full_name"] = u.full_name;
  j["role"] = std::string(role_text(u.role));
  j["must_change_pin"] = u.must_change_pin;
  j["commission_pct"] = u.commission_pct;
  return j;
}

Outcome<ActiveUser> active_user_from_json(const nlohmann::json& v) {
  const nlohmann::json *id, *name, *role, *must, *pct;
  if (v.is_array()) {
    if (v.size() != 5) return fail("invalid length " + std::to_string(v.size()) + ", expected struct ActiveUser with 5 elements");
    id = &v[0]; name = &v[1]; role = &v[2]; must = &v[3]; pct = &v[4];
  } else if (v.is_object()) {
    for (const char* k : {"id", "full_name", "role", "must_change_pin", "commission_pct"}) {
      if (!v.contains(k)) return fail(std::string("missing field `") + k + "`");
    }
    id = &v["id"]; name = &v["full_name"]; role = &v["role"]; must = &v["must_change_pin"]; pct = &v["commission_pct"];
  } else {
    return fail("invalid type, expected struct ActiveUser");
  }
  if (!id->is_number_integer() || !name->is_string() || !role->is_string() || !must->is_boolean() || !pct->is_number()) {
    return fail("invalid type in struct ActiveUser");
  }
  auto r = parse_user_role(role->get<std::string>());
  if (!r) return fail("unknown variant `" + role->get<std::string>() + "`, expected one of `owner`, `supervisor`, `cashier`, `seller`");
  return ActiveUser{id->get<std::int64_t>(), name->get<std::string>(), *r, must->get<bool>(), pct->get<double>()};
}

Done check_role_allowed(UserRole role, RoleList allowed) {
  if (std::find(allowed.begin(), allowed.end(), role) != allowed.end()) return {};
  return fail(kPermissionDeniedText);
}

}  // namespace carbunex
