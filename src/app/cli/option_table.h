#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

#include "app/cli/console_watch.h"

namespace sondrel {

// One option of the program: its names (without dashes), the name of its value (empty for a
// switch) and its help, one or more lines.
struct ProgramOption {
    QStringList names;
    QString valueName;
    QString help;
    bool hidden = false;  // a window-system option, handed on to the window and not listed
};

// Every option the program reads, in the order the help lists them. An option added here is
// parsed and listed; what it does is up to ParseProgramArguments and main.
const QList<ProgramOption>& ProgramOptions();

enum class ProgramMode { Window, Help, Version, Console, Trace, Scan };

// What the arguments ask for.
struct ProgramCommand {
    ProgramMode mode = ProgramMode::Window;
    // The text of --console, --trace or --scan; for the window, the argument text of the
    // positional arguments joined by one blank.
    QString text;
    // --export, --report and --group-by with their values, as given, for the console exports.
    QStringList exportOptions;
    bool json = false;  // --json: one JSON object per line
    // --rounds of a console trace: none when not given, 0 for "Continually".
    std::optional<qint64> rounds;
    // --alert (every rule, read), --on-alert and --metrics of a console ping test.
    ConsoleWatchOptions watch;
};

// Reads the arguments without the program name. False with a one-line reason when an option
// is unknown, a value is missing or the options do not go together.
bool ParseProgramArguments(const QStringList& arguments, ProgramCommand* command, QString* reason);

// The --help text: the forms of the command, the options of the table and the notes.
QString ProgramUsage();

}  // namespace sondrel
