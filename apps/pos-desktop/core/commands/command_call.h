// One call of the page as a command body sees it: its name and arguments,
// the shared states, the guard of its table entry and the routing step that
// sends the work to the local body or to the main register.
//
// The runner of a command's declaration decodes its arguments first, then
// runs guard(), then routes; the dispatcher checks that every guarded
// command ran its guard.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "base/clock.h"
#include "db/db_state.h"
#include "app/network_config.h"
#include "auth/session.h"
#include "base/json_decode.h"
#include "base/outcome.h"

namespace carbunex {

// The commands' door to the network: sends a command to the main register
// (client_terminal) or to this machine's own background service
// (server_host), and starts that service when the network settings ask for
// it. The hosts give the real one (network/rpc_forwarder.h); a forwarder
// that starts no process refuses start_local_service.
// A main register's result kept as the JSON text its reply carried.
struct RemoteText {
  std::string json;
};
// The result either as that text or as the value read from the reply.
using RemoteResult = std::variant<RemoteText, Json>;
// Whether a result's JSON text can be used as it is (see forward_text).
using AcceptsText = std::function<bool(std::string_view)>;

class Forwarder {
 public:
  virtual ~Forwarder() = default;
  // `needs_session`: false for the public methods that go without a token.
  virtual Outcome<Json> forward(const LocalNetworkConfig& cfg, SessionState& session, std::string_view method,
                                const Json& params, bool needs_session) = 0;
  // The same call for a result too large to build as a value just to write
  // it again: a forwarder that reads the reply's text may hand the result
  // on as text when `accepts` takes it; anything else (and every forwarder
  // that does not read text) gives the value, read as forward reads it.
  virtual Outcome<RemoteResult> forward_text(const LocalNetworkConfig& cfg, SessionState& session,
                                             std::string_view method, const Json& params, bool needs_session,
                                             const AcceptsText& accepts) {
    (void)accepts;
    auto value = forward(cfg, session, method, params, needs_session);
    if (!value) return std::unexpected(std::move(value.error()));
    return RemoteResult{std::move(*value)};
  }
  // Starts this program's background service (`--server`), detached.
  virtual Done start_local_service() {
    return fail("No se pudo iniciar el servidor en segundo plano: este proceso no inicia servicios");
  }
};

struct CommandContext {
  DbState& db;
  SessionState& session;
  Forwarder& forwarder;
  // The one clock of every command body; tests fix it.
  const Clock& clock = system_clock();
  // The register a call comes from, when it is not this machine's own: set by
  // the main register for each call of a secondary register (the name it
  // sent, trimmed). Bodies that find, open or charge "this terminal's"
  // register read it through CommandScope::terminal_name().
  std::optional<std::string> terminal_name = std::nullopt;
};

struct CommandDescriptor;

enum class GuardKind { none, logged_in, roles };

struct Guard {
  GuardKind kind = GuardKind::none;
  RoleList roles{};
};
inline constexpr Guard kNoGuard{};
inline constexpr Guard kLoggedIn{GuardKind::logged_in, {}};
inline constexpr Guard guard_roles(RoleList r) { return Guard{GuardKind::roles, r}; }

class CommandCall {
 public:
  CommandCall(CommandContext& ctx, std::string_view name, const Json& args, Guard guard, bool allowed_before_pin_change,
              const CommandDescriptor* descriptor = nullptr)
      : ctx_(ctx),
        name_(name),
        args_(args),
        guard_(guard),
        allowed_before_pin_change_(allowed_before_pin_change),
        descriptor_(descriptor) {}

  const CommandDescriptor* descriptor() const { return descriptor_; }
  // The page's argument of that (camelCase) key, or nullptr when absent.
  const Json* raw_arg(std::string_view key) const { return find(key); }

  CommandContext& ctx() { return ctx_; }
  DbState& db() { return ctx_.db; }
  SessionState& session() { return ctx_.session; }
  std::string_view name() const { return name_; }

  // Runs the table's guard. With no guard it returns the logged-in user if
  // any, else an empty user (id 0); callers of unguarded commands do not use it.
  Outcome<ActiveUser> guard();
  bool guard_ran() const { return guard_ran_; }
  // On the machine that owns the users table, under the body's database
  // lock: the guarded user's account as stored now. An account gone,
  // deactivated or made a seller ends the session (login-required text); a
  // role list is checked against the stored role, so a demotion counts at
  // once. The user the body acts as carries the stored role. Unguarded
  // commands pass the user through.
  Outcome<ActiveUser> confirm_account(const Connection& conn, const ActiveUser& user);
  Guard table_guard() const { return guard_; }

  // This machine's network settings, read from their file once per call:
  // routing, the secondary's refusals and the terminal's name all see the
  // same settings, and a sale does not read the file twice.
  const LocalNetworkConfig& network_config() {
    if (!network_config_) network_config_ = load_network_config();
    return *network_config_;
  }

  // The main register's result, or none when the body runs here.
  Outcome<std::optional<Json>> forwarded(std::string_view method, const Json& params, bool needs_session);
  // The same, the result kept as text where `accepts` takes it.
  Outcome<std::optional<RemoteResult>> forwarded_text(std::string_view method, const Json& params,
                                                      bool needs_session, const AcceptsText& accepts);

 private:
  const Json* find(std::string_view key) const {
    if (!args_.is_object()) return nullptr;
    auto it = args_.find(std::string(key));
    return it == args_.end() ? nullptr : &*it;
  }

  CommandContext& ctx_;
  std::string_view name_;
  const Json& args_;
  Guard guard_;
  bool allowed_before_pin_change_;
  const CommandDescriptor* descriptor_;
  bool guard_ran_ = false;
  std::optional<LocalNetworkConfig> network_config_;
};

}  // namespace carbunex
