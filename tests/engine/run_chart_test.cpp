#include <gtest/gtest.h>

#include "common/chart_palette.h"
#include "engine/run_chart.h"

namespace sondrel {
namespace {

// A run probed round by round: every round visits each target once, one probe per second.
struct ChartRun {
    explicit ChartRun(int targets) {
        for (int k = 0; k < targets; ++k) {
            expanded.items << ExpandedTarget{QStringLiteral("10.0.0.%1").arg(k + 1),
                                             QStringLiteral("host%1/10.0.0.%1").arg(k + 1),
                                             {},
                                             {}};
        }
        records.reset();
    }
    // One probe at `second` seconds after 14:22:00; a time of -1 is a lost probe.
    void probe(int second, qint32 time, qint32 micros = -1) {
        ReplyRecord& r = records.beginProbe();
        r.setStamp(start.addSecs(second));
        r.setAddress(QStringLiteral("10.0.0.1"));
        r.time = time;
        r.micros = micros;
        records.endProbe();
    }
    RunResults results() const { return {records, stats, expanded, 1}; }

    QDateTime start{QDate(2026, 5, 3), QTime(14, 22, 0)};
    ReplyRecords records;
    RunStatistics stats;
    ExpandedTargets expanded;
};

TEST(RunChart, OneSeriesPerTargetWithItsTimesAndLostProbes) {
    ChartRun run(2);
    run.probe(0, 5);   // target 0
    run.probe(0, 7);   // target 1
    run.probe(1, -1);  // target 0 lost
    run.probe(1, 9);   // target 1
    const RunChartData data = BuildRunChart(run.results(), 800);
    ASSERT_EQ(data.series.size(), 2);
    EXPECT_EQ(data.series[0].name, QStringLiteral("host1"));
    EXPECT_EQ(data.series[1].name, QStringLiteral("host2"));
    ASSERT_EQ(data.series[0].points.size(), 1);
    EXPECT_EQ(data.series[0].points[0].y(), 5);
    ASSERT_EQ(data.series[0].lost.size(), 1);
    EXPECT_TRUE(data.series[1].lost.isEmpty());
    ASSERT_EQ(data.series[1].points.size(), 2);
    EXPECT_EQ(data.series[1].points[1].y(), 9);
    // Two probes of one second share it: the second one half a second later, in order.
    const double base = double(run.start.toMSecsSinceEpoch());
    EXPECT_DOUBLE_EQ(data.series[0].points[0].x(), base);
    EXPECT_DOUBLE_EQ(data.series[1].points[0].x(), base + 500);
    EXPECT_DOUBLE_EQ(data.series[0].lost[0], base + 1000);
    EXPECT_DOUBLE_EQ(data.xMax, base + 1500);
    EXPECT_EQ(data.yMax, 9);
    EXPECT_EQ(data.hiddenTargets, 0);
}

// A line is named by its target's title or label and address, and sixteen lines take sixteen
// colours that stay apart.
TEST(RunChart, NamesAndColoursTellTheTargetsApart) {
    EXPECT_EQ(ChartTargetName({"127.0.0.1", "loop1 / 127.0.0.1", "loop1", {}}), "loop1 127.0.0.1");
    EXPECT_EQ(ChartTargetName({" 127.0.0.1", "127.0.0.1 (one)", "one", {}}), "one 127.0.0.1");
    EXPECT_EQ(ChartTargetName({"10.0.0.7", "10.0.0.7", {}, {}}), "10.0.0.7");
    for (size_t i = 0; i < ChartPalette.size(); ++i)
        for (size_t j = i + 1; j < ChartPalette.size(); ++j) {
            const auto part = [](quint32 rgb, int shift) { return int((rgb >> shift) & 0xff); };
            int squares = 0;
            for (const int shift : {0, 8, 16}) {
                const int d = part(ChartPalette[i], shift) - part(ChartPalette[j], shift);
                squares += d * d;
            }
            EXPECT_GT(squares, 50 * 50) << i << " " << j;
        }
    EXPECT_EQ(ChartColour(16), ChartColour(0));
}

// Round trips below a millisecond lie at their measured height, and the axis labels show it.
TEST(RunChart, MicrosecondsGiveTheHeightAndTheAxisItsDecimals) {
    ChartRun run(1);
    run.probe(0, 0, 34);
    run.probe(1, 0, 56);
    run.probe(2, 12, 12345);
    const RunChartData data = BuildRunChart(run.results(), 800);
    ASSERT_EQ(data.series[0].points.size(), 3);
    EXPECT_NEAR(data.series[0].points[0].y(), 0.034, 1e-6);
    EXPECT_NEAR(data.series[0].points[1].y(), 0.056, 1e-6);
    EXPECT_NEAR(data.yMax, 12.345, 1e-4);
    for (const auto& [top, format] : {std::pair{0.06, "%.3f"}, std::pair{5.0, "%.2f"},
                                      std::pair{50.0, "%.1f"}, std::pair{600.0, "%.0f"}})
        EXPECT_STREQ(RttLabelFormat(top), format) << top;
}

TEST(RunChart, ReadsOnlyNewRecordsAndStartsAgainForANewRun) {
    ChartRun run(1);
    RunChartModel model;
    run.probe(0, 1);
    model.update(run.results());
    run.probe(1, 2);
    run.records.beginProbe();  // a probe still waiting for its reply: not read yet
    model.update(run.results());
    EXPECT_EQ(model.recordCount(), 2);
    model.update(run.results());
    EXPECT_EQ(model.recordCount(), 2);
    // A new run with other records: the model forgets the old one.
    run.records.reset();
    run.start = run.start.addDays(1);
    run.probe(0, 3);
    model.update(run.results());
    ASSERT_EQ(model.recordCount(), 1);
    EXPECT_EQ(model.sampled(100).series[0].points[0].y(), 3);
}

TEST(RunChart, DownSamplingKeepsTheLowestAndHighestOfEveryColumn) {
    QList<QPointF> points;
    for (int i = 0; i < 1000; ++i)
        points.append(QPointF(i, i % 10 == 3 ? 100 : (i % 10 == 7 ? 0 : 50)));
    const QList<QPointF> kept = DownSampleMinMax(points, 0, 1000, 100);
    ASSERT_EQ(kept.size(), 200);
    for (int column = 0; column < 100; ++column) {
        // In time order: the peak at x % 10 == 3 before the dip at x % 10 == 7.
        EXPECT_EQ(kept[2 * column], QPointF(column * 10 + 3, 100));
        EXPECT_EQ(kept[2 * column + 1], QPointF(column * 10 + 7, 0));
    }
    // Few points are kept as they are.
    EXPECT_EQ(DownSampleMinMax(points.mid(0, 50), 0, 1000, 100), points.mid(0, 50));
}

TEST(RunChart, AWholeRunIsDrawnWithinTwoPointsPerColumn) {
    ChartRun run(1);
    for (int i = 0; i < ReplyRecords::Capacity; ++i)
        run.probe(i / 50, i == 77777 ? 900 : (i == 33333 ? -1 : 1 + i % 3));
    const RunChartData data = BuildRunChart(run.results(), 600);
    EXPECT_EQ(data.records, ReplyRecords::Capacity);
    ASSERT_EQ(data.series.size(), 1);
    EXPECT_LE(data.series[0].points.size(), 2 * 601);
    EXPECT_EQ(data.yMax, 900);  // a single spike survives the down-sampling
    EXPECT_EQ(data.series[0].lost.size(), 1);
    EXPECT_EQ(data.lost, data.series[0].lost);
}

TEST(RunChart, ShowsTheFirstSixteenTargetsAndCountsTheOthers) {
    ChartRun run(20);
    for (int k = 0; k < 20; ++k)
        run.probe(0, k);
    const RunChartData data = BuildRunChart(run.results(), 400);
    ASSERT_EQ(data.series.size(), MaxChartTargets);
    EXPECT_EQ(data.series.last().name, QStringLiteral("host16"));
    EXPECT_EQ(data.hiddenTargets, 4);
    EXPECT_EQ(ChartHiddenTargetsNote(4), QStringLiteral("另有 4 个目标未显示"));
    EXPECT_TRUE(ChartHiddenTargetsNote(0).isEmpty());
    EXPECT_EQ(data.yMax, 15);  // the targets left out are not drawn
}

TEST(RunChart, LostMarksOfAllTargetsShareOneMarkPerColumn) {
    ChartRun run(3);
    for (int second = 0; second < 100; ++second)
        for (int k = 0; k < 3; ++k)
            run.probe(second, -1);
    const RunChartData data = BuildRunChart(run.results(), 10 * LostMarkColumns);
    EXPECT_EQ(data.series[2].lost.size(), 41);  // one per column, and the right edge
    EXPECT_EQ(data.lost.size(), 11);            // one per mark's width, and the right edge
    EXPECT_TRUE(std::is_sorted(data.lost.begin(), data.lost.end()));
}

}  // namespace
}  // namespace sondrel
