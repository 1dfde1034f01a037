// Times drawing the chart of a whole run of 100,000 reply records (10 targets, every tenth
// probe lost) to PNG and to SVG offscreen, reading and down-sampling the records included,
// and one refresh of the live chart's model as the results pane's timer does it. Wall time
// and the process's CPU time are both shown: on a busy machine the CPU time is the fairer one.
//
//   cmake --build <build> --target chart_bench && <build>/src/engine/chart_bench [repeats
//   [report.png]]

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <vector>

#include "engine/run_chart.h"
#include "engine/run_results.h"
#include "engine/ui/run_chart_view.h"
#include "report/report_chart.h"
#include "report/ui/report_chart_view.h"

using namespace sondrel;

namespace {

constexpr int Records = 100000;
constexpr int Targets = 10;

// `perSecond` probes a second (100 as a run at the shortest interval makes them).
void fill(ReplyRecords& records, ExpandedTargets& targets, int perSecond) {
    for (int k = 0; k < Targets; ++k) {
        const QString ip = QStringLiteral("127.0.0.%1").arg(k + 1);
        targets.items << ExpandedTarget::FromTexts(ip, ip, QString());
    }
    records.reset();
    const QDateTime start(QDate(2024, 3, 5), QTime(8, 0, 0));
    for (int i = 0; i < Records; ++i) {
        ReplyRecord& r = records.beginProbe();
        r.setStamp(start.addSecs(i / perSecond));
        r.time = i % 10 == 9 ? -1 : (i % 7) + (i / 5000) % 11;
        records.endProbe();
    }
}

struct Timing {
    std::vector<double> wall;
    std::vector<double> cpu;
    void measure(const std::function<void()>& work) {
        QElapsedTimer timer;
        timer.start();
        const std::clock_t before = std::clock();
        work();
        cpu.push_back(double(std::clock() - before) / CLOCKS_PER_SEC);
        wall.push_back(double(timer.nsecsElapsed()) / 1e9);
    }
    static double median(std::vector<double> values) {
        std::sort(values.begin(), values.end());
        return values[values.size() / 2];
    }
    void print(const char* what) const {
        std::printf("%-44s wall %.3f s, CPU %.3f s\n", what, median(wall), median(cpu));
    }
};

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int repeats = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
    ReplyRecords records;
    RunStatistics stats;
    ExpandedTargets targets;
    fill(records, targets, 100);
    const RunResults run{records, stats, targets, 1};
    QTemporaryDir dir;
    Timing png, svg, model, refresh;
    for (int i = 0; i < repeats; ++i) {
        png.measure([&] { WriteRunChart(run, dir.filePath(QStringLiteral("run.png")), nullptr); });
        svg.measure([&] { WriteRunChart(run, dir.filePath(QStringLiteral("run.svg")), nullptr); });
        model.measure([&] { BuildRunChart(run, 1200); });
        // A refresh of the live chart's model when it holds the whole run.
        RunChartModel live;
        live.update(run);
        refresh.measure([&] { live.sampled(560); });
    }
    std::printf("chart of %d records, median of %d:\n", Records, repeats);
    png.print("PNG file");
    svg.print("SVG file");
    // A long run (one probe a second, 28 hours) reported by periods of one minute: 1,667 groups
    // per target.
    ReplyRecords longRecords;
    ExpandedTargets longTargets;
    fill(longRecords, longTargets, 1);
    const RunResults longRun{longRecords, stats, longTargets, 1};
    StampFormatter stamps;
    const SummaryReport report = BuildPeriodReport(longRun, 1, stamps);
    Timing reportPng;
    for (int i = 0; i < repeats; ++i)
        reportPng.measure([&] {
            WriteReportChart(BuildReportChart(report, longTargets),
                             dir.filePath(QStringLiteral("report.png")), nullptr);
        });
    reportPng.print("report chart, 1-minute groups, PNG");
    if (argc > 2)
        WriteReportChart(BuildReportChart(report, longTargets), QString::fromLocal8Bit(argv[2]),
                         nullptr);
    model.print("of which reading and down-sampling");
    refresh.print("live refresh: down-sampling the whole run");
    return 0;
}
