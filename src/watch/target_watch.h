#pragma once

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <memory>
#include <vector>

#include "watch/alert_rules.h"
#include "watch/alert_state.h"

namespace sondrel {

class PingTest;

class ProbeMetrics;

// One change of an alert: raised or cleared, for one rule and one target.
struct AlertEvent {
    bool raised = true;
    QString rule;  // as written: "down:3"
    QString target;
    QString title;
    QDateTime at;  // the moment of the probe that caused it
    double value = 0;

    // "raised" or "cleared".
    QString eventName() const;
    // `at` in ISO 8601 with milliseconds and the offset from UTC, as the JSON reply times.
    QString timeText() const;
    // The value as JSON writes the number.
    QString valueText() const;
    // The event as a line among the replies: "告警" (raised) or "恢复" (cleared), the title,
    // the address, the rule and the value with its unit.
    QString lineText() const;
};

// A target of a run with the rules that watch it.
struct WatchedTarget {
    QString address;
    QString title;
    QList<AlertRule> rules;
};

// Watches the probes of a run: every target's rules, and the figures served as metrics.
// Targets listed twice with the same address and title are one target here: their probes
// land in the same windows and the same series.
class TargetWatch : public QObject {
    Q_OBJECT
  public:
    // `metrics` may be null: alerts only.
    explicit TargetWatch(std::shared_ptr<ProbeMetrics> metrics, QObject* parent = nullptr);
    ~TargetWatch() override;

    // A new run over `targets`, in run order; every alert starts cleared.
    void begin(const QList<WatchedTarget>& targets);
    // The outcome of one probe of target `target` (its index in begin()'s list), made at
    // `atMs` (milliseconds since the epoch).
    void record(qint32 target, bool answered, quint32 rttMicros, qint64 atMs);
    // The probe the ping test just showed as reply `index`.
    void recordReply(const PingTest& test, qint32 index);
    // Alerts raised now, over every target and rule.
    int activeCount() const { return activeCount_; }

  Q_SIGNALS:
    void alertChanged(const sondrel::AlertEvent& event);

  private:
    struct Watched {
        QString address;
        QString title;
        QList<AlertRule> rules;
        std::vector<AlertState> states;
    };

    std::shared_ptr<ProbeMetrics> metrics_;
    std::vector<Watched> watched_;
    std::vector<qsizetype> slotOfTarget_;
    int activeCount_ = 0;
};

}  // namespace sondrel
