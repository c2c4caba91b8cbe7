// The exchange records as the client writes and reads them: the request
// body, and the reply read with and without passing over this device's
// own events.
#include "sync/cloud_wire.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace carbunex {
namespace {

// This device is "yo"; it pushed "mio-1" and "mio-2".
const PassedOverEvent kOwnBatch = [](std::string_view device_id, std::string_view event_uuid) {
  // Only device "yo" with uuid "mio-1" or "mio-2" matches, so an own event with another uuid, such
  // as "viejo", keeps its payload.
  return device_id == "yo" && (event_uuid == "mio-1" || event_uuid == "mio-2");
};

// The events text is pasted in raw, between accepted_uuids and variant_stocks, so a broken array
// breaks the whole body. The stock list after it is still decoded and is compared too.
std::string reply_with(const std::string& events) {
  return R"({"ok":true,"store_name":"Tienda","server_seq":9,"has_more":false,"accepted_uuids":["mio-1"],"events":)" +
         events + R"(,"variant_stocks":[{"variant_uuid":"V1","stock":4}]})";
}

// Flattens every decoded member, payloads included as dumped text, into one string, so two replies
// compare with one EXPECT_EQ and a mismatch prints readably.
std::string describe(const CloudSyncResp& r) {
  std::string out = r.store_name + "|" + std::to_string(r.server_seq) + "|" + std::to_string(r.accepted_uuids.size());
  for (const auto& e : r.events) {
    out += "\n" + std::to_string(e.server_seq) + "," + e.event_uuid + "," + e.device_id + "," + e.terminal_name + "," +
           e.event_type + "," + e.created_at + "," + e.payload.dump();
  }
  for (const auto& s : r.variant_stocks) out += "\n" + s.variant_uuid + "=" + std::to_string(s.stock);
  return out;
}

TEST(CloudWire, OwnEventsOfTheBatchAreReadWithoutTheirPayloads) {
  struct Case {
    const char* name;
    std::string events;
    std::vector<bool> payload_null;  // with the batch passed over
  };
  // The expected flags show that an own batch event loses its payload only when it is an object
  // whose ids come before its payload and appear once. Case four (ids after the payload), case
  // five (device_id repeated as "otro") and case six (an array) keep it.
  const Case cases[] = {
      {"own and foreign",
       R"([{"server_seq":1,"event_uuid":"mio-1","device_id":"yo","terminal_name":"Caja","event_type":"sale_completed","created_at":"t","payload":{"items":[{"qty":1}],"n":[1,2,{"a":null}]}},
           {"server_seq":2,"event_uuid":"suyo","device_id":"otro","terminal_name":"Caja 2","event_type":"sale_completed","created_at":"t","payload":{"x":1}}])",
       {true, false}},
      {"own device, not in the batch",
       R"([{"server_seq":3,"event_uuid":"viejo","device_id":"yo","terminal_name":"Caja","event_type":"stock_adjust","created_at":"t","payload":{"qty_delta":-1}}])",
       {false}},
      {"a scalar payload", R"([{"server_seq":4,"event_uuid":"mio-2","device_id":"yo","terminal_name":"Caja","event_type":"x","created_at":"t","payload":"texto"}])",
       {true}},
      {"payload before the ids", R"([{"payload":{"x":1},"server_seq":5,"event_uuid":"mio-1","device_id":"yo","terminal_name":"Caja","event_type":"x","created_at":"t"}])",
       {false}},
      {"device id repeated after the payload",
       R"([{"server_seq":6,"event_uuid":"mio-1","device_id":"yo","terminal_name":"Caja","event_type":"x","created_at":"t","payload":{"x":1},"device_id":"otro"}])",
       {false}},
      {"an event given as an array", R"([[7,"mio-1","yo","Caja","x",{"x":1},"t"]])", {false}},
  };
  for (const auto& c : cases) {
    const std::string body = reply_with(c.events);
    // Each body is decoded twice: plainly, and with the batch predicate. The two results must
    // differ only in the flagged payloads.
    auto plain = decode_cloud_sync_resp(body);
    auto passed = decode_cloud_sync_resp(body, kOwnBatch);
    ASSERT_TRUE(plain) << c.name << ": " << plain.error();
    ASSERT_TRUE(passed) << c.name << ": " << passed.error();
    ASSERT_EQ(passed->events.size(), c.payload_null.size()) << c.name;
    // The plain decode, with the flagged payloads set to null, is what the passed-over decode must
    // equal member for member.
    CloudSyncResp expected = *plain;
    for (std::size_t i = 0; i < c.payload_null.size(); ++i) {
      // None of the plain payloads is null, so a null in the passed-over result can only come from
      // the passing over.
      EXPECT_FALSE(plain->events[i].payload.is_null()) << c.name << " #" << i;
      if (c.payload_null[i]) expected.events[i].payload = nullptr;
    }
    EXPECT_EQ(describe(*passed), describe(expected)) << c.name;
  }
}

