/*
 * Parses the times file that tracert writes beside its output: each complete "HOP n probe probe
 * probe node" line becomes a TraceHopTimes, and any other line is passed over. ReadTimesFile reads
 * at most 1 MiB, ReadTimesLines splits the bytes into LF-ended lines, and ReadTimesLine checks the
 * six fields with the help of Number and ReadProbe.
 */
#include "trace/trace_times.h"

#include <QFile>
#include <algorithm>

#include "common/text_file.h"

namespace sondrel {

namespace {

// Far more than the lines of 255 hops.
constexpr qint64 MaxTimesFileBytes = qint64(1) << 20;

// The whole decimal number of `text`, nothing else.
std::optional<qint64> Number(QByteArrayView text) {
    // The digit check makes any sign or other non-digit fail even where toLongLong would accept
    // it; ok fails values beyond qint64.
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    const bool digits = !text.isEmpty() && std::all_of(text.begin(), text.end(),
                                                       [](char c) { return c >= '0' && c <= '9'; });
    return ok && digits ? std::optional<qint64>(value) : std::nullopt;
}

// "*", or µs + "@" + address (the address may be missing).
bool ReadProbe(QByteArrayView field, std::optional<qint64>& micros, QString& from) {
    // "*" is valid and leaves both the time and the address empty.
    if (field == "*")
        return true;
    const qsizetype at = field.indexOf('@');
    micros = Number(at < 0 ? field : field.first(at));
    if (at >= 0)
        from = QString::fromUtf8(field.sliced(at + 1));
    return micros.has_value();
}

}  // namespace

std::optional<TraceHopTimes> ReadTimesLine(QByteArrayView line) {
    const QList<QByteArray> fields = line.toByteArray().split(' ');
    // A doubled space makes an empty field and a seventh one, so such a line is dropped.
    if (fields.size() != 6 || fields[0] != "HOP")
        return std::nullopt;
    TraceHopTimes times;
    const std::optional<qint64> hop = Number(fields[1]);
    if (!hop || *hop < 1 || *hop > 255)
        return std::nullopt;
    times.hop = int(*hop);
    for (size_t k = 0; k < times.micros.size(); ++k) {
        if (!ReadProbe(fields[qsizetype(k) + 2], times.micros[k], times.from[k]))
            return std::nullopt;
    }
    // An empty node field fails; "*" means no node and leaves node empty.
    if (fields[5].isEmpty())
        return std::nullopt;
    if (fields[5] != "*")
        times.node = QString::fromUtf8(fields[5]);
    return times;
}

QList<TraceHopTimes> ReadTimesLines(QByteArrayView bytes) {
    QList<TraceHopTimes> lines;
    for (qsizetype at = 0; at < bytes.size();) {
        // A last line without its LF is left out, since tracert may still be writing it.
        const qsizetype end = bytes.indexOf('\n', at);
        if (end < 0)
            break;
        if (const std::optional<TraceHopTimes> line = ReadTimesLine(bytes.sliced(at, end - at)))
            lines.append(*line);
        at = end + 1;
    }
    return lines;
}

QList<TraceHopTimes> ReadTimesFile(const QString& path) {
    QFile file;
    if (!OpenRegularFile(file, path))
        return {};
    return ReadTimesLines(file.read(MaxTimesFileBytes));
}

}  // namespace sondrel
