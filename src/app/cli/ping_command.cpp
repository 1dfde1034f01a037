/*
 * Runs one ping test from the six-field console text. It parses the fields, applies them to
 * TestParameters through a counting prompt wrapper, and treats any message shown during that as a
 * refusal, since no operator is there to correct it. It then builds a PingTest and connects its
 * signals so the heading, each reply, the summary and the file outcomes are printed, as text lines
 * or as JSON objects. RunHarness runs the event loop after starting the test. The stopCompleted
 * handler chooses the exit status from the log, the exports, lost rows and the replies.
 */
#include "app/cli/ping_command.h"

#include <QCoreApplication>
#include <QStringBuilder>
#include <QTimer>

#include "app/cli/command_targets.h"
#include "app/cli/console_watch.h"
#include "app/cli/exports.h"
#include "app/cli/output_writer.h"
#include "app/cli/prompts.h"
#include "app/cli/reply_lines.h"
#include "app/cli/run_harness.h"
#include "app/command_line.h"
#include "app/database_logging.h"
#include "common/clock.h"
#include "common/system_resolver.h"
#include "engine/icmp_echo.h"
#include "engine/parameter_lists.h"
#include "engine/ping_test.h"
#include "engine/test_parameters.h"
#include "targets/target_expansion.h"

namespace sondrel {

namespace {

// Counts the messages shown through it: setting a box that shows a message refused its text.
class CountingPrompts final : public UserPrompts {
  public:
    // Only messages are counted. A yes/no question is passed on without being counted.
    explicit CountingPrompts(UserPrompts& inner) : inner_(inner) {}
    void message(const QString& text, MessageIcon icon, const QString& title = {}) override {
        ++count;
        inner_.message(text, icon, title);
    }
    bool askYesNo(const QString& text, MessageIcon icon, const QString& title = {}) override {
        return inner_.askYesNo(text, icon, title);
    }
    int count = 0;

