/*
 * Checks BuildReportChart on summary reports from RunRig runs. It gives one category per report
 * group, and for each target a series of average times and one of loss rates, indexed by group,
 * with timeMax the largest average. A group with no answer gets a loss-rate point only, and
 * averages use measured micros when records hold them. A size report names its groups by size and
 * counts the targets beyond the chart's limit.
 */
#include <gtest/gtest.h>

#include "report/report_chart.h"
#include "report_fixture.h"

namespace sondrel {
namespace {

using testing::At;
using testing::FixedStamps;
using testing::RunRig;

TEST(ReportChart, OnePointPerGroupWithItsAverageAndLossRate) {
    RunRig rig;
    rig.target(QStringLiteral("10.0.0.1"), QStringLiteral("gw / 10.0.0.1"), QStringLiteral("a"));
    rig.target(QStringLiteral("10.0.0.2"), QStringLiteral("10.0.0.2"), QString());
    // Two periods of one minute: target 0 answers 10 and 20 ms, then loses every probe.
    rig.probe(At(10, 0, 0), QStringLiteral("10.0.0.1"), 10, 64);
    rig.probe(At(10, 0, 0), QStringLiteral("10.0.0.2"), 4, 64);
    rig.probe(At(10, 0, 30), QStringLiteral("10.0.0.1"), 20, 64);
    rig.probe(At(10, 0, 30), QStringLiteral("10.0.0.2"), -1, 0);
    rig.probe(At(10, 1, 0), QStringLiteral("10.0.0.1"), -1, 0);
    rig.probe(At(10, 1, 0), QStringLiteral("10.0.0.2"), 6, 64);
    StampFormatter stamps = FixedStamps();
    const SummaryReport report = BuildPeriodReport(rig.run(), 1, stamps);
    const ReportChartData data = BuildReportChart(report, rig.targets);
    EXPECT_EQ(data.categories,
              (QStringList{QStringLiteral("10:00:00"), QStringLiteral("10:01:00")}));
    ASSERT_EQ(data.targets.size(), 2);
    const ReportChartTarget& first = data.targets[0];
    // The chart names the target by its title then its address, not by the shown text gw /
    // 10.0.0.1.
    EXPECT_EQ(first.name, QStringLiteral("a 10.0.0.1"));
    // The group without an answer has a loss rate but no average time.
    EXPECT_EQ(first.averageTime, (QList<QPointF>{{0, 15}}));
    // The 15 above is (10 + 20) / 2 for minute 10:00, and the loss rates are 0 of 2 lost, then 1
    // of 1.
    EXPECT_EQ(first.lossRate, (QList<QPointF>{{0, 0}, {1, 100}}));
    // Target 1 lost one of its two probes in the first minute, giving 50 %, and none in the
    // second.
    EXPECT_EQ(data.targets[1].lossRate, (QList<QPointF>{{0, 50}, {1, 0}}));
    EXPECT_EQ(data.timeMax, 15);
}

// A live run's records hold the measured µs: the chart's averages keep them, while the report's
// own average stays in whole milliseconds. Records read back from a log give whole ms.
TEST(ReportChart, AveragesAreMeasuredMicrosecondsWhileTheRecordsHaveThem) {
    RunRig rig;
    rig.target(QStringLiteral("10.0.0.1"), QStringLiteral("10.0.0.1"), QString());
    rig.target(QStringLiteral("10.0.0.2"), QStringLiteral("10.0.0.2"), QString());
    rig.probe(At(10, 0, 0), QStringLiteral("10.0.0.1"), 0, 64);
    rig.probe(At(10, 0, 0), QStringLiteral("10.0.0.2"), 3, 64);
    rig.probe(At(10, 0, 30), QStringLiteral("10.0.0.1"), 0, 64);
    rig.probe(At(10, 0, 30), QStringLiteral("10.0.0.2"), -1, 0);
    std::vector<ReplyRecord> records = rig.records.all();
    // Both probes of target 0 report 0 ms, but their records now carry 34 and 57 µs.
    records[0].micros = 34;
    records[2].micros = 57;
    rig.records.adopt(records);
    StampFormatter stamps = FixedStamps();
    const SummaryReport report = BuildPeriodReport(rig.run(), 1, stamps);
    const ReportChartData data = BuildReportChart(report, rig.targets);
    EXPECT_EQ(report.targets[0][0].averageTime, 0);
    ASSERT_EQ(data.targets[0].averageTime.size(), 1);
    // (34 + 57) / 2 = 45.5 µs, drawn as 0.0455 ms, while the report's own average above stays 0.
    EXPECT_NEAR(data.targets[0].averageTime[0].y(), 0.0455, 1e-9);
    EXPECT_EQ(data.targets[1].averageTime, (QList<QPointF>{{0, 3}}));
    // Target 1's single answer of 3 ms is the largest average, so timeMax is 3.
    EXPECT_EQ(data.timeMax, 3);
}

TEST(ReportChart, BySizeTheGroupsAreNamedByTheirSizeAndTargetsBeyondSixteenCounted) {
    RunRig rig;
    for (int k = 0; k < 18; ++k)
        rig.target(QStringLiteral("10.0.0.%1").arg(k + 1), QStringLiteral("10.0.0.%1").arg(k + 1),
                   QString());
    // All 18 probes go to the first target at size 64, giving the one category "64".
    for (int k = 0; k < 18; ++k)
        rig.probe(At(9, 0, 0), QStringLiteral("10.0.0.1"), 1, 64, 64);
    StampFormatter stamps = FixedStamps();
    const ReportChartData data = BuildReportChart(BuildSizeReport(rig.run(), stamps), rig.targets);
    EXPECT_EQ(data.mode, ReportMode::Size);
    EXPECT_EQ(data.categories, QStringList{QStringLiteral("64")});
    EXPECT_EQ(data.targets.size(), MaxChartTargets);
    // With 18 targets and MaxChartTargets shown, 2 are counted as hidden.
    EXPECT_EQ(data.hiddenTargets, 2);
}

}  // namespace
}  // namespace sondrel
