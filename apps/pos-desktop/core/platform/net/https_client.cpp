/*
 * Runs one libcurl easy request per call. perform() does the global set-up once, builds the header
 * list, sets the options and collects the body through on_body, while https_get and https_request
 * only choose whether a body is sent. A GET without a body follows up to ten redirects; a call
 * with a body sends it under the given method and follows none. Transfer failures become Spanish
 * error texts, and any finished exchange, whatever its status, is a reply with status, body and an
 * optional Retry-After.
 */
#include "platform/net/https_client.h"

#include <curl/curl.h>

#include <memory>
#include <mutex>

namespace carbunex {

namespace {

// Cap on the collected reply body (16 MiB); on_body refuses any chunk that would pass it.
constexpr std::size_t kMaxBodyBytes = 16u * 1024u * 1024u;

struct EasyDeleter {
  void operator()(CURL* h) const { curl_easy_cleanup(h); }
};
struct ListDeleter {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};
using EasyHandle = std::unique_ptr<CURL, EasyDeleter>;
using HeaderList = std::unique_ptr<curl_slist, ListDeleter>;

// curl_global_init must run before any easy handle and is not itself thread-safe, so call_once
// makes concurrent first callers wait for one init; a failed init is remembered, and every later
// call fails without trying again.
bool global_init() {
  static std::once_flag once;
  static bool ok = false;
  std::call_once(once, [] { ok = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; });
  return ok;
}

// libcurl hands size*count bytes per chunk; a refused chunk fails the whole request rather than
// leaving a body cut short.
std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto* body = static_cast<std::string*>(user);
  std::size_t n = size * count;
  if (body->size() + n > kMaxBodyBytes) return 0;  // makes curl stop with a write error
  body->append(data, n);
  return n;
}

Outcome<HttpGetReply> perform(const std::string& method, const std::string& url,
                              const std::vector<std::string>& headers, const std::string* body, long timeout_ms) {
  if (!global_init()) return fail("No se pudo iniciar el cliente HTTP.");
  EasyHandle h(curl_easy_init());
  if (!h) return fail("No se pudo iniciar el cliente HTTP.");

  HeaderList list;
  for (const auto& line : headers) {
    // The returned head is the pointer already held once the list has nodes, so release() comes
    // first to keep reset() from freeing the list it is about to hold; on failure the old list
    // stays owned and is freed on return.
    curl_slist* grown = curl_slist_append(list.get(), line.c_str());
    if (grown == nullptr) return fail("No se pudo preparar la petición HTTP.");
    list.release();
    list.reset(grown);
  }

  HttpGetReply reply;
  // libcurl writes its detailed failure text here, and the buffer must live until
  // curl_easy_perform returns.
  char error_buf[CURL_ERROR_SIZE] = {0};
  CURL* c = h.get();
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error_buf);
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  if (body == nullptr) {
    curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(c, CURLOPT_MAXREDIRS, 10L);
  } else {
    // POSTFIELDS does not copy the body, so `body` must stay alive through curl_easy_perform;
    // CUSTOMREQUEST only replaces the method word that is sent.
    curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, method.c_str());
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, body->data());
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body->size()));
  }
  // Only the web: a configured address must not read local files.
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  // One limit for the whole transfer: connecting, TLS, sending and the reply body.
  curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, timeout_ms);
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);  // no SIGALRM: this runs on worker threads
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(c, CURLOPT_ACCEPT_ENCODING, "");  // whatever compression curl was built with
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &reply.body);
  if (list) curl_easy_setopt(c, CURLOPT_HTTPHEADER, list.get());

  CURLcode rc = curl_easy_perform(c);
  if (rc != CURLE_OK) {
    // The error buffer is more specific than the generic text for the code, so it wins when
    // libcurl filled it.
    std::string msg = error_buf[0] != '\0' ? error_buf : curl_easy_strerror(rc);
    return fail("Error HTTP: " + msg);
  }
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &reply.status);
  curl_off_t retry_after = 0;
  // libcurl reports 0 when there is no usable Retry-After, so only a positive value is kept.
  if (curl_easy_getinfo(c, CURLINFO_RETRY_AFTER, &retry_after) == CURLE_OK && retry_after > 0) {
    reply.retry_after_seconds = static_cast<long>(retry_after);
  }
  return reply;
}

}  // namespace

Outcome<HttpGetReply> https_get(const std::string& url, const std::vector<std::string>& headers, long timeout_ms) {
  return perform("GET", url, headers, nullptr, timeout_ms);
}

Outcome<HttpGetReply> https_request(const std::string& method, const std::string& url,
                                    const std::vector<std::string>& headers, const std::string& body,
                                    long timeout_ms) {
  // Only an empty-bodied GET takes the redirect-following GET path; a POST with an empty body
  // still sends a zero-length body.
  if (method == "GET" && body.empty()) return perform(method, url, headers, nullptr, timeout_ms);
  return perform(method, url, headers, &body, timeout_ms);
}

}  // namespace carbunex
