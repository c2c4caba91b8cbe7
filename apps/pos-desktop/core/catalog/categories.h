// Product categories: the list with the number of products naming each one,
// creating a category and deleting one that no product uses. A product names
// its category by text; the match ignores ASCII case and surrounding spaces.
//
// Each body locks the database itself; create and delete are single writes
// (no transaction), followed by their audit row and sync event.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/db_state.h"
#include "auth/roles.h"
#include "db/json_decode.h"

namespace carbunex {

struct CategoryDto {
  std::int64_t id = 0;
  std::string name;
  std::int64_t product_count = 0;
  bool operator==(const CategoryDto&) const = default;
};
OrderedJson to_json(const CategoryDto& c);
std::string decode_field(const Json& v, CategoryDto& out);

// Ordered by name, case ignored.
Outcome<std::vector<CategoryDto>> list_categories(DbState& db);
Outcome<CategoryDto> create_category(DbState& db, const ActiveUser& user, std::string_view name);
Done delete_category(DbState& db, const ActiveUser& user, std::int64_t id);

}  // namespace carbunex
