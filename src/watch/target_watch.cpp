/*
 * Turns each probe outcome of a run into alert changes and metric counts. begin() folds targets
 * with the same address and title into one slot and fills slotOfTarget_, which maps each index of
 * its list to that slot; record() then feeds the probe to every rule state of the slot, keeps
 * activeCount_ in step, mirrors the counts and alerts into the optional ProbeMetrics and emits
 * alertChanged. begin() must come before record(): until then slotOfTarget_ is empty and every
 * probe is dropped.
 */
#include "watch/target_watch.h"

#include <QLocale>

#include "engine/ping_test.h"
#include "watch/metrics.h"

namespace sondrel {

QString AlertEvent::eventName() const {
    return raised ? QStringLiteral("raised") : QStringLiteral("cleared");
}

QString AlertEvent::timeText() const {
    // Re-expressing the time at its own current offset makes it an offset-from-UTC time, so the
    // ISO text ends with that offset, such as +08:00.
    return at.toOffsetFromUtc(at.offsetFromUtc()).toString(Qt::ISODateWithMs);
}

QString AlertEvent::valueText() const {
    // The shortest digits that read back as the same double: 0.1 gives "0.1" and 50 gives "50".
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

QString AlertEvent::lineText() const {
    QString line = raised ? QStringLiteral("告警 ") : QStringLiteral("恢复 ");
    if (!title.isEmpty())
        line += title + QLatin1Char(' ');
    QString unit;
    if (rule.startsWith(QLatin1String("loss:")))
        unit = QStringLiteral("%");
    else if (rule.startsWith(QLatin1String("rtt:")))
        unit = QStringLiteral("ms");
    return line + target + QLatin1Char(' ') + rule + QStringLiteral(" (") + valueText() + unit +
           QLatin1Char(')');
}

TargetWatch::TargetWatch(std::shared_ptr<ProbeMetrics> metrics, QObject* parent)
    : QObject(parent), metrics_(std::move(metrics)) {}

TargetWatch::~TargetWatch() = default;

void TargetWatch::begin(const QList<WatchedTarget>& targets) {
    watched_.clear();
    slotOfTarget_.clear();
    activeCount_ = 0;
    // Maps (address, title) to an index in watched_. The first occurrence creates the Watched
    // entry and its metrics series, and later repeats reuse them.
    QHash<QPair<QString, QString>, qsizetype> slotOf;
    QList<ProbeMetrics::Series> series;
    for (const WatchedTarget& target : targets) {
        const auto key = qMakePair(target.address, target.title);
        auto found = slotOf.constFind(key);
        if (found == slotOf.constEnd()) {
            // The new slot is watched_'s size before the push, so watched_ and series stay index
            // for index.
            found = slotOf.insert(key, qsizetype(watched_.size()));
            Watched w{target.address, target.title, target.rules, {}};
            QStringList names;
            for (const AlertRule& rule : target.rules) {
                // One AlertState per rule, in rule order, so state r, rules[r] and the metrics
                // rule r are the same rule.
                w.states.emplace_back(rule);
                names << rule.text;
            }
            watched_.push_back(std::move(w));
            series.append({target.address, target.title, names});
        }
        // Every input target gets an entry, repeats included, so slotOfTarget_ is indexed like
        // begin()'s list.
        slotOfTarget_.push_back(*found);
    }
    if (metrics_)
        metrics_->reset(series);
}

void TargetWatch::record(qint32 target, bool answered, quint32 rttMicros, qint64 atMs) {
    // An index outside begin()'s list is ignored.
    if (target < 0 || size_t(target) >= slotOfTarget_.size())
        return;
    const qsizetype slot = slotOfTarget_[size_t(target)];
    if (metrics_)
        metrics_->record(slot, answered, rttMicros);
    Watched& w = watched_[size_t(slot)];
    for (size_t r = 0; r < w.states.size(); ++r) {
        const AlertState::Change change = w.states[r].add(answered, rttMicros);
        if (change == AlertState::Change::None)
            continue;
        const bool raised = change == AlertState::Change::Raised;
        // Each raise adds one and each clear takes one away.
        activeCount_ += raised ? 1 : -1;
        if (metrics_)
            metrics_->setAlert(slot, qsizetype(r), raised);
        // The event carries the probe's own time and the state's current value.
        Q_EMIT alertChanged({raised, w.rules[qsizetype(r)].text, w.address, w.title,
                             QDateTime::fromMSecsSinceEpoch(atMs), w.states[r].value()});
    }
}

void TargetWatch::recordReply(const PingTest& test, qint32 index) {
    const PingTest::Probe& probe = test.lastProbe();
    // A reply counts as answered when its record's time is not negative. The target, round trip
    // and time come from lastProbe(), so this must be called while that probe is still the test's
    // last one.
    record(probe.target, test.records().at(index).time >= 0, probe.reply.roundTripMicros,
           probe.atMs);
}

}  // namespace sondrel
