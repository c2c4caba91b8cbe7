// Categories on a real database: the list with product counts (case and
// blanks ignored), creation with its duplicate check and event, and the
// refusal to delete a category that any product still names.

#include "catalog/categories.h"

#include <gtest/gtest.h>

#include "catalog/catalog_test_support.h"

namespace carbunex {
namespace {

using testing::CatalogTest;

// Looks up an id by exact, case-sensitive name through the fixture's count().
class CategoriesTest : public CatalogTest {
 protected:
  std::int64_t id_of(const std::string& name) {
    return count("SELECT id FROM categories WHERE name = ?1", {name});
  }
};

TEST_F(CategoriesTest, ListCountsProductsByNameIgnoringCaseAndBlanks) {
  // Clears the existing categories so the list holds only these three. The 'x' stamp is enough
  // because the list does not read created_at.
  exec("DELETE FROM categories");
  exec("INSERT INTO categories (name, created_at) VALUES ('Calzado', 'x'), ('accesorios', 'x'), ('Camisas', 'x')");
  // "  camisas " and the inactive "CAMISAS" both match Camisas, giving it a count of 2. No product
  // names accesorios.
  add_product("A", "  camisas ");
  add_product("B", "CAMISAS", /*active=*/false);
  add_product("C", "Calzado");
  auto list = list_categories(conn());
  ASSERT_TRUE(list) << list.error();
  std::vector<std::pair<std::string, std::int64_t>> got;
  for (const auto& c : *list) got.emplace_back(c.name, c.product_count);
  // The expected order puts lower-case "accesorios" before "Calzado", so the ordering ignores
  // case.
  EXPECT_EQ(got, (std::vector<std::pair<std::string, std::int64_t>>{
                     {"accesorios", 0}, {"Calzado", 1}, {"Camisas", 2}}));
  // The page JSON has exactly id, name and product_count, in that order.
  EXPECT_EQ(to_json((*list)[0]).dump(),
            R"({"id":)" + std::to_string((*list)[0].id) + R"(,"name":"accesorios","product_count":0})");
}

TEST_F(CategoriesTest, CreateTrimsRefusesDuplicatesAndSendsAnEvent) {
  cloud_on();
  // A product that already names Camisas does not block creating it.
  add_product("Ya existe", "Camisas");
  auto made = create_category(store(), owner_, "  Camisas  ");
  ASSERT_TRUE(made) << made.error();
  EXPECT_EQ(made->name, "Camisas");
  EXPECT_EQ(made->product_count, 0);  // fresh row, whatever products say
  EXPECT_EQ(made->id, id_of("Camisas"));
  // The event payload carries the new row's own sync_uuid and created_at.
  auto payload = Json::parse(text("SELECT payload_json FROM sync_outbox WHERE event_type = 'category_upsert'"));
  EXPECT_EQ(payload["name"], "Camisas");
  EXPECT_EQ(payload["sync_uuid"], text("SELECT sync_uuid FROM categories WHERE name = 'Camisas'"));
  EXPECT_EQ(payload["created_at"], text("SELECT created_at FROM categories WHERE name = 'Camisas'"));
  EXPECT_EQ(column("SELECT details FROM app_audit_log WHERE action = 'CATEGORY_CREATE'"),
            std::vector<std::string>{"Camisas"});

  struct Case {
    const char* name;
    UserRole role;
    std::string message;
  };
  // The duplicate message quotes the name as typed. A supervisor may create but a blank name is
  // refused. A cashier is refused by the role check.
  const Case kCases[] = {
      {"CAMISAS", UserRole::owner, "La categoría 'CAMISAS' ya existe."},
      {"   ", UserRole::supervisor, "Escriba el nombre de la categoría."},
      {"Nueva", UserRole::cashier, kPermissionDeniedText},
  };
  for (const auto& c : kCases) {
    auto r = create_category(store(), as_role(c.role), c.name);
    ASSERT_FALSE(r) << c.name;
    EXPECT_EQ(r.error(), c.message);
  }
  // Only the first Camisas row exists, and Nueva was never written.
  EXPECT_EQ(count("SELECT COUNT(*) FROM categories WHERE lower(name) IN ('camisas', 'nueva')"), 1);
}

TEST_F(CategoriesTest, DeleteOnlyWhenNoProductNamesIt) {
  cloud_on();
  // Ropa and Calzado are not inserted here; they must already be in the fixture's store.
  add_product("Inactiva", " ropa ", /*active=*/false);
  add_product("Activa", "ROPA");
  auto ropa = id_of("Ropa");
  auto r = delete_category(store(), owner_, ropa);
  ASSERT_FALSE(r);
  // The count includes the inactive product and ignores the spacing and case of both names.
  EXPECT_EQ(r.error(), "No se puede eliminar 'Ropa': tiene 2 producto(s) asignado(s).");
  EXPECT_EQ(id_of("Ropa"), ropa);

  auto cashier = delete_category(store(), as_role(UserRole::cashier), id_of("Calzado"));
  ASSERT_FALSE(cashier);
  EXPECT_EQ(cashier.error(), kPermissionDeniedText);

  auto calzado = id_of("Calzado");
  std::string uuid = text("SELECT sync_uuid FROM categories WHERE id = ?1", {calzado});
  ASSERT_TRUE(delete_category(store(), owner_, calzado));
  EXPECT_EQ(count("SELECT COUNT(*) FROM categories WHERE id = ?1", {calzado}), 0);
  auto payload = Json::parse(text("SELECT payload_json FROM sync_outbox WHERE event_type = 'category_delete'"));
  // The delete event holds exactly the removed row's sync_uuid and name.
  EXPECT_EQ(payload, (Json{{"sync_uuid", uuid}, {"name", "Calzado"}}));
  // The second time it is gone.
  auto again = delete_category(store(), owner_, calzado);
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error(), "Categoría no encontrada.");
}

}  // namespace
}  // namespace carbunex
