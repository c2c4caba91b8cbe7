/*
 * Tests one command descriptor, echo_sale, which is built from a small argument record, a reply
 * record and a body, along each path it can take. The fixture calls the descriptor's run() with a
 * CommandContext made from the test database, a session, a scripted forwarder and a fixed clock.
 * By default the body runs here and writes an audit row. Once the network configuration is set to
 * client_terminal, the call goes to the forwarder instead. serve_rpc is called directly with
 * snake_case params, and camel_case is checked on its own.
 */
#include "commands/command_descriptor.h"

#include <gtest/gtest.h>

#include "app/network_config.h"
#include "db/audit_log.h"
#include "db/test_support.h"

namespace carbunex {

// A command's records as every group declares them.
struct EchoArgs {
  std::int64_t sale_id = 0;
  std::string reason;
  // Optional, so leaving the key out is not an error, and it comes back as null in the encoded
  // reply.
  std::optional<std::string> note;
};
// These field names serve both directions. The page sends them in camelCase (saleId), while RPC
// params and the encoded reply keep the snake_case names written here, as the tests below check.
constexpr auto fields(const EchoArgs*) {
  return record("EchoArgs", field("sale_id", &EchoArgs::sale_id), field("reason", &EchoArgs::reason),
                field("note", &EchoArgs::note));
}

struct EchoReply {
  std::int64_t sale_id = 0;
  std::string stamped_at;
  std::optional<std::string> note;
};
constexpr auto fields(const EchoReply*) {
  return record("EchoReply", field("sale_id", &EchoReply::sale_id), field("stamped_at", &EchoReply::stamped_at),
                field("note", &EchoReply::note));
}

namespace {

// Writes one ECHO audit row and stamps the reply with s.store().now(). The tests expect the
// fixture's fixed clock here, so the reply and the audit row carry the same timestamp.
Outcome<EchoReply> echo_body(const CommandScope& s, const EchoArgs& a) {
  write_audit_log(s.store(), std::nullopt, "ECHO", a.reason);
  return EchoReply{a.sale_id, s.store().now(), a.note};
}

// Declared with kNoGuard, so every test here runs it with an empty session.
constexpr CommandDescriptor kEcho = command<EchoArgs, EchoReply, echo_body>("echo_sale", kNoGuard);

// The main register as a secondary register sees it: records what it was
// asked and answers what the test says.
class ScriptedMainRegister : public Forwarder {
 public:
  // Ignores the config, the session and the needs_session flag. It keeps the last method and
  // params so a test can inspect what was sent, and returns reply_ whatever it holds.
  Outcome<Json> forward(const LocalNetworkConfig&, SessionState&, std::string_view method, const Json& params,
                        bool) override {
    method_ = std::string(method);
    params_ = params;
    return reply_;
  }
  std::string method_;
  Json params_;
  Json reply_;
};

using testing::StoreDbTest;
using testing::query_column;

class CommandDescriptorTest : public StoreDbTest {
 protected:
  void SetUp() override {
    StoreDbTest::SetUp();
    lock_.reset();  // the runner takes the lock itself
  }
  // Builds a fresh CommandCall for each run, so no call state carries over to the next one. The
  // false stands where Dispatcher::invoke passes options.allowed_before_pin_change.
  Outcome<std::string> run(const char* args_json) {
    Json args = Json::parse(args_json);
    CommandContext ctx{db(), session_, main_, fixed_};
    CommandCall call(ctx, kEcho.name, args, kEcho.guard, false, &kEcho);
    return kEcho.run(call);
  }
  SessionState session_;
  ScriptedMainRegister main_;
  // A fixed instant at 15:00 UTC. The tests expect the stamp ending T15:00:00+00:00 from it, in
  // the reply and in the audit row.
  FixedClock fixed_{std::chrono::sys_days{std::chrono::year{2026} / 3 / 14} + std::chrono::hours{15}};
};

TEST_F(CommandDescriptorTest, PageArgumentsAreCamelCaseAndStrict) {
  struct Case {
    const char* args;
    const char* error;
  };
  // The page's keys are accepted only in camelCase: snake_case sale_id is reported as a missing
  // saleId rather than taken as an alias. The string "5" is not converted to an integer.
  const Case kCases[] = {
      {R"({"reason": "x"})", "command echo_sale missing required key saleId"},
      {R"({"saleId": "5", "reason": "x"})",
       "invalid args `saleId` for command `echo_sale`: invalid type: string \"5\", expected i64"},
      {R"({"sale_id": 5, "reason": "x"})", "command echo_sale missing required key saleId"},
  };
  for (const auto& c : kCases) {
    auto out = run(c.args);
    ASSERT_FALSE(out) << c.args;
    EXPECT_EQ(out.error(), c.error);
  }
}

TEST_F(CommandDescriptorTest, BodyRunsUnderTheLockWithTheCommandsClock) {
  auto out = run(R"({"saleId": 5, "reason": "prueba"})");
  ASSERT_TRUE(out) << out.error();
  // The reply text keeps the record's own field order and snake_case names, and writes a missing
  // optional as null.
  EXPECT_EQ(*out, R"({"sale_id":5,"stamped_at":"2026-03-14T15:00:00+00:00","note":null})");
  // The lock is free again once run() has returned, so the test can take it to read the audit row.
  auto lock = db().lock();
  ASSERT_TRUE(lock);
  EXPECT_EQ(query_column(lock->conn(), "SELECT created_at FROM app_audit_log WHERE action = 'ECHO'"),
            std::vector<std::string>{"2026-03-14T15:00:00+00:00"});
}

TEST_F(CommandDescriptorTest, SecondaryRegisterForwardsSnakeCaseParamsAndReadsTheReplyAsTheRecord) {
  LocalNetworkConfig cfg = default_network_config();
  cfg.mode = NetworkMode::client_terminal;
  // From here on, run() sends the call to main_ instead of running echo_body.
  ASSERT_TRUE(write_local_network_config_json(cfg));

  main_.reply_ = Json{{"note", "n"}, {"sale_id", 9}, {"stamped_at", "t"}};
  auto out = run(R"({"saleId": 9, "reason": "r", "note": "n"})");
  ASSERT_TRUE(out) << out.error();
  EXPECT_EQ(main_.method_, "echo_sale");
  // The forwarded params are the decoded record re-encoded under snake_case names. The Json object
  // prints its keys sorted, which gives note, reason, sale_id.
  EXPECT_EQ(main_.params_.dump(), R"({"note":"n","reason":"r","sale_id":9})");
  EXPECT_EQ(*out, R"({"sale_id":9,"stamped_at":"t","note":"n"})");  // the page's field order

  // A string sale_id cannot be decoded as EchoReply. The error names the method and carries the
  // decoder's detail.
  main_.reply_ = Json{{"sale_id", "nueve"}};
  out = run(R"({"saleId": 9, "reason": "r"})");
  ASSERT_FALSE(out);
  EXPECT_EQ(out.error(), "Error de formato RPC (echo_sale): invalid type: string \"nueve\", expected i64");
}

TEST_F(CommandDescriptorTest, MainRegisterServesTheSameBodyFromRpcParams) {
  Json params = Json{{"note", nullptr}, {"reason", "rpc"}, {"sale_id", 3}};
  CommandContext ctx{db(), session_, main_, fixed_};
  CommandCall call(ctx, kEcho.name, params, kEcho.guard, false, &kEcho);
  // serve_rpc takes the snake_case params directly and answers with a Json object rather than
  // text. A null note stays null.
  auto out = kEcho.serve_rpc(call, params);
  ASSERT_TRUE(out) << out.error();
  EXPECT_EQ(out->dump(), R"({"note":null,"sale_id":3,"stamped_at":"2026-03-14T15:00:00+00:00"})");
}

TEST(CommandNames, CamelCaseOfTheRecordsNames) {
  const std::pair<const char*, const char*> kCases[] = {
      {"sale_id", "saleId"}, {"req", "req"}, {"requested_change_usd", "requestedChangeUsd"}, {"", ""}};
  // Each underscore is dropped and the letter after it is raised. A name with no underscore, and
  // the empty string, come back unchanged.
  for (auto [snake, camel] : kCases) EXPECT_EQ(command_detail::camel_case(snake), camel);
}

}  // namespace
}  // namespace carbunex
