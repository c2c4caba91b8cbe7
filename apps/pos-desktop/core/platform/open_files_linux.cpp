/*
 * Reads the descriptor limit and returns it when it is unlimited or already enough; otherwise it
 * asks for `wanted`, capped by the hard ceiling. It returns 0 when the limit cannot be read.
 */
#include "platform/open_files.h"

#include <sys/resource.h>

#include <algorithm>

namespace carbunex::platform {

std::size_t ensure_open_file_limit(std::size_t wanted) {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return 0;
  const auto current = static_cast<std::size_t>(limit.rlim_cur);
  if (limit.rlim_cur == RLIM_INFINITY || current >= wanted) return current;
  rlimit raised = limit;
  // Example: with soft 1024, hard 4096 and wanted 10000, it asks for 4096.
  raised.rlim_cur = limit.rlim_max == RLIM_INFINITY ? static_cast<rlim_t>(wanted)
                                                    : std::min(static_cast<rlim_t>(wanted), limit.rlim_max);
  // Nothing is asked when the cap is no higher than the current limit, and a refused setrlimit
  // keeps the old limit.
  if (raised.rlim_cur <= limit.rlim_cur || ::setrlimit(RLIMIT_NOFILE, &raised) != 0) return current;
  return static_cast<std::size_t>(raised.rlim_cur);
}

}  // namespace carbunex::platform
