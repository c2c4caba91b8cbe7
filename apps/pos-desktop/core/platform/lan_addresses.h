// This machine's IPv4 addresses on its networks, as other registers would
// dial them: the source address the system picks for a route to a few
// well-known private and public addresses (no packet is sent). At most four,
// in order of discovery, without loopback or duplicates; empty without any
// network. Safe from any thread.
#pragma once

#include <string>
#include <vector>

namespace carbunex::platform {

std::vector<std::string> detect_lan_ipv4s();

}  // namespace carbunex::platform
