/*
 * Packs probe data into fixed-width character fields and reads it back as a date, address text and
 * display lines, and manages the array of records a run fills. Writing goes through setStamp and
 * setAddress. Reading goes through dateTime, addressText and the line builders, which rebuild the
 * prefix and detail parts that the results rows show. ReplyRecords hands out the slot for the next
 * probe with beginProbe, and endProbe then moves the index on, once per probe.
 */
#include "engine/reply_record.h"

#include <QLocale>
#include <algorithm>

#include "engine/echo.h"

namespace sondrel {

namespace {

// Writes the last N decimal digits of a non-negative value, zero-padded.
template <size_t N>
void putNumber(std::array<char, N>& field, int value) {
    // Fills from the last character backwards, so higher digits are dropped and short values get
    // leading zeros: month 5 gives "05", and year 12345 in four characters gives "2345".
    for (size_t i = N; i-- > 0; value /= 10)
        field[i] = char('0' + value % 10);
}

template <size_t N>
int fieldNumber(const std::array<char, N>& field, bool* ok) {
    // Surrounding whitespace is trimmed before parsing. A field of zero bytes from a never-filled
    // record does not parse, and ok is set to false.
    return QByteArray(field.data(), qsizetype(N)).trimmed().toInt(ok);
}

}  // namespace

void ReplyRecord::setStamp(const QDateTime& when) {
    const QDate d = when.date();
    const QTime t = when.time();
    putNumber(year, d.year());
    putNumber(month, d.month());
    putNumber(day, d.day());
    putNumber(hour, t.hour());
    putNumber(minute, t.minute());
    putNumber(second, t.second());
}

void ReplyRecord::setAddress(const QString& text) {
    setAddressBytes(QByteArrayView(text.toLatin1()));
}

void ReplyRecord::setAddressBytes(QByteArrayView text) {
    const size_t room = text.contains(':') ? AddressRoom : AddressWidth;
    const size_t kept = std::min(size_t(text.size()), room);
    std::copy_n(text.data(), kept, address.data());
    const size_t padded = std::max(kept, AddressWidth);
    std::fill(address.begin() + qsizetype(kept), address.begin() + qsizetype(padded), ' ');
    std::fill(address.begin() + qsizetype(padded), address.end(), '\0');
}

std::string_view ReplyRecord::addressField() const {
    const std::string_view all(address.data(), address.size());
    // The field ends at the first zero byte. For IPv4 that is position 15, and a blank record's
    // field is empty.
    return all.substr(0, all.find('\0'));
}

QString ReplyRecord::addressText() const {
    const std::string_view field = addressField();
    return QString::fromLatin1(field.data(), qsizetype(field.size()));
}

bool ReplyRecord::isBlank() const {
    // Only the year is checked, because setStamp always writes all four year characters while an
    // unfilled record keeps its zero bytes.
    return std::all_of(year.begin(), year.end(), [](char c) { return c == 0; });
}

QDateTime ReplyRecord::dateTime() const {
    bool ok[6];
    const QDate d(fieldNumber(year, &ok[0]), fieldNumber(month, &ok[1]), fieldNumber(day, &ok[2]));
    const QTime t(fieldNumber(hour, &ok[3]), fieldNumber(minute, &ok[4]),
                  fieldNumber(second, &ok[5]));
    // A field that fails to parse, or numbers that form no real date or time, such as month 13 or
    // hour 24, give an invalid QDateTime.
    if (!std::all_of(ok, ok + 6, [](bool b) { return b; }) || !d.isValid() || !t.isValid())
        return {};
    return QDateTime(d, t);
}

static QString replyDetail(const ReplyRecord& r) {
    const QString bytes = QStringLiteral("bytes=") + QString::number(r.size);
    // Time -1 marks a probe without a successful reply, so only the status text follows the size.
    if (r.time == -1)
        return bytes + QStringLiteral("  ") + EchoStatusText(r.status);
    const QString time = r.time > 0 ? QStringLiteral("  时间=") + QString::number(r.time)
                                    : QStringLiteral("  time<1");
    return bytes + time + QStringLiteral("ms  TTL=") + QString::number(r.ttl) +
           QStringLiteral("  ok");
}

static QString addressPart(const ReplyRecord& r) {
    return QStringLiteral("   回覆 ") + r.addressText().trimmed();
}

QString RecordStamp(const ReplyRecord& r) {
    // Copied straight from the stored characters without parsing: 14 characters, two each for
    // month, day, hour, minute and second.
    const char stamp[14] = {r.month[0],  r.month[1], '/',         r.day[0],   r.day[1],
                            ' ',         r.hour[0],  r.hour[1],   ':',        r.minute[0],
                            r.minute[1], ':',        r.second[0], r.second[1]};
    return QString::fromLatin1(stamp, sizeof stamp);
}

ReplyLine ReplyLineFromRecord(const ReplyRecord& r) {
    if (r.isBlank())
        return {};
    return {RecordStamp(r) + addressPart(r), replyDetail(r)};
}

QString ReplyDateTime(const ReplyRecord& r) {
    const QDateTime when = r.dateTime();
    if (!when.isValid())
        return {};
    const QLocale locale = QLocale::system();
    return locale.toString(when.date(), QLocale::ShortFormat) + QLatin1Char(' ') +
           locale.toString(when.time(), QLocale::LongFormat);
}

ReplyLine DatedReplyLine(const ReplyRecord& r) {
    const QString when = ReplyDateTime(r);
    if (when.isEmpty())
        return {};
    return {when + addressPart(r), replyDetail(r)};
}

ReplyRecord& ReplyRecords::beginProbe() {
    // The resize cuts off every record after the current index, which is how a wrap back to 0
    // shrinks the array. The slot is then cleared because it may still hold an older probe.
    records_.resize(size_t(index_) + 1);
    records_[size_t(index_)] = ReplyRecord{};
    return records_[size_t(index_)];
}

void ReplyRecords::endProbe() {
    ++index_;
    // Example: after index 99999 the index returns to 0 and firstProbe grows by 100000, so record
    // i stands for probe firstProbe() + i.
    if (index_ > Capacity - 1) {
        index_ = 0;
        firstProbe_ += Capacity;
    }
}

void ReplyRecords::reset() {
    records_.assign(1, ReplyRecord{});
    index_ = 0;
    firstProbe_ = 0;
}

void ReplyRecords::adopt(std::vector<ReplyRecord> records, qint64 firstProbe) {
    records_ = std::move(records);
    // A negative count is taken as 0. An empty list still gets one blank record, so lastIndex() is
    // never below 0.
    firstProbe_ = std::max<qint64>(0, firstProbe);
    if (records_.empty())
        records_.assign(1, ReplyRecord{});
    index_ = lastIndex();
}

}  // namespace sondrel
