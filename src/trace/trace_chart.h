#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <array>
#include <optional>

#include "trace/trace_lines.h"
#include "trace/trace_times.h"

namespace sondrel {

// Texts of the hop chart: the hop axis and the three probes of a hop.
inline const QString ChartHopAxisTitle = QStringLiteral("跃点");
// "探测 1" … "探测 3".
QString ChartProbeName(int probe);

// The times of one hop line of a trace: its number and its three probes in ms (0 for "<1"),
// none for a probe without reply ("*"), and the same in µs where tracert's time file gave them.
struct TraceHop {
    int hop = 0;
    std::array<std::optional<int>, 3> times;
    std::array<std::optional<qint64>, 3> micros;  // none where not known (a trace read back)

    // A probe's round trip in µs: as measured where known, else the whole milliseconds of the
    // line; none without a reply.
    std::optional<qint64> microseconds(size_t probe) const;
};

// Reads a hop line as the trace program prints it ("  2     3 ms     *       <1 毫秒  10.0.1.1",
// "ms" or "毫秒" after each time); none for any other line.
std::optional<TraceHop> ReadHopLine(const QString& line);

// Gives the hop the µs of its line among `times` (the last one of its number): each probe
// whose µs agree with the whole milliseconds the hop line shows for it.
void AddHopTimes(TraceHop& hop, const QList<TraceHopTimes>& times);

// The hop lines among a trace's stored lines, in order.
QList<TraceHop> TraceHops(const QStringList& lines);
// The same with the µs of the record's time file where it has them.
QList<TraceHop> TraceHops(const TraceRecord& record);

}  // namespace sondrel
