/*
 * Follows one rule over one target; add takes each probe's outcome and returns whether the alert
 * changed. Down keeps two run lengths capped at N. Loss and rtt push into a ring with a running
 * sum and decide only once the ring is full. settle turns the raise and clear conditions into
 * transitions, so each raise and each clear is reported once.
 */
#include "watch/alert_state.h"

#include <cmath>

namespace sondrel {

AlertState::AlertState(const AlertRule& rule) : rule_(rule) {
    // Down counts runs only and needs no ring.
    if (rule.kind != AlertRule::Kind::Down)
        ring_.assign(size_t(rule.window), 0);
}

AlertState::Change AlertState::add(bool answered, quint32 rttMicros) {
    const qint64 n = rule_.window;
    switch (rule_.kind) {
        case AlertRule::Kind::Down:
            // The caps stop the runs from growing without bound: with down:3, five losses in a row
            // leave lostRun_ at 3, still equal to n.
            lostRun_ = answered ? 0 : qMin(lostRun_ + 1, rule_.window);
            answeredRun_ = answered ? qMin(answeredRun_ + 1, rule_.window) : 0;
            return settle(lostRun_ == n, answeredRun_ == n);
        case AlertRule::Kind::Loss: {
            push(answered ? 0 : 1);
            // At least P % of N lost; at most P/2 % to clear.
            const double lostPercentTimesN = double(sum_) * 100.0;
            return settle(full() && lostPercentTimesN >= rule_.threshold * double(n),
                          full() && lostPercentTimesN * 2.0 <= rule_.threshold * double(n));
        }
        case AlertRule::Kind::Rtt: {
            if (!answered)
                return Change::None;
            push(rttMicros);
            // For rtt:100ms/4 the limit is a sum of 400000 µs: it raises at a mean of 100 ms or
            // more and clears at a mean of 80 ms or less.
            const double limit = rule_.threshold * 1000.0 * double(n);
            return settle(full() && double(sum_) >= limit,
                          full() && double(sum_) * 5.0 <= limit * 4.0);
        }
    }
    return Change::None;
}

void AlertState::push(quint32 entry) {
    // Once full, the oldest entry, about to be overwritten, leaves the sum.
    if (full())
        sum_ -= ring_[size_t(next_)];
    else
        ++filled_;
    ring_[size_t(next_)] = entry;
    sum_ += entry;
    next_ = next_ + 1 == rule_.window ? 0 : next_ + 1;
}

AlertState::Change AlertState::settle(bool raise, bool clear) {
    if (!active_ && raise) {
        active_ = true;
        return Change::Raised;
    }
    if (active_ && clear) {
        active_ = false;
        return Change::Cleared;
    }
    return Change::None;
}

double AlertState::value() const {
    switch (rule_.kind) {
        case AlertRule::Kind::Down:
            return lostRun_;
        case AlertRule::Kind::Loss:
            // Taken over the filled entries, so a partial window still has a value, rounded to two
            // decimals: 1 lost of 3 gives 33.33.
            return filled_ == 0 ? 0.0 : std::round(double(sum_) * 10000.0 / filled_) / 100.0;
        case AlertRule::Kind::Rtt:
            // Mean in µs, rounded to a whole µs, then given in ms.
            return filled_ == 0 ? 0.0 : std::round(double(sum_) / filled_) / 1000.0;
    }
    return 0;
}

}  // namespace sondrel
