// One descriptor per command: its name, guard, argument record, local body
// and, where the network can forward it, the main register's RPC method and
// the reply record. The dispatcher (the page's calls), the forwarder of a
// secondary register and the main register's RPC table all read these
// descriptors; no second list of names exists.
//
// A typical command is declared with command<Args, Reply, Body>():
//
//   struct VoidSaleArgs { std::int64_t sale_id = 0; std::string reason; };
//   constexpr auto fields(const VoidSaleArgs*) { ... }      // snake_case names
//   Outcome<Unit> void_sale_body(const CommandScope& s, const VoidSaleArgs& a);
//   command<VoidSaleArgs, Unit, void_sale_body>("void_sale", kAdmin, {.rpc = Rpc::same_name})
//
// The page sends the argument keys in camelCase ("saleId"); the RPC params
// carry the record's own snake_case names. The generic runner decodes the
// page's arguments, runs the guard, then either forwards the params to the
// main register and reads its reply as the same record, or takes the
// database lock once, builds the Store (connection and clock) and runs the
// body. The result is written as the page's JSON text. A body that writes
// its own JSON text (JsonText) is served to other registers as that text,
// and a secondary register passes such a text to its page once its shape
// is checked, so neither side reads the whole result into a value.
//
// Every command of the table is declared this way; what differs between
// commands is an option of the declaration (CommandOptions: async, local
// only, routed by its body, answered by the LAN server itself, refused on a
// secondary register), a reply step (`OnRemoteReply`), or the main
// register's method it serves (`.serving<...>("method")`). There is no
// hand-written runner.
#pragma once

#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/record.h"
#include "base/record_text.h"
#include "commands/command_call.h"
#include "db/store.h"

namespace carbunex {

// A body that returns nothing: null on the wire.
struct Unit {};

// A result the body has already written as JSON text (results too large to
// build as a JSON value first).
struct JsonText {
  std::string text;
};

// A command without arguments.
struct NoArgs {};
constexpr auto fields(const NoArgs*) { return record("NoArgs"); }

// What a body sees: the call, the user the guard let through (id 0 for
// unguarded commands without a session), and, for a body that runs under
// the database lock, the Store.
class CommandScope {
 public:
  CommandScope(CommandCall& call, const ActiveUser& user, const Store* store)
      : call_(call), user_(user), store_(store) {}
  CommandCall& call() const { return call_; }
  CommandContext& ctx() const { return call_.ctx(); }
  const ActiveUser& user() const { return user_; }
  const Clock& clock() const { return call_.ctx().clock; }
  // The terminal the work is done for: the calling register on the main
  // register, this machine's configured name otherwise.
  std::string terminal_name() const {
    if (call_.ctx().terminal_name) return *call_.ctx().terminal_name;
    return call_.network_config().terminal_name;
  }
  // Only for bodies declared DbUse::locked.
  const Store& store() const { return *store_; }

  // For a body declared DbUse::none: takes the lock for `fn` alone.
  template <class Fn>
  auto with_store(Fn&& fn) const -> decltype(fn(std::declval<const Store&>())) {
    auto lock = call_.db().lock();
    if (!lock) return fail(lock.error());
    Store store{lock->conn(), clock()};
    return fn(store);
  }

