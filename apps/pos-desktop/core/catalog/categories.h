// Product categories: the list with the number of products naming each one,
// creating a category and deleting one that no product uses. A product names
// its category by text; the match ignores ASCII case and surrounding spaces.
//
// Bodies run on the caller's store under its lock; create and delete write
// their row, audit row and sync event in one transaction, stamped with the
// store's clock.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "auth/roles.h"
#include "base/record.h"
#include "db/store.h"

namespace carbunex {

struct CategoryDto {
  std::int64_t id = 0;
  std::string name;
  std::int64_t product_count = 0;
  bool operator==(const CategoryDto&) const = default;
};
constexpr auto fields(const CategoryDto*) {
  return record("CategoryDto", field("id", &CategoryDto::id), field("name", &CategoryDto::name),
                field("product_count", &CategoryDto::product_count));
}

// Ordered by name, case ignored.
Outcome<std::vector<CategoryDto>> list_categories(const Connection& conn);
Outcome<CategoryDto> create_category(const Store& store, const ActiveUser& user, std::string_view name);
Done delete_category(const Store& store, const ActiveUser& user, std::int64_t id);

}  // namespace carbunex
