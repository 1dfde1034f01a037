#pragma once

#include <QByteArray>
#include <QString>
#include <string>

namespace sondrel {

// Prints the reply lines of a console run: number, ". ", prefix, two spaces, detail. A flood
// prints thousands a second whose prefix and detail are the texts of the line before (the
// engine shares them), so each text is made terminal-safe and converted to UTF-8 only when it
// changes.
class ConsoleReplyLines {
  public:
    void print(qint32 index, const QString& prefix, const QString& detail);

  private:
    struct Converted {
        QString text;
        QByteArray utf8;
        const QByteArray& of(const QString& text);
    };

    Converted prefix_;
    Converted detail_;
    std::string line_;
};

}  // namespace sondrel
