/*
 * Converts schedule times between five text fields, the display text "MM/dd/yyyy HH:mm:00" and
 * QDateTime, validates the editor boxes, and compares a moment with a start to the minute. The
 * fields stay text; comparisons and moments read them by the leading-number rule, and only the
 * editor path checks them strictly.
 */
#include "app/schedule.h"

#include <tuple>

#include "common/leading_number.h"

namespace sondrel {

namespace {

int Number(const QString& text) {
    return WholeNumber(LeadingNumber(text));
}

// An editor box's text as a whole number: digits only, blanks around them aside; the year in
// exactly four of them, so that it keeps its places in the display text.
std::optional<int> EditorNumber(const QString& text, bool year) {
    const QString digits = text.trimmed();
    // Up to four digits after trimming, exactly four for the year: " 7 " gives 7, while "20245" or
    // a two-digit year is refused and "-1" fails on the sign.
    if (digits.isEmpty() || digits.size() > 4 || (year && digits.size() != 4))
        return std::nullopt;
    for (const QChar c : digits) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
    }
    return digits.toInt();
}

using Minute = std::tuple<int, int, int, int, int>;

// Minutes compare as tuples, year first; seconds are ignored.
Minute MinuteOf(const QDateTime& moment) {
    const QDate date = moment.date();
    const QTime time = moment.time();
    return {date.year(), date.month(), date.day(), time.hour(), time.minute()};
}

Minute MinuteOf(const ScheduleTime& t) {
    return {Number(t.year), Number(t.month), Number(t.day), Number(t.hour), Number(t.minute)};
}

}  // namespace

ScheduleTime ScheduleTimeAt(const QDateTime& moment) {
    const auto part = [&moment](const char* format) {
        return moment.toString(QString::fromLatin1(format));
    };
    return {part("yyyy"), part("MM"), part("dd"), part("HH"), part("mm")};
}

QString ScheduleDisplayText(const ScheduleTime& t) {
    return t.month + QLatin1Char('/') + t.day + QLatin1Char('/') + t.year + QLatin1Char(' ') +
           t.hour + QLatin1Char(':') + t.minute + QStringLiteral(":00");
}

ScheduleTime ScheduleTimeOfDisplay(const QString& text) {
    // Fixed positions in "MM/dd/yyyy HH:mm:00": year at 6 to 9, month at 0 to 1, day at 3 to 4,
    // hour at 11 to 12, minute at 14 to 15.
    return {text.mid(6, 4), text.left(2), text.mid(3, 2), text.mid(11, 2), text.mid(14, 2)};
}

std::optional<ScheduleTime> EditedScheduleTime(const QString& year, const QString& month,
                                               const QString& day, const QString& hour,
                                               const QString& minute, QString* error) {
    const QString texts[] = {year, month, day, hour, minute};
    int numbers[5] = {};
    for (int field = 0; field < 5; ++field) {
        // Only the year field needs four digits; the first bad field sets the type-mismatch error
        // and stops.
        const std::optional<int> number = EditorNumber(texts[field], field == 0);
        if (!number) {
            *error = TypeMismatchError;
            return std::nullopt;
        }
        numbers[field] = *number;
    }
    // QDate and QTime reject out-of-range values such as month 13, the 31st of a 30-day month or
    // hour 24.
    const QDate date(numbers[0], numbers[1], numbers[2]);
    const QTime time(numbers[3], numbers[4]);
    if (!date.isValid() || !time.isValid()) {
        *error = QStringLiteral("无效的日期或时间");
        return std::nullopt;
    }
    const auto padded = [](int n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); };
    // The year is kept as typed, trimmed; the others are zero-padded to two digits, so month "3"
    // becomes "03".
    return ScheduleTime{year.trimmed(), padded(numbers[1]), padded(numbers[2]), padded(numbers[3]),
                        padded(numbers[4])};
}

bool ScheduleStartReached(const QDateTime& now, const ScheduleTime& start) {
    // Reached once the current minute equals or passes the start minute.
    return MinuteOf(now) >= MinuteOf(start);
}

QDateTime ScheduleMoment(const ScheduleTime& t) {
    return QDateTime(QDate(Number(t.year), Number(t.month), Number(t.day)),
                     QTime(Number(t.hour), Number(t.minute)));
}

QStringList ScheduleYearItems(const QDateTime& now) {
    const int year = now.date().year();
    // This year and the next two.
    return {QString::number(year), QString::number(year + 1), QString::number(year + 2)};
}

QStringList ScheduleNumberItems(int first, int last) {
    QStringList items;
    // Both ends included, without padding: 1 to 3 gives "1", "2", "3".
    for (int n = first; n <= last; ++n)
        items << QString::number(n);
    return items;
}

QString ScheduledPingCaption(const QString& fromText, const QString& toText) {
    return QStringLiteral("侦测测试将会自动运行：") + fromText + QStringLiteral("  到  ") + toText;
}

QString ScheduledTraceCaption(const QString& fromText) {
    return QStringLiteral("跟踪路径将自动运行：") + fromText;
}

}  // namespace sondrel
