#include "network/lan_rpc_methods.h"

#include <vector>

#include "commands/dispatcher.h"

namespace carbunex {

namespace {

std::vector<RpcMethod> build_methods() {
  std::vector<RpcMethod> out;
  for (const auto& d : command_table()) {
    std::string_view method = rpc_method_of(d);
    if (method.empty()) continue;
    bool known = false;
    for (const auto& m : out) known = known || m.name == method;
    // The first descriptor that names a method serves it; the table's test
    // makes sure no two do.
    if (!known) out.push_back(RpcMethod{method, &d});
  }
  return out;
}

}  // namespace

std::span<const RpcMethod> rpc_methods() {
  static const std::vector<RpcMethod> methods = build_methods();
  return methods;
}

const RpcMethod* find_rpc_method(std::string_view name) {
  for (const auto& m : rpc_methods()) {
    if (m.name == name) return &m;
  }
  return nullptr;
}

}  // namespace carbunex
