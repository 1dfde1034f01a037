#include <gtest/gtest.h>

#include "trace/hop_statistics.h"

namespace sondrel {
namespace {

// Three rounds of two targets from time-file lines: the third round of target 0 takes another
// router at hop 2 and loses a probe at hop 3; target 1 comes in one file of two traces.
TEST(HopStatistics, RoundsGiveTheFiguresOfEveryHop) {
    HopStatistics statistics;
    statistics.addRound(
        0, ReadTimesLines("HOP 1 1000@10.77.0.1 2000@10.77.0.1 3000@10.77.0.1 10.77.0.1\n"
                          "HOP 2 * * * *\n"
                          "HOP 3 500@10.77.9.9 700@10.77.9.9 600@10.77.9.9 10.77.9.9\n"));
    statistics.addRound(
        0, ReadTimesLines("HOP 1 4000@10.77.0.1 5000@10.77.0.1 6000@10.77.0.1 10.77.0.1\n"
                          "HOP 2 * * * *\n"
                          "HOP 3 800@10.77.9.9 * 900@10.77.9.9 10.77.9.9\n"));
    statistics.addRound(
        0, ReadTimesLines("HOP 1 7000@10.77.0.1 8000@10.77.0.7 9001@10.77.0.7 10.77.0.7\n"
                          "HOP 2 * 1234 * 10.77.5.5\n"));
    statistics.addRound(1, ReadTimesLines("HOP 1 100@::1 * * ::1\nHOP 1 300@::1 200@::1 * ::1\n"));

    struct Row {
        qint32 target;
        int hop;
        qint64 sent, received;
        double loss;
        std::optional<qint64> last, best, worst;
        std::optional<double> avg, stdev;
        QList<HopAddress> addresses;
    };
    const Row rows[] = {
        {0,
         1,
         9,
         9,
         0.0,
         9001,
         1000,
         9001,
         45001.0 / 9,
         2738.795,
         {{"10.77.0.1", 7}, {"10.77.0.7", 2}}},
        {0, 2, 9, 1, 100.0 * 8 / 9, 1234, 1234, 1234, 1234.0, 0.0, {{"10.77.5.5", 1}}},
        {0, 3, 6, 5, 100.0 / 6, 900, 500, 900, 700.0, 158.114, {{"10.77.9.9", 5}}},
        {1, 1, 6, 3, 50.0, 200, 100, 300, 200.0, 100.0, {{"::1", 3}}},
    };
    const QList<HopFigures> first = statistics.hops(0), second = statistics.hops(1);
    ASSERT_EQ(first.size(), 3);
    ASSERT_EQ(second.size(), 1);
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.target << "/" << row.hop);
        const HopFigures& hop = (row.target == 0 ? first : second)[row.hop - 1];
        EXPECT_EQ(hop.hop, row.hop);
        EXPECT_EQ(hop.sent, row.sent);
        EXPECT_EQ(hop.received, row.received);
        EXPECT_NEAR(hop.lossPercent(), row.loss, 1e-9);
        EXPECT_EQ(hop.lastUs, row.last);
        EXPECT_EQ(hop.bestUs, row.best);
        EXPECT_EQ(hop.worstUs, row.worst);
        EXPECT_NEAR(*hop.avgUs, *row.avg, 1e-6);
        EXPECT_NEAR(*hop.stdevUs, *row.stdev, 1e-3);
        EXPECT_EQ(hop.addresses, row.addresses);
        EXPECT_EQ(hop.address(), row.addresses.first().address);
    }
    EXPECT_EQ(statistics.rounds(0), 3);
    EXPECT_EQ(statistics.rounds(1), 2);
    EXPECT_TRUE(statistics.hops(2).isEmpty());
    EXPECT_EQ(MicrosToMs(1234.4), 1.234);
    EXPECT_EQ(MicrosToMs(45001.0 / 9), 5.0);
}

// The text table: a hop that never answered is all loss with "*" for its times and address; a
// hop of two addresses lists each with its count, the rarer one on a row of its own.
TEST(HopStatistics, TextTable) {
    HopStatistics statistics;
    statistics.addRound(3, ReadTimesLines("HOP 1 * * * *\nHOP 2 1500@::1 * 2500@fd77::9 ::1\n"));
    statistics.addRound(3, ReadTimesLines("HOP 1 * * * *\nHOP 2 2000@::1 * * ::1\n"));
    const QStringList rows = HopTableText(statistics.hops(3));
    ASSERT_EQ(rows.size(), 4);
    EXPECT_EQ(rows[0].simplified(),
              QStringLiteral("跃点 地址 丢失% 发送 最近 平均 最好 最差 标准差"));
    EXPECT_EQ(rows[1].simplified(), "1 * 100.0% 6 * * * * *");
    EXPECT_EQ(rows[2].simplified(), "2 ::1 (2) 50.0% 6 2.000 2.000 1.500 2.500 0.500");
    EXPECT_EQ(rows[3], "      fd77::9 (1)");
    // The loss column ends under its heading: three CJK characters before it take two each.
    EXPECT_EQ(rows[1].indexOf("100.0%") + 6, rows[0].indexOf(QStringLiteral("丢失%")) + 3 + 6);
}

}  // namespace
}  // namespace sondrel
