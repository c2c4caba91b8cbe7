#include "platform/net/http_framing.h"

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
    case 411: reason = "Length Required"; break;
    case 413: reason = "Payload Too Large"; break;
    case 414: reason = "URI Too Long"; break;
    case 429: reason = "Too Many Requests"; break;
    case 431: reason = "Request Header Fields Too Large"; break;
    case 500: reason = "Internal Server Error"; break;
    case 501: reason = "Not Implemented"; break;
    case 503: reason = "Service Unavailable"; break;
    case 505: reason = "HTTP Version Not Supported"; break;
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
    // A line longer than any line may be is refused as that, before it
    // grows further or counts toward the whole head (one CR may still be
    // part of its end).
    std::size_t line_bytes = pending_.size() + take - (lf == std::string_view::npos ? 0 : 1);
    if (line_bytes > limits_.max_header_line_bytes + 1) {
      refuse(have_request_line_ ? HeadRefusal::line_too_long : HeadRefusal::request_line_too_long);
      break;
    }
    head_bytes_ += take;
    if (head_bytes_ > limits_.max_head_bytes) {
      refuse(HeadRefusal::head_too_large);
      break;
    }
    pending_.append(rest.substr(0, take));
    used += take;
    if (lf == std::string_view::npos) break;  // the line goes on in the next bytes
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
  end_head();
}

void HttpHeadReader::read_line(std::string_view raw) {
  if (!valid_utf8(raw)) return refuse(HeadRefusal::not_utf8);
  // The line end: LF, CR LF, or none at the end of the stream. A CR
  // anywhere else is a control byte, which the line's rule refuses.
  std::string_view text = raw;
  if (text.ends_with('\n')) text.remove_suffix(1);
  if (text.ends_with('\r')) text.remove_suffix(1);
  if (text.size() > limits_.max_header_line_bytes) {
    return refuse(have_request_line_ ? HeadRefusal::line_too_long : HeadRefusal::request_line_too_long);
  }

  if (!have_request_line_) {
    if (text.empty()) return;  // a line end left over from an earlier message
    auto line = parse_request_line(text);
    if (!line) return refuse(line.error());
    have_request_line_ = true;
    request_.method = std::string(line->method);
    request_.path = std::string(line->target);
    return;
  }

  if (text.empty()) return end_head();
  if (++header_lines_ > limits_.max_header_count) return refuse(HeadRefusal::too_many_headers);
  auto field = parse_header_line(text);
  if (!field) return refuse(field.error());
  request_.headers.push_back(std::move(*field));
}

void HttpHeadReader::end_head() {
  auto length = announced_body_length(request_.headers);
  if (!length) return refuse(length.error());
  request_.content_length = *length;
  state_ = State::complete;
}

void HttpHeadReader::refuse(HeadRefusal why) {
  state_ = State::refused;
  refusal_ = why;
}

}  // namespace carbunex
