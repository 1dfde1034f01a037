/*
 * Runs a route trace from the console. It parses the five-field argument, turns field 0 into one
 * target or list entries, and starts a TraceRun. The title is printed once the run has started. On
 * each rowsChanged, a TraceConsoleLines cursor hands out only the lines that can no longer change.
 * When the run stops or every trace has ended, the files of unfinished traces are read, the rest
 * is printed, and then the title, the summary and the exit status follow.
 */
#include "app/cli/trace_command.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <algorithm>
#include <optional>

#include "app/cli/command_targets.h"
#include "app/cli/output_writer.h"
#include "app/cli/prompts.h"
#include "app/cli/run_harness.h"
#include "app/command_line.h"
#include "app/settings.h"
#include "common/clock.h"
#include "common/process_runner.h"
#include "common/system_resolver.h"
#include "trace/trace_chart.h"
#include "trace/trace_run.h"
#include "trace/tracert_path.h"

namespace sondrel {

namespace {

// A trailing ';' gives six fields, so ParseTraceCommandLine refuses it.
constexpr int TraceFieldCount = 5;
const QString CompleteWord = QStringLiteral("完成");

}  // namespace

void PrintTraceTitle(const QString& title) {
    if (!ConsoleOutput::Json())
        ConsoleOutput::PrintLine(title);
    else
        ConsoleOutput::PrintObject({{QStringLiteral("type"), QStringLiteral("title")},
                                    {QStringLiteral("text"), JsonText(title)}});
}

namespace {

// A line as JSON: "type" "line", "target_index" (from 0), "target" and "text", and for a hop
// line "rtt_us", its three round trips in µs (null without a reply).
QJsonObject lineObject(const TraceRecord& record, qint32 target, const QString& line) {
    QJsonObject object{{QStringLiteral("type"), QStringLiteral("line")},
                       {QStringLiteral("target_index"), target},
                       {QStringLiteral("target"), JsonText(record.target)},
                       {QStringLiteral("text"), JsonText(line)}};
    // Only a hop line gives a hop; its round trips come from the record's times, and other lines
    // get no "rtt_us".
    if (std::optional<TraceHop> hop = ReadHopLine(line)) {
        AddHopTimes(*hop, record.times);
        QJsonArray times;
        for (size_t probe = 0; probe < hop->times.size(); ++probe) {
            const std::optional<qint64> us = hop->microseconds(probe);
            // A probe without a reply is written as JSON null, so the array keeps one slot per
            // probe.
            times.append(us ? QJsonValue(*us) : QJsonValue());
        }
        object.insert(QStringLiteral("rtt_us"), times);
    }
    return object;
}

}  // namespace

void PrintTraceLines(TraceConsoleLines& printer, const std::vector<TraceRecord>& records,
                     bool over) {
    QList<qint32> owners;
    // take moves the printer's cursor forward, so each line is handed out once; owners[i] is the
    // target of lines[i].
    const QStringList lines = printer.take(records, over, &owners);
    if (!ConsoleOutput::Json()) {
        ConsoleOutput::PrintLines(lines);
        return;
    }
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const qint32 target = owners.at(i);
        // owners index into records, so they must be the same vector passed to take.
        ConsoleOutput::PrintObject(lineObject(records[size_t(target)], target, lines.at(i)));
    }
}

void PrintTraceEnd(qint32 targets, bool complete, qint64 rounds) {
    if (!ConsoleOutput::Json())
        return;
    QJsonObject end{{QStringLiteral("type"), QStringLiteral("summary")},
                    {QStringLiteral("targets"), targets},
                    {QStringLiteral("complete"), complete}};
    // A single run passes the default 0, so its summary has no "rounds".
    if (rounds > 0)
        end.insert(QStringLiteral("rounds"), rounds);
    ConsoleOutput::PrintObject(end);
}

std::optional<TargetRequest> ConsoleTraceRequest(const QString& targets, const CommandTargets& data,
                                                 UserPrompts& prompts) {
    // Without a '/', the whole text is one target, as in the manual box.
    if (!targets.contains(QLatin1Char('/')))
        return CommandTargets::single(targets);
    bool negative = false;
    const QList<int> positions = CommandLinePositions(targets, data.list.IPEntryCount(), &negative);
    if (negative) {
        prompts.message(CommandLineNegativePositionMessage, MessageIcon::Critical);
        return std::nullopt;
    }
    return data.entriesAt(positions);
}

void ReadStoppedTraces(std::vector<TraceRecord>& records, const QString& fileBase) {
    for (size_t i = 0; i < records.size(); ++i) {
        // Only traces that started but did not finish have their file read; a trace that never
        // started stays empty.
        if (!records[i].done && !records[i].lines.isEmpty())
            ReadTraceResults(records[i], qint32(i), fileBase, false);
    }
}