// Every faulty body concerns "mio-1" from "yo", an event in the batch, so passing over it must
// neither hide the fault nor change the error text. The faults are a broken payload, a missing
// payload, a quoted server_seq and text after the reply.
TEST(CloudWire, AFaultyReplyReadsTheSameWhateverIsPassedOver) {
  const std::string faulty[] = {
      reply_with(R"([{"server_seq":1,"event_uuid":"mio-1","device_id":"yo","terminal_name":"C","event_type":"x","created_at":"t","payload":{"x":]}])"),
      reply_with(R"([{"server_seq":1,"event_uuid":"mio-1","device_id":"yo","terminal_name":"C","event_type":"x","created_at":"t"}])"),
      reply_with(R"([{"server_seq":"1","event_uuid":"mio-1","device_id":"yo","terminal_name":"C","event_type":"x","created_at":"t","payload":{}}])"),
      reply_with("[]") + " sobra",
  };
  for (const auto& body : faulty) {
    auto plain = decode_cloud_sync_resp(body);
    auto passed = decode_cloud_sync_resp(body, kOwnBatch);
    ASSERT_FALSE(plain) << body;
    ASSERT_FALSE(passed) << body;
    EXPECT_EQ(passed.error(), plain.error()) << body;
  }
}

// Keys come out sorted at both levels. Each stored payload text is spliced in as JSON, so "null"
// becomes a bare null, and the quote and tab in the terminal name are escaped.
TEST(CloudWire, RequestBodyCarriesTheStoredPayloadsAsTheyAre) {
  std::vector<OutboxEnvelope> events = {
      {"e-1", "sale_completed", R"({"items":[{"qty":1,"variant_uuid":"V1"}],"total_usd":21.25})", "2026-03-01T10:00:00+00:00"},
      {"e-2", "stock_adjust", "null", "2026-03-01T10:00:01+00:00"},
  };
  std::string body = sync_request_body("dev-1", events, 42, "Caja \"1\"\tñ");
  EXPECT_EQ(body,
            R"({"device_id":"dev-1","events":[{"created_at":"2026-03-01T10:00:00+00:00","event_type":"sale_completed",)"
            R"("event_uuid":"e-1","payload":{"items":[{"qty":1,"variant_uuid":"V1"}],"total_usd":21.25}},)"
            R"({"created_at":"2026-03-01T10:00:01+00:00","event_type":"stock_adjust","event_uuid":"e-2","payload":null}],)"
            R"("last_pulled_seq":42,"terminal_name":"Caja \"1\"\tñ"})");
  // Parsing the body back checks that the escaping round-trips to the same terminal name.
  auto parsed = Json::parse(body);
  EXPECT_EQ(parsed["terminal_name"], "Caja \"1\"\tñ");
}

}  // namespace
}  // namespace carbunex
