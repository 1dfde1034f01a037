/*
 * Console forms of the prompts: messages go to stderr after pending output is flushed, and yes/no
 * questions are answered No without reading input. TerminalSafe is the shared filter that keeps
 * printed text free of control characters.
 */
#include "app/console_prompts.h"

#include <cstdio>

#include "app/console_output.h"

namespace sondrel {

QString TerminalSafe(const QString& text) {
    QString safe = text;
    // CRLF becomes LF first, so the CR is not turned into a replacement mark.
    safe.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    for (QChar& c : safe) {
        const char16_t u = c.unicode();
        // C0 controls, DEL and the C1 range become U+FFFD; newline and tab are kept.
        const bool control = u < 0x20 || (u >= 0x7f && u <= 0x9f);
        if (control && u != u'\n' && u != u'\t')
            c = QChar(0xfffd);
    }
    return safe;
}

namespace {

void printLine(const QString& text) {
    const QByteArray bytes = TerminalSafe(text).toUtf8() + '\n';
    ConsoleOutput::Flush();  // what was printed before the message comes first
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
}

}  // namespace

void ConsolePrompts::message(const QString& text, MessageIcon, const QString& title) {
    printLine(title.isEmpty() ? text : title + QStringLiteral(": ") + text);
}

bool ConsolePrompts::askYesNo(const QString& text, MessageIcon, const QString& title) {
    printLine((title.isEmpty() ? text : title + QStringLiteral(": ") + text) +
              QStringLiteral(" [No]"));
    // Nothing is read: the printed [No] is the answer given.
    return false;
}

}  // namespace sondrel
