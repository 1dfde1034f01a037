/*
 * Turns texts into CSV fields and rows. A field that a spreadsheet could read as a formula first
 * gets an apostrophe in front. The result is then quoted only when it holds a comma, a double
 * quote or a line break. CsvRow runs each field through CsvField and joins the results with
 * commas.
 */
#include "report/csv_fields.h"

#include <algorithm>

namespace sondrel {

namespace {

bool IsAsciiDigit(QChar c) {
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// Digits after an optional minus sign, with an optional "." and more digits.
bool IsPlainNumber(QStringView text) {
    // Only a leading "-" is stripped, so "+1" is no plain number and counts as a possible formula.
    // A lone "-" leaves an empty whole part and fails too.
    if (text.startsWith(QLatin1Char('-')))
        text = text.sliced(1);
    const qsizetype point = text.indexOf(QLatin1Char('.'));
    const QStringView whole = point < 0 ? text : text.first(point);
    // For "-1.5" the whole part is "1" and the fraction "5". For "1." the fraction is empty and
    // fails the check.
    const QStringView fraction = point < 0 ? QStringView() : text.sliced(point + 1);
    const auto digits = [](QStringView part) {
        return !part.isEmpty() && std::all_of(part.begin(), part.end(), IsAsciiDigit);
    };
    return digits(whole) && (point < 0 || digits(fraction));
}

}  // namespace

bool CsvFieldNeedsQuotes(QStringView text) {
    for (QChar c : text)
        if (c == QLatin1Char(',') || c == QLatin1Char('"') || c == QLatin1Char('\r') ||
            c == QLatin1Char('\n'))
            return true;
    return false;
}

bool CsvFieldCouldBeFormula(QStringView text) {
    if (text.isEmpty())
        return false;
    switch (text.front().unicode()) {
        case u'=':
        case u'+':
        case u'-':
        case u'@':
        case u'\t':
        case u'\r':
            return !IsPlainNumber(text);
        default:
            return false;
    }
}

QString CsvField(const QString& text) {
    // The apostrophe comes before the quote check, so it ends up inside the quotes when both
    // apply: =a,b becomes '=a,b inside double quotes.
    QString field = CsvFieldCouldBeFormula(text) ? QLatin1Char('\'') + text : text;
    if (!CsvFieldNeedsQuotes(field))
        return field;
    field.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + field + QLatin1Char('"');
}

QString CsvRow(const QStringList& fields) {
    QString row;
    for (qsizetype i = 0; i < fields.size(); ++i) {
        if (i > 0)
            row += QLatin1Char(',');
        row += CsvField(fields.at(i));
    }
    return row;
}

}  // namespace sondrel