  private:
    UserPrompts& inner_;
};

// "高级" opens a dialog, which only the window has: here it is refused like a wrong text.
bool asksForDialog(const CommandLineFields& fields, UserPrompts& prompts) {
    for (int i = 0; i < 2; ++i) {
        // Only the first two fields are checked. value() gives an empty text when a field is
        // missing, so a short field list cannot fail here.
        if (fields.boxTexts.value(i).trimmed() == AdvancedItem) {
            prompts.message(AdvancedItem + QStringLiteral(": the advanced settings need the "
                                                          "window; give the sequence itself"),
                            MessageIcon::Critical);
            return true;
        }
    }
    return false;
}

// The request for field 0: the one target, or the entries at the chosen list positions. No
// position left is a start without a selection, as in the window.
TargetRequest consoleRequest(const CommandLineTargetChoice& choice, const CommandTargets& targets) {
    // The choice says whether the field named one target or a set of list positions.
    return choice.single ? CommandTargets::single(choice.target)
                         : targets.entriesAt(choice.positions);
}

void printHeading(const PingTest& test) {
    if (!ConsoleOutput::Json()) {
        ConsoleOutput::PrintLine(test.runHeading());
        return;
    }
    ConsoleOutput::PrintObject({{QStringLiteral("type"), QStringLiteral("start")},
                                {QStringLiteral("text"), JsonText(test.runHeading())},
                                {QStringLiteral("targets"), test.targets().count()}});
}

void printReply(const PingTest& test, qint32 index, const QString& prefix, const QString& detail) {
    if (!ConsoleOutput::Json()) {
        // One line formatter, shared by every reply of the process.
        static ConsoleReplyLines lines;
        lines.print(index, prefix, detail);
        return;
    }
    // The time, target and raw reply come from the test's last probe. The record comes from
    // records() at the same index, and the number counts from 1.
    const PingTest::Probe& probe = test.lastProbe();
    const ExpandedTarget target = test.targets().items.value(probe.target);
    ConsoleOutput::PrintObject(ReplyObject(index + 1, QDateTime::fromMSecsSinceEpoch(probe.atMs),
                                           target.ip, target.title, test.records().at(index),
                                           probe.reply));
}

// With --json, one object per file asked for: "type" "export", "report" or "chart", "file",
// "format" ("txt", "csv", "png" or "svg") and "written".
void printFiles(const QList<ConsoleFileOutcome>& files) {
    if (!ConsoleOutput::Json())
        return;
    for (const ConsoleFileOutcome& file : files)
        ConsoleOutput::PrintObject({{QStringLiteral("type"), file.kind},
                                    {QStringLiteral("file"), JsonText(file.path)},
                                    {QStringLiteral("format"), file.path.right(3).toLower()},
                                    {QStringLiteral("written"), file.written}});
}

void printSummary(PingTest& test) {
    if (ConsoleOutput::Json()) {
        // Copied because SummaryObject takes the statistics by non-const reference.
        RunStatistics stats = test.statistics();
        QJsonObject summary = SummaryObject(stats);
        const std::vector<RttSeries>& series = test.targetSeries();
        AddMicroSummary(summary, series);
        ConsoleOutput::PrintObject(summary);
        // Each series is paired with the target at the same index in targets().items.
        for (size_t i = 0; i < series.size(); ++i) {
            const ExpandedTarget& target = test.targets().items.at(qsizetype(i));
            ConsoleOutput::PrintObject(TargetSummaryObject(target.ip, target.title, series[i]));
        }
        return;
    }
    const SummaryTexts values = test.summary();
    const QStringList& headings = SummaryHeadings();
    for (size_t i = 0; i < values.size(); ++i)
        ConsoleOutput::PrintLine(headings[qsizetype(i)] + QLatin1Char('\t') + values[i]);
}

}  // namespace

int RunConsoleMode(const QString& argumentText) {
    ConsolePrompts prompts;
    CommandLineFields fields;
    // Any result other than Apply is refused with the incorrect-command-line message.
    if (ParseCommandLine(argumentText, &fields) != CommandLineKind::Apply) {
        prompts.message(CommandLineIncorrectMessage, MessageIcon::Critical);
        return ConsoleRefused;
    }
    SystemClock clock;
    IcmpEcho echo;
    SystemResolver resolver;
    CancellingDialogs dialogs;
    RunState state;
    CountingPrompts counted(prompts);
    TestParameters params(counted, dialogs);
    params.FillParameterLists();
    const CommandTargets targets(prompts);
    const QString& dataFolder = targets.dataFolder;
    CommandLineTargetChoice choice;
    // Without an operator to correct it, a parameter that the boxes or the start checks
    // refuse, or replace after their message, ends the run before it starts.
    counted.count = 0;
    // The order matters. The dialog request is checked first, then the fields are applied, then
    // the count is checked, then the start checks run, then the count is checked again. A message
    // at any step refuses, even when that step returned true.
    if (asksForDialog(fields, prompts) ||
        !ApplyCommandLineFields(fields, params, targets.list.IPEntryCount(), counted, QString(),
                                &choice) ||
        counted.count > 0 || !params.RunStartChecks() || counted.count > 0)
        return ConsoleRefused;
    TargetRequest request = consoleRequest(choice, targets);

    // The test gets the plain prompts, so messages during the run do not touch the count.
    PingTest test({echo, resolver, clock, prompts}, state, params, dataFolder);
    UseStoredDatabaseLogging(test, dataFolder, prompts);
    // The harness is given the test's stop action, and finish hands it the exit status to end
    // with.
    RunHarness harness([&test] { test.CommandStop_Click(); });
    const auto finish = [&harness](int status) { harness.finish(status); };
    test.setUnpaced(true);
    QObject::connect(&test, &PingTest::started, [&test] { printHeading(test); });
    QObject::connect(&test, &PingTest::replyShown,
                     [&test](qint32 index, const QString& prefix, const QString& detail) {
                         printReply(test, index, prefix, detail);
                     });
    ConsoleWatch watch(test);
    // A watch that did not get ready refuses the run before it starts.
    if (!watch.ready())
        return ConsoleRefused;
    // A start abandoned after CommandStart_Click returned ends the run as refused.
    QObject::connect(&test, &PingTest::startAbandoned, [&finish] { finish(ConsoleRefused); });
    // Without a log the run is worth nothing: it stops and the exit status says so.
    bool logFailed = false;
    // The flag records that the probes could not be logged. The stop is put off to the next turn
    // of the event loop, and is skipped when the test has already stopped.
    QObject::connect(&test, &PingTest::probingFailed, [&test, &logFailed] {
        logFailed = true;
        QTimer::singleShot(0, &test, [&test] {
            if (test.running())
                test.CommandStop_Click();
        });
    });
    // The summary and the files are written first, then the status is chosen. A log failure or a
    // file not written gives refused. Otherwise lost rows give ConsoleRowsLost. Otherwise
    // ConsoleReplied is given if at least one probe was answered, and ConsoleNoReply if none was.
    QObject::connect(&test, &PingTest::stopCompleted, [&test, &finish, &logFailed] {
        printSummary(test);
        QList<ConsoleFileOutcome> files;
        const bool exported = WriteConsoleExports(test.results(), &files);
        printFiles(files);
        const RunStatistics& s = test.statistics();
        if (logFailed || !exported)
            finish(ConsoleRefused);
        else if (test.rowsLost())
            finish(ConsoleRowsLost);
        else
            finish(s.sentCount - s.lostCount > 0 ? ConsoleReplied : ConsoleNoReply);
    });
    // The start lambda is false only when CommandStart_Click returns Refused. ConsoleRefused is
    // passed with it to the harness.
    return harness.run([&] { return test.CommandStart_Click(request) != StartResult::Refused; },
                       ConsoleRefused);
}

}  // namespace sondrel
