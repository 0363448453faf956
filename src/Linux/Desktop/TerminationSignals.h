#pragma once

class QCoreApplication;

namespace quorvik {

// SIGTERM (a logout, `kill`) and SIGINT (Ctrl+C in a terminal) end the event loop, so
// the process quits as through its own Quit: what it started ends with it.
namespace TerminationSignals {

void quitOn(QCoreApplication& app);

} // namespace TerminationSignals
} // namespace quorvik
