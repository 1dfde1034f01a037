#pragma once

#include <QString>
#include <QStringList>
#include <functional>

#include "common/user_prompts.h"
#include "engine/run_results.h"
#include "report/summary_report.h"

namespace sondrel {

// The files a console run writes once it has ended: the ping results ("--export FILE") and
// the summary report ("--report FILE" with "--group-by MINUTES|size"). The file's ending,
// ".txt" or ".csv", picks the format; an existing file is replaced.
struct ConsoleExports {
    QString exportPath;
    QString reportPath;
    QString chartPath;  // "--chart FILE": .png or .svg
    bool bySize = false;
    qint32 period = 0;  // minutes; 0 takes the report dialog's choice for the run

    bool any() const {
        return !exportPath.isEmpty() || !reportPath.isEmpty() || !chartPath.isEmpty();
    }
};

// Reads the options that follow the console text, each at most once. A file must end in .txt
// or .csv and lie in a folder that exists; MINUTES is a whole number from 1; --group-by needs
// --report. False with the reason when they do not read.
bool ParseConsoleExports(const QStringList& arguments, ConsoleExports* out, QString* reason);

// Draws a chart file: the run's, or the report's when one is given. False with the reason when
// the file was not written. The program sets it, as drawing needs the window system's library.
using ChartFileWriter = std::function<bool(const RunResults& run, const SummaryReport* report,
                                           const QString& path, QString* reason)>;
void SetChartFileWriter(ChartFileWriter writer);

// True when this process's console run writes a chart (the program then draws offscreen).
bool ConsoleChartAsked(const QStringList& arguments);

// Takes the options for this process's console run; the reason on stderr when they do not
// read.
bool UseConsoleExports(const QStringList& arguments);

// A file asked for ("export", "report" or "chart") and whether it was written.
struct ConsoleFileOutcome {
    QString kind;
    QString path;
    bool written = false;
};

// Writes the files of this process's console run once the run has ended, after its summary.
// False when a file asked for was not written; the reason goes to stderr. `outcomes` gains
// one entry per file asked for.
bool WriteConsoleExports(const RunResults& run, QList<ConsoleFileOutcome>* outcomes = nullptr);

// The same for the given options, the reasons through `prompts`.
bool WriteConsoleExports(const ConsoleExports& exports, const RunResults& run, UserPrompts& prompts,
                         QList<ConsoleFileOutcome>* outcomes = nullptr);

}  // namespace sondrel
