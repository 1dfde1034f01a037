/*
 * Reads hop lines from a trace's printed output into TraceHop values holding whole-millisecond
 * times, with "<1" stored as 0 and "*" as no time. AddHopTimes then copies in the microsecond
 * times from the record's time lines, but only for probes whose microseconds truncate to the
 * millisecond value shown. microseconds() prefers the measured value and otherwise scales the
 * milliseconds up. The record overload of TraceHops reads the lines first and then enriches each
 * hop in turn.
 */
#include "trace/trace_chart.h"

#include <QRegularExpression>

namespace sondrel {

QString ChartProbeName(int probe) {
    return QStringLiteral("探测 %1").arg(probe);
}

std::optional<TraceHop> ReadHopLine(const QString& line) {
    // A hop number, then three times: "*", "<1 ms" or "12 ms" ("毫秒" instead of "ms").
    static const QRegularExpression hopLine(
        QStringLiteral("^\\s*(\\d{1,3})((?:\\s+(?:\\*|<?\\d+\\s*(?:ms|毫秒))){3})(?:\\s|$)"));
    static const QRegularExpression time(QStringLiteral("\\*|(<?)(\\d+)"));
    const QRegularExpressionMatch match = hopLine.match(line);
    if (!match.hasMatch())
        return std::nullopt;
    TraceHop hop;
    hop.hop = match.captured(1).toInt();
    QRegularExpressionMatchIterator each = time.globalMatch(match.captured(2));
    // For "<1 ms" the "<" capture is set and the time becomes 0, "12 ms" gives 12, and "*" leaves
    // the probe empty.
    for (size_t probe = 0; probe < hop.times.size() && each.hasNext(); ++probe) {
        const QRegularExpressionMatch t = each.next();
        if (t.captured(0) != QLatin1String("*"))
            hop.times[probe] = t.captured(1).isEmpty() ? t.captured(2).toInt() : 0;
    }
    return hop;
}

std::optional<qint64> TraceHop::microseconds(size_t probe) const {
    if (micros.at(probe))
        return micros[probe];
    if (times.at(probe))
        return qint64(*times[probe]) * 1000;
    return std::nullopt;
}

void AddHopTimes(TraceHop& hop, const QList<TraceHopTimes>& times) {
    // The lines are searched from the end, so the last line with this hop number is used and
    // earlier ones are ignored.
    for (auto line = times.crbegin(); line != times.crend(); ++line) {
        if (line->hop != hop.hop)
            continue;
        for (size_t k = 0; k < hop.micros.size(); ++k) {
            const std::optional<qint64>& us = line->micros[k];
            // 12345 µs truncates to 12 and agrees with "12 ms"; a "<1" probe, stored as 0, accepts
            // 0 to 999 µs.
            if (us && hop.times[k] && *us / 1000 == *hop.times[k])
                hop.micros[k] = us;
        }
        return;
    }
}

QList<TraceHop> TraceHops(const TraceRecord& record) {
    QList<TraceHop> hops = TraceHops(record.lines);
    for (TraceHop& hop : hops)
        AddHopTimes(hop, record.times);
    return hops;
}

QList<TraceHop> TraceHops(const QStringList& lines) {
    QList<TraceHop> hops;
    for (const QString& line : lines)
        if (const std::optional<TraceHop> hop = ReadHopLine(line))
            hops.append(*hop);
    return hops;
}

}  // namespace sondrel
