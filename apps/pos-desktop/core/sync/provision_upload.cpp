/*
 * Streams a store's initial events to the sync server, choosing between one provisioning request
 * and a stepped upload. Uploader holds each event as its JSON text; while the held total stays
 * under single_request_bytes nothing is sent, and finish posts everything in one request. Once an
 * event would pass that size, begin creates the unfinished store, later adds send batches with the
 * returned code and token, and finish drains the rest and posts the finish call. upload_new_store
 * connects the event builder to the Uploader and must call finish last.
 */
#include "sync/provision_upload.h"

#include <algorithm>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "sync/initial_events.h"

namespace carbunex {

namespace {

constexpr const char* kProvisionRoute = "/api/v1/stores/provision";
constexpr const char* kBeginRoute = "/api/v1/stores/provision/begin";
constexpr const char* kEventsRoute = "/api/v1/stores/provision/events";
constexpr const char* kFinishRoute = "/api/v1/stores/provision/finish";
constexpr const char* kServerTooOld =
    "El servidor de sincronización no admite crear una tienda de este tamaño en varios envíos; actualícelo e "
    "intente de nuevo.";

// decode_field reports a problem as text; an empty text means every member was read.
Outcome<ProvisionCloudResp> decode_provision_reply(const std::string& body) {
  Json value = Json::parse(body, nullptr, false);
  if (value.is_discarded()) return fail("el cuerpo de la respuesta no es JSON válido");
  ProvisionCloudResp out;
  if (std::string err = decode_field(value, out); !err.empty()) return fail(err);
  return out;
}

Outcome<std::int64_t> decode_seq_reply(const std::string& body) {
  Json value = Json::parse(body, nullptr, false);
  // find runs only on an object, so a discarded or non-object reply falls through to the same
  // error.
  auto seq = value.is_object() ? value.find("server_seq") : value.end();
  if (value.is_discarded() || !value.is_object() || seq == value.end() || !seq->is_number_integer()) {
    return fail("falta server_seq en la respuesta");
  }
  return seq->get<std::int64_t>();
}

// The events are kept as their JSON texts: what goes on the wire.
class Uploader {
 public:
  Uploader(const CloudAddress& target, const ProvisionHead& head, const ProvisionLimits& limits)
      : target_(target), head_(head), limits_(limits) {}

  Done add(SyncEventEnvelope&& e) {
    std::string text = envelope_json(e).dump();
    // Example with the default limits: 11.9 MiB held and a 0.2 MiB event would pass 12 MiB, so the
    // store is begun first; the next check then sends one batch of about 2 MiB, and the rest
    // leaves one batch per later add or in finish.
    if (!created_ && pending_bytes_ + text.size() > limits_.single_request_bytes) {
      if (auto begun = begin(); !begun) return begun;
    }
    if (created_ && !pending_.empty() && pending_bytes_ + text.size() > limits_.batch_bytes) {
      if (auto sent = send_batch(); !sent) return sent;
    }
    // The extra byte counts the comma that joins this event to the others in the body.
    pending_bytes_ += text.size() + 1;
    pending_.push_back(std::move(text));
    return {};
  }

  Outcome<ProvisionCloudResp> finish() {
    if (!created_) {
      // Not begun means the whole store fits, so every held event goes in the single provisioning
      // request, with no credentials.
      auto reply = post(kProvisionRoute, body_of(pending_), {});
      if (!reply) return fail(reply.error());
      return decode(*reply);
    }
    while (!pending_.empty()) {
      if (auto sent = send_batch(); !sent) return fail(sent.error());
    }
    auto reply = post(kFinishRoute, "{}", credentials());
    if (!reply) return fail(reply.error());
    auto seq = decode_seq_reply(*reply);
    if (!seq) return fail("Respuesta inválida del servidor Cloud Sync: " + seq.error());
    // The sequence comes from the finish reply and replaces the value the begin reply carried.
    created_->server_seq = *seq;
    return *created_;
  }

