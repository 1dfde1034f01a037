/*
 * Implements the console message boxes: each message becomes one terminal-safe UTF-8 line on
 * stderr, with the title in front when there is one, and each yes/no question is printed and
 * answered at once.
 */
#include "app/cli/prompts.h"

#include <cstdio>

#include "app/cli/output_writer.h"

namespace sondrel {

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
    // No operator can answer, so every question takes its No branch, and the printed " [No]" shows
    // that choice.
    return false;
}

}  // namespace sondrel
