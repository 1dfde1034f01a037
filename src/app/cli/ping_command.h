#pragma once

#include <QString>

namespace sondrel {

// Exit statuses of the console mode. ConsoleRowsLost: database logging was on and a reply's row
// was not written (refused, or the connection did not open).
enum ConsoleExit {
    ConsoleReplied = 0,
    ConsoleNoReply = 1,
    ConsoleRefused = 2,
    ConsoleRowsLost = 3
};

// Runs one ping test without a window from the six-field argument text
// "TARGET;INTERVAL;SIZE;TIMEOUT;TIMES;REPEAT" and returns the exit status. Needs a running
// QCoreApplication; stops after TIMES rounds or on SIGINT/SIGTERM, logs closed either way.
int RunConsoleMode(const QString& argumentText);

}  // namespace sondrel