 private:
  CommandCall& call_;
  const ActiveUser& user_;
  const Store* store_;
};

// How a body uses the database: under the lock taken by the runner (nearly
// all), or on its own terms (a body that waits on the network first and
// must not hold the lock meanwhile).
enum class DbUse { locked, none };

// Where a command's work runs on a secondary register.
enum class Rpc {
  same_name,  // forwarded as the RPC method of the command's own name
  local,      // always runs on this machine
  // Sent to the main register under its own name by the body itself, which
  // does more than pass the reply on: a login keeps the session token, the
  // store settings keep a secondary register's own printer.
  by_body,
};

struct CommandOptions {
  Rpc rpc = Rpc::same_name;
  bool rpc_needs_session = true;  // false for the public methods that go without a token
  // Waits on the network: the hosts run it on threads of its own, away from
  // their UI thread and from the page's other calls (hosts/command_runner.h).
  bool async = false;
  // A call made while the same call (same arguments) is in flight takes
  // that call's reply instead of running again (a sync round: the page's
  // tabs on their timers share one).
  bool shares_call_in_flight = false;
  bool allowed_before_pin_change = false;
  // The main register's method that serve_rpc answers, when it is not the
  // command's own name: a command whose body routes itself (the rate
  // commands store through "update_bcv_rate"; the document commands fetch
  // their data through the bundle methods).
  std::string_view rpc_method = {};
  // serve_rpc checks the role before it reads the params (a method whose
  // params name what an unauthorised caller must not learn about).
  bool rpc_guard_first = false;
  // The LAN server answers this method itself (login and logout open and
  // close its own sessions): no serve_rpc from the declaration.
  bool served_by_lan_server = false;
  // What a secondary register answers at once, after the arguments and
  // before the guard (work that only the main register may do). Such a
  // command runs where the users table is, so its account is confirmed.
  const char* secondary_refusal = nullptr;
  // The page's TypeScript type of a result the body writes as JSON text
  // with no record behind it.
  std::string_view page_reply = {};
};

// A command as the page sees it: its argument keys with their TypeScript
// types, and the type of its result (written into the page's generated
// command wrappers).
struct PageArg {
  std::string key;   // camelCase, as the page sends it
  std::string type;  // TypeScript
  bool optional = false;
};
struct PageSignature {
  std::vector<PageArg> args;
  std::string reply;
  // Every argument in its default form (nulls for optionals): a call that
  // decodes, for tests that walk the table.
  Json example_args;
};

struct CommandDescriptor {
  std::string_view name;
  Guard guard = kNoGuard;
  CommandOptions options{};
  // Runs a page's call: decode, guard, route, encode.
  Outcome<std::string> (*run)(CommandCall&) = nullptr;
  // The main register's side of the RPC method: params in, reply out.
  Outcome<Json> (*serve_rpc)(CommandCall&, const Json& params) = nullptr;
  // The same for a body that writes its result as JSON text: the text, so
  // the reply can be written around it without reading it back. nullptr for
  // the others.
  Outcome<std::string> (*serve_rpc_text)(CommandCall&, const Json& params) = nullptr;
  // The page's view of the declaration.
  PageSignature (*page_signature)(const CommandDescriptor&) = nullptr;

  // Whether the command's own name goes to the main register from a
  // secondary register (by the runner, or by a body that routes itself).
  constexpr bool forwardable() const { return options.rpc == Rpc::same_name || options.rpc == Rpc::by_body; }

