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
// Whether a spreadsheet could take the field for a formula: it starts with "=", "+", "-", "@",
// a TAB or a CR, and is not a plain number (digits after an optional minus sign, with an
// optional decimal fraction), which every spreadsheet reads as the number it is.
bool CsvFieldCouldBeFormula(QStringView text);
// One field of a CSV line: a field that could be taken for a formula gets a leading "'", so
// that it stays text; then, by RFC 4180, it goes in double quotes, each quote doubled, when it
// needs them. Every field of every CSV file the program writes goes through here.
QString CsvField(const QString& text);
// Fields joined by commas, each one made a field as CsvField makes it.
QString CsvRow(const QStringList& fields);

}  // namespace sondrel
