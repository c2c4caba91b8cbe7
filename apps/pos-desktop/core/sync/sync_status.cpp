/*
 * Reads this installation's sync settings from sync_meta into the status record the page shows,
 * and cleans server addresses as the user typed them. Each field has its own rule for a missing
 * value: empty text, zero, false or no value. read_cloud_sync_status takes the database lock and
 * runs the locked reader once, so every read, the outbox count included, happens under one lock.
 * The locked reader can also write, because ensure_device_id stores a new id when none is kept.
 */
#include "sync/sync_status.h"

#include <charconv>

#include "app/network_config.h"
#include "base/text.h"
#include "sync/set_aside_events.h"

namespace carbunex {

namespace {

std::string meta_or_empty(const Connection& conn, std::string_view key) {
  auto v = sync_meta_get(conn, key);
  return v ? std::move(*v) : std::string();
}

// Only the empty text counts as unset here: a stored " " comes back as " ".
std::optional<std::string> meta_or_null(const Connection& conn, std::string_view key) {
  auto v = sync_meta_get(conn, key);
  if (!v || v->empty()) return std::nullopt;
  return v;
}

// Only the text side is lowered, and only ASCII A-Z, so the prefix must already be in lower case.
bool starts_with_ignoring_case(std::string_view text, std::string_view lower_prefix) {
  if (text.size() < lower_prefix.size()) return false;
  for (std::size_t i = 0; i < lower_prefix.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != lower_prefix[i]) return false;
  }
  return true;
}

}  // namespace

std::string normalize_cloud_url(std::string_view url) {
  std::string s = trim_text(url);
  while (!s.empty() && s.back() == '/') s.pop_back();
  if (s.empty()) return s;
  // The scheme is read without regard to case: a typed "HTTP://" is the
  // same address, and putting "http://" in front of it would make an
  // address nothing answers.
  for (std::string_view scheme : {std::string_view("http://"), std::string_view("https://")}) {
    if (starts_with_ignoring_case(s, scheme)) return std::string(scheme) + s.substr(scheme.size());
  }
  return "http://" + s;
}

std::string sync_terminal_name(const Connection& conn) {
  return sync_terminal_name(conn, load_network_config().terminal_name);
}

std::int64_t last_pulled_seq(const Connection& conn) {
  auto v = sync_meta_get(conn, "last_pulled_seq");
  if (!v || v->empty()) return 0;
  std::string_view s = *v;
  // An optional sign, then digits only: std::from_chars takes "-" but not "+".
  if (s.front() == '+') s.remove_prefix(1);
  if (s.empty() || s.front() == '+') return 0;
  std::int64_t out = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  // Trailing text ("12a") or a leading space (" 7") ends the parse early. A value out of the int64
  // range sets an error. In every such case the sequence reads as 0.
  if (ec != std::errc() || end != s.data() + s.size()) return 0;
  return out;
}

CloudSyncStatusDto read_cloud_sync_status_locked(const Connection& conn) {
  CloudSyncStatusDto st;
  st.enabled = cloud_sync_enabled(conn);
  st.cloud_url = meta_or_empty(conn, "cloud_url");
  st.store_code = meta_or_empty(conn, "store_code");
  st.device_id = ensure_device_id(conn);
  st.terminal_name = sync_terminal_name(conn);
  st.last_pulled_seq = last_pulled_seq(conn);
  auto pending = conn.query_int("SELECT COUNT(*) FROM sync_outbox WHERE synced_at IS NULL");
  st.pending_outbox_count = pending ? *pending : 0;
  st.last_sync_at = meta_or_null(conn, "last_sync_at");
  st.last_error = meta_or_null(conn, "last_error");
  st.branch_hub_enabled = sync_meta_get(conn, "branch_hub_enabled") == std::optional<std::string>("1");
  st.branch_hub_url = meta_or_empty(conn, "branch_hub_url");
  st.branch_hub_code = meta_or_empty(conn, "branch_hub_code");
  st.branch_last_sync_at = meta_or_null(conn, "branch_last_sync_at");
  st.set_aside_uuids = set_aside_event_uuids(conn);
  st.set_aside_count = static_cast<std::int64_t>(st.set_aside_uuids.size());
  return st;
}

Outcome<CloudSyncStatusDto> read_cloud_sync_status(DbState& db) {
  auto lock = db.lock();
  if (!lock) return fail(lock.error());
  return read_cloud_sync_status_locked(lock->conn());
}

}  // namespace carbunex