 private:
  std::string body_of(const std::vector<std::string>& events) const {
    // Event texts are pasted in as they are, with no second parse; the names go through JSON
    // dumping so quotes and other special characters are escaped.
    std::string body = "{\"device_id\":" + nlohmann::json(head_.device_id).dump() + ",\"initial_events\":[";
    bool first = true;
    for (const auto& e : events) {
      if (!first) body += ',';
      first = false;
      body += e;
    }
    body += "],\"store_name\":" + nlohmann::json(head_.store_name).dump() +
            ",\"terminal_name\":" + nlohmann::json(head_.terminal).dump() + "}";
    return body;
  }

  std::vector<std::pair<std::string, std::string>> credentials() const {
    // Valid only after begin has set created_; before that it would dereference an empty optional.
    return {{"X-Store-Code", created_->store_code}, {"X-Sync-Token", created_->sync_token}};
  }

  // The reply body of a 2xx answer, or the message for anything else.
  Outcome<std::string> post(const char* route, const std::string& body,
                            std::vector<std::pair<std::string, std::string>> headers) const {
    headers.emplace_back("Content-Type", "application/json");
    if (!head_.provision_key.empty()) headers.emplace_back("X-Provision-Key", head_.provision_key);
    auto reply = cloud_request(target_, "POST", route, headers, body, kSyncRequestTimeoutMs);
    if (!reply) return fail("No se pudo conectar al servidor Cloud Sync (" + head_.url + "): " + reply.error());
    if (reply->status == kHttpPayloadTooLarge) return fail(too_large_text(body.size()));
    // A 404 counts as an old server only on the begin route; on other routes it is an ordinary
    // error.
    if (reply->status == 404 && std::string_view(route) == kBeginRoute) return fail(kServerTooOld);
    if (reply->status < 200 || reply->status > 299) return fail("Error del servidor al crear tienda: " + reply->body);
    return std::move(reply->body);
  }

  Outcome<ProvisionCloudResp> decode(const std::string& body) const {
    auto resp = decode_provision_reply(body);
    if (!resp) return fail("Respuesta inválida del servidor Cloud Sync: " + resp.error());
    return resp;
  }

  // The store, unfinished and empty; the events held so far follow in batches.
  Done begin() {
    // The begin body carries the head with an empty event list.
    auto reply = post(kBeginRoute, body_of({}), {});
    if (!reply) return fail(reply.error());
    auto resp = decode(*reply);
    if (!resp) return fail(resp.error());
    // created_ is set only after a reply decodes, so a failed begin leaves the Uploader in
    // single-request mode.
    created_ = std::move(*resp);
    return {};
  }

  Done send_batch() {
    std::vector<std::string> batch;
    std::size_t bytes = 0;
    std::size_t n = 0;
    // The first event is always taken, even one larger than batch_bytes, so an oversized event
    // cannot hold the queue.
    while (n < pending_.size() && (batch.empty() || bytes + pending_[n].size() <= limits_.batch_bytes)) {
      bytes += pending_[n].size() + 1;
      batch.push_back(std::move(pending_[n]));
      ++n;
    }
    // Events leave pending_ before the post; a failed post ends the upload through the returned
    // error.
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(n));
    // min keeps the unsigned count from wrapping below zero.
    pending_bytes_ -= std::min(pending_bytes_, bytes);
    auto reply = post(kEventsRoute, body_of(batch), credentials());
    if (!reply) return fail(reply.error());
    return {};
  }

  // Held by reference: the three arguments must outlive the Uploader, as they do inside
  // upload_new_store.
  const CloudAddress& target_;
  const ProvisionHead& head_;
  const ProvisionLimits& limits_;
  std::vector<std::string> pending_;
  std::size_t pending_bytes_ = 0;
  std::optional<ProvisionCloudResp> created_;
};

}  // namespace

Outcome<ProvisionCloudResp> upload_new_store(const CloudAddress& target, const ProvisionHead& head,
                                             const Connection& snapshot, const Clock& clock,
                                             const ProvisionLimits& limits) {
  Uploader uploader(target, head, limits);
  // Each built event goes straight to add, and add's error is handed back to the streaming
  // builder.
  InitialEventSink sink = [&](SyncEventEnvelope&& e) { return uploader.add(std::move(e)); };
  if (auto built = stream_initial_events(Store{snapshot, clock}, sink); !built) return fail(built.error());
  return uploader.finish();
}

}  // namespace carbunex
