// The RPC methods the main register serves, taken from the command
// descriptors: every descriptor that answers an RPC method (its own name for
// a forwarded command, or the method it names in CommandOptions::rpc_method)
// is one entry. There is no second list of names: a command declared
// forwardable is served by the same body it runs locally.
//
// Built once, read-only afterwards: safe from any thread.
#pragma once

#include <span>
#include <string_view>

#include "commands/command_descriptor.h"

namespace carbunex {

struct RpcMethod {
  std::string_view name;
  const CommandDescriptor* descriptor = nullptr;
  // Served without a session token (the login list and the store settings).
  bool public_method() const { return !descriptor->options.rpc_needs_session; }
};

// Every served method, in the order of the command table.
std::span<const RpcMethod> rpc_methods();
const RpcMethod* find_rpc_method(std::string_view name);

}  // namespace carbunex
