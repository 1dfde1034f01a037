#pragma once

#include <QtGlobal>
#include <vector>

#include "watch/alert_rules.h"

namespace sondrel {

// One rule's watch over one target: the outcomes its window holds and whether its alert is
// raised. Each probe costs the same whatever the window: a ring of the last N outcomes with a
// running sum, or for down:N the length of the current run of losses or replies.
class AlertState {
  public:
    enum class Change { None, Raised, Cleared };

    explicit AlertState(const AlertRule& rule);

    // One probe's outcome (`rttMicros` read for a reply only): whether the alert changed.
    Change add(bool answered, quint32 rttMicros);
    bool active() const { return active_; }
    // What the rule measures now: probes lost in a row (down), the percentage lost of the
    // window (loss), or the mean round trip of the window in ms (rtt).
    double value() const;

  private:
    void push(quint32 entry);
    bool full() const { return filled_ == rule_.window; }
    Change settle(bool raise, bool clear);

    AlertRule rule_;
    std::vector<quint32> ring_;  // loss: 1 for a lost probe; rtt: round trips in µs
    qint32 next_ = 0;
    qint32 filled_ = 0;
    quint64 sum_ = 0;
    qint32 lostRun_ = 0;
    qint32 answeredRun_ = 0;
    bool active_ = false;
};

}  // namespace sondrel
