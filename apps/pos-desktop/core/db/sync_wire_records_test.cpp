// The exchange's records as both sides read them: the client's request body
// reads on the server's terms, and the two array rules word their faults.
#include "db/sync_wire_records.h"

#include <gtest/gtest.h>

#include "sync/cloud_wire.h"

namespace carbunex {
namespace {

// The client's encoder builds the body and the server's counted rule must read it back with every
// envelope field unchanged.
TEST(SyncWireRecords, TheClientsRequestReadsAsTheServerReadsIt) {
  const std::vector<OutboxEnvelope> pushed = {
      {"e-1", "sale_completed", R"({"items":[{"qty":1,"variant_uuid":"V1"}]})", "2026-03-01T10:00:00+00:00"},
      {"e-2", "stock_adjust", "null", "2026-03-01T10:00:01+00:00"},
  };
  // The quotes in the terminal name check that escaping survives the round trip.
  Json body = Json::parse(sync_request_body("dev-1", pushed, 42, "Caja \"1\""));
  SyncRequest read;
  ASSERT_EQ(decode_wire_record(body, read, WireArrays::counted), "");
  EXPECT_EQ(read.device_id, "dev-1");
  EXPECT_EQ(read.terminal_name, "Caja \"1\"");
  EXPECT_EQ(read.last_pulled_seq, 42);
  ASSERT_EQ(read.events.size(), 2u);
  for (std::size_t i = 0; i < pushed.size(); ++i) {
    EXPECT_EQ(read.events[i].event_uuid, pushed[i].event_uuid);
    EXPECT_EQ(read.events[i].event_type, pushed[i].event_type);
    EXPECT_EQ(read.events[i].created_at, pushed[i].created_at);
    // Payloads are compared as dumped text, which works because each payload text is already
    // written in dump's compact form; the text "null" reads as JSON null and dumps back the same.
    EXPECT_EQ(read.events[i].payload.dump(), pushed[i].payload_json);
  }
}

// CloudVariantStock has two members and neither has a default, so both rules need two elements.
// The counted rule rejects one or three elements, naming the full count. The positional rule fails
// only when it reaches the missing stock and ignores the third element.
TEST(SyncWireRecords, EachSideWordsAShortArrayItsOwnWay) {
  struct Case {
    const char* text;
    WireArrays rule;
    std::string fault;
  };
  const Case cases[] = {
      {R"(["V1"])", WireArrays::counted, "invalid length 1, expected struct CloudVariantStock with 2 elements"},
      {R"(["V1"])", WireArrays::positional, "invalid length 1, expected struct CloudVariantStock"},
      {R"(["V1",3,"extra"])", WireArrays::counted, "invalid length 3, expected struct CloudVariantStock with 2 elements"},
      {R"(["V1",3,"extra"])", WireArrays::positional, ""},
      {R"({"stock":3})", WireArrays::positional, "missing field `variant_uuid`"},
      {R"("V1")", WireArrays::counted, "invalid type: string \"V1\", expected struct CloudVariantStock"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    Json v = Json::parse(c.text);
    CloudVariantStock out;
    // The returned text is the first fault, or empty on success.
    EXPECT_EQ(decode_wire_record(v, out, c.rule), c.fault);
  }
}

}  // namespace
}  // namespace carbunex
