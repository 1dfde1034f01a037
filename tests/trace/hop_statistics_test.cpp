#include <gtest/gtest.h>

#include "trace/hop_statistics.h"

namespace sondrel {
namespace {

// A hop's figures on one line: hop, sent/received, loss, last, best, worst, average, deviation
// (µs), each address with its count.
QString Figures(const HopFigures& h) {
    QString text = QStringLiteral("%1 %2/%3 %4% %5 %6 %7 %8 %9")
                       .arg(h.hop)
                       .arg(h.sent)
                       .arg(h.received)
                       .arg(h.lossPercent(), 0, 'f', 3)
                       .arg(*h.lastUs)
                       .arg(*h.bestUs)
                       .arg(*h.worstUs)
                       .arg(*h.avgUs, 0, 'f', 3)
                       .arg(*h.stdevUs, 0, 'f', 3);
    for (const HopAddress& a : h.addresses)
        text += QStringLiteral(" %1x%2").arg(a.address).arg(a.count);
    return text;
}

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

    QStringList figures;
    for (qint32 target : {0, 1}) {
        for (const HopFigures& h : statistics.hops(target))
            figures << Figures(h);
    }
    EXPECT_EQ(figures, QStringList({
                           "1 9/9 0.000% 9001 1000 9001 5000.111 2738.795 10.77.0.1x7 10.77.0.7x2",
                           "2 9/1 88.889% 1234 1234 1234 1234.000 0.000 10.77.5.5x1",
                           "3 6/5 16.667% 900 500 900 700.000 158.114 10.77.9.9x5",
                           "1 6/3 50.000% 200 100 300 200.000 100.000 ::1x3",
                       }));
    EXPECT_EQ(statistics.hops(0).value(0).address(), "10.77.0.1");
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
