/*
 * Checks the body reader against literal JSON texts: the nesting cap for arrays and for objects,
 * including brackets that sit inside strings, the object and array forms of a sync request with
 * the fault text of each refusal, the missing or null branch of a pull request, and which peer
 * addresses is_loopback_peer takes as this machine. Each test walks a table of named cases under
 * SCOPED_TRACE, so a failure names its case.
 */
#include "cloud_sync/wire_records.h"

#include <gtest/gtest.h>

#include "cloud_sync/sync_http.h"

namespace carbunex::cloud_sync {
namespace {

// Gives a value exactly `depth` levels deep: nested(2) is "[[]]".
std::string nested(std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }
// Wraps the value 1 in `depth` one-member objects, so objects(2) is {"a":{"a":1}}; objects must
// count against the cap just as arrays do.
std::string objects(std::size_t depth) {
  std::string open, close;
  for (std::size_t i = 0; i < depth; ++i) {
    open += "{\"a\":";
    close += "}";
  }
  return open + "1" + close;
}

TEST(BoundedJson, NestingIsCappedWhereverItHides) {
  struct Case {
    const char* name;
    std::string text;
    bool accepted;
  };
  // The last two cases put a thousand brackets inside a string, one of them after an escaped
  // quote, so a depth count that looked inside strings or ended a string at \" would refuse them.
  const Case cases[] = {
      {"at the cap", nested(kMaxJsonNesting), true},
      {"one beyond", nested(kMaxJsonNesting + 1), false},
      {"objects count too", objects(kMaxJsonNesting + 1), false},
      {"objects at the cap", objects(kMaxJsonNesting), true},
      {"brackets inside strings do not count", "[\"" + std::string(1000, '[') + "\"]", true},
      {"escaped quotes keep the string open", "[\"\\\"" + std::string(1000, '{') + "\"]", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto v = parse_bounded_json(c.text);
    if (c.accepted) {
      EXPECT_TRUE(v.has_value()) << v.error();
    } else {
      EXPECT_FALSE(v.has_value());
    }
  }
  // A million open brackets that are never closed must be refused with the nesting message and not
  // the end-of-input one, so the cap has to be hit while scanning, before the text runs out.
  auto deep = parse_bounded_json(std::string(1'000'000, '['));
  ASSERT_FALSE(deep.has_value());
  EXPECT_EQ(deep.error(), "nesting deeper than 64 levels");
}

TEST(SyncRequestReading, TakesObjectsAndArraysAndRefusesRepeats) {
  struct Case {
    const char* name;
    std::string body;
    std::string fault;  // empty: reads
  };
  // The array form has four places with the events list last and defaulted, so three or four
  // values read and two or five do not. A repeated key inside a payload passes because only the
  // members of records are checked. 9223372036854775808 is one above the largest i64.
  const Case cases[] = {
      {"object without events", R"({"device_id":"d","terminal_name":"t","last_pulled_seq":7})", ""},
      {"unknown members are ignored", R"({"device_id":"d","terminal_name":"t","last_pulled_seq":7,"x":[1,{}]})", ""},
      {"array without its trailing list", R"(["d","t",7])", ""},
      {"array too short", R"(["d","t"])", "invalid length 2, expected struct SyncRequest with 4 elements"},
      {"array too long", R"(["d","t",7,[],1])", "invalid length 5, expected struct SyncRequest with 4 elements"},
      {"repeat inside a payload is the payload's own affair",
       R"({"device_id":"d","terminal_name":"t","last_pulled_seq":0,"events":[{"event_uuid":"a","event_type":"x","created_at":"c","payload":{"k":1,"k":2}}]})",
       ""},
      {"repeat in an event given as an array of records",
       R"(["d","t",0,[{"event_uuid":"a","event_uuid":"a","event_type":"x","created_at":"c","payload":1}]])",
       "duplicate field `event_uuid`"},
      {"repeated unknown member", R"({"device_id":"d","terminal_name":"t","last_pulled_seq":0,"x":1,"x":2})",
       "duplicate field `x`"},
      {"sequence above 64 bits", R"({"device_id":"d","terminal_name":"t","last_pulled_seq":9223372036854775808})",
       "invalid value: integer `9223372036854775808`, expected i64"},
      {"payload missing", R"({"device_id":"d","terminal_name":"t","last_pulled_seq":0,"events":[{"event_uuid":"a","event_type":"x","created_at":"c"}]})",
       "missing field `payload`"},
      {"null payload is a payload", R"({"device_id":"d","terminal_name":"t","last_pulled_seq":0,"events":[["a","x","c",null]]})",
       ""},
      {"text that is not UTF-8", "{\"device_id\":\"\xff\",\"terminal_name\":\"t\",\"last_pulled_seq\":0}", "parse error"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = read_sync_request(c.body);
    if (c.fault.empty()) {
      EXPECT_TRUE(r.has_value()) << r.error();
    } else {
      ASSERT_FALSE(r.has_value());
      // The fault only has to appear somewhere in the error, so the wording the reader puts around
      // it may change.
      EXPECT_NE(r.error().find(c.fault), std::string::npos) << r.error();
    }
  }
}

TEST(BranchPullReading, TheBranchMayBeMissingOrNull) {
  struct Case {
    const char* name;
    std::string body;
    std::optional<std::string> branch;
  };
  // In the array form all three values are given, so "SUC-03" sits second and 4 is since_seq.
  const Case cases[] = {
      {"missing", R"({"package_kind":"branch_report","since_seq":0})", std::nullopt},
      {"null", R"({"package_kind":"branch_report","branch_code":null,"since_seq":0})", std::nullopt},
      {"given", R"({"package_kind":"branch_report","branch_code":"SUC-02","since_seq":0})", "SUC-02"},
      {"array", R"(["branch_report","SUC-03",4])", "SUC-03"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = read_branch_pull_request(c.body);
    ASSERT_TRUE(r.has_value()) << r.error();
    EXPECT_EQ(r->branch_code, c.branch);
  }
}

TEST(ShutdownPeers, OnlyLoopbackAddressesAreThisMachine) {
  const std::pair<const char*, bool> cases[] = {
      {"127.0.0.1:5000", true},     {"127.9.8.7:1", true},   {"[::1]:5000", true},
      {"10.0.0.5:5000", false},     {"192.168.1.20:80", false}, {"[::ffff:127.0.0.1]:5000", false},
      {"[fe80::1]:5000", false},    {"", false},             {"1270.0.0.1:5", false},
  };
  for (const auto& [peer, local] : cases) EXPECT_EQ(is_loopback_peer(peer), local) << peer;
}

}  // namespace
}  // namespace carbunex::cloud_sync
