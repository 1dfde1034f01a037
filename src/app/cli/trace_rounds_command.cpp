/*
 * Runs the console trace command as a series of rounds, each a fresh TraceRun, and at the end
 * prints hop statistics gathered across all rounds. RunConsoleTraceRounds parses the argument text
 * and the target request, then TraceRounds hands startRound to the RunHarness. Each round's
 * signals drive the console lines. allTracesEnded, stopCompleted or a late startAbandoned reach
 * endRound, which adds that round's times files to the shared HopStatistics and starts the next
 * round on a zero-delay timer. A stop sets stopped_ and asks the current run to stop, and finish
 * prints the tables once and ends the harness with a status. A replaced round whose run is still
 * active waits in ending_ until its stopCompleted, then is erased on a later event-loop turn.
 */
#include <QCoreApplication>
#include <QJsonArray>
#include <QTimer>
#include <memory>
#include <vector>

#include "app/cli/command_targets.h"
#include "app/cli/output_writer.h"
#include "app/cli/prompts.h"
#include "app/cli/run_harness.h"
#include "app/cli/trace_command.h"
#include "app/command_line.h"
#include "app/settings.h"
#include "common/clock.h"
#include "common/process_runner.h"
#include "common/system_resolver.h"
#include "trace/hop_statistics.h"
#include "trace/trace_files.h"
#include "trace/trace_run.h"
#include "trace/tracert_path.h"

namespace sondrel {

namespace {

// An absent time becomes JSON null, so a hop without replies still carries every time key; the
// qint64 overload below converts to double first.
QJsonValue MsValue(const std::optional<double>& micros) {
    return micros ? QJsonValue(MicrosToMs(*micros)) : QJsonValue();
}

QJsonValue MsValue(const std::optional<qint64>& micros) {
    return micros ? QJsonValue(MicrosToMs(double(*micros))) : QJsonValue();
}

// One hop as JSON: "type" "hop", "target_index", "target", "hop", "address" (the most frequent,
// null for none), "addresses", "sent", "received", "loss_percent" and the times in ms.
QJsonObject HopObject(qint32 index, const QString& target, const HopFigures& hop) {
    QJsonArray addresses;
    for (const HopAddress& one : hop.addresses)
        addresses.append(JsonText(one.address));
    const QString address = hop.address();
    // loss_percent is rounded to one decimal: 12.345 gives round(123.45) / 10 = 12.3.
    return {{QStringLiteral("type"), QStringLiteral("hop")},
            {QStringLiteral("target_index"), index},
            {QStringLiteral("target"), JsonText(target)},
            {QStringLiteral("hop"), hop.hop},
            {QStringLiteral("address"), address.isEmpty() ? QJsonValue() : JsonText(address)},
            {QStringLiteral("addresses"), addresses},
            {QStringLiteral("sent"), hop.sent},
            {QStringLiteral("received"), hop.received},
            {QStringLiteral("loss_percent"), std::round(hop.lossPercent() * 10) / 10},
            {QStringLiteral("last_ms"), MsValue(hop.lastUs)},
            {QStringLiteral("avg_ms"), MsValue(hop.avgUs)},
            {QStringLiteral("best_ms"), MsValue(hop.bestUs)},
            {QStringLiteral("worst_ms"), MsValue(hop.worstUs)},
            {QStringLiteral("stdev_ms"), MsValue(hop.stdevUs)}};
}

// One round: a trace run of its own, with the state of the run and its printer.
struct Round {
    RunState state;
    std::unique_ptr<TraceRun> run;
    TraceConsoleLines printer;
    // Set by the started signal; a round that ends without it ends the whole series and makes it
    // incomplete.
    bool started = false;
    // Set first thing in endRound, so the several signals that can end a round act once;
    // rowsChanged stops printing after it.
    bool ended = false;
    // The target last passed to showFromRow, so the view moves only when the printer reaches a new
    // target.
    qint32 followed = 0;
};

// The rounds one after another: each ends when all its traces have ended (or at its stop), its
// time files go into the statistics, and the next one starts; the last, or a stop, prints the
// tables. A round's run finishes its own stop afterwards, while the next round runs.
class TraceRounds {
  public:
    // wanted is the number of rounds, 0 for no limit; the harness is given stop as its stop
    // callback.
    TraceRounds(TraceCommandLine command, TargetRequest request, QString dataFolder, qint64 wanted)
        : command_(std::move(command)),
          request_(std::move(request)),
          dataFolder_(std::move(dataFolder)),
          wanted_(wanted),
          harness_([this] { stop(); }) {}

