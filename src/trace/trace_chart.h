#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <array>
#include <optional>

namespace sondrel {

// Texts of the hop chart: the hop axis and the three probes of a hop.
inline const QString ChartHopAxisTitle = QStringLiteral("跃点");
// "探测 1" … "探测 3".
QString ChartProbeName(int probe);

// The times of one hop line of a trace: its number and its three probes in ms (0 for "<1"),
// none for a probe without reply ("*").
struct TraceHop {
    int hop = 0;
    std::array<std::optional<int>, 3> times;
};

// Reads a hop line as the trace program prints it ("  2     3 ms     *       <1 毫秒  10.0.1.1",
// "ms" or "毫秒" after each time); none for any other line.
std::optional<TraceHop> ReadHopLine(const QString& line);

// The hop lines among a trace's stored lines, in order.
QList<TraceHop> TraceHops(const QStringList& lines);

}  // namespace sondrel
