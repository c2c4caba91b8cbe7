// The main register's RPC dispatcher: runs one method of an RPC request for
// a register and returns its result as a JSON value, or the message the
// register shows.
//
// Three methods keep the session table: `login_with_pin` (a PIN login that
// opens a session and returns its token), `resume_host_session` (a token for
// the user already logged in at this machine's own window: loopback callers
// only, owners and supervisors only) and `logout_user`. `list_users_public`
// and `get_store_settings` need no token. Every other method needs a token
// of the table, and the account behind it is read again on each call: an
// account gone, deactivated or made a seller ends all its sessions at once,
// and a changed role or name counts from the next call. The method then runs
// the command body of its descriptor for that user and for the calling
// terminal (the name the register sent, trimmed; "Caja Principal" when
// blank).
//
// Any number of calls may run at once. The session table's lock is held only
// for one lookup or change, never while a body runs; the database lock may be
// held while the session table's is taken, never the reverse.
#pragma once

#include <string>

#include "base/clock.h"
#include "db/db_state.h"
#include "network/lan_envelope.h"
#include "network/lan_sessions.h"
#include "network/lan_throttle.h"

namespace carbunex {

inline constexpr const char* kRpcLoginRequiredText = "Debe iniciar sesión con su PIN.";
inline constexpr const char* kRpcSessionExpiredText =
    "Sesión expirada o servidor reiniciado. Ingrese su PIN nuevamente.";
inline constexpr const char* kRpcLocalOnlyText = "Operación permitida solo localmente.";
inline constexpr const char* kDefaultTerminalName = "Caja Principal";

// What every connection of the main register's LAN server shares.
struct LanServerState {
  LanServerState(DbState& d, std::string key, const Clock& c = system_clock())
      : db(d), pairing_key(std::move(key)), clock(c) {}
  DbState& db;
  const std::string pairing_key;  // as configured when the server started
  RemoteSessions sessions;
  PeerThrottle wrong_keys;     // per peer address
  PeerThrottle failed_logins;  // per peer address
  const Clock& clock;
};

// `peer_address` is the connection's "ip:port": loopback decides
// resume_host_session, the address alone counts failed logins.
Outcome<Json> dispatch_rpc(LanServerState& state, const RpcRequestEnvelope& request, const std::string& peer_address);

// The same call answered as the reply body. A method whose body writes its
// result as JSON text (the catalogue) has that text put in the envelope as
// it is, never read back into a value; every other answer is
// rpc_reply_body(dispatch_rpc(...)).
std::string dispatch_rpc_body(LanServerState& state, const RpcRequestEnvelope& request,
                              const std::string& peer_address);

}  // namespace carbunex
