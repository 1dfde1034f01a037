// The minute aggregates of a long run on a simulated clock: TARGETS targets probed once a
// second for DAYS days (every 13th probe lost, sizes 32 and 64 taking turns every ten minutes),
// fed as the ping test feeds them. Prints the time per probe, the aggregates' memory per
// target-minute, the process's resident memory, and the time to build the reports of the whole
// run (by the default period, by hour, by size) and their text lines; then the same for the
// first day alone, the day a report of a run of one day is built from.
//
//   cmake --build <build> --target long_run_bench && <build>/src/report/long_run_bench [DAYS
//   [TARGETS]]

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>

#include "engine/minute_aggregates.h"
#include "engine/run_results.h"
#include "report/report_export.h"
#include "report/summary_report.h"

using namespace sondrel;

namespace {

double seconds(const QElapsedTimer& timer) {
    return double(timer.nsecsElapsed()) / 1e9;
}

long residentKb() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return -1;
}

// `days` of probes; the record the ping test fills is filled once a second and changed per
// target in its outcome only.
void feed(MinuteAggregates& minutes, int days, int targets, ReplyRecord& last) {
    const QDateTime start(QDate(2026, 5, 3), QTime(0, 0, 0));
    ReplyRecord r;
    quint32 n = 0;
    for (qint64 s = 0; s < qint64(days) * 86400; ++s) {
        r.setStamp(start.addSecs(s));
        r.size = qint16((s / 600) % 2 ? 64 : 32);
        for (int k = 0; k < targets; ++k) {
            n = n * 1664525u + 1013904223u;
            const bool lost = (n >> 8) % 13 == 0;
            r.micros = lost ? -1 : qint32((n >> 8) % 40000);
            r.time = lost ? -1 : r.micros / 1000;
            r.ttl = lost ? 0 : qint16(60 + n % 5);
            minutes.add(k, r);
        }
    }
    last = r;
}

void timeReports(const char* title, const MinuteAggregates& minutes, const ReplyRecord& last) {
    ExpandedTargets targets;
    for (int k = 0; k < minutes.targetCount(); ++k) {
        const QString ip = QStringLiteral("127.0.%1.%2").arg(k / 250).arg(k % 250 + 1);
        targets.items << ExpandedTarget::FromTexts(ip, ip, QString());
    }
    ReplyRecords records;
    records.adopt({last}, minutes.probes() - 1);  // a run whose records wrapped
    RunStatistics stats;
    const RunResults run{records, stats, targets, 1, &minutes};
    const QString period = PeriodForRun(run);
    struct Build {
        QString name;
        std::function<SummaryReport(StampFormatter&)> build;
    };
    const Build builds[] = {
        {QStringLiteral("period ") + period + QStringLiteral(" min"),
         [&](StampFormatter& s) { return BuildPeriodReport(run, PeriodOf(period), s); }},
        {QStringLiteral("period 60 min"),
         [&](StampFormatter& s) { return BuildPeriodReport(run, 60, s); }},
        {QStringLiteral("by size"), [&](StampFormatter& s) { return BuildSizeReport(run, s); }}};
    for (const Build& b : builds) {
        StampFormatter stamps;
        QElapsedTimer timer;
        timer.start();
        const std::clock_t cpu = std::clock();
        const SummaryReport report = b.build(stamps);
        const double built = seconds(timer);
        const double builtCpu = double(std::clock() - cpu) / CLOCKS_PER_SEC;
        const qsizetype lines = ReportTextLines(report, targets).size();
        std::printf(
            "%s report %-16s built in %.3f s (CPU %.3f s), with its %lld text lines in "
            "%.3f s\n",
            title, qPrintable(b.name), built, builtCpu, static_cast<long long>(lines),
            seconds(timer));
    }
}

void measure(const char* title, int days, int targets) {
    MinuteAggregates minutes;
    minutes.reset(targets);
    ReplyRecord last;
    const long before = residentKb();
    QElapsedTimer timer;
    timer.start();
    feed(minutes, days, targets, last);
    const double fed = seconds(timer);
    const double cells = minutes.cells();
    std::printf(
        "%s: %d targets, %d minutes, %.0f target-minutes, %lld probes fed in %.2f s "
        "(%.1f ns a probe, stamps included)\n",
        title, targets, minutes.rows(), cells, static_cast<long long>(minutes.probes()), fed,
        fed * 1e9 / double(minutes.probes()));
    std::printf(
        "%s aggregates: %.1f MB, %.1f bytes a target-minute (limit 100); resident "
        "memory grew %.1f MB\n",
        title, double(minutes.bytes()) / 1048576, double(minutes.bytes()) / cells,
        double(residentKb() - before) / 1024);
    timeReports(title, minutes, last);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int days = argc > 1 ? std::max(1, std::atoi(argv[1])) : 30;
    const int targets = argc > 2 ? std::max(1, std::atoi(argv[2])) : 64;
    measure("whole run", days, targets);
    measure("one day", 1, targets);
    return 0;
}
