// Sync server addresses as the client reads them, and an https address
// reaching TLS: a plain HTTP server behind it is a failure told as a value,
// never a reply read in the clear.
#include "sync/cloud_http.h"

#include <gtest/gtest.h>

#include "db/test_support.h"
#include "sync/sync_test_support.h"

namespace carbunex {
namespace {

// Each case gives the parts expected; the cases without a port check the defaults 80 and 443.
TEST(CloudHttp, AddressesAreReadWithTheirSchemePortAndPath) {
  struct Case {
    const char* url;
    bool secure;
    const char* host;
    std::uint16_t port;
    const char* base_path;
  } cases[] = {
      {"http://192.168.1.20:8787", false, "192.168.1.20", 8787, ""},
      {"http://sync.tienda.com", false, "sync.tienda.com", 80, ""},
      {"https://sync.tienda.com", true, "sync.tienda.com", 443, ""},
      {"https://sync.tienda.com:8443/carbunex", true, "sync.tienda.com", 8443, "/carbunex"},
      {"https://[::1]:9000", true, "::1", 9000, ""},
  };
  for (const auto& c : cases) {
    auto a = parse_cloud_address(c.url);
    ASSERT_TRUE(a) << c.url << ": " << a.error();
    EXPECT_EQ(a->secure, c.secure) << c.url;
    EXPECT_EQ(a->host, c.host) << c.url;
    EXPECT_EQ(a->port, c.port) << c.url;
    EXPECT_EQ(a->base_path, c.base_path) << c.url;
  }
  // Each bad address fails a different check: the scheme, an empty host, port 0, and a port above
  // 65535.
  for (const char* bad : {"ftp://h", "https://:80", "https://h:0", "http://h:70000"}) {
    EXPECT_FALSE(parse_cloud_address(bad)) << bad;
  }
}

TEST(CloudHttp, AnHttpsAddressSpeaksTlsOrFails) {
  testing::TempDir dir;
  testing::LocalSyncServer server(dir.path() / "cloud.db");
  ASSERT_TRUE(server.start());
  auto plain = parse_cloud_address(server.url());
  ASSERT_TRUE(plain);
  // The plain address reaches the server, so the port is known to answer.
  auto answered = cloud_request(*plain, "GET", "/health", {}, "", kConnectionTestTimeoutMs);
  ASSERT_TRUE(answered) << answered.error();
  EXPECT_EQ(answered->status, 200);

  // The same port with https: the TLS handshake meets plain HTTP and must fail.
  auto secure = parse_cloud_address("https://127.0.0.1:" + std::to_string(server.port()));
  ASSERT_TRUE(secure);
  for (const char* method : {"GET", "POST"}) {
    // Both GET and POST with a body are tried, each carrying a token header so the test can check
    // it never appears in the error.
    auto refused = cloud_request(*secure, method, "/health", {{"X-Sync-Token", "secreto"}}, method[0] == 'P' ? "{}" : "",
                                 kConnectionTestTimeoutMs);
    ASSERT_FALSE(refused) << method;
    EXPECT_TRUE(refused.error().starts_with("Error HTTP: ")) << refused.error();
    EXPECT_EQ(refused.error().find("secreto"), std::string::npos);
  }
}

}  // namespace
}  // namespace carbunex
