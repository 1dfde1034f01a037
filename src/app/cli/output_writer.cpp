/*
 * Holds everything the console modes print in one process-wide buffer and writes it to stdout in
 * whole lines. The held bytes go out when the event loop is about to wait and the last write is at
 * least 1 ms old. A 1 ms timer covers the case where the loop does not wait, and the bytes also go
 * out at once when there is no event loop, when 16 KiB are held, and at normal exit. Flush splits
 * the writes at line ends, each no larger than PIPE_BUF when stdout is a pipe. The rest of the
 * file builds the JSON objects for a reply, the summary and each target, with null where no reply
 * gave a figure.
 */
#include "app/cli/output_writer.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QJsonDocument>
#include <QTimer>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdlib>

#include "common/leading_number.h"

namespace sondrel {

QString TerminalSafe(const QString& text) {
    QString safe = text;
    safe.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    for (QChar& c : safe) {
        const char16_t u = c.unicode();
        // Covers the C0 controls, DEL and the C1 range 0x80 to 0x9f.
        const bool control = u < 0x20 || (u >= 0x7f && u <= 0x9f);
        if (control && u != u'\n' && u != u'\t')
            c = QChar(0xfffd);
    }
    return safe;
}

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto WriteSpacing = std::chrono::milliseconds(1);
// Also the write size when stdout is not a pipe.
constexpr qsizetype HoldLimit = 16 * 1024;  // held bytes that are written out at once

// The single buffer state of the process. timerArmed keeps at most one pending timer, hooked keeps
// one connection to the event dispatcher, and chunk stays 0 until the first flush.
struct Writer {
    QByteArray held;
    Clock::time_point lastWrite;
    bool json = false;
    bool timerArmed = false;
    bool hooked = false;
    qsizetype chunk = 0;  // the largest write: PIPE_BUF on a pipe, else all at once
};

Writer& writer() {
    // The atexit handler is registered after w is fully built, so at exit it runs before w is
    // destroyed and can still flush w.
    static Writer w;
    // Whatever way the program ends normally, nothing held stays behind.
    [[maybe_unused]] static const int atExit = std::atexit([] { ConsoleOutput::Flush(); });
    return w;
}

qsizetype chunkSize() {
    struct stat st {};
    // On a pipe, writes of at most PIPE_BUF bytes are atomic under POSIX, so lines from one write
    // are not interleaved with another writer's.
    if (::fstat(STDOUT_FILENO, &st) == 0 && S_ISFIFO(st.st_mode))
        return PIPE_BUF;
    return HoldLimit;
}

// Writes `bytes` out, split at line ends into writes of at most `chunk` bytes.
void writeOut(const QByteArray& bytes, qsizetype chunk) {
    qsizetype at = 0;
    while (at < bytes.size()) {
        // Each write ends at a line end where one exists. After a partial write, the next end is
        // computed again from the new position.
        const qsizetype end = ConsoleWriteEnd(bytes, at, chunk);
        const ssize_t n = ::write(STDOUT_FILENO, bytes.constData() + at, size_t(end - at));
        // A write interrupted by a signal is tried again.
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;  // nowhere to write to: what is held is dropped
        at += n;
    }
}

void onAboutToBlock() {
    Writer& w = writer();
    // Both conditions are needed: bytes to write, and at least WriteSpacing since the last write.
    // Otherwise a flood of prints waits for the timer, which limits writes to about one per
    // millisecond.
    if (!w.held.isEmpty() && Clock::now() - w.lastWrite >= WriteSpacing)
        ConsoleOutput::Flush();
}

// Makes sure the held bytes go out soon: hooks the wait of the event loop once, and arms the
// timer that writes them at the latest. Without an event loop they go out at once.
void scheduleWrite() {
    Writer& w = writer();
    QCoreApplication* app = QCoreApplication::instance();
    QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
    // Without an application or a dispatcher there is no loop to flush later. At HoldLimit or
    // more, the buffer is written now instead of growing.
    if (app == nullptr || dispatcher == nullptr || w.held.size() >= HoldLimit) {
        ConsoleOutput::Flush();
        return;
    }
    if (!w.hooked) {
        // Connected once, with app as context, so onAboutToBlock runs in the main thread on every
        // wait of the loop.
        w.hooked = true;
        QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, app, &onAboutToBlock);
    }
    if (!w.timerArmed) {
        w.timerArmed = true;
        QTimer::singleShot(WriteSpacing, Qt::PreciseTimer, app, [] {
            // The flag is cleared before flushing, so the next print arms a new timer.
            writer().timerArmed = false;
            ConsoleOutput::Flush();
        });
    }
}

