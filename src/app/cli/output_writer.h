#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include "engine/echo.h"
#include "engine/reply_record.h"
#include "engine/rtt_series.h"
#include "engine/run_statistics.h"

namespace sondrel {

// The text as it may reach a terminal: CR LF becomes a line end, and every other control
// character but line end and tab (which could retitle or clear the terminal) becomes U+FFFD.
QString TerminalSafe(const QString& text);

// What the console modes print on stdout: text lines (the default) or, with --json, one JSON
// object per line.
//
// Lines are held and written out whole, each write ending at a line end and, on a pipe, no
// larger than the pipe's atomic size, so a reader never sees half a line, also after a kill.
// Held lines go out whenever the program is about to wait for events and the last write is at
// least a millisecond old, and at the latest one millisecond after they were printed: a line
// never waits while the program sleeps, and a flood of replies costs about one write per
// millisecond rather than one per reply.
namespace ConsoleOutput {

void SetJson(bool on);
bool Json();

// One text line, made safe for a terminal.
void PrintLine(const QString& text);
// One line already made safe and in UTF-8, without its line end.
void PrintUtf8Line(QByteArrayView line);
void PrintLines(const QStringList& lines);
// One JSON object on a line of its own.
void PrintObject(const QJsonObject& object);
// Writes out every held line now.
void Flush();

}  // namespace ConsoleOutput

// Where the write of held `bytes` from `at` ends: after the last line end within `chunk` bytes,
// or after the first one beyond when a line is longer than that.
qsizetype ConsoleWriteEnd(const QByteArray& bytes, qsizetype at, qsizetype chunk);

// A text value of a JSON object: the text as it is. JSON's own escaping carries every
// character, control characters included, so a JSON reader gets back exactly the text; only
// the text lines pass through the terminal filter.
QString JsonText(const QString& text);

// The moment in ISO 8601 with milliseconds and the offset from UTC.
QString IsoMoment(const QDateTime& moment);

// A reply as JSON: "type" "reply", "number" (as the reply line counts), "time", "target",
// "title", "size", "rtt_us" (as the echo layer measured it), "rtt_ms" (whole milliseconds as
// shown, 0 for "<1"), "ttl", "status" and "status_text". The times and the TTL are null
// without a successful reply.
QJsonObject ReplyObject(qint32 number, const QDateTime& at, const QString& target,
                        const QString& title, const ReplyRecord& record, const EchoReply& reply);

// The summary as JSON: "type" "summary", "sent", "received", "lost", "loss_percent", "min_ms",
// "max_ms", "avg_ms" (null without a reply) and "avg_ttl", as the summary lines show them.
QJsonObject SummaryObject(RunStatistics& stats);

// The summary's figures in µs beside the whole milliseconds: "min_us", "avg_us", "max_us" and
// "stddev_us" over every reply of the run, and "jitter_us", the targets' jitter averaged over
// the targets that have one; null where there is nothing to measure.
void AddMicroSummary(QJsonObject& summary, const std::vector<RttSeries>& targets);

// One target's figures: "type" "target_summary", "target", "title", "sent", "received",
// "loss_percent" and min, avg, max, stddev and jitter in µs (null without them).
QJsonObject TargetSummaryObject(const QString& target, const QString& title,
                                const RttSeries& series);

}  // namespace sondrel
