// A run of rounds: every target traced again as soon as a whole round has ended, each round's
// times gathered per hop, until the stop.
#include <QFile>
#include <algorithm>

#include "common/text_file.h"
#include "trace/trace_files.h"
#include "trace/trace_run.h"

namespace sondrel {

QStringList TraceRun::traceTargets() const {
    QStringList names;
    for (const ExpandedTarget& target : targets_.items)
        names << TrimSpaces(target.ip).left(MaxTraceTargetText);
    return names;
}

void TraceRun::beginRounds() {
    roundsRun_ = continual_;
    round_ = 0;
    hopStatistics_.clear();
}

// Every trace of the round has ended: its times go into the statistics and the next round
// starts. False when no round follows (a single trace, a stop, or a round in which every
// trace failed, which the next would only repeat).
bool TraceRun::nextRound() {
    if (!roundsRun_ || stopFlag_ || failedCount() == qint32(records_.size()))
        return false;
    for (size_t i = 0; i < records_.size(); ++i)
        hopStatistics_.addRound(qint32(i), records_[i].times);
    Q_EMIT roundEnded();
    ++round_;
    restartTraces();
    return true;
}

// The round the stop cut short: what its traces measured so far, the killed ones as their
// time files hold it.
void TraceRun::addStoppedRound() {
    const qint32 started = std::min(nextIndex_ + 1, qint32(records_.size()));
    for (qint32 i = 0; i < started; ++i) {
        const TraceRecord& record = records_[size_t(i)];
        hopStatistics_.addRound(
            i, record.done ? record.times : ReadTimesFile(TraceTimesFile(fileBase_, i)));
    }
    Q_EMIT roundEnded();
}

// The same targets from the start, in the same files: tracert appends, so the last round's
// files go first. The target shown stays.
void TraceRun::restartTraces() {
    const auto count = qint32(records_.size());
    for (qint32 i = 0; i < count; ++i) {
        QFile::remove(TraceOutputFile(fileBase_, i));
        QFile::remove(TraceTimesFile(fileBase_, i));
    }
    TraceRecord empty;
    empty.capacity = qint64(options_.maxHops) + TraceLinesBeyondHops;
    records_.assign(size_t(count), empty);
    processes_.clear();
    processes_.resize(size_t(count));
    nextIndex_ = -1;
    first_ = {first_.target, 0};
    setTitle(QStringLiteral("跟踪路径到") + QString::number(count) + QStringLiteral(" 主机 ..."));
    launchFirst();
    pollTimer_->start(TracePollMs);
}

}  // namespace sondrel
