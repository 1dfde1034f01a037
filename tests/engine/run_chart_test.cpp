#include <gtest/gtest.h>

#include <cmath>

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
    // Each target's loss, counted over every record read, goes into its legend text.
    EXPECT_EQ(data.series[0].sent, 2);
    EXPECT_EQ(data.series[0].lostCount, 1);
    EXPECT_EQ(data.series[1].lostCount, 0);
    EXPECT_EQ(ChartLegendName(data.series[0]), QStringLiteral("host1  丢失 50.0%"));
    EXPECT_EQ(ChartLegendName(data.series[1]), QStringLiteral("host2  丢失 0.0%"));
    EXPECT_EQ(ChartLegendName(ChartSeries{QStringLiteral("host3"), {}, {}}), "host3");
    for (const auto& [sent, lost, text] : {std::tuple{8, 1, "12.5%"},
                                           {100000, 1, "<0.1%"},
                                           {100000, 99999, ">99.9%"},
                                           {1000, 999, "99.9%"},
                                           {4, 4, "100.0%"},
                                           {0, 0, "0.0%"}})
        EXPECT_EQ(ChartLossPercentText(sent, lost), QString::fromUtf8(text)) << sent << " " << lost;
}

// CIE L*a*b* (D65) of an sRGB colour.
std::array<double, 3> lab(quint32 rgb) {
    const auto linear = [rgb](int shift) {
        const double c = double((rgb >> shift) & 0xff) / 255;
        return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    const double r = linear(16), g = linear(8), b = linear(0);
    const auto f = [](double t) {
        return t > 216.0 / 24389 ? std::cbrt(t) : (24389.0 / 27 * t + 16) / 116;
    };
    const double x = f((0.4124 * r + 0.3576 * g + 0.1805 * b) / 0.95047);
    const double y = f(0.2126 * r + 0.7152 * g + 0.0722 * b);
    const double z = f((0.0193 * r + 0.1192 * g + 0.9505 * b) / 1.08883);
    return {116 * y - 16, 500 * (x - y), 200 * (y - z)};
}

// A line is named by its target's title or label and address, and sixteen lines take sixteen
// colours that stay apart.
TEST(RunChart, NamesAndColoursTellTheTargetsApart) {
    EXPECT_EQ(ChartTargetName({"127.0.0.1", "loop1 / 127.0.0.1", "loop1", {}}), "loop1 127.0.0.1");
    EXPECT_EQ(ChartTargetName({" 127.0.0.1", "127.0.0.1 (one)", "one", {}}), "one 127.0.0.1");
    EXPECT_EQ(ChartTargetName({"10.0.0.7", "10.0.0.7", {}, {}}), "10.0.0.7");
    for (const bool dark : {false, true})
        for (qsizetype i = 0; i < 16; ++i)
            for (qsizetype j = i + 1; j < 16; ++j) {
                const auto a = lab(ChartColour(i, dark)), b = lab(ChartColour(j, dark));
                EXPECT_GE(std::hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]), 27)
                    << dark << " " << i << " " << j;
            }
    EXPECT_EQ(ChartColour(16), ChartColour(0));
    EXPECT_EQ(ChartColour(17, true), ChartDarkPalette[1]);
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
    EXPECT_EQ(data.series[0].sent, ReplyRecords::Capacity);
    EXPECT_EQ(data.series[0].lostCount, 1);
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

// However many probes are lost, a target keeps one mark per mark's width.
TEST(RunChart, EachTargetKeepsOneLostMarkPerMarkWidth) {
    ChartRun run(3);
    for (int second = 0; second < 100; ++second)
        for (int k = 0; k < 3; ++k)
            run.probe(second, k == 1 && second % 2 ? 4 : -1);
    const RunChartData data = BuildRunChart(run.results(), 10 * LostMarkColumns);
    // One per mark's width; the last target's last probe lies on the right edge, a mark more.
    for (const qsizetype t : {0, 1, 2}) {
        EXPECT_EQ(data.series[t].lost.size(), t == 2 ? 11 : 10) << t;
        EXPECT_TRUE(std::is_sorted(data.series[t].lost.begin(), data.series[t].lost.end()));
    }
    EXPECT_EQ(data.series[0].lostCount, 100);
    EXPECT_EQ(data.series[1].lostCount, 50);
    EXPECT_EQ(ChartLegendName(data.series[1]), QStringLiteral("host2  丢失 50.0%"));
}

