#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace sondrel {

// The head of every CSV file the program writes: UTF-8's byte-order mark, by which
// spreadsheets know that the file is UTF-8 rather than the system's legacy code page.
inline const QByteArray Utf8ByteOrderMark = QByteArrayLiteral("\xEF\xBB\xBF");

// Whether a field must go in double quotes in a CSV file: it holds a comma, a double quote or
// a line break.
bool CsvFieldNeedsQuotes(QStringView text);
// One field of a CSV line by RFC 4180: in double quotes, each quote doubled, when it needs
// them; as it is otherwise.
QString CsvField(const QString& text);
// Fields joined by commas, each one quoted where it needs it.
QString CsvRow(const QStringList& fields);

}  // namespace sondrel
