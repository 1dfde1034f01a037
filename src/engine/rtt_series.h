#pragma once

#include <QtGlobal>
#include <optional>

namespace sondrel {

// The round trips of one target in microseconds, as the echo layer measured them, beside the
// whole milliseconds the shown statistics keep: counts, extremes, mean, standard deviation and
// jitter, the mean absolute difference of consecutive round trips (RFC 3550's, unsmoothed).
class RttSeries {
  public:
    void addReply(quint32 micros);
    void addLoss() { ++sent_; }

    qint64 sent() const { return sent_; }
    qint64 received() const { return received_; }
    double lossPercent() const {
        return sent_ == 0 ? 0.0 : 100.0 * double(sent_ - received_) / double(sent_);
    }
    // Nothing without a reply.
    std::optional<quint32> minMicros() const;
    std::optional<quint32> maxMicros() const;
    std::optional<double> meanMicros() const;
    std::optional<double> stddevMicros() const;
    // Nothing before two replies.
    std::optional<double> jitterMicros() const;

    // The replies of both series together; jitter is not kept.
    void merge(const RttSeries& other);

  private:
    qint64 sent_ = 0;
    qint64 received_ = 0;
    quint32 min_ = 0;
    quint32 max_ = 0;
    double sum_ = 0;
    double squares_ = 0;
    double jitterSum_ = 0;
    qint64 steps_ = 0;  // consecutive pairs in `jitterSum_`
    std::optional<quint32> last_;
};

}  // namespace sondrel