// A run of two targets, one probe each per second for 30 minutes, of which the records kept the
// last five minutes: the older 25 are drawn as minutes, the time axis spans all 30.
TEST(RunChart, ARunLongerThanItsRecordsIsDrawnWholeWithItsOlderMinutesAsABand) {
    ChartRun run(2);
    MinuteAggregates minutes;
    minutes.reset(2);
    std::vector<ReplyRecord> kept;
    const int seconds = 30 * 60, older = 25 * 60;
    for (int i = 0; i < 2 * seconds; ++i) {
        ReplyRecord r;
        r.setStamp(run.start.addSecs(i / 2));
        r.time = i % 2 * 10 + i / 2 % 5;  // target 0: 0 … 4 ms, target 1: 10 … 14 ms
        r.micros = r.time * 1000;
        if (i % 600 == 4)
            r.time = r.micros = -1;  // one lost probe of target 0 every 5 minutes
        minutes.add(i % 2, r);
        if (i >= 2 * older)
            kept.push_back(r);
    }
    run.records.adopt(kept, 2 * older);
    const RunResults results{run.records, run.stats, run.expanded, 1, &minutes};
    const double start = double(run.start.toMSecsSinceEpoch());
    const double firstRecord = start + older * 1000.0, end = start + (seconds - 0.5) * 1000;

    const RunChartData whole = BuildRunChart(results, 800);
    EXPECT_DOUBLE_EQ(whole.xMin, start);
    EXPECT_DOUBLE_EQ(whole.xMax, end);
    EXPECT_EQ(whole.records, 600);
    for (qsizetype t : {0, 1}) {
        const ChartSeries& s = whole.series[t];
        ASSERT_EQ(s.band.size(), 25) << t;
        EXPECT_EQ(s.band.first().from, start);
        EXPECT_EQ(s.band.last().to, start + (older - 1) * 1000.0);
        for (const ChartMinute& m : s.band) {
            EXPECT_LT(m.to, firstRecord);
            EXPECT_EQ(m.low, t * 10);
            EXPECT_EQ(m.high, t * 10 + 4);
            EXPECT_NEAR(m.mean, t * 10 + 2, 0.05);
        }
        EXPECT_GE(s.points.first().x(), firstRecord);
        EXPECT_EQ(s.sent, seconds);  // every probe of the run
        EXPECT_EQ(s.lostCount, t == 0 ? 6 : 0);
        EXPECT_EQ(s.lost.size(), t == 0 ? 6 : 0);
        EXPECT_TRUE(std::is_sorted(s.lost.begin(), s.lost.end()));
    }
    EXPECT_EQ(whole.yMax, 14);
    // Few columns merge the minutes; the last ten minutes show five of them, the last one none.
    EXPECT_LE(BuildRunChart(results, 10).series[1].band.size(), 11);
    RunChartModel model;
    model.update(results);
    const RunChartData tenMinutes = model.sampled(800, 10 * 60000);
    EXPECT_DOUBLE_EQ(tenMinutes.xMin, start + 20 * 60000.0);  // the first minute ending after
    EXPECT_EQ(tenMinutes.series[0].band.size(), 5);
    EXPECT_EQ(tenMinutes.series[0].sent, 600);
    const RunChartData lastMinute = model.sampled(800, 60000);
    EXPECT_TRUE(lastMinute.series[1].band.isEmpty());
    EXPECT_EQ(lastMinute.records, 121);
    EXPECT_DOUBLE_EQ(model.sampled(800, 7 * 86400000LL).xMin, start);
}

}  // namespace
}  // namespace sondrel
