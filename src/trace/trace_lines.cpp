#include "trace/trace_lines.h"

#include <QFile>
#include <QStringDecoder>
#include <algorithm>

#include "common/printable_text.h"
#include "common/process_runner.h"
#include "common/text_file.h"
#include "net/name_text.h"
#include "trace/trace_files.h"

namespace sondrel {

namespace {

// Storing stops at the first line equal to this after trimming, so that line and every line after
// it are dropped.
const QString EndMarker = QStringLiteral("=-=-=-=");
// The jump text puts the index after 80 spaces, so the last 10 characters hold only spaces and
// digits for any non-negative qint32, and the first 80 hold the title, cut there when it is
// longer.
constexpr int JumpTextSpaces = 80;
constexpr int JumpNumberWidth = 10;

// Whether the line is valid UTF-8 and holds a character beyond ASCII: a line of Chinese text
// in GBK practically never is.
bool IsUtf8Text(QByteArrayView line) {
    const std::string_view view(line.data(), size_t(line.size()));
    bool wide = false;
    // Stops at the first byte that starts no valid sequence, which makes the whole line count as
    // not UTF-8. An all-ASCII or empty line returns false because no character is longer than one
    // byte.
    for (size_t at = 0; at < view.size();) {
        const int length = net::Utf8CharacterLength(view.substr(at));
        if (length == 0)
            return false;
        wide = wide || length > 1;
        at += size_t(length);
    }
    return wide;
}

// A line read as UTF-8: a byte that is not valid UTF-8 shows as "\xNN" in its place, and the
// rest of the line keeps its text.
QString Utf8Line(QByteArrayView line) {
    const std::string text = net::EscapedName(std::string_view(line.data(), size_t(line.size())));
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

// A line of a file of the old platform, GBK throughout: GB18030 where it reads cleanly.
QString LegacyLine(QByteArrayView line) {
    // Stateless decoding keeps one line's partial sequence from carrying into the next. A codec
    // that is unavailable, or a line that decodes with errors, falls back to the escaped UTF-8
    // reading.
    QStringDecoder gbk("GB18030", QStringDecoder::Flag::Stateless);
    if (!gbk.isValid())
        return Utf8Line(line);
    const QString text = gbk.decode(line);
    return gbk.hasError() ? Utf8Line(line) : PrintableText(text);
}

QString Numbered(qint32 index) {
    // Index 0 gives "(1） ". Widening to qint64 keeps index + 1 from overflowing at the qint32
    // maximum.
    return QLatin1Char('(') + QString::number(qint64(index) + 1) + QStringLiteral("） ");
}

// One line as the store keeps it.
QString StoredLine(const TraceRecord& record, qint32 index, const QString& read) {
    // Trimming comes first, so the times are appended after the trimmed text. The line breaks are
    // removed after the append, and the numbering comes last so that it cannot be trimmed off.
    QString line = TrimSpaces(read);
    if (line.contains(QStringLiteral("完成")) && !record.startTime.isEmpty())
        line += QStringLiteral("      从  ") + record.startTime + QStringLiteral("  到  ") +
                record.checkTime;
    line.remove(QLatin1Char('\r'));
    line.remove(QLatin1Char('\n'));
    // Every occurrence of the text gets the number, not only the first.
    line.replace(QStringLiteral("跟踪"), Numbered(index) + QStringLiteral("跟踪"));
    return line;
}

}  // namespace

void TraceRecord::begin(qint32 index, const QString& text, qint32 maxHops, const QString& title,
                        const QString& started) {
    target = TrimSpaces(text).left(MaxTraceTargetText);
    done = false;
    startTime = started;
    lines = QStringList{TraceCaption(index, target, maxHops)};
    lineCount = 0;
    times.clear();
    jumpText = TraceJumpText(title, index);
}

QString TraceCaption(qint32 index, const QString& target, qint32 maxHops) {
    return Numbered(index) + QStringLiteral("路由跟踪") + target + QStringLiteral("最多") +
           QString::number(maxHops) + QStringLiteral(" hops ......");
}

QString TraceJumpText(const QString& title, qint32 index) {
    return title + QString(JumpTextSpaces, QLatin1Char(' ')) + QString::number(index);
}

// tracert writes UTF-8 and escapes whatever a name held of anything else, and its header holds
// Chinese text: a file with a line of UTF-8 text beyond ASCII is read as UTF-8 throughout, so
// that a name never makes a reader guess the encoding of its line. A file without one comes
// from the old platform.
QStringList SplitTraceOutput(QByteArrayView bytes, bool finished) {
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes = bytes.sliced(3);
    QList<QByteArrayView> raw;
    qsizetype start = 0;
    const qsizetype size = bytes.size();
    // A CR, an LF or a CRLF each end one line. For example "a\r\nb\rc" read unfinished gives "a"
    // and "b", and "c" waits for the next read.
    for (qsizetype i = 0; i < size; ++i) {
        const char c = bytes[i];
        if (c != '\n' && c != '\r')
            continue;
        raw << bytes.sliced(start, i - start);
        if (c == '\r' && i + 1 < size && bytes[i + 1] == '\n')
            ++i;
        start = i + 1;
    }
    if (finished && start < size)
        raw << bytes.sliced(start);
    // One line of UTF-8 text beyond ASCII anywhere in the file decides the decoding of every line.
    const bool utf8 = std::any_of(raw.begin(), raw.end(), IsUtf8Text);
    QStringList lines;
    for (QByteArrayView line : raw)
        lines << (utf8 ? Utf8Line(line) : LegacyLine(line));
    return lines;
}

bool StoreTraceLines(TraceRecord& record, qint32 index, const QStringList& lines) {
    QStringList stored;
    for (const QString& read : lines) {
        // A capacity of 0 stores nothing, so the function returns false and the record is kept.
        if (TrimSpaces(read) == EndMarker || stored.size() >= record.capacity)
            break;
        stored << StoredLine(record, index, read);
    }
    if (stored.isEmpty())
        return false;
    record.lineCount = qint32(stored.size());
    record.lines = std::move(stored);
    return true;
}

bool ReadTraceOutput(TraceRecord& record, qint32 index, const QString& path, bool finished) {
    QFile file;
    if (!OpenRegularFile(file, path))
        return false;
    const QByteArray bytes = file.read(MaxTraceOutputBytes);
    // A file cut at the bound ends inside a line: that line is not taken.
    const bool whole = file.atEnd();
    file.close();
    return StoreTraceLines(record, index, SplitTraceOutput(bytes, finished && whole));
}

bool ReadTraceResults(TraceRecord& record, qint32 index, const QString& fileBase, bool finished) {
    const bool read = ReadTraceOutput(record, index, TraceOutputFile(fileBase, index), finished);
    record.times = ReadTimesFile(TraceTimesFile(fileBase, index));
    return read;
}

QString TraceFailureReason(const ProcessEnd& end) {
    switch (end.status) {
        case ProcessEnd::Status::FailedToStart:
            return QStringLiteral("tracert 未能启动: ") + end.error;
        case ProcessEnd::Status::Crashed:
            return QStringLiteral("tracert 异常结束: ") + end.error;
        case ProcessEnd::Status::Exited:
            break;
    }
    // A normal exit with status 0 gives an empty reason, and callers then add no failure line.
    if (end.exitCode == 0)
        return {};
    QString reason = QStringLiteral("tracert 失败，退出代码 ") + QString::number(end.exitCode);
    if (end.exitCode == TracertWriteFailedStatus)
        reason += QStringLiteral("：无法写入输出文件（磁盘已满？）");
    return reason + QStringLiteral("。");
}

void AddTraceFailure(TraceRecord& record, const QString& reason) {
    record.failed = true;
    // At least 1 keeps the caption when no output was stored. With the caption only (lineCount 0),
    // the lines become the caption and the reason, and lineCount becomes 2. No check against
    // capacity is made.
    const qint32 at = std::max<qint32>(record.lineCount, record.lines.isEmpty() ? 0 : 1);
    record.lines = record.lines.mid(0, at);
    while (record.lines.size() < at)
        record.lines << QString();
    record.lines << reason;
    record.lineCount = at + 1;
}

qint64 TraceCapacityForFile(const QString& path, qint64 least) {
    QFile file;
    if (!OpenRegularFile(file, path))
        return least;
    // Read as finished, so a last line without its line end still counts toward the size.
    const QStringList lines = SplitTraceOutput(file.read(MaxTraceOutputBytes), true);
    return std::max(least, qint64(lines.size()));
}

qint64 TraceRowCount(const std::vector<TraceRecord>& records) {
    qint64 rows = 0;
    for (const TraceRecord& record : records)
        rows += qint64(record.lineCount) + 1;
    return rows;
}

// Example: line counts 3 and 2 give 4 and 3 rows. Row 5 is {1, 1}, row 10 ends at the closing row
// {1, 2}, and a negative row is treated as 0.
TraceRowPosition TraceRowAt(const std::vector<TraceRecord>& records, qint64 row) {
    row = std::max<qint64>(row, 0);
    for (size_t t = 0; t < records.size(); ++t) {
        const qint64 rows = qint64(records[t].lineCount) + 1;
        if (row < rows)
            return {qint32(t), qint32(row)};
        row -= rows;
    }
    if (records.empty())
        return {};
    return {qint32(records.size() - 1), records.back().lineCount};
}

qint64 TraceRowOf(const std::vector<TraceRecord>& records, TraceRowPosition at) {
    qint64 row = 0;
    // The target is clamped to 0 up to the record count, but the line is not checked against that
    // record's lineCount.
    const size_t end = std::min(records.size(), size_t(std::max(at.target, 0)));
    for (size_t t = 0; t < end; ++t)
        row += qint64(records[t].lineCount) + 1;
    return row + std::max(at.line, 0);
}

TraceRows ShowTraceRows(const std::vector<TraceRecord>& records, TraceRowPosition first) {
    TraceRows shown;
    qint64 target = std::max(first.target, 0);
    qint64 line = std::max(first.line, 0);
    const auto count = qint64(records.size());
    while (shown.rows.size() < TraceRowsShown && target < count) {
        const TraceRecord& record = records[size_t(target)];
        // Moving on only past lineCount means row lineCount, the usually empty closing row, is
        // shown too. lastTarget changes only when a row is added.
        if (line > record.lineCount) {
            ++target;
            line = 0;
            continue;
        }
        shown.rows << TrimSpaces(record.line(line));
        shown.lastTarget = qint32(target);
        ++line;
    }
    while (shown.rows.size() < TraceRowsShown)
        shown.rows << QString();
    return shown;
}

QStringList TraceJumpItems(const std::vector<TraceRecord>& records, bool finished) {
    QStringList items;
    for (const TraceRecord& record : records) {
        // Only started targets have jump text, and their done flag must match the list asked for.
        if (!record.jumpText.isEmpty() && record.done == finished)
            items << record.jumpText;
    }
    return items;
}

qint32 TraceJumpTarget(const QString& item) {
    bool ok = false;
    const qint32 target = TrimSpaces(item.right(JumpNumberWidth)).toInt(&ok);
    // Gives -1 when the last 10 characters hold no number or a negative one.
    return ok && target >= 0 ? target : -1;
}

QString TraceJumpToolTip(const QString& item) {
    return TrimSpaces(item.left(JumpTextSpaces));
}

}  // namespace sondrel
