// The host's requests that the program end: SIGTERM (a session manager at log-out,
// `systemctl --user stop`, kill), SIGINT (Ctrl+C in its terminal) and SIGHUP (its terminal went
// away). They stand where a Windows session end stands: the program shuts down as when the user
// quits it, instead of dying with its work unsaved.
#pragma once

#include <functional>

namespace DVPlatform {

// Catches the three signals from now on (once per process; false when the host refused). The
// first of them calls request with its number, on a thread of its own, never inside the signal
// handler. Later ones change nothing: the shutdown they ask for is already under way, and one
// that is cut short would lose what it is storing.
bool InstallSessionEndHandler(std::function<void(int signal)> request);

}  // namespace DVPlatform
