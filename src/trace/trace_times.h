#pragma once

#include <QByteArrayView>
#include <QList>
#include <QString>
#include <array>
#include <optional>

namespace sondrel {

// One line of the time file that tracert writes beside its output (its -u): a hop's three
// round trips in µs and the addresses that answered, where the printed line has whole
// milliseconds and one node.
struct TraceHopTimes {
    int hop = 0;
    std::array<std::optional<qint64>, 3> micros;  // none: no answer in time ("*")
    std::array<QString, 3> from;                  // who answered each probe; empty for none
    QString node;                                 // the printed line's node; empty for none

    bool operator==(const TraceHopTimes&) const = default;
};

// "HOP 2 3120@10.0.1.1 * 2984@10.0.1.1 10.0.1.1"; none for any other line.
std::optional<TraceHopTimes> ReadTimesLine(QByteArrayView line);

// The time lines of a time file's bytes, in order: only lines with their line end (tracert
// may be writing the next one), other lines passed over.
QList<TraceHopTimes> ReadTimesLines(QByteArrayView bytes);

// The time lines of the file at `path`; none when it is missing or unreadable.
QList<TraceHopTimes> ReadTimesFile(const QString& path);

}  // namespace sondrel
