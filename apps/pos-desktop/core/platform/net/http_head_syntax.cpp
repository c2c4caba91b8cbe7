#include "platform/net/http_head_syntax.h"

#include <array>
#include <optional>

#include "platform/net/http_text.h"

namespace carbunex {

namespace {

// The characters of a method or a header name.
bool is_token_char(char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  constexpr std::string_view kMarks = "!#$%&'*+-.^_`|~";
  return kMarks.find(c) != std::string_view::npos;
}

bool is_token(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s) {
    if (!is_token_char(c)) return false;
  }
  return true;
}

// Control bytes, DEL included; bytes from 0x80 are UTF-8 text, which the
// head reader has already checked.
bool is_control(char c) {
  auto u = static_cast<unsigned char>(c);
  return u < 0x20 || u == 0x7F;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The spaces and tabs that may surround a header value or a list element.
std::string_view trim_ows(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// Calls `each` with every element of a comma-separated header value,
// trimmed (empty ones too).
template <class F>
void for_each_element(std::string_view value, F each) {
  for (;;) {
    std::size_t comma = value.find(',');
    each(trim_ows(value.substr(0, comma)));
    if (comma == std::string_view::npos) return;
    value.remove_prefix(comma + 1);
  }
}

// A plain decimal without its leading zeros ("0" for zero), so equal
// lengths compare equal as text; none for anything else.
std::optional<std::string_view> plain_decimal(std::string_view s) {
  if (s.empty()) return std::nullopt;
  for (char c : s) {
    if (!is_digit(c)) return std::nullopt;
  }
  std::size_t first = s.find_first_not_of('0');
  return first == std::string_view::npos ? std::string_view("0") : s.substr(first);
}

// The value of a plain decimal; one past 64 bits reads as the largest.
std::uint64_t decimal_value(std::string_view digits) {
  std::uint64_t n = 0;
  for (char c : digits) {
    auto d = static_cast<std::uint64_t>(c - '0');
    if (n > (UINT64_MAX - d) / 10) return UINT64_MAX;
    n = n * 10 + d;
  }
  return n;
}

struct RefusalRow {
  HeadRefusal why;
  HeadRefusalAnswer answer;
};

// One row per refusal; the texts name what the sender must fix.
constexpr std::array kRefusals{
    RefusalRow{HeadRefusal::empty, {0, ""}},
    RefusalRow{HeadRefusal::not_utf8, {0, ""}},
    RefusalRow{HeadRefusal::request_line_too_long, {414, "Dirección de la solicitud demasiado larga."}},
    RefusalRow{HeadRefusal::line_too_long,
               {431, "Cabeceras de la solicitud demasiado grandes: una línea supera el máximo."}},
    RefusalRow{HeadRefusal::too_many_headers,
               {431, "Cabeceras de la solicitud demasiado grandes: son más de las permitidas."}},
    RefusalRow{HeadRefusal::head_too_large, {431, "Cabeceras de la solicitud demasiado grandes."}},
    RefusalRow{HeadRefusal::bad_request_line,
               {400, "Solicitud HTTP inválida: la línea de petición está mal formada."}},
    RefusalRow{HeadRefusal::unsupported_version, {505, "Versión de HTTP no admitida: use HTTP/1.1."}},
    RefusalRow{HeadRefusal::bad_header_line, {400, "Solicitud HTTP inválida: una cabecera está mal formada."}},
    RefusalRow{HeadRefusal::folded_line,
               {400, "Solicitud HTTP inválida: una línea de cabecera empieza con espacio."}},
    RefusalRow{HeadRefusal::bad_content_length,
               {400, "Solicitud HTTP inválida: Content-Length no es un número."}},
    RefusalRow{HeadRefusal::conflicting_content_length,
               {400, "Solicitud HTTP inválida: Content-Length aparece con valores distintos."}},
    RefusalRow{HeadRefusal::length_and_encoding,
               {400, "Solicitud HTTP inválida: trae Content-Length y Transfer-Encoding a la vez."}},
    RefusalRow{HeadRefusal::bad_transfer_encoding,
               {400, "Solicitud HTTP inválida: Transfer-Encoding está mal formado."}},
    RefusalRow{HeadRefusal::chunked_body,
               {411, "Se requiere Content-Length: el cuerpo no puede enviarse por partes (chunked)."}},
    RefusalRow{HeadRefusal::unknown_coding,
               {501, "Transfer-Encoding no admitido: envíe el cuerpo sin codificar, con Content-Length."}},
};

}  // namespace

HeadRefusalAnswer head_refusal_answer(HeadRefusal why) {
  for (const auto& row : kRefusals) {
    if (row.why == why) return row.answer;
  }
  return {};
}

std::expected<RequestLine, HeadRefusal> parse_request_line(std::string_view line) {
  const auto bad = std::unexpected(HeadRefusal::bad_request_line);
  std::size_t first = line.find(' ');
  if (first == std::string_view::npos) return bad;
  std::size_t second = line.find(' ', first + 1);
  if (second == std::string_view::npos) return bad;
  RequestLine out{line.substr(0, first), line.substr(first + 1, second - first - 1)};
  std::string_view version = line.substr(second + 1);
  if (!is_token(out.method) || out.target.empty()) return bad;
  for (char c : out.target) {
    if (c == ' ' || is_control(c)) return bad;
  }
  // HTTP-version is case-sensitive: "HTTP/" DIGIT "." DIGIT. Any 1.x is
  // read as the 1.1 this server speaks.
  if (version.size() != 8 || !version.starts_with("HTTP/") || !is_digit(version[5]) || version[6] != '.' ||
      !is_digit(version[7])) {
    return bad;
  }
  if (version[5] != '1') return std::unexpected(HeadRefusal::unsupported_version);
  return out;
}

std::expected<std::pair<std::string, std::string>, HeadRefusal> parse_header_line(std::string_view line) {
  // A line that starts with white space continues the one before it (the
  // obsolete folding) or hides a header from some readers: refused.
  if (!line.empty() && (line.front() == ' ' || line.front() == '\t')) {
    return std::unexpected(HeadRefusal::folded_line);
  }
  std::size_t colon = line.find(':');
  if (colon == std::string_view::npos) return std::unexpected(HeadRefusal::bad_header_line);
  std::string_view name = line.substr(0, colon);
  // White space before the colon fails here: it is no token character.
  if (!is_token(name)) return std::unexpected(HeadRefusal::bad_header_line);
  std::string_view value = trim_ows(line.substr(colon + 1));
  for (char c : value) {
    if (c != '\t' && is_control(c)) return std::unexpected(HeadRefusal::bad_header_line);
  }
  return std::pair{ascii_lower(name), std::string(value)};
}

std::expected<std::uint64_t, HeadRefusal> announced_body_length(
    const std::vector<std::pair<std::string, std::string>>& headers) {
  bool has_length = false;
  bool bad_length = false;
  bool lengths_differ = false;
  std::string_view length;  // the first one, without leading zeros
  bool has_encoding = false;
  std::vector<std::string> codings;
  for (const auto& [name, value] : headers) {
    if (name == "content-length") {
      // A list of equal values ("5, 5") reads as the one value.
      for_each_element(value, [&](std::string_view element) {
        auto digits = plain_decimal(element);
        if (!digits) {
          bad_length = true;
        } else if (!has_length) {
          length = *digits;
        } else if (*digits != length) {
          lengths_differ = true;
        }
        has_length = true;
      });
    } else if (name == "transfer-encoding") {
      has_encoding = true;
      for_each_element(value, [&](std::string_view element) {
        if (element.empty()) return;  // empty list elements do not count
        // A coding's parameters follow a semicolon.
        codings.push_back(ascii_lower(trim_ows(element.substr(0, element.find(';')))));
      });
    }
  }
  if (has_encoding) {
    // The body is never read by its Content-Length when a Transfer-Encoding
    // says otherwise: another reader could take it the other way.
    if (has_length) return std::unexpected(HeadRefusal::length_and_encoding);
    if (codings.empty() || codings.back() != "chunked") return std::unexpected(HeadRefusal::bad_transfer_encoding);
    for (const auto& c : codings) {
      if (c != "chunked") return std::unexpected(HeadRefusal::unknown_coding);
    }
    if (codings.size() > 1) return std::unexpected(HeadRefusal::bad_transfer_encoding);  // chunked twice
    return std::unexpected(HeadRefusal::chunked_body);
  }
  if (bad_length) return std::unexpected(HeadRefusal::bad_content_length);
  if (lengths_differ) return std::unexpected(HeadRefusal::conflicting_content_length);
  return has_length ? decimal_value(length) : 0;
}

}  // namespace carbunex
