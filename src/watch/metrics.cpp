/*
 * Counts probe outcomes per target and serves them as Prometheus metrics through prometheus-cpp's
 * Exposer, which runs on civetweb. ProbeMetrics is fed by reset, record and setAlert under a
 * mutex. Collect, run on the server's threads, copies that state under the lock and builds the
 * metric families outside it. listenAddress reads ADDRESS:PORT for both ParseMetricsListen and
 * MetricsServer::start. MetricsServer owns the exposer, and its destructor keeps connecting to the
 * listening address so the server stops without waiting.
 */
#include "watch/metrics.h"

#include <CivetServer.h>
#include <prometheus/exposer.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <bit>
#include <chrono>
#include <cmath>
#include <optional>
#include <thread>

namespace sondrel {

namespace {

using prometheus::ClientMetric;
using prometheus::MetricFamily;
using prometheus::MetricType;

std::string utf8(const QString& text) {
    return text.toStdString();
}

MetricFamily family(const char* name, const char* help, MetricType type) {
    return MetricFamily{name, help, type, {}};
}

ClientMetric labelled(const std::string& address, const std::string& title) {
    ClientMetric metric;
    metric.label = {{"target", address}, {"title", title}};
    return metric;
}

// Buckets are cumulative with doubling bounds from FirstRttBucketSeconds. The final +Inf bucket
// holds every reply, including those in the overflow slot buckets[RttBucketCount]. The sum is in
// seconds.
ClientMetric::Histogram histogram(const std::array<quint64, RttBucketCount + 1>& buckets,
                                  quint64 count, quint64 micros) {
    ClientMetric::Histogram h;
    h.sample_count = count;
    h.sample_sum = double(micros) / 1e6;
    quint64 cumulative = 0;
    double bound = FirstRttBucketSeconds;
    for (int i = 0; i < RttBucketCount; ++i, bound *= 2) {
        cumulative += buckets[size_t(i)];
        h.bucket.push_back({cumulative, bound});
    }
    h.bucket.push_back({count, std::numeric_limits<double>::infinity()});
    return h;
}

// What civetweb says while the server starts, on the starting thread: why it did not.
thread_local std::string startMessages;

// Gathers every message civetweb logs, joined by "; "; returning 1 tells civetweb the message has
// been handled.
int keepStartMessage(const mg_connection*, const char* message) {
    if (!startMessages.empty())
        startMessages += "; ";
    startMessages += message;
    return 1;
}

}  // namespace

// For example 0 or 50 µs gives fifties 1 and bucket 0, 51 or 100 µs gives 2 and bucket 1, and 101
// µs gives 3 and bucket 2. Large values land in the overflow slot RttBucketCount.
int RttBucket(quint32 rttMicros) {
    // Bucket i holds (50·2^(i-1), 50·2^i] µs: i is the bit width of ceil(rtt/50) - 1.
    const quint32 fifties = (rttMicros + 49) / 50;
    const int bucket = fifties <= 1 ? 0 : int(std::bit_width(fifties - 1));
    return qMin(bucket, RttBucketCount);
}

ProbeMetrics::ProbeMetrics(QString version)
    : version_(utf8(version)), labels_(std::make_shared<std::vector<Labels>>()) {}

void ProbeMetrics::reset(const QList<Series>& series) {
    // The labels are built outside the lock and swapped in whole; a Collect still holding the old
    // list keeps it alive through its shared pointer.
    auto labels = std::make_shared<std::vector<Labels>>();
    for (const Series& each : series) {
        Labels l{utf8(each.address), utf8(each.title), {}};
        for (const QString& rule : each.rules)
            l.rules.push_back(utf8(rule));
        labels->push_back(std::move(l));
    }
    const std::lock_guard lock(mutex_);
    labels_ = std::move(labels);
    // Counts restart at zero, so later series indices must refer to the list just given.
    counts_.assign(size_t(series.size()), Counts{});
}

void ProbeMetrics::record(qsizetype series, bool answered, quint32 rttMicros) {
    const int bucket = answered ? RttBucket(rttMicros) : 0;
    const std::lock_guard lock(mutex_);
    // `series` must index the list given to the last reset.
    Counts& c = counts_[size_t(series)];
    ++c.sent;
    // up reflects only the latest probe.
    c.up = answered;
    if (!answered)
        return;
    ++c.received;
    c.rttMicrosSum += rttMicros;
    ++c.buckets[size_t(bucket)];
}

void ProbeMetrics::setAlert(qsizetype series, qsizetype rule, bool active) {
    // Only the first 32 rules fit in the bitmask; Collect likewise reports no more than 32.
    if (rule >= 32)
        return;
    const std::lock_guard lock(mutex_);
    quint32& alerts = counts_[size_t(series)].alerts;
    alerts = active ? alerts | (1u << rule) : alerts & ~(1u << rule);
}

std::vector<MetricFamily> ProbeMetrics::Collect() const {
    std::shared_ptr<const std::vector<Labels>> labels;
    std::vector<Counts> counts;
    {
        const std::lock_guard lock(mutex_);
        labels = labels_;
        // Copies under the lock, so the slower building below does not block record.
        counts = counts_;
    }
    MetricFamily sent = family("sondrel_probes_sent_total", "Echo requests sent with an outcome",
                               MetricType::Counter);
    MetricFamily received =
        family("sondrel_probes_received_total", "Echo replies received", MetricType::Counter);
    MetricFamily rtt =
        family("sondrel_rtt_seconds", "Round trip of the echo replies", MetricType::Histogram);
    MetricFamily up =
        family("sondrel_target_up", "1 when the last probe was answered", MetricType::Gauge);
    MetricFamily alert =
        family("sondrel_alert_active", "1 while the rule's alert is raised", MetricType::Gauge);
    for (size_t i = 0; i < counts.size(); ++i) {
        const Labels& l = (*labels)[i];
        const Counts& c = counts[i];
        // m is reused: the counter goes to sent and received, then is cleared before the gauge and
        // the histogram are set, so each family's metric carries only its own value.
        ClientMetric m = labelled(l.address, l.title);
        m.counter.value = double(c.sent);
        sent.metric.push_back(m);
        m.counter.value = double(c.received);
        received.metric.push_back(m);
        m.counter = {};
        m.gauge.value = c.up ? 1 : 0;
        up.metric.push_back(m);
        m.gauge = {};
        m.histogram = histogram(c.buckets, c.received, c.rttMicrosSum);
        rtt.metric.push_back(std::move(m));
        for (size_t r = 0; r < l.rules.size() && r < 32; ++r) {
            ClientMetric a = labelled(l.address, l.title);
            a.label.push_back({"rule", l.rules[r]});
            // For example alerts 0b101 gives 1 for rules 0 and 2 and 0 for rule 1.
            a.gauge.value = (c.alerts >> r) & 1u;
            alert.metric.push_back(std::move(a));
        }
    }
    MetricFamily build =
        family("sondrel_build_info", "The running program's version", MetricType::Gauge);
    ClientMetric version;
    version.label = {{"version", version_}};
    version.gauge.value = 1;
    build.metric.push_back(version);
    return {sent, received, rtt, up, alert, build};
}

namespace {

// The socket address of "ADDRESS:PORT", an IPv4 address in its usual dotted form and a port
// from 1 to 65535; nothing otherwise.
std::optional<sockaddr_in> listenAddress(const QString& text) {
    // The last colon splits address from port; colon <= 0 refuses text with no colon or no
    // address, as in ":9101".
    const qsizetype colon = text.lastIndexOf(QLatin1Char(':'));
    bool portOk = false;
    const uint port = text.mid(colon + 1).toUInt(&portOk);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(quint16(port));
    // inet_pton with AF_INET accepts only the dotted IPv4 form, so a host name or IPv6 address is
    // refused.
    if (colon <= 0 || !portOk || port < 1 || port > 65535 ||
        ::inet_pton(AF_INET, text.left(colon).toLatin1().constData(), &address.sin_addr) != 1)
        return std::nullopt;
    return address;
}

}  // namespace

bool ParseMetricsListen(const QString& text, QString* error) {
    if (listenAddress(text))
        return true;
    if (error)
        *error = QStringLiteral(
                     "--metrics \"%1\": give ADDRESS:PORT, an IPv4 address and a port "
                     "from 1 to 65535 (127.0.0.1:9101)")
                     .arg(text);
    return false;
}

struct MetricsServer::Parts {
    std::shared_ptr<ProbeMetrics> metrics;
    std::unique_ptr<prometheus::Exposer> exposer;
    sockaddr_in listening{};  // where to knock: the address listened on (0.0.0.0: loopback)
};

MetricsServer::MetricsServer(std::unique_ptr<Parts> parts) : parts_(std::move(parts)) {}

// civetweb's listener sees the stop only when its wait for a connection ends, after up to two
// seconds: a connection of our own, made until the server is gone, ends that wait at once.
MetricsServer::~MetricsServer() {
    // Atomic, since the knocker thread reads it while this thread sets it.
    std::atomic<bool> stopped = false;
    // Connects without blocking and closes at once, every 5 ms, until stopped.
    std::thread knocker([this, &stopped] {
        while (!stopped) {
            const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
            if (fd >= 0) {
                ::connect(fd, reinterpret_cast<const sockaddr*>(&parts_->listening),
                          sizeof parts_->listening);
                ::close(fd);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    // The knocking goes on for the whole reset and ends only after it.
    parts_->exposer.reset();
    stopped = true;
    // Joined before returning, as the thread refers to `stopped` on this stack.
    knocker.join();
}

std::unique_ptr<MetricsServer> MetricsServer::start(const QString& listen,
                                                    std::shared_ptr<ProbeMetrics> metrics,
                                                    QString* error) {
    if (!ParseMetricsListen(listen, error))
        return nullptr;
    CivetCallbacks callbacks;
    callbacks.log_message = keepStartMessage;
    // thread_local and cleared here, so an error shows only this start's messages.
    startMessages.clear();
    auto parts = std::make_unique<Parts>();
    parts->metrics = std::move(metrics);
    parts->listening = *listenAddress(listen);
    // A wildcard address cannot be the target of the knock, so loopback is used instead.
    if (parts->listening.sin_addr.s_addr == htonl(INADDR_ANY))
        parts->listening.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    try {
        // civetweb listens on the text as given, with two worker threads. The Exposer throws when
        // civetweb cannot start, and the logged messages are then preferred over the exception's
        // text.
        parts->exposer = std::make_unique<prometheus::Exposer>(
            std::vector<std::string>{"listening_ports", utf8(listen), "num_threads", "2"},
            &callbacks);
        // "$": this path only, not the paths below it.
        parts->exposer->RegisterCollectable(parts->metrics, "/metrics$");
    } catch (const std::exception& e) {
        if (error)
            *error = QStringLiteral("--metrics %1: %2")
                         .arg(listen,
                              QString::fromStdString(startMessages.empty() ? std::string(e.what())
                                                                           : startMessages));
        return nullptr;
    }
    return std::unique_ptr<MetricsServer>(new MetricsServer(std::move(parts)));
}

}  // namespace sondrel
