// The forwarder of the hosts (desktop window and web-ui host): sends a
// command to the main register as an RPC call. As a client register the
// call carries the session's token from the main register's login; as the
// main register the window's own background service must answer first
// (started when it does not) and a session on it is resumed for the
// logged-in user the first time a token is needed. Login and logout go
// straight to the token-issuing methods without starting the service.
//
// Blocks the command's thread for the call; holds no lock meanwhile.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "commands/command_call.h"

namespace carbunex {

inline constexpr const char* kResumeHostSessionMethod = "resume_host_session";

class RpcForwarder : public Forwarder {
 public:
  // `start` starts this machine's service: this executable with --server
  // unless a test gives another.
  using StartService = std::function<Done()>;
  RpcForwarder();
  explicit RpcForwarder(StartService start) : start_(std::move(start)) {}

  Outcome<Json> forward(const LocalNetworkConfig& cfg, SessionState& session, std::string_view method,
                        const Json& params, bool needs_session) override;
  Outcome<RemoteResult> forward_text(const LocalNetworkConfig& cfg, SessionState& session, std::string_view method,
                                     const Json& params, bool needs_session, const AcceptsText& accepts) override;
  Done start_local_service() override { return start_(); }

 private:
  // The token the call carries (none for the public methods), after making
  // sure this machine's own service answers when it is the main register.
  Outcome<std::optional<std::string>> call_token(const LocalNetworkConfig& cfg, SessionState& session,
                                                 std::string_view method, bool needs_session);
  StartService start_;
};

// The token of the main register's window on its own service: the stored
// one, or a new one resumed for the logged-in user and stored.
Outcome<std::string> ensure_host_session_token(SessionState& session, const LocalNetworkConfig& cfg);

}  // namespace carbunex
