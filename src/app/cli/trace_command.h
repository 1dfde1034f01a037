#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

#include "app/cli/command_targets.h"
#include "common/user_prompts.h"
#include "targets/target_request.h"
#include "trace/trace_lines.h"
#include "trace/trace_options.h"

namespace sondrel {

// Exit statuses of the console trace.
enum TraceExit {
    TraceAllCompleted = 0,  // every trace ran to its end
    TraceIncomplete = 1,    // stopped, or a tracert failed (did not start, or exited non-zero)
    TraceRefused = 2,       // the command line, an option or the targets were refused
};

// The five fields of "TARGETS;HOPS;HOSTLIST;TIMEOUT;RESOLVE": the targets as field 0 of the
// ping command line, the three option texts as written, and the resolve-names box ("1"
// checked, "0" not).
struct TraceCommandLine {
    QString targets;
    TraceOptionTexts options;
};

// False, with nothing set, unless the text has exactly five fields and RESOLVE is "1" or "0".
bool ParseTraceCommandLine(const QString& text, TraceCommandLine* parsed);

// Hands out the lines of a run's records for printing: in target order, each line once, and
// only once it can no longer change. The target being printed gives its lines as they are
// read, up to the first line that may still change: a "完成" line gains the time of every new
// read, so it and what follows wait for the target's end. The next target follows once this
// one is done. A target that ended without any line gives its caption; one never started gives
// nothing.
class TraceConsoleLines {
  public:
    // The lines that became final since the last call. `over`: the run has ended, and every
    // line read so far is final. `owners` gains the target of each line.
    QStringList take(const std::vector<TraceRecord>& records, bool over,
                     QList<qint32>* owners = nullptr);
    // The target whose lines are printed now.
    qint32 target() const { return target_; }

  private:
    qint32 target_ = 0;
    qint32 printed_ = 0;  // lines of target_ already handed out
};

// The title line: as it is, or with --json {"type": "title", "text"}.
void PrintTraceTitle(const QString& title);
// The lines that became final: as they are, or with --json one object per line.
void PrintTraceLines(TraceConsoleLines& printer, const std::vector<TraceRecord>& records,
                     bool over);
// With --json the end: "type" "summary", "targets" and "complete" (every trace completed), and
// "rounds" when rounds were run.
void PrintTraceEnd(qint32 targets, bool complete, qint64 rounds = 0);
// Field 0 as the ping command line reads it: one target for the manual box, or the entries at
// the list positions. Positions past the end are skipped; none left is a start without a
// selection, which finds no target. Nothing for a negative position, after its message.
std::optional<TargetRequest> ConsoleTraceRequest(const QString& targets, const CommandTargets& data,
                                                 UserPrompts& prompts);
// A stopped trace keeps what its file holds: what was written up to the kill.
void ReadStoppedTraces(std::vector<TraceRecord>& records, const QString& fileBase);

// Runs one route trace without a window from the argument text above and returns its exit
// status. Prints the lines of every target to stdout, messages to stderr; leaves the output
// files in a run folder of its own in the "温度" folder of the data folder as the window does.
// Needs a running QCoreApplication; Ctrl+C, SIGTERM and SIGHUP stop it as the stop command does.
int RunConsoleTrace(const QString& argumentText);

// The same trace `rounds` times, one round after another (0: until Ctrl+C), each round's
// lines printed as above; after the last round, or at Ctrl+C, for each target the table of
// its hops over every round (with --json one "hop" object per hop). Exit status as above: 0
// only when every trace of every round completed.
int RunConsoleTraceRounds(const QString& argumentText, qint64 rounds);

}  // namespace sondrel
