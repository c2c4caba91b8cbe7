// The machine's printers as the operating system's print system knows them:
// the list (name and whether it is the user's default) and one RAW job of
// bytes sent to a printer by name. On Linux this is CUPS (the server named
// by CUPS_SERVER, else the system's). Keeps no state; any thread may call.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/outcome.h"

namespace carbunex::platform {

struct SystemPrinter {
  std::string name;
  bool is_default = false;
};

// In the print system's order; empty when it cannot be asked.
std::vector<SystemPrinter> list_system_printers();

// Sends `bytes` as one RAW job named `job_name`. Succeeds only when the
// print system took every byte and queued the job; otherwise the error
// names the call that failed and the system's reason.
Done print_raw_job(const std::string& printer, std::string_view bytes, const std::string& job_name);

}  // namespace carbunex::platform