    // startRound returns false only when the very first round is refused; TraceRefused is the
    // status handed to the harness alongside it.
    int run() {
        return harness_.run([this] { return startRound(); }, TraceRefused);
    }

  private:
    bool startRound();
    void connectRound(Round& round);
    void endRound(Round& round);
    void retire(std::unique_ptr<Round> round);
    void stop();
    void printTables();
    void finish();

    ConsolePrompts prompts_;
    SystemClock clock_;
    SystemProcessRunner runner_;
    SystemResolver resolver_;
    TraceCommandLine command_;
    TargetRequest request_;
    QString dataFolder_;
    qint64 wanted_;  // 0: until stopped
    // Rounds that reached endRound; 0 separates a refused first start, which refuses the command,
    // from a refused later one.
    qint64 done_ = 0;
    bool stopped_ = false;
    // Stays true only while every ended round started and reported all traces complete; a refused
    // later start clears it too.
    bool complete_ = true;
    // Each target's times across rounds, keyed by the target's record index.
    HopStatistics statistics_;
    QStringList names_;  // the traced address of each target
    // The round now running or last ended; startRound retires it before making the next.
    std::unique_ptr<Round> current_;
    std::vector<std::unique_ptr<Round>> ending_;  // rounds whose runs still finish their stop
    // Declared last, so it is constructed after, and destroyed before, every member its stop
    // callback uses.
    RunHarness harness_;
};

bool TraceRounds::startRound() {
    // Once stopped, no new round is made: finish prints what was gathered.
    if (stopped_) {
        finish();
        return true;
    }
    // The previous run may still be finishing its stop; retire keeps it in ending_ if so,
    // otherwise it is destroyed here.
    if (current_)
        retire(std::move(current_));
    current_ = std::make_unique<Round>();
    Round& round = *current_;
    round.run = std::make_unique<TraceRun>(TraceRun::Services{runner_, clock_, prompts_, resolver_},
                                           round.state, dataFolder_, TracertProgramPath());
    // The stored trace file name is read when the run calls this, not once here.
    round.run->setKeptRun([] {
        Settings stored;
        stored.ReadSettings();
        return stored.value(Setting::TraceFileName);
    });
    connectRound(round);
    // Each round starts from its own copy of the original request.
    TargetRequest request = request_;
    if (round.run->CommandTracert_Click(request, command_.options) != StartResult::Refused)
        return true;
    // A refusal before any round ended refuses the whole command; later it only marks the series
    // incomplete and prints the tables so far.
    if (done_ == 0)
        return false;
    complete_ = false;
    finish();
    return true;
}

// The lambdas hold the round by reference; the connections have no context object and end when the
// run is destroyed, which happens together with its Round.
void TraceRounds::connectRound(Round& round) {
    TraceRun& run = *round.run;
    QObject::connect(&run, &TraceRun::started, [&run, &round] {
        round.started = true;
        PrintTraceTitle(run.titleLine());
    });
    QObject::connect(&run, &TraceRun::rowsChanged, [&run, &round] {
        // Lines print only between start and end; after endRound has printed the final lines,
        // further row changes are ignored.
        if (!round.started || !run.tracing() || round.ended)
            return;
        PrintTraceLines(round.printer, run.records(), false);
        // When the printer moves to another target that exists in the run, the view scrolls to
        // that target's row once.
        if (round.printer.target() != round.followed &&
            round.printer.target() < run.targetCount()) {
            round.followed = round.printer.target();
            run.showFromRow(TraceRowOf(run.records(), {round.followed, 0}));
        }
    });
    QObject::connect(&run, &TraceRun::startAbandoned, [this, &round] {
        // An abandoned start before any round ended refuses the command; after that it ends the
        // round like any other end.
        if (done_ == 0 && !harness_.finished())
            harness_.finish(TraceRefused);
        else if (!round.ended)
            endRound(round);
    });
    QObject::connect(&run, &TraceRun::allTracesEnded, [this, &round] { endRound(round); });
    // A stop can complete after allTracesEnded already ended the round; ended keeps it from being
    // counted twice.
    QObject::connect(&run, &TraceRun::stopCompleted, [this, &round] {
        if (!round.ended)
            endRound(round);
        // Let go of a finished round once its stop has ended, after this signal.
        QTimer::singleShot(0, [this, gone = &round] {
            // Erasing inside the signal would destroy the emitting run, so it waits a zero-delay
            // timer; a round still in current_ is not in ending_ and stays.
            std::erase_if(ending_, [gone](const auto& kept) { return kept.get() == gone; });
        });
    });
}

// The round's lines and its times; then the next round, or the tables.
void TraceRounds::endRound(Round& round) {
    // Once the harness has finished, the tables are out, so a late signal adds nothing.
    if (round.ended || harness_.finished())
        return;
    round.ended = true;
    TraceRun& run = *round.run;
    // A copy of the records, completed from the run's files for stopped traces, then printed as
    // final lines.
    std::vector<TraceRecord> records = run.records();
    ReadStoppedTraces(records, run.fileBase());
    PrintTraceLines(round.printer, records, true);
    if (round.started)
        PrintTraceTitle(run.titleLine());
    // A round is complete only if it started and its title line holds the all-complete text; one
    // incomplete round makes the series incomplete.
    complete_ = complete_ && round.started && run.titleLine().contains(QStringLiteral("全部完成"));
    for (size_t i = 0; i < records.size(); ++i) {
        // Each record index reads its own times file for this round; names_ grows only the first
        // time an index is reached, so later rounds keep the first round's target text.
        statistics_.addRound(qint32(i), ReadTimesFile(TraceTimesFile(run.fileBase(), qint64(i))));
        if (names_.size() <= qsizetype(i))
            names_.append(records[i].target);
    }
    ++done_;
    // Ends on a stop, at the wanted count (wanted 3: once done_ reaches 3), or after a round that
    // never started; otherwise the next round starts on the next event-loop turn, outside this
    // signal.
    if (stopped_ || (wanted_ > 0 && done_ >= wanted_) || !round.started)
        finish();
    else
        QTimer::singleShot(0, [this] { startRound(); });
}

void TraceRounds::retire(std::unique_ptr<Round> round) {
    // An inactive run is destroyed here with its round; an active one waits in ending_ for its
    // stopCompleted.
    if (round->run->active())
        ending_.push_back(std::move(round));
}

void TraceRounds::stop() {
    // With a round running, the run is asked to stop and its end reaches finish through endRound,
    // since stopped_ is set; with none running, the tables print now.
    stopped_ = true;
    if (current_ && !current_->ended)
        current_->run->StopTrace();
    else
        finish();
}

void TraceRounds::printTables() {
    // One table per target, numbered from 1 in text; in JSON each hop is one object with a 0-based
    // target_index instead.
    for (qint32 i = 0; i < qint32(names_.size()); ++i) {
        const QList<HopFigures> hops = statistics_.hops(i);
        if (ConsoleOutput::Json()) {
            for (const HopFigures& hop : hops)
                ConsoleOutput::PrintObject(HopObject(i, names_.at(i), hop));
            continue;
        }
        ConsoleOutput::PrintLine(QString());
        ConsoleOutput::PrintLine(QStringLiteral("(%1） ").arg(i + 1) + names_.at(i));
        ConsoleOutput::PrintLines(HopTableText(hops));
    }
}

void TraceRounds::finish() {
    // stop, endRound and startRound can each reach this; the finished check lets only the first
    // print and set the status.
    if (harness_.finished())
        return;
    printTables();
    PrintTraceEnd(qint32(names_.size()), complete_ && !stopped_, done_);
    harness_.finish(complete_ && !stopped_ ? TraceAllCompleted : TraceIncomplete);
}

}  // namespace

// rounds is the wanted count, 0 meaning until stopped; a bad argument text or a refused request
// returns TraceRefused before any round starts.
int RunConsoleTraceRounds(const QString& argumentText, qint64 rounds) {
    ConsolePrompts prompts;
    TraceCommandLine command;
    if (!ParseTraceCommandLine(argumentText, &command)) {
        prompts.message(CommandLineIncorrectMessage, MessageIcon::Critical);
        return TraceRefused;
    }
    const CommandTargets targets(prompts);
    std::optional<TargetRequest> request = ConsoleTraceRequest(command.targets, targets, prompts);
    if (!request)
        return TraceRefused;
    TraceRounds run(command, *request, targets.dataFolder, rounds);
    return run.run();
}

}  // namespace sondrel
