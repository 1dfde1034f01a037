#pragma once

#include <prometheus/collectable.h>
#include <prometheus/metric_family.h>

#include <QString>
#include <QStringList>
#include <array>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace sondrel {

// The round-trip histogram's upper bounds: 50 µs, doubling, twenty of them (up to about 26 s).
inline constexpr int RttBucketCount = 20;
inline constexpr double FirstRttBucketSeconds = 50e-6;

// The bucket a round trip falls into: 0 for up to 50 µs, RttBucketCount beyond the last bound.
int RttBucket(quint32 rttMicros);

// The figures of a run for Prometheus, one series per target (address and title):
// sondrel_probes_sent_total, sondrel_probes_received_total, sondrel_rtt_seconds,
// sondrel_target_up, sondrel_alert_active{rule} and sondrel_build_info{version}.
//
// The probe path only adds to plain counters under a lock held for a few instructions; a
// scrape copies them under the same lock and builds the text from the copy, so one scrape is
// one moment of the run (the histogram's count is the received counter) and never holds up a
// probe for longer than that copy.
class ProbeMetrics final : public prometheus::Collectable {
  public:
    struct Series {
        QString address;
        QString title;
        QStringList rules;  // the rules watching the series, in order
    };

    explicit ProbeMetrics(QString version);

    // The series of a new run; their counts start at 0.
    void reset(const QList<Series>& series);
    void record(qsizetype series, bool answered, quint32 rttMicros);
    void setAlert(qsizetype series, qsizetype rule, bool active);

    std::vector<prometheus::MetricFamily> Collect() const override;

  private:
    struct Labels {
        std::string address;
        std::string title;
        std::vector<std::string> rules;
    };
    struct Counts {
        quint64 sent = 0;
        quint64 received = 0;
        quint64 rttMicrosSum = 0;
        std::array<quint64, RttBucketCount + 1> buckets{};  // not cumulative
        bool up = false;
        quint32 alerts = 0;  // one bit per rule, the first 32 rules
    };

    std::string version_;
    mutable std::mutex mutex_;
    std::shared_ptr<const std::vector<Labels>> labels_;
    std::vector<Counts> counts_;
};

// Serves a ProbeMetrics at GET /metrics, from threads of its own; every other path gets 404.
class MetricsServer {
  public:
    // Listens on `listen` ("ADDRESS:PORT", an IPv4 address); nothing, with the reason in
    // `error`, when it cannot (the port is in use, the address is not this machine's).
    static std::unique_ptr<MetricsServer> start(const QString& listen,
                                                std::shared_ptr<ProbeMetrics> metrics,
                                                QString* error);
    ~MetricsServer();

  private:
    struct Parts;
    explicit MetricsServer(std::unique_ptr<Parts> parts);
    std::unique_ptr<Parts> parts_;
};

// Reads the ADDRESS:PORT of --metrics: an IPv4 address and a port from 1 to 65535; false with
// the reason otherwise. Host names are refused: a look-up could leave the machine.
bool ParseMetricsListen(const QString& text, QString* error);

}  // namespace sondrel
