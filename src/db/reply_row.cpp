/*
 * Turns reply records into the eight text values of a log row, and builds the matching insert with
 * parameters. ReplyRowFormatter remembers the last date stamp, address, size and status with their
 * texts, and formats again only what changed since the record before. It also keeps a table of
 * texts for small numbers. ReplyRowValues uses a fresh formatter for each call, so nothing is
 * cached from one call to the next.
 */
#include "db/reply_row.h"

#include <algorithm>

#include "common/text_file.h"
#include "db/db_connection.h"
#include "engine/echo.h"

namespace sondrel {

namespace {

// Round-trip times and TTLs below this (and -1) are formatted once per run.
constexpr qint32 SmallNumbers = 1025;

// An empty text that is not null.
const QString Empty = QStringLiteral("");

template <size_t N>
char* copyField(char* to, const std::array<char, N>& field) {
    // Returns the end of the copy, so calls chain to lay the fields side by side.
    return std::copy(field.begin(), field.end(), to);
}

}  // namespace

QString CurrentTargetName(const QString& title, const QString& show) {
    const QString trimmed = TrimSpaces(title);
    if (!trimmed.isEmpty())
        return trimmed;
    const qsizetype slash = show.indexOf(QStringLiteral(" /"));
    return slash < 0 ? QString() : show.left(slash + 1);
}

QStringList ReplyRowValues(const ReplyRecord& record, const QString& targetName) {
    return ReplyRowFormatter().values(record, targetName);
}

QStringList ReplyRowFormatter::values(const ReplyRecord& record, const QString& targetName) {
    RowValues row;
    fill(record, targetName, row);
    return QStringList(row.begin(), row.end());
}

void ReplyRowFormatter::fill(const ReplyRecord& record, const QString& targetName, RowValues& out) {
    Stamp stamp;
    // The six date and time fields side by side make the stamp; comparing it with the last one
    // skips building a QDateTime for every row of the same second.
    char* at = copyField(stamp.data(), record.year);
    at = copyField(copyField(at, record.month), record.day);
    copyField(copyField(copyField(at, record.hour), record.minute), record.second);
    if (!stamped_ || stamp != stamp_) {
        const QDateTime when = record.dateTime();
        // An invalid date and time gives empty texts, not null ones.
        date_ = when.isValid() ? locale_.toString(when.date(), QLocale::ShortFormat) : Empty;
        time_ = when.isValid() ? locale_.toString(when.time(), QLocale::LongFormat) : Empty;
        stamp_ = stamp;
        stamped_ = true;
    }
    // A null text marks the first record; an address that trims to null becomes Empty, so this
    // test does not fire again for the same address.
    if (addressText_.isNull() || record.address != address_) {
        address_ = record.address;
        addressText_ = TrimSpaces(record.addressText());
        if (addressText_.isNull())
            addressText_ = Empty;
    }
    // size_ starts at the lowest qint32, so the first record always formats its size.
    if (record.size != size_) {
        size_ = record.size;
        sizeText_ = QString::number(size_);
    }
    // status_ starts at 0, which a real status may equal, so the null text forces the first
    // lookup.
    if (statusText_.isNull() || record.status != status_) {
        status_ = record.status;
        statusText_ = EchoStatusText(status_);
    }
    // Every value is a text, an empty one included: a bound null text is written as NULL.
    out = {addressText_,
           targetName.isNull() ? Empty : targetName,
           date_,
           time_,
           sizeText_,
           smallNumber(record.time),
           smallNumber(record.ttl),
           statusText_};
}

QString ReplyRowFormatter::smallNumber(qint32 value) {
    // Values -1 to 1023 are cached at index value + 1 in 1025 slots; 64, for example, is kept in
    // slot 65, while 1024 or -2 are formatted on every call.
    if (value < -1 || value >= SmallNumbers - 1)
        return QString::number(value);
    if (numbers_.empty())
        numbers_.resize(size_t(SmallNumbers));
    QString& text = numbers_[size_t(value + 1)];
    if (text.isNull())
        text = QString::number(value);
    return text;
}

QString InsertStatementText(const QSqlDatabase& db, const DbSetup& setup, int rows) {
    QStringList columns;
    for (int i = 0; i < 8; ++i)
        columns << StatementName(db, setup.columns.value(i));
    // At least one group: rows 0 gives the same text as rows 1, and rows 3 gives three groups of
    // eight markers.
    QStringList values(std::max(rows, 1), QStringLiteral("(?,?,?,?,?,?,?,?)"));
    return QStringLiteral("INSERT INTO ") + StatementName(db, setup.tableName) +
           QStringLiteral(" (") + columns.join(QLatin1Char(',')) + QStringLiteral(") VALUES ") +
           values.join(QLatin1Char(','));
}

}  // namespace sondrel
