/*
 * Checks how tracert's printed lines become per-hop probe times. TraceHops keeps only lines that
 * begin with a hop number and reads up to three whole-millisecond times from each. Given a
 * TraceRecord, it also pairs those times with microsecond figures. The record must get its times
 * from ReadTimesLines first, since TraceHops(record) takes the micros from them.
 */
#include <gtest/gtest.h>

#include "trace/trace_chart.h"

namespace sondrel {
namespace {

TEST(TraceChart, HopLinesGiveTheirThreeTimes) {
    const QStringList lines{
        QStringLiteral("(1） 跟踪到 10.0.2.1 的路由:"),
        QString(),
        QStringLiteral("1    <1 毫秒   <1 毫秒   <1 毫秒 router [10.0.0.1]"),
        QStringLiteral("2     3 ms     *        2 ms  10.0.1.1"),
        QStringLiteral("3     *        *        *     请求超时。"),
        QStringLiteral("4     1 ms     1 ms    <1 毫秒 10.0.2.1  报告: 无法访问目标网。"),
        QStringLiteral(" 12   250 ms   1000 ms   7 ms  10.0.9.9"),
        QStringLiteral("跟踪完成。      从  2026/5/3 10:00:00  到  2026/5/3 10:00:05"),
        QStringLiteral("5 个跃点"),
    };
    // Five of the nine lines start with a hop number: the title, the blank, the completion line
    // and the hop-count line are all passed over.
    const QList<TraceHop> hops = TraceHops(lines);
    ASSERT_EQ(hops.size(), 5);
    EXPECT_EQ(hops[0].hop, 1);
    // A "<1" reading counts as 0, whichever unit word follows it.
    EXPECT_EQ(hops[0].times, (std::array<std::optional<int>, 3>{0, 0, 0}));
    EXPECT_EQ(hops[1].times, (std::array<std::optional<int>, 3>{3, std::nullopt, 2}));
    // A default array holds three empty optionals, so a line of three "*" gives no times.
    EXPECT_EQ(hops[2].times, (std::array<std::optional<int>, 3>{}));
    EXPECT_EQ(hops[3].times, (std::array<std::optional<int>, 3>{1, 1, 0}));
    EXPECT_EQ(hops[4].hop, 12);
    EXPECT_EQ(hops[4].times, (std::array<std::optional<int>, 3>{250, 1000, 7}));
    EXPECT_EQ(ChartProbeName(3), QStringLiteral("探测 3"));
}

// The time lines tracert writes (only whole ones), and the µs they give the hop lines: a
// probe's µs count only where they agree with the whole milliseconds its line shows.
TEST(TraceChart, TimeLinesGiveTheHopLinesTheirMicroseconds) {
    const QByteArray file =
        "HOP 1 412@10.0.0.1 389@10.0.0.1 402@10.0.0.9 10.0.0.1\n"
        "HOP 2 3120@10.0.1.1 * 2984 10.0.1.1\n"
        "HOP 3 * * * *\n"
        "HOP 4 1503@fd77::1 1022@fd77::1 870@fd77::1\n"  // no node
        "HOP 0 15x3@fd77::1 * * *\n"
        "HOP 4 1503@fd77::1 1022@fd77::1 870@fd77::1 fd77::1\n"
        "HOP 5 7 * * 10.0.0.5";  // still being written
    // Of seven lines only four are kept: the HOP 4 line without a node, the HOP 0 line with "15x3"
    // and the unterminated last line are dropped.
    const QList<TraceHopTimes> times = ReadTimesLines(file);
    ASSERT_EQ(times.size(), 4);
    EXPECT_EQ(times[0], (TraceHopTimes{
                            1, {412, 389, 402}, {"10.0.0.1", "10.0.0.1", "10.0.0.9"}, "10.0.0.1"}));

    TraceRecord record;
    record.lines = {QStringLiteral("1    <1 毫秒   <1 毫秒   <1 毫秒 10.0.0.1"),
                    QStringLiteral("2     3 ms     *        2 ms  10.0.1.1"),
                    QStringLiteral("3     *        *        *     请求超时。"),
                    QStringLiteral("4     1 ms     2 ms    <1 毫秒 fd77::1")};
    record.times = times;
    const QList<TraceHop> hops = TraceHops(record);
    ASSERT_EQ(hops.size(), 4);
    using Micros = std::array<std::optional<qint64>, 3>;
    EXPECT_EQ(hops[0].micros, (Micros{412, 389, 402}));
    EXPECT_EQ(hops[1].micros, (Micros{3120, std::nullopt, 2984}));
    EXPECT_EQ(hops[2].micros, Micros{});
    EXPECT_EQ(hops[3].micros, (Micros{1503, std::nullopt, 870}));  // 1022 µs is no "2 ms"
    // Probe 1 has no µs, so microseconds(1) falls back to the line's whole 2 ms and gives 2000.
    EXPECT_EQ(hops[3].microseconds(1), 2000);
    // A timed-out probe has neither µs nor milliseconds, so the result is empty.
    EXPECT_EQ(hops[2].microseconds(0), std::nullopt);
}

}  // namespace
}  // namespace sondrel
