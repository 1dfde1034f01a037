/*
 * Runs scripted tracert output through the main window's trace mode and checks the hop chart built
 * from it. The fake process replays its output and exits 1500 ms into the fake clock, so
 * clock.advance(5000) gets past it, and runUntilIdle lets the remaining timers finish before the
 * fixture ends. The first test then switches to ping to see the chart hidden; the second writes
 * the time file named after -u in the tracert arguments before the output is read.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QFile>
#include <QLineSeries>
#include <QValueAxis>

#include "common/chart_palette.h"

#include "trace/ui/trace_chart_view.h"
#include "window_driver.h"

namespace sondrel {
namespace {

using testing::FakeProcessScript;

// A trace of two hops, the second one's middle probe unanswered, then a ping test: the hop
// chart stands beside the trace lines and goes when the reply rows come back.
class TraceChartWindow : public testing::WindowTest {};

TEST_F(TraceChartWindow, TheHopChartFollowsTheTraceShownAndLeavesWithIt) {
    open();
    const QByteArray output =
        "\r\n通过最多 30 个跃点跟踪到 127.0.0.1 的路由:\r\n\r\n"
        "  1     4 ms     6 ms    <1 毫秒 127.0.0.9\r\n"
        "  2    12 ms     *        9 ms  127.0.0.1\r\n\r\n跟踪完成。\r\n";
    // Output and exit both come 1500 ms after the start.
    processes.addScript(FakeProcessScript().write(1500, output).exitAt(1500, 0));
    find<QAction>(QStringLiteral("mnuSelectTracert"))->trigger();
    typeTarget(QStringLiteral("127.0.0.1"));
    testing::PressReturn(find(QStringLiteral("TextPing")));
    clock.advance(5000);
    auto* chart = find<TraceChartView>(QStringLiteral("ChartTrace"));
    EXPECT_TRUE(chart->isVisible());
    EXPECT_EQ(chart->hopChart()->title(), QStringLiteral("127.0.0.1"));
    const QList<QAbstractSeries*> probes = chart->hopChart()->series();
    // One series for each of the three probe columns.
    ASSERT_EQ(probes.size(), 3);
    EXPECT_EQ(probes[0]->name(), QStringLiteral("探测 1"));
    // Probe 1 has 4 ms at hop 1 and 12 ms at hop 2.
    EXPECT_EQ(qobject_cast<QLineSeries*>(probes[0])->points(), (QList<QPointF>{{1, 4}, {2, 12}}));
    // The star of hop 2 leaves probe 2 with no point there.
    EXPECT_EQ(qobject_cast<QLineSeries*>(probes[1])->points(), (QList<QPointF>{{1, 6}}));
    // The reply under one millisecond at hop 1 is plotted as 0.
    EXPECT_EQ(qobject_cast<QLineSeries*>(probes[2])->points(), (QList<QPointF>{{1, 0}, {2, 9}}));
    clock.runUntilIdle();

    find<QAction>(QStringLiteral("mnuSelectPing"))->trigger();
    // One repetition keeps the ping run short enough for runUntilIdle to end it.
    window->parameters().setText(ParameterBox::Times, QStringLiteral("1"));
    typeTarget(QStringLiteral("127.0.0.1"));
    testing::PressReturn(find(QStringLiteral("TextPing")));
    clock.runUntilIdle();
    EXPECT_FALSE(chart->isVisible());
}

// A trace on the local network: the chart plots tracert's µs in the palette's colours, and the
// round-trip axis fits them with three decimals.
TEST_F(TraceChartWindow, TheHopChartPlotsTheMicrosecondsOfTheTimeFile) {
    open();
    processes.addScript(FakeProcessScript()
                            .write(1500,
                                   "\r\n通过最多 30 个跃点跟踪到 127.0.0.1 的路由:\r\n\r\n"
                                   "  1    <1 毫秒   <1 毫秒     *     127.0.0.9\r\n"
                                   "  2    <1 毫秒     *       <1 毫秒 127.0.0.1\r\n")
                            .exitAt(1500, 0));
    find<QAction>(QStringLiteral("mnuSelectTracert"))->trigger();
    typeTarget(QStringLiteral("127.0.0.1"));
    testing::PressReturn(find(QStringLiteral("TextPing")));
    const QStringList arguments = processes.starts().at(0).arguments;
    // The time file's path is the argument after -u of the first start; it is written before the
    // clock moves, so the results read it.
    QFile times(arguments.at(arguments.indexOf("-u") + 1));
    ASSERT_TRUE(times.open(QIODevice::WriteOnly));
    times.write(
        "HOP 1 34@127.0.0.9 120@127.0.0.9 * 127.0.0.9\n"
        "HOP 2 250@127.0.0.1 * 61@127.0.0.1 127.0.0.1\n");
    times.close();
    clock.advance(5000);
    const QChart* chart = find<TraceChartView>(QStringLiteral("ChartTrace"))->hopChart();
    // The microseconds are divided by 1000, e.g. 34 µs is 0.034 ms; each star drops its point,
    // leaving probe 2 with hop 1 only and probe 3 with hop 2 only.
    const QList<QList<QPointF>> expected = {{{1, 0.034}, {2, 0.25}}, {{1, 0.12}}, {{2, 0.061}}};
    for (qsizetype k = 0; k < 3; ++k) {
        const auto* line = qobject_cast<QLineSeries*>(chart->series().value(k));
        ASSERT_TRUE(line);
        EXPECT_EQ(line->points(), expected[k]) << k;
        // Series k takes palette colour k.
        EXPECT_EQ(line->color(), QColor::fromRgb(ChartColour(k))) << k;
    }
    const auto* axis = qobject_cast<QValueAxis*>(chart->axes(Qt::Vertical).at(0));
    // The axis covers the largest value, 0.25, but is not widened to 0.5 or beyond.
    EXPECT_TRUE(axis->max() >= 0.25 && axis->max() < 0.5) << axis->max();
    EXPECT_EQ(axis->labelFormat(), QStringLiteral("%.3f"));
    clock.runUntilIdle();
}

}  // namespace
}  // namespace sondrel