  // The same command with the main register's side of another method: a
  // command whose body runs here on data it fetches through that method
  // (documents), or stores through it (the rate), or that routes itself.
  template <class Args, class Reply, auto Body, DbUse Use = DbUse::locked>
  constexpr CommandDescriptor serving(std::string_view method) const;
};

// The RPC method this descriptor answers on the main register, or the empty
// text when it answers none (a command that always runs where it is called,
// or one whose session effects the LAN server handles itself).
constexpr std::string_view rpc_method_of(const CommandDescriptor& d) {
  if (d.serve_rpc == nullptr) return {};
  if (!d.options.rpc_method.empty()) return d.options.rpc_method;
  return d.forwardable() ? d.name : std::string_view{};
}

// ---- the generic runner ----

namespace command_detail {

// "requested_change_usd" -> "requestedChangeUsd"
std::string camel_case(std::string_view snake);

// The page's JSON text of a value, bad UTF-8 shown as U+FFFD.
std::string page_text(const OrderedJson& v);

// Visits a record's fields in declared order until one visit returns an
// error text, which is returned (empty when every field passed).
template <class Args, class Visit>
std::string visit_fields_until_error(Visit&& visit) {
  std::string error;
  std::apply([&](const auto&... f) { ((error.empty() ? void(error = visit(f)) : void()), ...); },
             shape_of<Args>().fields);
  return error;
}

template <class Args>
Outcome<Args> decode_page_args(const CommandCall& call) {
  Args out{};
  std::string error = visit_fields_until_error<Args>([&](const auto& f) -> std::string {
    using V = typename std::remove_cvref_t<decltype(f)>::Value;
    const std::string key = camel_case(f.name);
    const Json* value = call.raw_arg(key);
    if (value == nullptr) {
      if constexpr (record_detail::is_optional<V>::value) return {};
      return "command " + std::string(call.name()) + " missing required key " + key;
    }
    std::string detail = decode_field(*value, out.*(f.member));
    if (!detail.empty()) return "invalid args `" + key + "` for command `" + std::string(call.name()) + "`: " + detail;
    return {};
  });
  if (!error.empty()) return fail(error);
  return out;
}

template <class Args>
Json rpc_params(const Args& args) {
  return to_rpc_json(args);
}

template <class Reply>
OrderedJson reply_page_value(const Reply& r) {
  if constexpr (std::is_same_v<Reply, Unit>) {
    return OrderedJson(nullptr);
  } else {
    return page_value(r);
  }
}

template <class Reply>
Json reply_rpc_value(const Reply& r) {
  if constexpr (std::is_same_v<Reply, Unit>) {
    return Json(nullptr);
  } else if constexpr (std::is_same_v<Reply, JsonText>) {
    return Json::parse(r.text, nullptr, false);
  } else {
    return rpc_value(r);
  }
}

std::string rpc_format_error(std::string_view method, const std::string& detail);

// What a value looks like in the page's JSON text, to check a main
// register's result text against without building it: each record an
// object with exactly its members in declared order, lists, and values of
// the types the record reader takes (integers within their range; a double
// may be null, as the page writes a number that is not finite). Built once
// per type and read-only afterwards.
struct PageShape {
  enum class Kind { text, integer, number, flag, list, record, other };
  Kind kind = Kind::other;
  bool nullable = false;
  std::int64_t min = 0;   // integers
  std::uint64_t max = 0;  // integers
  const PageShape* item = nullptr;  // lists
  std::vector<std::pair<std::string_view, const PageShape*>> members;  // records
};

template <class T>
const PageShape& page_shape_of();

template <class T>
PageShape make_page_shape() {
  PageShape s;
  if constexpr (DeclaredRecord<T>) {
    s.kind = PageShape::Kind::record;
    std::apply(
        [&](const auto&... f) {
          // A field added later is not in a main register's own text; a
          // text that carries it is read as a value instead.
          ((f.later ? void() : void(s.members.emplace_back(
                                   f.name, &page_shape_of<typename std::remove_cvref_t<decltype(f)>::Value>()))),
           ...);
        },
        shape_of<T>().fields);
  } else if constexpr (record_detail::is_optional<T>::value) {
    s = page_shape_of<typename T::value_type>();
    s.nullable = true;
  } else if constexpr (record_detail::is_vector<T>::value) {
    s.kind = PageShape::Kind::list;
    s.item = &page_shape_of<typename T::value_type>();
  } else if constexpr (std::is_same_v<T, bool>) {
    s.kind = PageShape::Kind::flag;
  } else if constexpr (std::is_same_v<T, std::string>) {
    s.kind = PageShape::Kind::text;
  } else if constexpr (std::is_integral_v<T>) {
    s.kind = PageShape::Kind::integer;
    s.min = static_cast<std::int64_t>(std::numeric_limits<T>::min());
    s.max = static_cast<std::uint64_t>(std::numeric_limits<T>::max());
  } else if constexpr (std::is_floating_point_v<T>) {
    s.kind = PageShape::Kind::number;
    s.nullable = true;
  }
  return s;  // any other type: Kind::other, which no text matches
}

template <class T>
const PageShape& page_shape_of() {
  static const PageShape shape = make_page_shape<T>();
  return shape;
}

// Whether `text` is one JSON value of that shape; one pass, no value built.
bool text_has_page_shape(std::string_view text, const PageShape& shape);

// A main register's result text taken as the page's text: only when it is
// already in the page's form (what a main register writes for a body that
// writes its own text); anything else is read as a value.
template <class Remote>
bool is_page_text_of(std::string_view text) {
  return text_has_page_shape(text, page_shape_of<Remote>());
}

// The main register's reply read as the record the local body returns, and
// written again, so the page sees the same fields in the same order.
template <class Remote>
Outcome<std::string> remote_page_text(std::string_view method, const Json& result) {
  if constexpr (std::is_same_v<Remote, Unit>) {
    if (!result.is_null()) return fail(rpc_format_error(method, invalid_type(result, "unit")));
    return std::string("null");
  } else {
    Remote value{};
    if (auto err = decode_field(result, value); !err.empty()) return fail(rpc_format_error(method, err));
    return page_json_text(value);
  }
}

// `owns_users`: the body runs on the machine whose database holds the
// users table (a forwardable command in a local mode, or any command served
// to a secondary register), so the account behind the session is confirmed
// there under the body's own lock. A body declared DbUse::none confirms it
// itself (CommandCall::confirm_account) where it stores.
template <class Reply, class Args, auto Body, DbUse Use>
Outcome<Reply> run_body(CommandCall& call, const ActiveUser& user, const Args& args, bool owns_users) {
  if constexpr (Use == DbUse::locked) {
    auto lock = call.db().lock();
    if (!lock) return fail(lock.error());
    Store store{lock->conn(), call.ctx().clock};
    ActiveUser acting = user;
    if (owns_users) {
      auto confirmed = call.confirm_account(store.conn, user);
      if (!confirmed) return fail(confirmed.error());
      acting = std::move(*confirmed);
    }
    CommandScope scope(call, acting, &store);
    return Body(scope, args);
  } else {
    CommandScope scope(call, user, nullptr);
    return Body(scope, args);
  }
}

// A secondary register's answer for a command declared with a refusal.
Outcome<Unit> refuse_on_secondary(CommandCall& call, const CommandDescriptor& d);

template <class Args, class Reply, auto Body, DbUse Use, class Remote, auto OnRemoteReply>
Outcome<std::string> run(CommandCall& call) {
  auto args = decode_page_args<Args>(call);
  if (!args) return fail(args.error());
  const CommandDescriptor& d = *call.descriptor();
  if (auto refused = refuse_on_secondary(call, d); !refused) return fail(refused.error());
  auto user = call.guard();
  if (!user) return fail(user.error());
  // Only a command forwarded under its own name is sent by the runner; a
  // body declared Rpc::by_body sends it itself.
  const bool runner_forwards = d.options.rpc == Rpc::same_name;
  // Its parameters are written only when it does go to another process.
  const bool sent_away = runner_forwards && !runs_locally(call.network_config().mode);
  if constexpr (std::is_same_v<Reply, JsonText> && !std::is_same_v<Remote, JsonText>) {
    // The main register writes this result with the body's own writer: its
    // text is the page's text, passed on once its shape is checked.
    if (sent_away) {
      auto remote =
          call.forwarded_text(d.name, rpc_params(*args), d.options.rpc_needs_session, &is_page_text_of<Remote>);
      if (!remote) return fail(remote.error());
      if (*remote) {
        if (auto* text = std::get_if<RemoteText>(&**remote)) return std::move(text->json);
        return remote_page_text<Remote>(d.name, std::get<Json>(**remote));
      }
    }
  } else if (sent_away) {
    auto remote = call.forwarded(d.name, rpc_params(*args), d.options.rpc_needs_session);
    if (!remote) return fail(remote.error());
    if (*remote) {
      if constexpr (std::is_same_v<Remote, JsonText>) {
        // A result with no record behind it goes on as it came.
        return (**remote).dump(-1, ' ', false, Json::error_handler_t::replace);
      } else if constexpr (std::is_null_pointer_v<decltype(OnRemoteReply)>) {
        return remote_page_text<Remote>(d.name, **remote);
      } else {
        Reply value{};
        if (auto err = decode_field(**remote, value); !err.empty()) return fail(rpc_format_error(d.name, err));
        OnRemoteReply(call, *user, value);
        if constexpr (std::is_same_v<Reply, Unit>) {
          return std::string("null");
        } else {
          return page_json_text(value);  // the text of reply_page_value, written without the value
        }
      }
    }
  }
  const bool owns_users = runner_forwards || d.options.secondary_refusal != nullptr;
  auto reply = run_body<Reply, Args, Body, Use>(call, *user, *args, owns_users);
  if (!reply) return fail(reply.error());
  if constexpr (std::is_same_v<Reply, JsonText>) {
    return std::move(reply->text);
  } else if constexpr (std::is_same_v<Reply, Unit>) {
    return std::string("null");
  } else {
    return page_json_text(*reply);  // the text of reply_page_value, written without the value
  }
}

std::string rpc_missing_param(std::string_view key);
std::string rpc_invalid_param(std::string_view key, const std::string& detail);

// The params of an RPC call read member by member, in the record's order,
// the first failing member ending the read: a required member absent (also
// when params is no object) is "Parámetro faltante '{key}'", one that does
// not decode is "Parámetro inválido '{key}': {detail}". An optional member
// that is absent or unusable is none, and a flag reads as false: older
// registers send filters of other shapes, and none of these can be mistaken
// for a different request.
template <class Args>
Outcome<Args> decode_rpc_params(const Json& params) {
  Args out{};
  std::string error = visit_fields_until_error<Args>([&](const auto& f) -> std::string {
    using V = typename std::remove_cvref_t<decltype(f)>::Value;
    constexpr bool lenient = record_detail::is_optional<V>::value || std::is_same_v<V, bool>;
    const Json* value = nullptr;
    if (params.is_object()) {
      auto it = params.find(std::string(f.name));
      if (it != params.end()) value = &*it;
    }
    if (value == nullptr) {
      if constexpr (!lenient) return rpc_missing_param(f.name);
      return {};
    }
    V decoded{};
    std::string detail = decode_field(*value, decoded);
    if (detail.empty()) {
      out.*(f.member) = std::move(decoded);
    } else if constexpr (!lenient) {
      return rpc_invalid_param(f.name, detail);
    }
    return {};
  });
  if (!error.empty()) return fail(error);
  return out;
}

template <class Args, class Reply, auto Body, DbUse Use>
Outcome<Reply> serve_reply(CommandCall& call, const Json& params) {
  const bool guard_first = call.descriptor() != nullptr && call.descriptor()->options.rpc_guard_first;
  Outcome<ActiveUser> user;
  if (guard_first) user = call.guard();
  if (!user) return fail(user.error());
  auto args = decode_rpc_params<Args>(params);
  if (!args) return fail(args.error());
  if (!guard_first) user = call.guard();
  if (!user) return fail(user.error());
  return run_body<Reply, Args, Body, Use>(call, *user, *args, /*owns_users=*/true);
}

template <class Args, class Reply, auto Body, DbUse Use>
Outcome<Json> serve(CommandCall& call, const Json& params) {
  auto reply = serve_reply<Args, Reply, Body, Use>(call, params);
  if (!reply) return fail(reply.error());
  return reply_rpc_value(*reply);
}

template <class Args, auto Body, DbUse Use>
Outcome<std::string> serve_text(CommandCall& call, const Json& params) {
  auto reply = serve_reply<Args, JsonText, Body, Use>(call, params);
  if (!reply) return fail(reply.error());
  return std::move(reply->text);
}

template <class Args, class Reply, auto Body, DbUse Use>
constexpr auto serve_text_of() -> Outcome<std::string> (*)(CommandCall&, const Json&) {
  if constexpr (std::is_same_v<Reply, JsonText>) {
    return &serve_text<Args, Body, Use>;
  } else {
    return nullptr;
  }
}

// ---- the page's view of a declaration ----

// Whether a value type has a TypeScript form of its own (a record, a list
// or an optional of one, a number, a flag, a text or an enum).
template <class T>
constexpr bool has_page_form() {
  if constexpr (DeclaredRecord<T>) {
    return true;
  } else if constexpr (record_detail::is_optional<T>::value || record_detail::is_vector<T>::value) {
    return has_page_form<typename T::value_type>();
  } else {
    return std::is_arithmetic_v<T> || std::is_enum_v<T> || std::is_same_v<T, std::string>;
  }
}

template <class T>
std::string page_reply_type() {
  if constexpr (std::is_same_v<T, Unit>) {
    return "null";
  } else {
    return typescript_type<T>();
  }
}

template <class Args, class Reply, class Remote>
PageSignature page_signature(const CommandDescriptor& d) {
  PageSignature sig;
  sig.example_args = Json::object();
  std::apply(
      [&](const auto&... f) {
        (
            [&] {
              using V = typename std::remove_cvref_t<decltype(f)>::Value;
              PageArg arg{camel_case(f.name), std::string(f.ts_type), record_detail::is_optional<V>::value};
              Json example = nullptr;
              if constexpr (has_page_form<V>()) {
                if (arg.type.empty()) arg.type = typescript_type<V>();
                else if (arg.optional) arg.type += " | null";
                example = Json::parse(page_text(page_value(V{})));
              }
              sig.example_args[arg.key] = std::move(example);
              sig.args.push_back(std::move(arg));
            }(),
            ...);
      },
      shape_of<Args>().fields);
  if constexpr (!std::is_same_v<Reply, JsonText>) {
    sig.reply = page_reply_type<Reply>();
  } else if constexpr (!std::is_same_v<Remote, JsonText>) {
    sig.reply = page_reply_type<Remote>();
  } else {
    sig.reply = std::string(d.options.page_reply);
  }
  return sig;
}

}  // namespace command_detail

// A command declared by its records and its body:
//   Body: Outcome<Reply> body(const CommandScope&, const Args&)
// `Remote` is the record the main register's reply is read as; it differs
// from Reply only when the local body writes JSON text itself.
// `OnRemoteReply`, when given, is what a secondary register does with the
// main register's reply before the page sees it (what the body does itself
// when it runs here): void on_reply(CommandCall&, const ActiveUser& actor, Reply&)
// (a changed PIN shows in this machine's session at once).
template <class Args, class Reply, auto Body, DbUse Use = DbUse::locked, class Remote = Reply, auto OnRemoteReply = nullptr>
constexpr CommandDescriptor command(std::string_view name, Guard guard, CommandOptions options = {}) {
  static_assert(DeclaredRecord<Args>, "a command's arguments are a declared record");
  static_assert(std::is_null_pointer_v<decltype(OnRemoteReply)> || std::is_same_v<Reply, Remote>,
                "a reply step reads the main register's reply as the body's own record");
  // A local command is served to other registers only through .serving().
  const bool served = !options.served_by_lan_server && options.rpc != Rpc::local;
  return CommandDescriptor{name,
                           guard,
                           options,
                           &command_detail::run<Args, Reply, Body, Use, Remote, OnRemoteReply>,
                           served ? &command_detail::serve<Args, Reply, Body, Use> : nullptr,
                           served ? command_detail::serve_text_of<Args, Reply, Body, Use>() : nullptr,
                           &command_detail::page_signature<Args, Reply, Remote>};
}

template <class Args, class Reply, auto Body, DbUse Use>
constexpr CommandDescriptor CommandDescriptor::serving(std::string_view method) const {
  static_assert(DeclaredRecord<Args>, "a method's params are a declared record");
  CommandDescriptor d = *this;
  d.options.rpc_method = method;
  d.serve_rpc = &command_detail::serve<Args, Reply, Body, Use>;
  d.serve_rpc_text = command_detail::serve_text_of<Args, Reply, Body, Use>();
  return d;
}

}  // namespace carbunex
