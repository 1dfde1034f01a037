#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

#include "common/clock.h"
#include "common/resolver.h"
#include "common/run_state.h"
#include "common/user_prompts.h"
#include "engine/echo.h"
#include "engine/minute_aggregates.h"
#include "engine/reply_processing.h"
#include "engine/reply_record.h"
#include "engine/reply_sink.h"
#include "engine/rtt_series.h"
#include "engine/run_results.h"
#include "engine/run_statistics.h"
#include "targets/target_request.h"

namespace sondrel {

class TestParameters;

// The first tick of a run comes this soon after the start; the interval follows from then on.
inline constexpr int FirstTickMs = 99;

// The ping test: start, one round per tick, stop and stop completion. Probes never block: each
// waits for its reply on the event loop, and the next round starts only after the last one.
class PingTest : public QObject {
    Q_OBJECT
  public:
    struct Services {
        EchoTransport& echo;
        Resolver& resolver;
        Clock& clock;
        UserPrompts& prompts;
    };
    PingTest(Services services, RunState& state, TestParameters& params, QString dataFolder);
    ~PingTest() override;

    // The five parameter checks, then the start. Refused when a check failed.
    StartResult CommandStart_Click(TargetRequest& request);
    void StartPingTest(TargetRequest& request);
    void CommandStop_Click();
    // Rebuilds the previous run from the result logs of the data folder. With
    // `databaseLogging` the last run went to the database: when no log is there, a report asked
    // for says that it cannot be rebuilt.
    void ReloadPreviousPing(bool databaseLogging = false);

    // A scheduled end: the test stops in the first round after that minute has passed.
    void setScheduledEnd(const QDateTime& end);
    // A run without a window has nothing to pace: its first round starts at once instead of
    // after 99 ms, and its stop completes as soon as no probe is in progress instead of on
    // the next tick of the 500 ms stop timer.
    void setUnpaced(bool unpaced) { unpaced_ = unpaced; }

    bool running() const { return timer1Enabled_; }
    const ReplyRecords& records() const { return records_; }
    const RunStatistics& statistics() const { return stats_; }
    // The round trips of each target of the run in µs; empty for a run read back from its log.
    const std::vector<RttSeries>& targetSeries() const { return series_; }
    // The summary values; shows a minimum, maximum or average of 0 as 1 from then on.
    SummaryTexts summary() { return SummaryFromStatistics(stats_); }
    const ExpandedTargets& targets() const { return targets_; }
    QString statusLine() const { return statusLine_; }
    // Probes the reply sink of the last run could not store.
    qint32 failedInsertCount() const { return sink_ ? sink_->failedCount() : 0; }
    // The last run's reply sink lost probes: refused rows, or no database connection at all.
    bool rowsLost() const { return sink_ && sink_->rowsLost(); }
    // The run as the results pane, the exports and the reports read it.
    RunResults results() const {
        return {records_, stats_, targets_, resultsRepeat_, &minutes_, onlyInDatabase_};
    }
    // Every probe of the run, minute by minute, also those the records no longer hold.
    const MinuteAggregates& minutes() const { return minutes_; }

    using ReplySinkFactory = std::function<std::unique_ptr<ReplySink>()>;
    // Where the replies of the following runs go; by default the result logs of the data
    // folder.
    void setReplySinkFactory(ReplySinkFactory factory) { sinkFactory_ = std::move(factory); }
    // The last finished probe: its target, the echo layer's reply and the moment it was
    // recorded, for front-ends that show more than the reply line.
    struct Probe {
        qint32 target = -1;
        EchoReply reply;
        QDateTime at;
        qint64 atMs = 0;  // `at` to the millisecond, since the epoch
    };
    const Probe& lastProbe() const { return lastProbe_; }
    // The start's status line: "侦测测试" + size + " 字节数据:" ... + target count + "  IP ".
    QString runHeading() const;

  Q_SIGNALS:
    // Results display. Rows: row = index % 20; index % 20 == 0 empties the page first.
    void resultsReset();
    void statusLineChanged(int item, const QString& text);
    void detailColumnPlaced(bool longAddresses);
    void replyShown(qint32 index, const QString& prefix, const QString& detail);
    void statisticsChanged();
    void scrollSetup(qint32 lastIndex, qint32 lastShownIndex);
    void reportLinkShown(bool shown);
    void summaryLabelsShown();
    void probeFinished();
    // A probe could not be stored: probing of the run has ended, the stop is up to the caller.
    void probingFailed();
    // Run life cycle.
    void stopButtonEnabled(bool enabled);
    void started();
    void startAbandoned();
    void stopCompleted();

  private:
    // Start.
    void continueStart(ExpandedTargets& targets);
    void continueStartGuarded(ExpandedTargets& targets);
    void abandonStart();
    bool openRun();
    void startFailed(const QString& error);
    void setStatus(int item, const QString& text);
    // Rounds and probes.
    void onTick();
    void runProbes();
    bool nextVisit();
    void advanceSizeSequence();
    void PingIP(qint32 target);
    void onEchoReply(qint32 target, const EchoReply& reply);
    void finishProbe(qint32 target, const EchoReply& reply);
    void probeFailed(const QString& error);
    void endRound();
    bool scheduledEndPassed() const;
    void armTick(int delayMs);
    // Stop completion.
    void stopDuringLookUp();
    void onStopTimer();

    Services services_;
    RunState& state_;
    TestParameters& params_;
    QString dataFolder_;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);

    std::unique_ptr<Timer> timer1_;
    std::unique_ptr<Timer> timer2_;
    bool timer1Enabled_ = false;

    TargetExpansion expansion_;
    ExpandedTargets targets_;
    ReplyRecords records_;
    Probe lastProbe_;
    RunStatistics stats_;
    std::vector<RttSeries> series_;
    MinuteAggregates minutes_;
    bool onlyInDatabase_ = false;
    ProbeRecorder recorder_;
    ReplySinkFactory sinkFactory_;
    std::unique_ptr<ReplySink> sink_;
    qint32 resultsRepeat_ = 1;  // repeat per target of the run the records belong to
    bool transportOpen_ = false;

    bool stopRequested_ = false;
    bool stopCompleting_ = false;  // the stop completion waits for the reply sink
    bool probeInProgress_ = false;
    bool scheduledRun_ = false;
    bool scheduleEndCheck_ = false;
    bool unpaced_ = false;
    QDateTime scheduledEnd_;
    qint32 savedInterval_ = 0;
    QString firstTargetAddress_;
    QString statusLine_;

    // Position inside the current round.
    qint64 tickStartMs_ = 0;
    qint32 visitTarget_ = -1;
    qint32 visitProbe_ = 0;
    bool inRound_ = false;
    bool awaitingReply_ = false;
    bool loopActive_ = false;
};

}  // namespace sondrel