bool ParseTraceCommandLine(const QString& text, TraceCommandLine* parsed) {
    const QStringList fields = text.split(QLatin1Char(';'));
    if (fields.size() != TraceFieldCount)
        return false;
    const QString& resolve = fields[4];
    // RESOLVE is checked before anything is assigned, so a refused text leaves parsed untouched.
    if (resolve != QStringLiteral("1") && resolve != QStringLiteral("0"))
        return false;
    parsed->targets = fields[0];
    parsed->options.maxHops = fields[1];
    parsed->options.hostList = fields[2];
    parsed->options.timeOut = fields[3];
    parsed->options.resolveNames = resolve == QStringLiteral("1");
    return true;
}

QStringList TraceConsoleLines::take(const std::vector<TraceRecord>& records, bool over,
                                    QList<qint32>* owners) {
    QStringList lines;
    // Finished targets are drained in order; the first target that is not final stops the loop, so
    // later targets wait even if they are done.
    while (size_t(target_) < records.size()) {
        const TraceRecord& record = records[size_t(target_)];
        // With over set, every target counts as final, so one call at the end hands out everything
        // still held back.
        const bool final = record.done || over;
        qint32 end = record.lineCount;
        if (final && end == 0 && !record.lines.isEmpty())
            end = 1;  // the caption of a trace that printed nothing
        if (!final) {
            for (qint32 n = printed_; n < end; ++n) {
                if (record.line(n).contains(CompleteWord)) {
                    end = n;
                    break;
                }
            }
        }
        for (qint32 n = printed_; n < end; ++n) {
            lines << record.line(n);
            if (owners)
                owners->append(target_);
        }
        // max keeps the count of lines handed out from going back when end falls below it.
        printed_ = std::max(printed_, end);
        if (!final)
            break;
        ++target_;
        // The next target starts from its first line.
        printed_ = 0;
    }
    return lines;
}

int RunConsoleTrace(const QString& argumentText) {
    ConsolePrompts prompts;
    TraceCommandLine command;
    if (!ParseTraceCommandLine(argumentText, &command)) {
        prompts.message(CommandLineIncorrectMessage, MessageIcon::Critical);
        return TraceRefused;
    }
    SystemClock clock;
    SystemProcessRunner runner;
    SystemResolver resolver;
    RunState state;
    const CommandTargets targets(prompts);
    std::optional<TargetRequest> request = ConsoleTraceRequest(command.targets, targets, prompts);
    if (!request)
        return TraceRefused;

    TraceRun run({runner, clock, prompts, resolver}, state, targets.dataFolder,
                 TracertProgramPath());
    // The run that the window shows again at its next start keeps its files.
    run.setKeptRun([] {
        Settings stored;
        stored.ReadSettings();
        return stored.value(Setting::TraceFileName);
    });
    TraceConsoleLines printer;
    bool started = false;
    // followed starts at 0, the printer's first target, so the view moves only when printing
    // passes to a later target.
    qint32 followed = 0;
    RunHarness harness([&run] { run.StopTrace(); });
    const auto finish = [&harness](int status) { harness.finish(status); };
    QObject::connect(&run, &TraceRun::started, [&run, &started] {
        started = true;
        PrintTraceTitle(run.titleLine());
    });
    // Every poll ends with the rows: the lines read by it are printed, and the view follows the
    // target being printed, so that the poll reads that one while it still runs.
    QObject::connect(&run, &TraceRun::rowsChanged, [&run, &printer, &started, &followed] {
        // Lines arriving after tracing has stopped are left to endRun, which prints them with over
        // set.
        if (!started || !run.tracing())
            return;  // the end prints the rest
        PrintTraceLines(printer, run.records(), false);
        // Once the last target is done, target() equals targetCount, so there is no row to show.
        if (printer.target() != followed && printer.target() < run.targetCount()) {
            followed = printer.target();
            run.showFromRow(TraceRowOf(run.records(), {followed, 0}));
        }
    });
    QObject::connect(&run, &TraceRun::startAbandoned, [&finish] { finish(TraceRefused); });
    const auto endRun = [&] {
        // stopCompleted and allTracesEnded can both fire, and startAbandoned may have finished
        // first; this guard makes each later call a no-op.
        if (harness.finished())
            return;
        // A stopped trace keeps what its file holds: what was written up to the kill.
        std::vector<TraceRecord> records = run.records();
        ReadStoppedTraces(records, run.fileBase());
        PrintTraceLines(printer, records, true);
        if (started)
            PrintTraceTitle(run.titleLine());
        // Every trace ended and none failed (a failed one says why in its lines).
        const bool complete = started && run.titleLine().contains(QStringLiteral("全部完成"));
        PrintTraceEnd(run.targetCount(), complete);
        finish(complete ? TraceAllCompleted : TraceIncomplete);
    };
    QObject::connect(&run, &TraceRun::stopCompleted, endRun);
    // Once every trace has ended nothing is left to wait for: the stop's two seconds are the
    // window's, not a script's.
    QObject::connect(&run, &TraceRun::allTracesEnded, endRun);
    // Only StartResult::Refused returns TraceRefused at once; any other result waits in the event
    // loop unless startAbandoned has already finished the run.
    return harness.run(
        [&] { return run.CommandTracert_Click(*request, command.options) != StartResult::Refused; },
        TraceRefused);
}

}  // namespace sondrel
