/*
 * Drives one address scan from start to finish. StartScan resets the counters and starts the
 * target expansion, and continueStart then has launchOne and afterPause alternate, one worker per
 * row with a 10 ms pause between them, until every row has a worker or a stop is asked for.
 * ReceiveScanReport files each matching report into results_, and the 500 ms tick redraws the rows
 * and calls finishScan once it has seen the OK text on two ticks or after the third stop tick.
 * finishScan stops every timer, fills in missing hardware addresses and copies the results into
 * kept_, which ShowScanView later filters; phase_ keeps each delayed callback from acting in the
 * wrong stage.
 */
#include "scan/scan_run.h"

#include <QRandomGenerator>
#include <algorithm>

#include "net/scan_report_protocol.h"
#include "scan/ipv6_hardware_addresses.h"
#include "scan/scan_report_socket.h"
#include "targets/target_expansion.h"

namespace sondrel {

namespace {

const QString Scanning = QStringLiteral("扫描...");
const QString AllOk = QStringLiteral("OK");

// A scan number that is neither 0 nor `previous`, and that a stray sender cannot guess.
quint32 NextScanNumber(quint32 previous) {
    // Starting from 0 forces at least one draw, and the loop draws again while the value is 0
    // (which ReceiveScanReport treats as no scan) or equals the previous number, so no worker of
    // the last scan matches.
    quint32 number = 0;
    while (number == 0 || number == previous)
        number = QRandomGenerator::system()->generate();
    return number;
}

}  // namespace

ScanRun::ScanRun(Services services, RunState& state, QString workerProgram, QString endpoint,
                 QString reportDirectory)
    : services_(std::move(services)),
      state_(state),
      workerProgram_(std::move(workerProgram)),
      endpoint_(std::move(endpoint)),
      reportDirectory_(std::move(reportDirectory)),
      socket_(std::make_unique<ScanReportSocket>()),
      timerS1_(services_.clock.createTimer()),
      timerS3_(services_.clock.createTimer()),
      pause_(services_.clock.createTimer()),
      complete_(services_.clock.createTimer()) {
    // The tick restarts itself only while names are looked up, workers are launched or reports
    // collected; after TimerS1_Timer has called finishScan the phase is Finished and the tick
    // stays stopped.
    timerS1_->onTimeout = [this] {
        TimerS1_Timer();
        if (phase_ == Phase::LookingUp || phase_ == Phase::Starting || phase_ == Phase::Collecting)
            timerS1_->start(ScanTickMs);
    };
    // The stop tick restarts until its third run: TimerS3_Timer raises stopTicks_ to 3 and stops
    // the timer, this check then skips the restart, and the next TimerS1_Timer finishes the scan.
    timerS3_->onTimeout = [this] {
        TimerS3_Timer();
        if (stopTicks_ <= 2)
            timerS3_->start(ScanStopTickMs);
    };
    pause_->onTimeout = [this] { afterPause(); };
    // complete_ runs with zero delay from the event loop; the phase check keeps a run still queued
    // after another finish from finishing twice.
    complete_->onTimeout = [this] {
        if (phase_ == Phase::Collecting)
            finishScan();
    };
    connect(socket_.get(), &ScanReportSocket::reportReceived, this,
            [this](const ScanReport& report) { ReceiveScanReport(report.text, report.scan); });
    drawRows();
}

ScanRun::~ScanRun() = default;

bool ScanRun::openReportSocket(const QString& dataFolder, QString* error) {
    // This replaces the folder given to the constructor; launchOne hands reportDirectory_ to every
    // worker, so it must run before a scan starts.
    reportDirectory_ = ScanReportDirectory(dataFolder);
    return socket_->open(reportDirectory_, endpoint_, error);
}

int ScanRun::secondsOfDay() const {
    const QTime time = services_.clock.now().time();
    // Seconds since midnight, e.g. 10:02:03 gives 36000 + 120 + 3 = 36123; completionText
    // subtracts startSeconds_ from this.
    return time.hour() * 3600 + time.minute() * 60 + time.second();
}

QString ScanRun::completionText() const {
    return QStringLiteral("扫描完成：") + QString::number(secondsOfDay() - startSeconds_) +
           QStringLiteral("  第二次    ");
}

// Returns Starting before any worker runs; the target expansion reports back later through
// continueStart.
StartResult ScanRun::StartScan(const TargetRequest& request, const QString& manualRange) {
    // Another activity, or a scan still starting or collecting, would mix two runs' state.
    if (state_.activityBusy() || inProgress())
        return StartResult::Busy;
    Q_EMIT pageShown();
    labelTotal_.clear();
    labelActive_.clear();
    labelInactive_.clear();
    separator_.clear();
    startSeconds_ = secondsOfDay();
    // runningActivity is set to Scan with the busy state so that leaveBusyStateOfScan can later
    // leave only the scan's own busy state.
    state_.EnterBusyState();
    // A single empty record replaces the previous scan's kept rows, so a view asked for during
    // this scan shows none of them.
    kept_.assign(1, ScanRecord{});
    state_.runningActivity = Activity::Scan;
    scanNumber_ = NextScanNumber(scanNumber_);
    stopFlag_ = false;
    launched_ = received_ = okTicks_ = expected_ = active_ = inactive_ = 0;
    finished_ = false;
    drawRows();
    Q_EMIT viewButtonsShown(false);
    setScroll(0, 0, 0);
    stopTicks_ = 0;
    timerS3_->stop();
    userScrolled_ = false;
    timerS1_->start(ScanTickMs);
    results_.clear();
    workers_.clear();
    // The "OK" of the previous scan must not finish this one while its names are looked up.
    setText2(Scanning);

    // A copy with no single entry and manualRange as the group, so the expansion takes the range
    // when given and otherwise the box or selection.
    TargetRequest taken = request;
    taken.manualSingle.clear();
    taken.manualGroup = manualRange;
    // Set before the expansion starts: continueStart ignores any callback that arrives in another
    // phase.
    phase_ = Phase::LookingUp;
    expansion_.start(services_.resolver, taken,
                     [this](ExpandedTargets& targets) { continueStart(targets); });
    return StartResult::Starting;
}

// False with a warning when there are too many targets; otherwise the unresolved names are shown
// as information and the result says whether any target is left.
bool ScanRun::reportUnresolved(ExpandedTargets& targets) {
    if (targets.tooMany) {
        services_.prompts.message(TooManyTargetsText(), MessageIcon::Exclamation);
        return false;
    }
    if (const QString unresolved = UnresolvedNamesText(targets); !unresolved.isEmpty())
        services_.prompts.message(unresolved, MessageIcon::Information);
    return targets.count() > 0;
}

void ScanRun::continueStart(ExpandedTargets& targets) {
    if (phase_ != Phase::LookingUp)
        return;
    // With no target the start is undone: tick stopped, busy state left and phase Idle, so
    // inProgress is false again.
    if (!reportUnresolved(targets)) {
        phase_ = Phase::Idle;
        timerS1_->stop();
        state_.LeaveBusyState();
        Q_EMIT startAbandoned();
        return;
    }
    remaining_ = targets.count();
    // One empty record per target with only its address set, so ScanRowOf shows every row as
    // pending until its report comes in.
    results_.assign(size_t(targets.count()), ScanRecord{});
    titles_ = targets.targetTitle();
    for (int i = 0; i < targets.count(); ++i)
        results_[size_t(i)].Address = targets.items.at(i).ip;
    setText2(Scanning);
    labelTotal_ = QString::number(targets.count());
    Q_EMIT textsChanged();
    phase_ = Phase::Starting;
    Q_EMIT started();
    // Launches row 0; afterPause launches each later row.
    launchOne();
}

// Starts the worker of row ScanLaunched, runs the tick once and pauses 10 ms.
void ScanRun::launchOne() {
    // launched_ is raised only in afterPause, after the pause, so each row gets one worker.
    const int row = launched_;
    ProcessOptions options;
    options.extraEnvironment.insert(ScanReportDirectoryVariable, reportDirectory_);
    // The command line carries the endpoint, the row's address, the row index and the scan number;
    // the worker's report starts with that row, which ApplyScanReport fills.
    const QString fields = QString::fromStdString(net::ScanWorkerCommandLine(
        endpoint_.toStdString(), results_[size_t(row)].Address.toStdString(), row, scanNumber_));
    auto worker = services_.processes.start(workerProgram_, {fields}, options);
    // A worker that could not start ends the launching; the workers started before it go on
    // reporting.
    if (worker && worker->hasEnded() && worker->end().status == ProcessEnd::Status::FailedToStart)
        return startFailed(worker->end().error);
    workers_.push_back(std::move(worker));
    // Running the tick after every launch lets the scroll range and the rows follow launched_ as
    // it grows.
    TimerS1_Timer();
    pause_->start(ScanLaunchPauseMs);
}

void ScanRun::afterPause() {
    // A pause that runs out after a stop, a failed start or the finish does nothing.
    if (phase_ != Phase::Starting)
        return;
    launched_ += 1;
    // Launching ends and the table shrinks to the rows launched: with 50 targets, 12 launched and
    // 5 reports in, expected_ is 12, remaining_ 7 and the total label 12.
    if (stopFlag_) {
        // What is still outstanding: the reports of the workers started, less those in.
        expected_ = launched_;
        remaining_ = std::max(0, launched_ - received_);
        labelTotal_ = QString::number(launched_);
        results_.resize(size_t(launched_));
        phase_ = Phase::Collecting;
        setText2(Scanning + QString::number(remaining_));
        return finishIfComplete();
    }
    // More rows wait for a worker; otherwise every worker is launched and the scan waits for their
    // reports.
    if (launched_ < int(results_.size()))
        return launchOne();
    expected_ = launched_;
    phase_ = Phase::Collecting;
    finishIfComplete();
}

void ScanRun::startFailed(const QString& error) {
    // expected_ 0 keeps both finishIfComplete and drawRows from treating the scan as complete,
    // whatever reports come in.
    expected_ = 0;
    phase_ = Phase::Collecting;  // the workers already started still report; a stop ends it
    state_.LeaveBusyState();
    services_.prompts.message(error + QStringLiteral(" ()"), MessageIcon::Exclamation);
}

// Once a stop tick has left the busy state, another activity may have started: its busy state
// is not the scan's to leave.
void ScanRun::leaveBusyStateOfScan() {
    if (state_.runningActivity == Activity::Scan)
        state_.LeaveBusyState();
}

// Only marks the stop and starts the stop tick: launching ends at the next afterPause, and unless
// the reports finish it first the scan finishes on the first tick after the third stop tick, about
// 15 s later.
void ScanRun::StopScan() {
    stopFlag_ = true;
    timerS3_->start(ScanStopTickMs);
}

void ScanRun::ReceiveScanReport(const QString& text, quint32 scan) {
    // A worker of an earlier scan (one that outlived its stop) or a stray sender.
    if (scanNumber_ == 0 || scan != scanNumber_)
        return;
    // Reports that arrive while another activity holds the state are dropped.
    if (state_.runningActivity != Activity::Scan)
        return;
    // received_ counts every accepted report, even one whose row lies outside the table; the
    // effect still comes from its field count.
    received_ += 1;
    switch (ApplyScanReport(results_, text)) {
        case ReportEffect::Active:
            active_ += 1;
            break;
        case ReportEffect::Inactive:
            inactive_ += 1;
            break;
        case ReportEffect::Neither:
            break;
    }
    // remaining_ goes down once per report and is shown after the Scanning text.
    remaining_ -= 1;
    setText2(Scanning + QString::number(remaining_));
    finishIfComplete();
}

void ScanRun::TimerS1_Timer() {
    // drawRows sets the OK text once every awaited report is in; requiring a second tick that sees
    // it keeps it on the page for at least one tick before the finish.
    if (text2_ == AllOk)
        okTicks_ += 1;
    if (okTicks_ > 1 || stopTicks_ > 2)
        return finishScan();
    // The scroll minimum is the last launched row, capped at 20: with 30 launched the range is 20
    // to 29, with 5 launched it is 4 to 4.
    const int maximum = launched_ - 1;
    // The operator's scroll choice is saved around the range update and restored after it.
    const bool scrolled = userScrolled_;
    setScroll(maximum < 21 ? maximum : 20, maximum, scrollValue_);
    userScrolled_ = scrolled;
    // Unless the operator has scrolled, the value is pinned to the maximum so the newest rows stay
    // in view.
    if (!userScrolled_) {
        setScroll(scrollMin_, scrollMax_, scrollMax_);
        userScrolled_ = false;
    }
    drawRows();
}

void ScanRun::TimerS3_Timer() {
    stopTicks_ += 1;
    if (stopTicks_ > 2)
        timerS3_->stop();
    // Every stop tick leaves the scan's busy state, so another activity may start while the
    // stopped scan still collects reports.
    leaveBusyStateOfScan();
}

// Run from the event loop, not from inside the report that completed the scan.
void ScanRun::finishIfComplete() {
    // Only for a scan set to finish on its last report, and only once at least one report was
    // awaited and all of them are in.
    if (finishOnLastReport_ && phase_ == Phase::Collecting && expected_ >= 1 &&
        received_ >= expected_)
        complete_->start(0);
}

void ScanRun::finishScan() {
    // All four timers stop before anything else, so none of them runs into the finished scan.
    timerS1_->stop();
    // A stop tick after the finish would leave the busy state of whatever runs next.
    timerS3_->stop();
    pause_->stop();
    complete_->stop();
    // Finishing keeps inProgress true while the hardware addresses are completed.
    phase_ = Phase::Finishing;
    leaveBusyStateOfScan();
    Q_EMIT viewButtonsShown(true);
    finished_ = true;
    completeHardwareAddresses();
    // kept_ is the copy that ShowScanView filters from later.
    kept_ = results_;
    phase_ = Phase::Finished;
    Q_EMIT scanFinished();
}

// The address-resolution table is read whole (every chunk), so that a full range keeps the
// hardware addresses of its last hosts too.
// A scan of IPv6 addresses only has no use for the IPv4 table.
void ScanRun::completeHardwareAddresses() {
    bool ownDone = false;
    if (!OnlyIpv6Rows(results_)) {
        QString output;
        // Without a command service the output stays empty and so does the table, leaving every
        // row as reported.
        if (services_.runCommand) {
            services_.runCommand(QStringLiteral("cat /proc/net/arp"),
                                 [&output](const QString& chunk) { output += chunk; });
        }
        const QMap<QString, QString> table = ParseArpTable(output);
        for (ScanRecord& record : results_) {
            // Only rows without a reported hardware address are filled; an address missing from
            // the table leaves the field empty.
            if (record.MacAddress.isEmpty() && record.Address.size() > 4)
                record.MacAddress = table.value(record.Address);
        }
        ownDone = ownAddressStep();
    }
    if (HasIpv6Rows(results_))
        ownDone = completeIpv6Rows() || ownDone;
    drawRows();
    // The completion text appears only when an own interface gave an answer.
    if (ownDone)
        setText2(completionText());
}

bool ScanRun::completeIpv6Rows() {
    // A missing service gives an empty table or list; without a command service the interface
    // reader stays empty.
    const NeighbourTable neighbours =
        services_.ipv6Neighbours ? services_.ipv6Neighbours() : NeighbourTable();
    const std::vector<OwnIpv6Address> own =
        services_.ownIpv6Addresses ? services_.ownIpv6Addresses() : std::vector<OwnIpv6Address>();
    InterfaceAddressFn read;
    if (services_.runCommand) {
        read = [this](const QString& name) {
            QString output;
            services_.runCommand(
                QStringLiteral("cat /sys/class/net/") + name + QStringLiteral("/address"),
                [&output](const QString& chunk) { output += chunk; });
            return output;
        };
    }
    return CompleteIpv6HardwareAddresses(results_, neighbours, own, read);
}

bool ScanRun::ownAddressStep() {
    const QString own = services_.localAddress ? services_.localAddress() : QString();
    if (own.isEmpty() || !services_.runCommand)
        return false;
    // The first row that holds the local address and has no hardware address yet.
    auto row = std::find_if(results_.begin(), results_.end(), [&own](const ScanRecord& r) {
        return r.Address == own && r.MacAddress.isEmpty();
    });
    if (row == results_.end())
        return false;
    const qsizetype index = row - results_.begin();
    const QString iface =
        services_.interfaceOfAddress ? services_.interfaceOfAddress(own) : QString();
    // The interface name goes into a file path, so a name holding a slash is refused.
    if (iface.isEmpty() || iface.contains(QLatin1Char('/')))
        return false;
    QString output;
    services_.runCommand(QStringLiteral("cat /sys/class/net/") + iface + QStringLiteral("/address"),
                         [&output](const QString& chunk) { output += chunk; });
    // Empty output gives false; output that is not a hardware address still returns true, with an
    // empty field.
    if (output.trimmed().isEmpty())
        return false;
    results_[size_t(index)].MacAddress = ParseInterfaceAddress(output).value_or(QString());
    return true;
}

void ScanRun::VScroll2_Change(int value) {
    // setScroll raises ownScroll_ while it signals, so the echo of its own change is ignored here.
    if (ownScroll_)
        return;
    // Clamped into the current range: with 20 to 29 a value of 35 becomes 29; std::max keeps the
    // upper bound from falling below the lower one.
    scrollValue_ = std::clamp(value, scrollMin_, std::max(scrollMin_, scrollMax_));
    userScrolled_ = true;
    // During the scan the tick redraws; after the finish or a view only a scroll redraws.
    if (finished_)
        drawRows();
}

void ScanRun::ShowScanView(const QString& filter) {
    results_ = kept_;
    if (!results_.empty()) {
        finished_ = false;
        // An empty kept table stays empty without filtering and keeps finished_ as it was.
        results_ = FilterScanTable(results_, filter);
    }
    // The counters are reset so that drawRows treats the filtered rows as the whole table.
    launched_ = expected_ = int(results_.size());
    received_ = okTicks_ = 0;
    if (results_.empty()) {
        setScroll(0, 0, 0);
        drawRows();
        return;
    }
    const int maximum = launched_ - 1;
    // The value starts at the maximum: 30 rows give range 20 to 29, value 29, and ChooseScanWindow
    // then shows rows 9 to 29.
    setScroll(maximum < 21 ? maximum : 20, maximum, maximum);
    drawRows();
    // Set only after drawing, so later scroll moves redraw this view.
    finished_ = true;
}

void ScanRun::drawRows() {
    // All 21 display rows are cleared first, so rows beyond the table show empty.
    rows_.fill(ScanRowView{});
    if (launched_ >= 1) {
        const ScanWindow window = ChooseScanWindow(expected_, scrollValue_, scrollMax_);
        for (qsizetype v = window.top; v <= window.bottom; ++v) {
            // Table rows outside the table or past the 21 display rows are skipped.
            if (v < 0 || v >= qsizetype(results_.size()) || v - window.top >= ScanRowCount)
                continue;
            rows_[size_t(v - window.top)] = ScanRowOf(results_[size_t(v)], v);
        }
        labelActive_ = QString::number(active_);
        labelInactive_ = QString::number(inactive_);
        separator_ = QStringLiteral("/");
        // Sets the OK text without its own signal; the textsChanged below announces it.
        if (received_ >= expected_ && expected_ >= 1)
            text2_ = AllOk;
    }
    Q_EMIT rowsChanged();
    Q_EMIT textsChanged();
}

void ScanRun::setScroll(int minimum, int maximum, int value) {
    scrollMin_ = minimum;
    scrollMax_ = std::max(minimum, maximum);
    scrollValue_ = std::clamp(value, scrollMin_, scrollMax_);
    // ownScroll_ is raised only while the signal runs, so VScroll2_Change ignores the echo of this
    // change.
    ownScroll_ = true;
    Q_EMIT scrollChanged(scrollMin_, scrollMax_, scrollValue_);
    ownScroll_ = false;
}

void ScanRun::setText2(const QString& text) {
    text2_ = text;
    Q_EMIT textsChanged();
}

}  // namespace sondrel
