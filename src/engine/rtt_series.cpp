/*
 * Keeps running sums per reply instead of samples, so each statistic is derived on demand: mean
 * from the sum, standard deviation from the sum of squares, jitter from absolute steps between
 * consecutive replies. addLoss leaves the previous reply in place, so a step can span losses.
 */
#include "engine/rtt_series.h"

#include <algorithm>
#include <cmath>

namespace sondrel {

void RttSeries::addReply(quint32 micros) {
    ++sent_;
    // The first reply seeds both extremes; the zero defaults would otherwise stay the minimum.
    min_ = received_ == 0 ? micros : std::min(min_, micros);
    max_ = received_ == 0 ? micros : std::max(max_, micros);
    ++received_;
    sum_ += micros;
    squares_ += double(micros) * double(micros);
    if (last_) {
        jitterSum_ += std::abs(double(micros) - double(*last_));
        ++steps_;
    }
    last_ = micros;
}

std::optional<quint32> RttSeries::minMicros() const {
    return received_ > 0 ? std::optional(min_) : std::nullopt;
}

std::optional<quint32> RttSeries::maxMicros() const {
    return received_ > 0 ? std::optional(max_) : std::nullopt;
}

std::optional<double> RttSeries::meanMicros() const {
    return received_ > 0 ? std::optional(sum_ / double(received_)) : std::nullopt;
}

std::optional<double> RttSeries::stddevMicros() const {
    if (received_ == 0)
        return std::nullopt;
    const double mean = sum_ / double(received_);
    // Population variance as mean of squares minus squared mean; rounding can dip it below zero,
    // hence the clamp.
    return std::sqrt(std::max(0.0, squares_ / double(received_) - mean * mean));
}

std::optional<double> RttSeries::jitterMicros() const {
    return steps_ > 0 ? std::optional(jitterSum_ / double(steps_)) : std::nullopt;
}

void RttSeries::merge(const RttSeries& other) {
    if (other.received_ > 0) {
        min_ = received_ == 0 ? other.min_ : std::min(min_, other.min_);
        max_ = received_ == 0 ? other.max_ : std::max(max_, other.max_);
    }
    sent_ += other.sent_;
    received_ += other.received_;
    sum_ += other.sum_;
    squares_ += other.squares_;
}

}  // namespace sondrel
