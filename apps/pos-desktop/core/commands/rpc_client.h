// The register's side of the talk with a main register ("Caja Principal"):
// one HTTP/1.1 exchange per call over a fresh TCP connection with the
// store's pairing key in a header (lan_http_request), the RPC call that
// posts an envelope to /rpc and reads the reply envelope (rpc_call), the
// /health probe and the local shutdown request. Every failure is the text
// the user reads.
//
// Blocking, with no shared state: any thread may call at once, each call
// waits for its own reply or its time-out (3 s connect, 12 s without data,
// 5 s to write).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "app/network_config.h"
#include "base/json_decode.h"
#include "base/outcome.h"
#include "base/record.h"

namespace carbunex {

inline constexpr const char* kLocalModeNoRpcText = "Modo local/nube no usa RPC LAN";
inline constexpr const char* kMissingMainAddressText =
    "Falta configurar la IP de la Caja Principal en Configuración -> Red Multi-Caja.";
inline constexpr const char* kWrongPairingKeyText = "Clave de Red (Token de Tienda) incorrecta en la Caja Principal.";
inline constexpr const char* kBadHttpReplyText = "Respuesta HTTP inválida del servidor de caja.";
inline constexpr const char* kUnknownRemoteErrorText = "Error remoto desconocido.";

// The answer of GET /health on a main register.
struct ServerHealthDto {
  bool ok = false;
  std::string store_name;
  std::int64_t open_registers_count = 0;
  std::uint16_t port = 0;
};
constexpr auto fields(const ServerHealthDto*) {
  return record("ServerHealthDto", field("ok", &ServerHealthDto::ok),
                field("store_name", &ServerHealthDto::store_name),
                field("open_registers_count", &ServerHealthDto::open_registers_count),
                field("port", &ServerHealthDto::port));
}

// One request and its reply body. The head is Host (the trimmed host alone),
// Content-Type, X-Pairing-Key, Content-Length and Connection: close; an
// empty body is not written. A reply whose status line starts
// "HTTP/1.1 401" is the wrong-key text; any other status hands its body on.
Outcome<std::string> lan_http_request(std::string_view host, std::uint16_t port, const std::string& method,
                                      const std::string& path, const std::string& pairing_key,
                                      const std::string& body);

struct RpcTarget {
  std::string host;
  std::uint16_t port = 0;
};
// Where this machine's RPC calls go: its own service on 127.0.0.1 as the
// main register, the configured main register as a client; refused in the
// local roles and for a blank main-register address.
Outcome<RpcTarget> rpc_target(const LocalNetworkConfig& cfg);

// The envelope as sent: compact, keys sorted, all four present.
std::string rpc_request_body(const LocalNetworkConfig& cfg, const std::optional<std::string>& token,
                             std::string_view method, const Json& params);

// Reads a reply envelope: the result (null when absent), or the envelope's
// error text, or the unreadable-reply text.
Outcome<Json> read_rpc_reply(const std::string& body);

// A result kept as the JSON text the reply carried, or read as a value.
struct RpcResultText {
  std::string json;
};
using RpcResult = std::variant<RpcResultText, Json>;

// The same reading, the result kept as its text when the reply is the plain
// success envelope {"ok":true,"result":…,"error":null} (as a main register
// writes it, nothing around it) and `accepts` takes the result's text; any
// other reply is read by read_rpc_reply, with its texts. A text `accepts`
// takes is one JSON value, so the envelope reads as that result.
Outcome<RpcResult> read_rpc_reply_text(std::string body, const std::function<bool(std::string_view)>& accepts);

// One RPC call: the method's result as JSON, for the caller to read as its
// record (a result that does not fit is "Error de formato RPC ({method}): ...",
// written by the commands' reader).
Outcome<Json> rpc_call(const LocalNetworkConfig& cfg, const std::optional<std::string>& token,
                       std::string_view method, const Json& params);
// The same call read by read_rpc_reply_text.
Outcome<RpcResult> rpc_call_text(const LocalNetworkConfig& cfg, const std::optional<std::string>& token,
                                 std::string_view method, const Json& params,
                                 const std::function<bool(std::string_view)>& accepts);

Outcome<ServerHealthDto> fetch_server_health(std::string_view host, std::uint16_t port,
                                             const std::string& pairing_key);
// Asks the service on 127.0.0.1 at `port` to stop; any HTTP reply counts.
Done request_local_server_shutdown(std::uint16_t port, const std::string& pairing_key);

// This machine's service on 127.0.0.1: probed once; when it does not answer
// (nothing listening, another pairing key, an unreadable reply) `start` runs
// and the probe is repeated up to 20 times, 120 ms apart. Whether it answered
// in the end; the start's own text when starting failed.
inline constexpr int kLocalServerPolls = 20;
inline constexpr int kLocalServerPollMs = 120;
Outcome<bool> start_local_server_and_wait(std::uint16_t port, const std::string& pairing_key,
                                          const std::function<Done()>& start);

// The same for the main register's role, as a precondition of its calls:
// nothing to do in other roles; a service that never answers is
// "El servicio local de Caja Principal no respondió en el puerto {port}.".
Done ensure_local_server_running(const LocalNetworkConfig& cfg, const std::function<Done()>& start);

}  // namespace carbunex