void hold(const QByteArray& line) {
    writer().held += line;
    scheduleWrite();
}

QJsonValue orNull(bool present, qint64 value) {
    return present ? QJsonValue(value) : QJsonValue(QJsonValue::Null);
}

}  // namespace

namespace ConsoleOutput {

void SetJson(bool on) {
    writer().json = on;
}

bool Json() {
    return writer().json;
}

void PrintLine(const QString& text) {
    // A text holding "\n" becomes several lines, each ending at a line end.
    hold(TerminalSafe(text).toUtf8() + '\n');
}

void PrintUtf8Line(QByteArrayView line) {
    writer().held.append(line).append('\n');
    scheduleWrite();
}

void PrintLines(const QStringList& lines) {
    QByteArray bytes;
    for (const QString& line : lines)
        bytes += TerminalSafe(line).toUtf8() + '\n';
    // An empty list neither writes nor schedules anything.
    if (!bytes.isEmpty())
        hold(bytes);
}

void PrintObject(const QJsonObject& object) {
    // Compact JSON has no line breaks, so each object is exactly one line.
    hold(QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n');
}

void Flush() {
    Writer& w = writer();
    if (w.held.isEmpty())
        return;
    // The chunk size is fixed at the first flush and kept for the rest of the run.
    if (w.chunk == 0)
        w.chunk = chunkSize();
    // The buffer is emptied before writing, so a failed write drops these bytes rather than
    // leaving them to be written again.
    const QByteArray bytes = std::exchange(w.held, QByteArray());
    writeOut(bytes, w.chunk);
    // Stamped even when the write failed, so the 1 ms spacing still holds.
    w.lastWrite = Clock::now();
}

}  // namespace ConsoleOutput

qsizetype ConsoleWriteEnd(const QByteArray& bytes, qsizetype at, qsizetype chunk) {
    // Trace for "aa\nbbbb\ncc\n" (11 bytes) with chunk 6: from 0, the last '\n' at or before 5 is
    // at 2, giving 3. From 3, the last one at or before 8 is at 7, giving 8. From 8, 3 bytes fit,
    // giving 11.
    if (bytes.size() - at <= chunk)
        return bytes.size();
    const qsizetype lineEnd = bytes.lastIndexOf('\n', at + chunk - 1);
    // A line end found before at belongs to bytes already written. That means no line ends inside
    // the chunk, so the single line is longer than the chunk.
    if (lineEnd >= at)
        return lineEnd + 1;
    // A line longer than the chunk goes out whole, up to its end. For example "aaaaaaaa\n" with
    // chunk 4 gives 9. Without a line end, everything that is left goes out.
    const qsizetype longLineEnd = bytes.indexOf('\n', at + chunk);
    return longLineEnd < 0 ? bytes.size() : longLineEnd + 1;
}

QString JsonText(const QString& text) {
    return text;
}

QString IsoMoment(const QDateTime& moment) {
    // The moment is changed to a fixed UTC offset equal to its own offset. The clock time stays
    // the same, and the ISO text then carries the offset, for example
    // "2000-01-01T08:00:00.000+08:00".
    return moment.toOffsetFromUtc(moment.offsetFromUtc()).toString(Qt::ISODateWithMs);
}

QJsonObject ReplyObject(qint32 number, const QDateTime& at, const QString& target,
                        const QString& title, const ReplyRecord& record, const EchoReply& reply) {
    // A negative record time marks a probe without a successful reply, so the round trips and the
    // TTL become null.
    const bool replied = record.time >= 0;
    return QJsonObject{
        {QStringLiteral("type"), QStringLiteral("reply")},
        {QStringLiteral("number"), number},
        {QStringLiteral("time"), IsoMoment(at)},
        {QStringLiteral("target"), JsonText(target)},
        {QStringLiteral("title"), JsonText(title)},
        {QStringLiteral("size"), record.size},
        {QStringLiteral("rtt_us"), orNull(replied, reply.roundTripMicros)},
        {QStringLiteral("rtt_ms"), orNull(replied, record.time)},
        {QStringLiteral("ttl"), orNull(replied, record.ttl)},
        {QStringLiteral("status"), record.status},
        {QStringLiteral("status_text"), EchoStatusText(record.status)},
    };
}

QJsonObject SummaryObject(RunStatistics& stats) {
    const SummaryTexts texts = SummaryFromStatistics(stats);
    // The minimum still at NoMinimum means no reply set it, so min, max and average become null.
    const bool replied = stats.minRtt != RunStatistics::NoMinimum;
    return QJsonObject{
        {QStringLiteral("type"), QStringLiteral("summary")},
        {QStringLiteral("sent"), qint64(stats.sentCount)},
        {QStringLiteral("received"), qint64(stats.sentCount - stats.lostCount)},
        {QStringLiteral("lost"), qint64(stats.lostCount)},
        {QStringLiteral("loss_percent"), LeadingNumber(texts[3])},
        {QStringLiteral("min_ms"), orNull(replied, stats.minRtt)},
        {QStringLiteral("max_ms"), orNull(replied, stats.maxRtt)},
        {QStringLiteral("avg_ms"), orNull(replied, stats.avgRtt)},
        {QStringLiteral("avg_ttl"), stats.avgTtl},
    };
}

namespace {

// A figure in µs, to a tenth, or null.
QJsonValue micros(const std::optional<double>& value) {
    // Rounded to a tenth. For example 1234.56 becomes 12345.6, rounds to 12346, and gives 1234.6.
    return value ? QJsonValue(std::round(*value * 10) / 10) : QJsonValue();
}

// Whole microseconds, as a JSON integer.
QJsonValue micros(const std::optional<quint32>& value) {
    return value ? QJsonValue(qint64(*value)) : QJsonValue();
}

}  // namespace

void AddMicroSummary(QJsonObject& summary, const std::vector<RttSeries>& targets) {
    // Every target's replies are merged into one series for min, mean, max and standard deviation
    // over the whole run.
    RttSeries all;
    double jitter = 0;
    int jittered = 0;
    for (const RttSeries& series : targets) {
        all.merge(series);
        if (const std::optional<double> j = series.jitterMicros()) {
            jitter += *j;
            ++jittered;
        }
    }
    summary.insert(QStringLiteral("min_us"), micros(all.minMicros()));
    summary.insert(QStringLiteral("avg_us"), micros(all.meanMicros()));
    summary.insert(QStringLiteral("max_us"), micros(all.maxMicros()));
    summary.insert(QStringLiteral("stddev_us"), micros(all.stddevMicros()));
    // Targets without a jitter are left out of the average. For example, jitters of 100 and 300
    // with a third target having none give 200.
    summary.insert(QStringLiteral("jitter_us"),
                   micros(jittered > 0 ? std::optional(jitter / jittered) : std::nullopt));
}

QJsonObject TargetSummaryObject(const QString& target, const QString& title,
                                const RttSeries& series) {
    return QJsonObject{
        {QStringLiteral("type"), QStringLiteral("target_summary")},
        {QStringLiteral("target"), JsonText(target)},
        {QStringLiteral("title"), JsonText(title)},
        {QStringLiteral("sent"), series.sent()},
        {QStringLiteral("received"), series.received()},
        {QStringLiteral("loss_percent"), std::round(series.lossPercent() * 100) / 100},
        {QStringLiteral("min_us"), micros(series.minMicros())},
        {QStringLiteral("avg_us"), micros(series.meanMicros())},
        {QStringLiteral("max_us"), micros(series.maxMicros())},
        {QStringLiteral("stddev_us"), micros(series.stddevMicros())},
        {QStringLiteral("jitter_us"), micros(series.jitterMicros())},
    };
}

}  // namespace sondrel
