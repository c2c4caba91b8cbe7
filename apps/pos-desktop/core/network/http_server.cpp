#include "network/http_server.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>

#include "network/socket.h"

namespace carbunex {

namespace {

constexpr std::size_t kReadBufferBytes = 8192;
// The request line and headers together. Without a ceiling one endless line
// would grow the line buffer until memory runs out; real heads are a few
// hundred bytes.
constexpr std::size_t kMaxHeadBytes = 1u << 20;
constexpr int kAcceptPollMs = 50;

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

std::string_view trim(std::string_view s) {
  while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
  return s;
}

std::string ascii_lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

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

// Buffered reads from one connection.
class ConnectionReader {
 public:
  explicit ConnectionReader(const Socket& s) : sock_(s) {}

  enum class Line { ok, end, error };

  // One line up to and including LF (or up to the end of the stream).
  Line read_line(std::string& out) {
    out.clear();
    for (;;) {
      if (pos_ == len_) {
        if (!fill()) return Line::error;
        if (len_ == 0) return out.empty() ? Line::end : Line::ok;
      }
      const char* start = buf_ + pos_;
      const void* lf = std::memchr(start, '\n', len_ - pos_);
      std::size_t take = lf ? static_cast<std::size_t>(static_cast<const char*>(lf) - start) + 1 : len_ - pos_;
      head_bytes_ += take;
      if (head_bytes_ > kMaxHeadBytes) return Line::error;
      out.append(start, take);
      pos_ += take;
      if (lf) return Line::ok;
    }
  }

  // Exactly n bytes into out; false on error or early end of stream.
  bool read_exact(std::size_t n, std::string& out) {
    out.clear();
    out.reserve(n);
    while (out.size() < n) {
      if (pos_ == len_) {
        if (!fill() || len_ == 0) return false;
      }
      std::size_t take = std::min(n - out.size(), len_ - pos_);
      out.append(buf_ + pos_, take);
      pos_ += take;
    }
    return true;
  }

 private:
  // Refills the buffer; len_ == 0 afterwards means the end of the stream.
  bool fill() {
    pos_ = 0;
    len_ = 0;
    auto n = receive_some(sock_, buf_, sizeof buf_);
    if (!n) return false;
    len_ = *n;
    return true;
  }

  const Socket& sock_;
  char buf_[kReadBufferBytes];
  std::size_t pos_ = 0;
  std::size_t len_ = 0;
  std::size_t head_bytes_ = 0;
};

// One request, or none when it cannot be read (the caller then closes the
// connection without a reply).
std::optional<HttpRequest> read_request(const Socket& sock, const HttpServerLimits& limits) {
  set_receive_timeout(sock, limits.receive_timeout_ms);
  ConnectionReader reader(sock);
  HttpRequest req;

  std::string line;
  auto first = reader.read_line(line);
  if (first != ConnectionReader::Line::ok || !valid_utf8(line)) return std::nullopt;  // empty or unreadable
  {
    std::string_view rest = line;
    std::string_view pieces[2];
    for (auto& piece : pieces) {
      while (!rest.empty() && is_space(rest.front())) rest.remove_prefix(1);
      std::size_t end = 0;
      while (end < rest.size() && !is_space(rest[end])) ++end;
      piece = rest.substr(0, end);
      rest.remove_prefix(end);
    }
    req.method = std::string(pieces[0]);
    req.path = std::string(pieces[1]);
  }

  std::uint64_t content_length = 0;
  for (;;) {
    auto got = reader.read_line(line);
    if (got == ConnectionReader::Line::error) return std::nullopt;
    if (got == ConnectionReader::Line::end) break;
    if (!valid_utf8(line)) return std::nullopt;
    std::string_view text = line;
    while (!text.empty() && (text.back() == '\r' || text.back() == '\n')) text.remove_suffix(1);
    if (text.empty()) break;
    std::size_t colon = text.find(':');
    if (colon == std::string_view::npos) continue;
    std::string name = ascii_lower(trim(text.substr(0, colon)));
    std::string value(trim(text.substr(colon + 1)));
    if (name == "content-length") content_length = parse_content_length(value);
    req.headers.emplace_back(std::move(name), std::move(value));
  }

  if (content_length > limits.max_body_bytes) return std::nullopt;  // body too large
  if (content_length > 0 && !reader.read_exact(static_cast<std::size_t>(content_length), req.body)) {
    return std::nullopt;
  }
  req.peer_address = peer_address(sock);
  return req;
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
    case 500: reason = "Internal Server Error"; break;
    case 503: reason = "Service Unavailable"; break;
    default: break;
  }
  return std::to_string(status) + " " + reason;
}

std::string format_http_response(const HttpResponse& r) {
  std::string out;
  out.reserve(192 + r.body.size());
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
  out += r.body;
  return out;
}

// What the accept loop and the connection threads share. Connection threads
// hold it by shared_ptr, so it outlives the server object if they must.
struct HttpServer::Shared {
  Handler handler;
  HttpServerLimits limits;

