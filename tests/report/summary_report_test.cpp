/*
 * Checks BuildPeriodReport and BuildSizeReport and the text built around them. The tests cover
 * both modes against golden files, grouping by whole calendar minutes, refusal of bad periods and
 * short runs, and the default period. They also check the loss-rate bar and average-time text, the
 * list columns of an all-lost group, records reaching their own targets with one size or after the
 * array wraps, and the alignment of the text export. Each test builds its run with RunRig and
 * formats dates with FixedStamps.
 */
#include "report/summary_report.h"

#include "report/report_export.h"
#include "report_fixture.h"

namespace sondrel::testing {
namespace {

TEST(SummaryReport, BothModesMatchTheGoldenFiles) {
    StampFormatter stamps = FixedStamps();
    RunRig three;
    ThreeTargets(three);
    const SummaryReport byPeriod = BuildPeriodReport(three.run(), 5, stamps);
    EXPECT_EQ(Written(ReportTextLines(byPeriod, three.targets)), Golden("report_period.txt"));
    EXPECT_EQ(Written(ReportCsvLines(byPeriod, three.targets)), Golden("report_period.csv"));
    RunRig stepped;
    SteppedSizes(stepped);
    const SummaryReport bySize = BuildSizeReport(stepped.run(), stamps);
    // SteppedSizes sends 32, then 64, then 32 again, and the return to 32 adds no step.
    EXPECT_EQ(bySize.sizeSteps, (QList<qint16>{32, 64}));
    EXPECT_EQ(Written(ReportTextLines(bySize, stepped.targets)), Golden("report_size.txt"));
    EXPECT_EQ(Written(ReportCsvLines(bySize, stepped.targets)), Golden("report_size.csv"));
}

TEST(SummaryReport, PeriodsCountWholeMinutesAndIgnoreSeconds) {
    RunRig rig;
    rig.target("127.0.0.1", "127.0.0.1", "");
    // Minutes 10:00 and 10:04 fall in the first 5-minute period whatever their seconds, and
    // 10:05:01 opens the second because only the minute counts.
    rig.probe(At(10, 0, 50), "127.0.0.1", 1, 64);
    rig.probe(At(10, 4, 59), "127.0.0.1", 1, 64);
    rig.probe(At(10, 5, 1), "127.0.0.1", 1, 64);
    StampFormatter stamps = FixedStamps();
    const SummaryReport report = BuildPeriodReport(rig.run(), 5, stamps);
    ASSERT_EQ(report.targets.size(), 1u);
    ASSERT_EQ(report.targets[0].size(), 2u);
    EXPECT_EQ(report.targets[0][0].sent, 2);
    EXPECT_EQ(report.targets[0][0].toText, QStringLiteral("03/05 10:04:59"));
    EXPECT_EQ(report.targets[0][1].fromText, QStringLiteral("03/05 10:05:01"));
    // Across midnight the calendar day counts.
    EXPECT_EQ(MinutesBetween(rig.records.at(0), rig.records.at(2)), 5);
    // From 10:00 on the 5th to 00:01 on the 6th is 14 h 1 min, or 841 minutes.
    ReplyRecord nextDay = rig.records.at(0);
    nextDay.setStamp(At(0, 1, 0, 6));
    EXPECT_EQ(MinutesBetween(rig.records.at(0), nextDay), 14 * 60 + 1);
}

TEST(SummaryReport, NegativeOrZeroPeriodsAreRefusedAndNeverLoop) {
    // Zero, text that is no number and negative periods are refused, while a fraction such as 2.5
    // is not.
    EXPECT_TRUE(PeriodTextRefused(QStringLiteral("0")));
    EXPECT_TRUE(PeriodTextRefused(QStringLiteral("abc")));
    EXPECT_TRUE(PeriodTextRefused(QStringLiteral("-3")));
    EXPECT_FALSE(PeriodTextRefused(QStringLiteral("2.5")));
    RunRig rig;
    rig.target("127.0.0.1", "127.0.0.1", "");
    rig.probe(At(10, 0, 0), "127.0.0.1", 1, 64);
    rig.probe(At(10, 1, 0), "127.0.0.1", 1, 64);
    StampFormatter stamps = FixedStamps();
    // Built anyway with -4, the report still gives one group per minute and returns.
    EXPECT_EQ(BuildPeriodReport(rig.run(), -4, stamps).targets[0].size(), 2u);
}

TEST(SummaryReport, TheActivationPeriodIsATenthOfTheRunInMinutes) {
    RunRig rig;
    rig.target("127.0.0.1", "127.0.0.1", "");
    // With no probes the period is 1.
    EXPECT_EQ(PeriodForRun(rig.run()), QStringLiteral("1"));
    rig.probe(At(10, 0, 59), "127.0.0.1", 1, 64);
    rig.probe(At(10, 9, 0), "127.0.0.1", 1, 64);
    // 10:00 to 10:09 is 9 minutes; a tenth of it is under one, which still gives 1.
    EXPECT_EQ(PeriodForRun(rig.run()), QStringLiteral("1"));
    rig.probe(At(10, 47, 0), "127.0.0.1", 1, 64);
    // Now 47 minutes: a tenth of it is 4.7, given as 4.
    EXPECT_EQ(PeriodForRun(rig.run()), QStringLiteral("4"));
}

TEST(SummaryReport, BarsRoundAtTwoAndAHalfPercent) {
    // The bar is 20 '=' at 100 %, so each stands for 5 %; 2.50 % rounds to one and 2.49 % to none.
    EXPECT_EQ(LossRateBar(QStringLiteral("2.50 %  ")), QStringLiteral("="));
    EXPECT_EQ(LossRateBar(QStringLiteral("2.49 %  ")), QString());
    EXPECT_EQ(LossRateBar(QStringLiteral("100.00 %")), QString(20, QLatin1Char('=')));
    // A rate made of dashes is no number and shows the error text instead of a bar.
    EXPECT_EQ(LossRateBar(QStringLiteral("--------")), QStringLiteral("-- Error --"));
    // Under one millisecond reads <1 ms, and -1 reads ---.
    EXPECT_EQ(AverageTimeText(0), QStringLiteral("<1 ms"));
    EXPECT_EQ(AverageTimeText(-1), QStringLiteral("---"));
    EXPECT_EQ(AverageTimeText(12), QStringLiteral("12 ms"));
}

TEST(SummaryReport, AGroupWithEveryReplyLostShowsNoTimeAndAFullBar) {
    RunRig rig;
    rig.target("127.0.0.1", "127.0.0.1 / x", "");
    rig.probe(At(10, 0, 0), "127.0.0.1", -1, 0, 32, 11010);
    rig.probe(At(10, 0, 1), "127.0.0.1", -1, 0, 32, 11010);
    StampFormatter stamps = FixedStamps();
    const SummaryReport report = BuildPeriodReport(rig.run(), 1, stamps);
    const ReportColumns c = ReportListColumns(report, rig.targets);
    ASSERT_EQ(c.rows[0].size(), 5);
    EXPECT_EQ(c.rows[0][2], QStringLiteral("侦测  127.0.0.1 :"));
    EXPECT_EQ(c.rows[0][4], QStringLiteral("03/05 10:00:00 - 03/05 10:00:01"));
    const QStringList row{c.rows[1][4], c.rows[2][4], c.rows[3][4],
                          c.rows[4][4], c.rows[5][4], c.rows[6][4]};
    // With both probes lost there is no average, shown as ---, along with a 100.00 % rate and the
    // full 20-character bar.
    EXPECT_EQ(row, (QStringList{"0", "2", "2", "---", "100.00 %", QString(20, '=')}));
    EXPECT_EQ(c.spanHeading, QStringLiteral("从        -        自"));
}

TEST(SummaryReport, FewerRecordsThanTargetsIsRefusedAndEmptyTargetsGetNoRows) {
    RunRig rig;
    for (const char* ip : {"127.0.0.1", "127.0.0.2", "127.0.0.3"})
        rig.target(ip, ip, "");
    // No probes at all gives the no-data message, and two probes for three targets gives the
    // incomplete-run one.
    EXPECT_EQ(ReportRefusal(rig.run()), NoReportDataMessage);
    rig.probe(At(10, 0, 0), "127.0.0.1", 1, 64);
    rig.probe(At(10, 0, 1), "127.0.0.2", 1, 64);
    EXPECT_EQ(ReportRefusal(rig.run()), IncompleteRunMessage);
    // With two probes a target the third target has none at all.
    rig.repeat = 2;
    // Three records are no longer fewer than the three targets, so the report is built, and target
    // 2 gets an empty group list in both modes.
    rig.probe(At(10, 0, 2), "127.0.0.2", 1, 64);
    EXPECT_EQ(ReportRefusal(rig.run()), QString());
    StampFormatter stamps = FixedStamps();
    const SummaryReport report = BuildPeriodReport(rig.run(), 1, stamps);
    ASSERT_EQ(report.targets.size(), 3u);
    EXPECT_EQ(report.targets[1].size(), 1u);
    EXPECT_TRUE(report.targets[2].empty());
    EXPECT_TRUE(BuildSizeReport(rig.run(), stamps).targets[2].empty());
}

// With one size and more probes per target than targets, each target keeps its own records.
TEST(SummaryReport, ASizeReportWithoutStepsTakesOnlyTheTargetsOwnRecords) {
    RunRig rig;
    rig.repeat = 3;
    rig.target("127.0.0.1", "127.0.0.1", "");
    rig.target("127.0.0.2", "127.0.0.2", "");
    for (int i = 0; i < 12; ++i)
        rig.probe(At(10, 0, i), i % 6 < 3 ? "127.0.0.1" : "127.0.0.2", i % 6 < 3 ? 1 : 9, 64);
    StampFormatter stamps = FixedStamps();
    const SummaryReport report = BuildSizeReport(rig.run(), stamps);
    ASSERT_EQ(report.targets[0].size(), 1u);
    EXPECT_EQ(report.targets[0][0].sent, 6);
    // Averages of exactly 1 and 9 show that no record of the other target slipped into a group.
    EXPECT_EQ(report.targets[0][0].averageTime, 1);
    EXPECT_EQ(report.targets[1][0].averageTime, 9);
}

TEST(SummaryReport, AfterTheWrapEveryRecordIsReportedUnderItsOwnTarget) {
    RunRig rig;
    for (const char* ip : {"127.0.0.1", "127.0.0.2", "127.0.0.3"})
        rig.target(ip, ip, "");
    // Record i goes to target i % 3 with time i % 3 + 1, and one record per target is left after
    // the wrap, so each target has one group of one probe at k + 1 ms.
    for (int i = 0; i < ReplyRecords::Capacity + 3; ++i)
        rig.probe(At(10, 0, 0).addSecs(i / 50), rig.targets.items.at(i % 3).ip, i % 3 + 1, 64);
    StampFormatter stamps = FixedStamps();
    for (const SummaryReport& report :
         {BuildPeriodReport(rig.run(), 1, stamps), BuildSizeReport(rig.run(), stamps)}) {
        for (int k = 0; k < 3; ++k) {
            ASSERT_EQ(report.targets[size_t(k)].size(), 1u);
            EXPECT_EQ(report.targets[size_t(k)][0].sent, 1);
            EXPECT_EQ(report.targets[size_t(k)][0].averageTime, k + 1);
        }
    }
}

TEST(ReportExport, RatesAreRightAlignedAndAnEmptyTitleKeepsItsDash) {
    RunRig rig;
    rig.target("127.0.0.1", "127.0.0.1", "");
    // Only the first of eight probes is lost: 1/8 = 12.50 %, written right-aligned after a tab and
    // a space.
    for (int i = 0; i < 8; ++i)
        rig.probe(At(10, 0, i), "127.0.0.1", i == 0 ? -1 : 1, 64, 32, 11010);
    StampFormatter stamps = FixedStamps();
    const QStringList lines = ReportTextLines(BuildPeriodReport(rig.run(), 1, stamps), rig.targets);
    // An empty title still leaves the dash after the address.
    EXPECT_EQ(lines.at(4), QStringLiteral("IP: 127.0.0.1 - "));
    EXPECT_TRUE(lines.at(6).endsWith(QStringLiteral("\t 12.50 % "))) << lines.at(6).toStdString();
}

}  // namespace
}  // namespace sondrel::testing
