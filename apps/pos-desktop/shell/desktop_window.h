// The desktop window: one GTK window with a WebKit view that shows the
// embedded page under the app's own secure scheme and carries its commands
// to the dispatcher through a script message handler. Commands run on worker
// threads so the window never freezes; those that wait on the network run on
// a runner of their own (hosts/command_runner.h), where a sync round is
// shared by every call made while it runs. Replies return on the GTK thread.
#pragma once

#include <chrono>

#include "commands/dispatcher.h"

namespace carbunex {

// True when a display is there to open a window on.
bool desktop_display_available();

// Runs the window until it is closed. With CARBUNEX_WINDOW_CHECK=<file.png>
// set, the window instead waits until the login screen lists the owner (the
// page reached the core through the bridge), saves a snapshot there, prints
// "CARBUNEX window ready in {ms} ms" (from `started`) and closes: exit 0, or
// 3 when that did not happen within 60 seconds. With
// CARBUNEX_WINDOW_CHECK_COUNTER=<file.png> also set (on a fresh store), it
// then logs the owner in through the bridge with the initial PIN, changes it,
// reloads and saves a snapshot of the counter before closing.
int run_desktop_window(Dispatcher& dispatcher, std::chrono::steady_clock::time_point started);

}  // namespace carbunex
