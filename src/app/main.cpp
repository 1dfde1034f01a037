/*
 * The program entry: drops startup capabilities, parses the arguments, then prints help or the
 * version, runs a console mode, or opens the window. Console modes get a plain core application
 * unless a chart is asked for, which needs the widget application drawing offscreen. The window
 * needs a named display, checked before QApplication is made.
 */
#include <QApplication>
#include <QCoreApplication>
#include <cstdio>
#include <memory>

#include "app/cli/exports.h"
#include "app/cli/option_table.h"
#include "app/cli/output_writer.h"
#include "app/cli/ping_command.h"
#include "app/cli/scan_command.h"
#include "app/cli/trace_command.h"
#include "app/cli/ui/chart_files.h"
#include "app/startup_rights.h"
#include "app/ui/window_main.h"
#include "app/window_display.h"
#include "common/ui/cjk_font.h"

namespace {

// Every refusal of the arguments ends with this status, before any window is made.
constexpr int ArgumentsRefused = 2;

void printUsage(FILE* to) {
    std::fputs(sondrel::ProgramUsage().toUtf8().constData(), to);
}

int refuseArguments(const QString& reason) {
    std::fprintf(stderr, "sondrel: %s\n", reason.toUtf8().constData());
    printUsage(stderr);
    return ArgumentsRefused;
}

QStringList argumentList(int argc, char** argv) {
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    return arguments;
}

int runConsole(int argc, char** argv, const sondrel::ProgramCommand& command) {
    // A chart is drawn with the window system's library, offscreen: no display is needed.
    std::unique_ptr<QCoreApplication> app;
    // The offscreen platform must be named before the QApplication is made, and the chart writer
    // installed after.
    if (sondrel::ConsoleChartAsked(command.exportOptions)) {
        sondrel::PrepareOffscreenDrawing();
        app = std::make_unique<QApplication>(argc, argv);
        sondrel::UseConsoleCharts();
    } else {
        app = std::make_unique<QCoreApplication>(argc, argv);
    }
    // JSON output is chosen before any mode prints.
    sondrel::ConsoleOutput::SetJson(command.json);
    switch (command.mode) {
        case sondrel::ProgramMode::Console:
            // Export options are checked only in the ping console mode; a refusal prints usage and
            // returns ConsoleRefused, not ArgumentsRefused.
            if (!sondrel::UseConsoleExports(command.exportOptions)) {
                printUsage(stderr);
                return sondrel::ConsoleRefused;
            }
            sondrel::UseConsoleWatch(command.watch);
            return sondrel::RunConsoleMode(command.text);
        case sondrel::ProgramMode::Trace:
            // A rounds count chooses repeated traces; without one a single trace runs.
            return command.rounds ? sondrel::RunConsoleTraceRounds(command.text, *command.rounds)
                                  : sondrel::RunConsoleTrace(command.text);
        // Every other console mode is the scan.
        default:
            return sondrel::RunConsoleScan(command.text);
    }
}

}  // namespace

int main(int argc, char** argv) {
    // Before any Qt object exists: plugins must never meet a capability.
    if (!sondrel::DropStartupCapabilities())
        return ArgumentsRefused;
    sondrel::ProgramCommand command;
    QString reason;
    if (!sondrel::ParseProgramArguments(argumentList(argc, argv), &command, &reason))
        return refuseArguments(reason);
    switch (command.mode) {
        case sondrel::ProgramMode::Help:
            printUsage(stdout);
            return 0;
        case sondrel::ProgramMode::Version:
            std::printf("sondrel %s\n", SONDREL_VERSION);
            return 0;
        case sondrel::ProgramMode::Window:
            break;
        // Help, Version and Window are handled here; the remaining modes run in the console.
        default:
            return runConsole(argc, argv, command);
    }
    // Without a display the window system's library would abort: say what works instead.
    if (!sondrel::WindowDisplayNamed(argc, argv)) {
        std::fputs(sondrel::WindowWithoutDisplayMessage(), stderr);
        return ArgumentsRefused;
    }
    // Made only after the display check, so a missing display is reported instead of aborting.
    QApplication app(argc, argv);
    sondrel::WarnWithoutChineseFace();
    return sondrel::RunWindow(command.text);
}
