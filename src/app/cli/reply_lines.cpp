/*
 * Builds each reply line in one reused std::string from the 1-based number and the cached UTF-8
 * forms of prefix and detail, then hands the bytes to the console writer as one line.
 */
#include "app/cli/reply_lines.h"

#include <charconv>

#include "app/cli/output_writer.h"

namespace sondrel {

const QByteArray& ConsoleReplyLines::Converted::of(const QString& next) {
    // A shared text has the same data; an equal one built anew compares equal.
    const bool same = !utf8.isNull() && next.size() == text.size() &&
                      (next.constData() == text.constData() || next == text);
    if (!same) {
        text = next;
        utf8 = TerminalSafe(next).toUtf8();
    }
    return utf8;
}

void ConsoleReplyLines::print(qint32 index, const QString& prefix, const QString& detail) {
    char number[24];
    // Index 0 prints "1"; widening to qint64 keeps the index of the largest qint32 from
    // overflowing, and 24 chars hold any 64-bit number.
    char* end = std::to_chars(number, number + sizeof number, qint64(index) + 1).ptr;
    const QByteArray& p = prefix_.of(prefix);
    const QByteArray& d = detail_.of(detail);
    line_.assign(number, end);
    line_.append(". ");
    line_.append(p.constData(), size_t(p.size()));
    line_.append("  ");
    line_.append(d.constData(), size_t(d.size()));
    ConsoleOutput::PrintUtf8Line(QByteArrayView(line_.data(), qsizetype(line_.size())));
}

}  // namespace sondrel