  struct Peer {
    int fd = -1;
    std::thread::id thread;
    bool handling = false;  // the request was read; the handler runs or the reply is being written
  };
  std::mutex mu;
  std::condition_variable idle;
  std::map<std::uint64_t, Peer> connections;
  std::uint64_t next_id = 0;
  bool closing = false;

  std::mutex stop_mu;  // one stop() at a time

  void serve(std::uint64_t id, Socket sock);
  void finish(std::uint64_t id);
};

void HttpServer::Shared::finish(std::uint64_t id) {
  std::lock_guard<std::mutex> g(mu);
  connections.erase(id);
  idle.notify_all();
}

void HttpServer::Shared::serve(std::uint64_t id, Socket sock) {
  {
    std::lock_guard<std::mutex> g(mu);
    auto it = connections.find(id);
    if (it != connections.end()) it->second.thread = std::this_thread::get_id();
  }
  auto request = read_request(sock, limits);
  bool go = false;
  if (request) {
    std::lock_guard<std::mutex> g(mu);
    auto it = connections.find(id);
    // A server that is stopping answers nothing it had not started on.
    if (it != connections.end() && !closing) {
      it->second.handling = true;
      go = true;
    }
  }
  if (go) {
    HttpResponse reply;
    try {
      reply = handler(*request);
    } catch (const std::exception&) {
      // A handler must not take the server down; the client learns of it.
      reply = HttpResponse{500, "application/json; charset=utf-8",
                           "{\"ok\":false,\"error\":\"Error interno del servidor.\"}", {}};
    }
    (void)send_all(sock, format_http_response(reply));  // write errors are ignored
  }
  // Leave the table before the descriptor is closed, so stop() never shuts
  // down a number the system has already handed to someone else.
  finish(id);
  sock.close();
}

Outcome<std::unique_ptr<HttpServer>> HttpServer::start(const std::string& host, std::uint16_t port, Handler handler,
                                                       HttpServerLimits limits) {
  std::string addr = host + ":" + std::to_string(port);
  auto listener = listen_tcp(host, port);
  if (!listener) return fail("No se pudo abrir el puerto " + addr + ": " + listener.error());
  auto bound = local_port(*listener);
  if (!bound) return fail("No se pudo abrir el puerto " + addr + ": " + bound.error());

  std::unique_ptr<HttpServer> server(new HttpServer());
  server->port_ = *bound;
  server->shared_ = std::make_shared<Shared>();
  server->shared_->handler = std::move(handler);
  server->shared_->limits = limits;

  HttpServer* self = server.get();
  std::shared_ptr<Shared> shared = server->shared_;
  // The accept loop reads stop_ of the server object; the destructor joins
  // it before that object goes away.
  server->accept_thread_ = std::thread([self, shared, sock = std::move(*listener)]() mutable {
    while (!self->stop_.load()) {
      auto accepted = accept_within(sock, kAcceptPollMs);
      if (!accepted) {
        // Out of descriptors and the like: wait a moment rather than spin.
        std::this_thread::sleep_for(std::chrono::milliseconds(kAcceptPollMs));
        continue;
      }
      if (!accepted->has_value()) continue;
      Socket conn = std::move(**accepted);
      std::uint64_t id = 0;
      {
        std::lock_guard<std::mutex> g(shared->mu);
        if (shared->closing) break;
        id = shared->next_id++;
        shared->connections[id] = Shared::Peer{conn.fd(), {}, false};
      }
      try {
        std::thread([shared, id, c = std::move(conn)]() mutable { shared->serve(id, std::move(c)); }).detach();
      } catch (const std::system_error&) {
        // No thread to serve it: the connection is closed unanswered.
        shared->finish(id);
      }
    }
    // The listening socket closes here, so the port is free once stop() returns.
  });
  return server;
}

void HttpServer::stop() {
  request_stop();
  std::lock_guard<std::mutex> stop_guard(shared_->stop_mu);
  if (accept_thread_.joinable() && accept_thread_.get_id() != std::this_thread::get_id()) accept_thread_.join();

  std::unique_lock<std::mutex> g(shared_->mu);
  shared_->closing = true;
  // Requests still being read are cut short: nobody will answer them. Those
  // already handed to the handler finish and get their reply.
  for (auto& [id, c] : shared_->connections) {
    if (!c.handling) shutdown_socket(c.fd);
  }
  // Wait for every connection but the caller's own (a handler may stop its
  // own server), so no handler runs after the server is gone.
  auto me = std::this_thread::get_id();
  shared_->idle.wait(g, [&] {
    for (const auto& [id, c] : shared_->connections) {
      if (c.thread != me) return false;
    }
    return true;
  });
}

HttpServer::~HttpServer() {
  if (shared_) stop();
}

void HttpServer::wait() {
  while (!stop_.load()) std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

}  // namespace carbunex
