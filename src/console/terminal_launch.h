#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

namespace sondrel {

// A console window for a command: the terminal program and its arguments.
struct TerminalLaunch {
    QString program;  // empty when no terminal was found
    QStringList arguments;
};

// The user's shell of `environment`: $SHELL where it names a program, else bash, else sh.
QString ConsoleShell(const QProcessEnvironment& environment);

// The terminal of `environment` ($TERMINAL, else x-terminal-emulator, else xterm, looked up
// on its PATH) running the user's shell for `command`, then that shell again, so that the
// window stays open. The command is one argument of its own: the script only refers to it, so
// nothing of it is pasted into another command line.
TerminalLaunch TerminalFor(const QString& command, const QProcessEnvironment& environment);

// Why `program` (a terminal's path) cannot show a window in `environment`: no display at all,
// or an X-only terminal without an X display (a Wayland session without XWayland). Empty when
// nothing speaks against it.
QString TerminalCannotShow(const QString& program, const QProcessEnvironment& environment);

// Dos_Run: opens a console window for the command, with `programFolder` first on the PATH so
// that our own programs (tracert) are the ones found. Returns the error text, empty on success:
// no terminal program, or no display it could show a window on.
QString RunInTerminal(const QString& command, const QString& programFolder,
                      QProcessEnvironment environment = QProcessEnvironment::systemEnvironment());

}  // namespace sondrel
