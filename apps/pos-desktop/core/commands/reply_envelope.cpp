#include "commands/reply_envelope.h"

namespace carbunex {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// How many bytes from `i` form one well-formed UTF-8 character, or 0 when
// none does; `valid_prefix` is then the length of the longest start of one
// (at least 1), which is what one U+FFFD replaces.
std::size_t character_at(std::string_view s, std::size_t i, std::size_t& valid_prefix) {
  auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char c = byte(i);
  valid_prefix = 1;
  if (c < 0x80) return 1;
  std::size_t length = 0;
  unsigned char low = 0x80, high = 0xBF;  // the second byte's range
  if (c >= 0xC2 && c <= 0xDF) {
    length = 2;
  } else if (c >= 0xE0 && c <= 0xEF) {
    length = 3;
    if (c == 0xE0) low = 0xA0;   // no overlong forms
    if (c == 0xED) high = 0x9F;  // no surrogates
  } else if (c >= 0xF0 && c <= 0xF4) {
    length = 4;
    if (c == 0xF0) low = 0x90;   // no overlong forms
    if (c == 0xF4) high = 0x8F;  // nothing past U+10FFFF
  } else {
    return 0;
  }
  for (std::size_t k = 1; k < length; ++k) {
    if (i + k >= s.size()) return 0;
    unsigned char cc = byte(i + k);
    bool fits = k == 1 ? (cc >= low && cc <= high) : (cc >= 0x80 && cc <= 0xBF);
    if (!fits) return 0;
    valid_prefix = k + 1;
  }
  return length;
}

bool is_valid_utf8(std::string_view s) {
  std::size_t prefix = 0;
  for (std::size_t i = 0; i < s.size();) {
    std::size_t n = character_at(s, i, prefix);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

}  // namespace

std::string repair_utf8(std::string_view text) {
  if (is_valid_utf8(text)) return std::string(text);
  std::string out;
  out.reserve(text.size() + 16);
  std::size_t prefix = 0;
  for (std::size_t i = 0; i < text.size();) {
    std::size_t n = character_at(text, i, prefix);
    if (n == 0) {
      out += kReplacement;
      i += prefix;
    } else {
      out.append(text.substr(i, n));
      i += n;
    }
  }
  return out;
}

Outcome<CommandRequest> read_command_request(std::string_view text) {
  Json call = Json::parse(text, nullptr, false);
  if (call.is_discarded()) return fail("Solicitud inválida: el cuerpo no es JSON válido.");
  if (!call.is_object()) return fail("Solicitud inválida: el cuerpo debe ser un objeto JSON.");
  auto cmd = call.find("cmd");
  if (cmd == call.end() || !cmd->is_string()) {
    return fail("Solicitud inválida: falta el nombre del comando (\"cmd\") o no es un texto.");
  }
  CommandRequest request;
  request.cmd = std::move(cmd->get_ref<std::string&>());
  auto args = call.find("args");
  if (args != call.end()) {
    if (!args->is_object()) return fail("Solicitud inválida: los argumentos (\"args\") deben ser un objeto JSON.");
    request.args = std::move(*args);
  }
  return request;
}

std::string error_envelope(std::string_view message) {
  Json body = {{"ok", false}, {"error", message}};
  return body.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string reply_envelope(const CommandReply& reply) {
  if (!reply.ok) return error_envelope(reply.error);
  // The result is already JSON text: it is wrapped, not parsed again.
  std::string out;
  out.reserve(reply.result_json.size() + 24);
  out = "{\"ok\":true,\"result\":";
  if (is_valid_utf8(reply.result_json)) {
    out += reply.result_json;
  } else {
    out += repair_utf8(reply.result_json);
  }
  out += "}";
  return out;
}

}  // namespace carbunex
