#include "platform/net/http_framing.h"

#include "platform/net/http_text.h"

namespace carbunex {

namespace {

// Head lines must be text: a line that is not valid UTF-8 is unreadable.
bool valid_utf8(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    auto c = static_cast<unsigned char>(s[i]);
    std::size_t extra = 0;
    std::uint32_t cp = 0;
    if (c < 0x80) {
      ++i;
      continue;
    } else if ((c & 0xE0) == 0xC0) {
      extra = 1;
      cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      extra = 2;
      cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      extra = 3;
      cp = c & 0x07;
    } else {
      return false;
    }
    if (i + extra >= s.size()) return false;  // cut off at the end
    for (std::size_t k = 1; k <= extra; ++k) {
      auto cc = static_cast<unsigned char>(s[i + k]);
      if ((cc & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (cc & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
    if ((extra == 1 && cp < 0x80) || (extra == 2 && cp < 0x800) || (extra == 3 && cp < 0x10000) ||
        (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) {
      return false;
    }
    i += extra + 1;
  }
  return true;
}

// An unsigned decimal, an optional leading '+' allowed; anything else,
// overflow included, reads as 0.
std::uint64_t parse_content_length(std::string_view v) {
  if (!v.empty() && v.front() == '+') v.remove_prefix(1);
  if (v.empty()) return 0;
  std::uint64_t n = 0;
  for (char c : v) {
    if (c < '0' || c > '9') return 0;
    auto d = static_cast<std::uint64_t>(c - '0');
    if (n > (UINT64_MAX - d) / 10) return 0;
    n = n * 10 + d;
  }
  return n;
}

// Header texts go out on one line each; a CR or LF inside would split it.
std::string header_safe(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (char c : s) {
    if (c != '\r' && c != '\n') out.push_back(c);
  }
  return out;
}

}  // namespace

std::optional<std::string> HttpRequest::header(std::string_view lower_name) const {
  for (auto it = headers.rbegin(); it != headers.rend(); ++it) {
    if (it->first == lower_name) return it->second;
  }
  return std::nullopt;
}

std::size_t HttpRequest::header_count(std::string_view lower_name) const {
  std::size_t n = 0;
  for (const auto& h : headers) n += h.first == lower_name ? 1 : 0;
  return n;
}

std::string http_status_line(int status) {
  const char* reason = "Unknown";
  switch (status) {
    case 200: reason = "OK"; break;
    case 201: reason = "Created"; break;
    case 204: reason = "No Content"; break;
    case 400: reason = "Bad Request"; break;
    case 401: reason = "Unauthorized"; break;
    case 403: reason = "Forbidden"; break;
    case 404: reason = "Not Found"; break;
    case 405: reason = "Method Not Allowed"; break;
    case 409: reason = "Conflict"; break;
    case 413: reason = "Payload Too Large"; break;
    case 429: reason = "Too Many Requests"; break;
    case 500: reason = "Internal Server Error"; break;
    case 503: reason = "Service Unavailable"; break;
    case 507: reason = "Insufficient Storage"; break;
    default: break;
  }
  return std::to_string(status) + " " + reason;
}

std::string format_http_head(const HttpResponse& r) {
  std::string out;
  out.reserve(192);
  out += "HTTP/1.1 ";
  out += http_status_line(r.status);
  out += "\r\nContent-Type: ";
  out += header_safe(r.content_type);
  out += "\r\nContent-Length: ";
  out += std::to_string(r.body.size());
  out += "\r\n";
  for (const auto& [name, value] : r.extra_headers) {
    out += header_safe(name);
    out += ": ";
    out += header_safe(value);
    out += "\r\n";
  }
  out += "Connection: close\r\n\r\n";
  return out;
}

std::string format_http_response(const HttpResponse& r) {
  std::string out = format_http_head(r);
  out += r.body;
  return out;
}

std::size_t HttpHeadReader::feed(std::string_view bytes) {
  std::size_t used = 0;
  while (state_ == State::reading && used < bytes.size()) {
    std::string_view rest = bytes.substr(used);
    std::size_t lf = rest.find('\n');
    std::size_t take = lf == std::string_view::npos ? rest.size() : lf + 1;
    head_bytes_ += take;
    if (head_bytes_ > limits_.max_head_bytes) {
      refuse(HeadRefusal::head_too_large);
      break;
    }
    pending_.append(rest.substr(0, take));
    used += take;
    if (lf == std::string_view::npos) {
      // The line goes on: refuse it as soon as it is longer than any line
      // may be, before it grows further (one CR may still be its end).
      if (pending_.size() > limits_.max_header_line_bytes + 1) refuse(HeadRefusal::line_too_long);
      break;
    }
    read_line(pending_);
    pending_.clear();
  }
  return used;
}

void HttpHeadReader::finish() {
  if (state_ != State::reading) return;
  if (!pending_.empty()) {
    read_line(pending_);
    pending_.clear();
  }
  if (state_ != State::reading) return;
  if (!have_request_line_) {
    refuse(HeadRefusal::empty);
    return;
  }
  state_ = State::complete;
}

void HttpHeadReader::read_line(std::string_view raw) {
  if (!valid_utf8(raw)) return refuse(HeadRefusal::not_utf8);
  std::string_view text = raw;
  while (!text.empty() && (text.back() == '\r' || text.back() == '\n')) text.remove_suffix(1);
  if (text.size() > limits_.max_header_line_bytes) return refuse(HeadRefusal::line_too_long);

  if (!have_request_line_) {
    have_request_line_ = true;
    // Method and path are the first two pieces between white space; a
    // missing one is empty and the protocol version is not looked at.
    std::string_view rest = raw;
    std::string_view pieces[2];
    for (auto& piece : pieces) {
      while (!rest.empty() && is_http_space(rest.front())) rest.remove_prefix(1);
      std::size_t end = 0;
      while (end < rest.size() && !is_http_space(rest[end])) ++end;
      piece = rest.substr(0, end);
      rest.remove_prefix(end);
    }
    request_.method = std::string(pieces[0]);
    request_.path = std::string(pieces[1]);
    return;
  }

  if (text.empty()) {
    state_ = State::complete;
    return;
  }
  if (++header_lines_ > limits_.max_header_count) return refuse(HeadRefusal::too_many_headers);
  std::size_t colon = text.find(':');
  if (colon == std::string_view::npos) return;  // not a header: skipped
  std::string name = ascii_lower(trim_http_space(text.substr(0, colon)));
  std::string value(trim_http_space(text.substr(colon + 1)));
  // A later length replaces an earlier one.
  if (name == "content-length") request_.content_length = parse_content_length(value);
  request_.headers.emplace_back(std::move(name), std::move(value));
}

void HttpHeadReader::refuse(HeadRefusal why) {
  state_ = State::refused;
  refusal_ = why;
}

}  // namespace carbunex
