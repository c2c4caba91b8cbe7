// A dispatcher on a fresh store in a temporary folder, as the window and the
// web host run commands on a standalone register (nothing is forwarded).
// Test-only: a fixture derives from it to use the members by name.
#pragma once

#include <memory>

#include "auth/session.h"
#include "commands/dispatcher.h"
#include "db/test_support.h"

namespace carbunex::testing {

struct LocalDispatcher {
  TempDir dir;
  ScopedEnv appdata{"LOCALAPPDATA", dir.path().string()};
  std::unique_ptr<DbState> db = open_test_db(dir);
  SessionState session;
  UnavailableForwarder forwarder;
  Dispatcher dispatcher{CommandContext{*db, session, forwarder}};
};

}  // namespace carbunex::testing
