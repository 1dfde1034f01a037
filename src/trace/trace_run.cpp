/*
 * Starts a route-trace run in steps driven by the event loop. StartTrace checks that nothing else
 * runs, resets the run's state and hands a copy of the request to the target expansion. The
 * expansion's callback, continueStart, reports the targets, makes the run's folder and file base,
 * sizes one record and one process slot per target, and launches the first batch. From then on the
 * poll timer drives the traces and the wait timer ends a stop. A start that ends before tracing
 * goes through abandonStart (no message, title cleared) or startFailed (error shown, started
 * processes killed); both leave the busy state if it is still held.
 */
#include "trace/trace_run.h"

#include <QFileInfo>
#include <algorithm>
#include <exception>

#include "common/text_file.h"
#include "trace/trace_files.h"

namespace sondrel {

TraceRun::TraceRun(Services services, RunState& state, QString dataFolder, QString tracertProgram)
    : services_(services),
      state_(state),
      dataFolder_(std::move(dataFolder)),
      tracertProgram_(std::move(tracertProgram)),
      pollTimer_(services.clock.createTimer()),
      waitTimer_(services.clock.createTimer()) {
    // Both timers come from the injected clock, so the poll and the stop's wait run as callbacks
    // and nothing blocks; the run owns the timers, so they go when it does.
    pollTimer_->onTimeout = [this] { PollTraces(); };
    waitTimer_->onTimeout = [this] { finishStop(); };
}

TraceRun::~TraceRun() = default;

StartResult TraceRun::CommandTracert_Click(TargetRequest& request, const TraceOptionTexts& texts) {
    const std::optional<TraceOptions> options = BuildTraceOptions(texts, services_.prompts);
    if (!options)
        return StartResult::Refused;
    return StartTrace(request, *options);
}

StartResult TraceRun::StartTrace(TargetRequest& request, const TraceOptions& options) {
    // activityBusy covers any activity of the shared RunState; active() also covers this run while
    // it is looking up, tracing or stopping.
    if (state_.activityBusy() || active())
        return StartResult::Busy;
    state_.EnterBusyState();
    phase_ = Phase::LookingUp;
    options_ = options;
    Q_EMIT resultsReset();
    Q_EMIT jumpControlsShown(false);
    targets_.clear();
    records_.clear();
    processes_.clear();
    stopFlag_ = false;
    allEnded_ = false;
    nextIndex_ = -1;
    first_ = {};
    rows_ = QStringList(TraceRowsShown, QString());
    resultsAvailable_ = false;
    // beginRounds takes continual_ as it is now and clears the last statistics, so setContinual
    // affects only later starts; round_ is reset to 0 before the title is set, so this title
    // carries no round.
    beginRounds();
    setTitle(QStringLiteral("检查 IP 地址，请稍候..."));

    // The request is copied before its manual entries are cleared: the expansion works on what was
    // asked, and the caller's request comes back emptied even when the start fails.
    const TargetRequest taken = request;
    request.manualSingle.clear();
    request.manualGroup.clear();
    try {
        expansion_.start(services_.resolver, taken,
                         [this](ExpandedTargets& targets) { continueStart(targets); });
    } catch (const std::exception& e) {
        // Cancelling keeps the expansion from calling continueStart after the start has already
        // failed.
        expansion_.cancel();
        startFailed(QString::fromLocal8Bit(e.what()));
    }
    return StartResult::Starting;
}

// Runs from the event loop once the names are known; a stop during the look-up cancelled it.
void TraceRun::continueStart(ExpandedTargets& targets) {
    // The look-up ends asynchronously; if a stop moved the phase on, or the busy state was left
    // meanwhile, the targets are dropped.
    if (phase_ != Phase::LookingUp || !state_.activityBusy())
        return;
    try {
        if (!reportTargets(targets))
            return;
        // The activity is marked as Trace only once at least one target resolved, so a start
        // abandoned here never shows as a trace.
        state_.runningActivity = Activity::Trace;
        if (!prepareFiles())
            return;
        TraceRecord empty;
        empty.capacity = qint64(options_.maxHops) + TraceLinesBeyondHops;
        // Records and process slots share the target's index; each record holds up to maxHops plus
        // TraceLinesBeyondHops lines.
        records_.assign(size_t(targets_.count()), empty);
        processes_.resize(size_t(targets_.count()));
        Q_EMIT defaultsSaveRequested();
        // A single trace keeps round_ at 0, so setTitle adds no round to its titles.
        if (roundsRun_)
            round_ = 1;
        setTitle(QStringLiteral("跟踪路径到") + QString::number(targets_.count()) +
                 QStringLiteral(" 主机 ..."));
        phase_ = Phase::Tracing;
        launchFirst();
        if (targets_.count() > 1)
            Q_EMIT jumpControlsShown(true);
        pollTimer_->start(TracePollMs);
        Q_EMIT started();
    } catch (const std::exception& e) {
        startFailed(QString::fromLocal8Bit(e.what()));
    }
}

// Takes the expanded targets and reports the names that did not resolve. False when the
// start ended here.
bool TraceRun::reportTargets(ExpandedTargets& targets) {
    if (targets.tooMany) {
        services_.prompts.message(TooManyTargetsText() + QStringLiteral("   CommandStart_Click"),
                                  MessageIcon::Exclamation);
        abandonStart();
        return false;
    }
    targets_ = std::move(targets);
    // Unresolved names are only reported; the start goes on with the names that did resolve.
    if (const QString unresolved = UnresolvedNamesText(targets_); !unresolved.isEmpty())
        services_.prompts.message(unresolved, MessageIcon::Information);
    if (targets_.count() == 0) {
        abandonStart();
        return false;
    }
    return true;
}

// Makes this run's folder, which replaces this instance's last one, and names the run's files.
// False when the start ended here.
bool TraceRun::prepareFiles() {
    // The previous folder's path is read before it is released. The kept run is spared from the
    // sweep unless its file base lies directly in that previous folder; in that case the new run
    // replaces it as the one shown again.
    const QString previous = folder_ ? folder_->path() : QString();
    folder_.reset();  // let go: the sweep of the new folder removes it
    QString keep = keptRun_ ? keptRun_() : QString();
    if (!previous.isEmpty() &&
        QFileInfo(keep).absolutePath() == QFileInfo(previous).absoluteFilePath())
        keep.clear();  // this run takes its place as the one shown again
    QString error = QStringLiteral("路径/文件访问错误");
    // Without a data folder no folder is made and the start fails with the generic access error;
    // create may replace that text with its own.
    if (!dataFolder_.isEmpty())
        folder_ = TraceRunFolder::create(TraceTempFolder(dataFolder_), keep, &error);
    if (!folder_) {
        startFailed(error);
        return false;
    }
    // Every target's output and times file name is built from this base plus the target's index.
    fileBase_ = TraceFileBase(folder_->path(), services_.clock.now());
    return true;
}

void TraceRun::launchFirst() {
    // With 100 targets, indexes 0 to 63 start here and nextIndex_ ends at 63; a stop during the
    // loop ends it early.
    const qint32 first = std::min(targets_.count(), TraceRunLimit);
    for (qint32 j = 0; j < first && !stopFlag_; ++j) {
        nextIndex_ = j;
        StartOneTrace(j);
    }
    showRows();
}

void TraceRun::StartOneTrace(qint32 index) {
    const ExpandedTarget& expanded = targets_.items.at(index);
    const QString target = TrimSpaces(expanded.ip);
    ProcessOptions how;
    how.output = ProcessOptions::Output::AppendToFile;
    how.outputFile = TraceOutputFile(fileBase_, index);
    // tracert appends to the target's output file; the times file path goes into its arguments,
    // and the record is begun only after the slot is filled.
    processes_[size_t(index)] = services_.processes.start(
        tracertProgram_, TraceArguments(options_, target, TraceTimesFile(fileBase_, index)), how);
    records_[size_t(index)].begin(index, target, options_.maxHops, expanded.title, now());
}

void TraceRun::abandonStart() {
    phase_ = Phase::Idle;
    if (state_.activityBusy())
        state_.LeaveBusyState();
    setTitle(QString());
    Q_EMIT startAbandoned();
}

void TraceRun::startFailed(const QString& error) {
    // The poll is stopped first so it does not read traces while they are being killed; empty
    // slots are skipped.
    pollTimer_->stop();
    for (const std::unique_ptr<ChildProcess>& process : processes_) {
        if (process)
            process->kill();
    }
    phase_ = Phase::Idle;
    if (state_.activityBusy())
        state_.LeaveBusyState();
    services_.prompts.message(error + QStringLiteral("   CommandStart_Click"),
                              MessageIcon::Exclamation);
    Q_EMIT startAbandoned();
}

// A run of rounds names the round in every title.
void TraceRun::setTitle(const QString& text) {
    titleLine_ = text;
    // With round_ 3, a non-empty title gets the round suffix with 3; an empty text stays empty, so
    // a cleared title carries no round.
    if (roundsRun_ && round_ > 0 && !text.isEmpty())
        titleLine_ += QStringLiteral("       第 %1 轮").arg(round_);
    Q_EMIT titleLineChanged(titleLine_);
}

void TraceRun::showRows() {
    // The first row's index over all targets and the total row count let the view set its scroll
    // bar.
    rows_ = ShowTraceRows(records_, first_).rows;
    Q_EMIT rowsChanged(rows_, firstShownRow(), totalRows());
}

QString TraceRun::now() const {
    return SystemDateTimeText(services_.clock.now());
}

}  // namespace sondrel
