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
    const QList<TraceHop> hops = TraceHops(lines);
    ASSERT_EQ(hops.size(), 5);
    EXPECT_EQ(hops[0].hop, 1);
    EXPECT_EQ(hops[0].times, (std::array<std::optional<int>, 3>{0, 0, 0}));
    EXPECT_EQ(hops[1].times, (std::array<std::optional<int>, 3>{3, std::nullopt, 2}));
    EXPECT_EQ(hops[2].times, (std::array<std::optional<int>, 3>{}));
    EXPECT_EQ(hops[3].times, (std::array<std::optional<int>, 3>{1, 1, 0}));
    EXPECT_EQ(hops[4].hop, 12);
    EXPECT_EQ(hops[4].times, (std::array<std::optional<int>, 3>{250, 1000, 7}));
    EXPECT_EQ(ChartProbeName(3), QStringLiteral("探测 3"));
}

}  // namespace
}  // namespace sondrel
