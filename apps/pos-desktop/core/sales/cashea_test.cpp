// Cashea receivables on a real store database: the amounts the sale
// recording stores, the list (voided sales left out, newest first), and the
// settlement with its audit row and event, including the refusals that must
// write nothing at all.
#include "sales/cashea.h"

#include <gtest/gtest.h>

#include "db/sync_meta.h"
#include "db/test_support.h"

namespace carbunex {
namespace {

// This is the role check's refusal text, which both the cashier case and the seller case below
// must get word for word.
constexpr const char* kDenied = "Permiso denegado: su rol actual no tiene autorización para esta acción.";

TEST(CasheaAmounts, FinancedAndNetAreRoundedFromTheUnroundedSum) {
  struct Case {
    double sum;
    double mdr;
    double financed;
    double net;
  };
  const Case kCases[] = {
      {70.0, 6.0, 70.0, 65.8},
      {60.0, 6.0, 60.0, 56.4},
      {10.005, 6.0, 10.01, 9.40},  // the net comes from 10.005, not from the rounded 10.01
      {33.333, 7.5, 33.33, 30.83},
      {0.1 + 0.2, 0.0, 0.3, 0.3},
      {25.0, 100.0, 25.0, 0.0},
  };
  for (const auto& c : kCases) {
    // Names the failing case's sum and rate, since one test runs every case.
    SCOPED_TRACE(::testing::Message() << c.sum << " at " << c.mdr << "%");
    CasheaAmounts a = cashea_amounts(c.sum, c.mdr);
    EXPECT_DOUBLE_EQ(a.financed_usd, c.financed);
    EXPECT_DOUBLE_EQ(a.expected_net_usd, c.net);
  }
}

class CasheaTest : public testing::StoreDbTest {
 protected:
  void SetUp() override {
    StoreDbTest::SetUp();
    if (HasFatalFailure()) return;
    // The sales written below name cash register 1, so it is opened before each test runs.
    exec("INSERT INTO cash_registers (opened_by, opened_at) VALUES (1, '2025-03-14T12:00:00+00:00')");
  }

  void exec(std::string_view sql, const std::vector<SqlParam>& params = {}) {
    auto r = conn().execute(sql, params);
    // A failed statement marks the test failed but lets it go on, printing the SQL and the
    // database's text.
    EXPECT_TRUE(r) << sql << ": " << r.error();
  }
  std::int64_t count(std::string_view sql) { return testing::query_count(conn(), sql); }
  std::vector<std::string> column(std::string_view sql) { return testing::query_column(conn(), sql); }
  // A completed sale with its receivable, written as the sale recording does.
  std::int64_t sale_with_receivable(const std::string& ticket, double financed_sum, const std::string& order_ref) {
    exec("INSERT INTO sales (ticket_number, cash_register_id, cashier_id, tariff_applied, bcv_rate_applied, "
         "subtotal_list1_usd, total_usd, total_bs, created_at) "
         "VALUES (?1, 1, 1, 'list1_bcv', 45.0, 100.0, 100.0, 4500.0, '2025-03-14T15:30:45+00:00')",
         {ticket});
    std::int64_t sale_id = conn().last_insert_rowid();
    // The rate of 6.0 and the sale's own timestamp are passed the way the sale recording passes
    // them. The helper returns -1 when the insert failed.
    auto id = insert_cashea_receivable(conn(), {sale_id, order_ref, financed_sum, 6.0, "2025-03-14T15:30:45+00:00"});
    EXPECT_TRUE(id) << id.error();
    return id.value_or(-1);
  }
  std::vector<CasheaReceivableDto> listed() {
    auto rows = list_cashea_receivables(conn());
    EXPECT_TRUE(rows) << rows.error();
    return rows.value_or(std::vector<CasheaReceivableDto>{});
  }
  void cloud_on() { ASSERT_TRUE(set_sync_meta(conn(), "cloud_enabled", "1")); }
  Done settle(const ActiveUser& actor, std::int64_t id, std::string_view note) {
    return settle_cashea_receivable(store(), actor, id, note);
  }

  // Id 1 is the user_id that the audit row check expects; the tests copy this user and change only
  // the role.
  ActiveUser supervisor_{1, "Sofía", UserRole::supervisor, false, 0.0};
};

TEST_F(CasheaTest, SaleRecordingStoresAPendingReceivable) {
  // The order number has spaces around it to show that it is stored trimmed.
  std::int64_t id = sale_with_receivable("CBX-250314153045-001", 70.0, "  ORD-77 ");
  // One concatenated row checks every stored column at once: a net of 70 × 0.94 = 65.8, no
  // settled_at, an empty note and a 36-character sync_uuid.
  EXPECT_EQ(column("SELECT order_ref || '|' || financed_usd || '|' || mdr_percent || '|' || expected_net_usd || '|' "
                   "|| status || '|' || COALESCE(settled_at, 'NULL') || '|' || settlement_note || '|' || created_at "
                   "|| '|' || length(sync_uuid) FROM cashea_receivables"),
            std::vector<std::string>{"ORD-77|70.0|6.0|65.8|pending|NULL||2025-03-14T15:30:45+00:00|36"});

  auto rows = listed();
  ASSERT_EQ(rows.size(), 1u);
  // While settled_at is unset it serializes as null, and the ticket number comes from the joined
  // sale.
  EXPECT_EQ(to_json(rows[0]).dump(),
            "{\"id\":" + std::to_string(id) + ",\"sale_id\":1,\"ticket_number\":\"CBX-250314153045-001\","
            "\"order_ref\":\"ORD-77\",\"financed_usd\":70.0,\"mdr_percent\":6.0,\"expected_net_usd\":65.8,"
            "\"status\":\"pending\",\"settled_at\":null,\"settlement_note\":\"\","
            "\"created_at\":\"2025-03-14T15:30:45+00:00\"}");
  CasheaReceivableDto back;
  // An empty text from decode_field means the JSON decoded without error, and the decoded row must
  // equal the listed one.
  EXPECT_EQ(decode_field(Json::parse(to_json(rows[0]).dump()), back), "");
  EXPECT_EQ(back, rows[0]);
}

TEST_F(CasheaTest, ListIsNewestFirstAndLeavesOutVoidedSales) {
  std::int64_t first = sale_with_receivable("CBX-1", 60.0, "A");
  std::int64_t voided = sale_with_receivable("CBX-2", 20.0, "B");
  std::int64_t third = sale_with_receivable("CBX-3", 30.0, "C");
  // Settling the first receivable lets the list show both states, and its note is stored trimmed
  // to "pagado".
  ASSERT_TRUE(settle(supervisor_, first, " pagado "));
  exec("UPDATE sales SET status = 'voided' WHERE ticket_number = 'CBX-2'");

  auto rows = listed();
  ASSERT_EQ(rows.size(), 2u);
  // The list is ordered by id descending, so the third receivable comes first and the voided
  // second one is absent.
  EXPECT_EQ(rows[0].id, third);
  EXPECT_EQ(rows[0].ticket_number, "CBX-3");
  EXPECT_EQ(rows[0].settled_at, std::nullopt);
  EXPECT_EQ(rows[1].id, first);
  EXPECT_EQ(rows[1].status, "settled");
  EXPECT_TRUE(rows[1].settled_at.has_value());
  EXPECT_EQ(rows[1].settlement_note, "pagado");
  // 60 at 6% gives 0.94 × 60 = 56.4.
  EXPECT_DOUBLE_EQ(rows[1].expected_net_usd, 56.4);
  // The voided sale's receivable is hidden, not changed.
  EXPECT_EQ(column("SELECT status FROM cashea_receivables WHERE id = " + std::to_string(voided)),
            std::vector<std::string>{"pending"});
}

TEST_F(CasheaTest, SettlementStoresTrimmedNoteAuditAndEvent) {
  // With cloud sync on, settling also queues a cashea_settled event.
  cloud_on();
  std::int64_t id = sale_with_receivable("CBX-1", 70.0, "ORD");
  ASSERT_TRUE(settle(supervisor_, id, "  transferencia 123 \n"));

  // The uuid and settled_at are read back so that the expected payload is built from the stored
  // values.
  std::string uuid = column("SELECT sync_uuid FROM cashea_receivables").at(0);
  std::string at = column("SELECT settled_at FROM cashea_receivables").at(0);
  EXPECT_EQ(column("SELECT status || '|' || settlement_note FROM cashea_receivables"),
            std::vector<std::string>{"settled|transferencia 123"});
  EXPECT_EQ(column("SELECT user_id || '|' || action || '|' || details FROM app_audit_log"),
            std::vector<std::string>{"1|CASHEA_SETTLE|Liquidada orden Cashea #" + std::to_string(id)});
  EXPECT_EQ(column("SELECT event_type || ' ' || payload_json FROM sync_outbox"),
            std::vector<std::string>{"cashea_settled {\"cashea_uuid\":\"" + uuid + "\",\"settled_at\":\"" + at +
                                     "\",\"settlement_note\":\"transferencia 123\"}"});

  // Settling again replaces the note and logs the second settlement too.
  ASSERT_TRUE(settle(supervisor_, id, "corregido"));
  EXPECT_EQ(column("SELECT settlement_note FROM cashea_receivables"), std::vector<std::string>{"corregido"});
  EXPECT_EQ(count("SELECT COUNT(*) FROM app_audit_log"), 2);
  EXPECT_EQ(count("SELECT COUNT(*) FROM sync_outbox"), 2);
}

TEST_F(CasheaTest, RefusedSettlementsWriteNothing) {
  cloud_on();
  std::int64_t id = sale_with_receivable("CBX-1", 70.0, "ORD");
  struct Case {
    const char* name;
    UserRole role;
    std::int64_t id;
    std::string message;
  };
  // The role check refuses the two roles before anything is written. An owner passes that check,
  // but id + 50 matches no row, so the update changes 0 rows and the call fails.
  const Case kCases[] = {
      {"cashier", UserRole::cashier, id, kDenied},
      {"seller", UserRole::seller, id, kDenied},
      {"missing receivable", UserRole::owner, id + 50, "Cuenta por cobrar no encontrada."},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    // Each case starts from the supervisor and changes only the role.
    ActiveUser actor = supervisor_;
    actor.role = c.role;
    auto r = settle(actor, c.id, "nota");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), c.message);
  }
  // After all three refusals, the receivable is still pending and no audit row or event exists.
  EXPECT_EQ(column("SELECT status FROM cashea_receivables"), std::vector<std::string>{"pending"});
  EXPECT_EQ(count("SELECT COUNT(*) FROM app_audit_log"), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM sync_outbox"), 0);
}

TEST_F(CasheaTest, NoEventWhileCloudSyncIsOff) {
  std::int64_t id = sale_with_receivable("CBX-1", 70.0, "ORD");
  // An owner may settle, and an empty note is accepted. Without cloud_on, the audit row is written
  // but no event is queued.
  ASSERT_TRUE(settle(ActiveUser{1, "Dueño", UserRole::owner, false, 0.0}, id, ""));
  EXPECT_EQ(count("SELECT COUNT(*) FROM app_audit_log"), 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM sync_outbox"), 0);
}

// The settlement, its audit row and its event carry the command's clock.
TEST_F(CasheaTest, SettlementIsStampedWithTheCommandsClock) {
  cloud_on();
  std::int64_t id = sale_with_receivable("CBX-1", 70.0, "ORD");
  // The Store's clock is fixed after the sale is written, so only the settlement's stamps come
  // from it.
  fix_clock(std::chrono::sys_days{std::chrono::year{2025} / 4 / 2} + std::chrono::hours{9});
  ASSERT_TRUE(settle(supervisor_, id, "ok"));
  // UNION drops duplicates, so a single row proves that settled_at, the audit and outbox
  // created_at and the payload's settled_at are the same text.
  EXPECT_EQ(column("SELECT settled_at FROM cashea_receivables UNION SELECT created_at FROM app_audit_log UNION "
                   "SELECT created_at FROM sync_outbox UNION "
                   "SELECT json_extract(payload_json, '$.settled_at') FROM sync_outbox"),
            std::vector<std::string>{"2025-04-02T09:00:00+00:00"});
}

}  // namespace
}  // namespace carbunex
