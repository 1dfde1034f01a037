/*
 * Formats the date and time of reply records for exports. StampFormatter turns a record's
 * fixed-width digit fields into "date time" text. It uses either the system locale's short date
 * and long time formats or given formats under the C locale. It keeps the last date, time and
 * text, so records that share a second cost only a comparison. TimeFormat parses the time format
 * once into literal and field pieces, so each record needs only a walk over them. A record whose
 * fields are not a valid date or time gets no text and clears the cache.
 */
#include "report/record_stamps.h"

#include <QDate>
#include <algorithm>
#include <vector>

namespace sondrel {

// A time in a locale's time format (h, hh, H, HH, m, mm, s, ss, z, zzz, AP, ap, t and quoted
// text), read once into pieces, the zone abbreviation looked up once: asking the locale for
// every record would parse the format and look the zone up each time, and cost more than the
// rest of an export.
class TimeFormat {
  public:
    TimeFormat(const QLocale& locale, const QString& format) {
        // The zone text is taken once, from midnight; every "t" then repeats it.
        const QString zone = locale.toString(QTime(0, 0), QStringLiteral("t"));
        const qsizetype n = format.size();
        for (qsizetype i = 0; i < n;) {
            const QChar c = format.at(i);
            qsizetype run = 1;
            // run counts the equal letters in a row: "HH" gives 2, "hhh" gives 3.
            while (i + run < n && format.at(i + run) == c)
                ++run;
            if (c == QLatin1Char('\'')) {
                const qsizetype close = format.indexOf(QLatin1Char('\''), i + 1);
                const qsizetype stop = close < 0 ? n : close;
                // Two quotes in a row give one literal quote; an unclosed quote takes the rest of
                // the format as text.
                literal(stop == i + 1 ? QStringLiteral("'") : format.mid(i + 1, stop - i - 1));
                i = stop + 1;
                continue;
            }
            const char token = c.toLatin1();
            if (token == 'h' || token == 'H' || token == 'm' || token == 's') {
                const Kind kind = token == 'h'   ? Hour
                                  : token == 'H' ? Hour24
                                  : token == 'm' ? Minute
                                                 : Second;
                pieces_.push_back({kind, run >= 2 ? 2 : 1, {}, {}});
                // A run longer than two is read in pieces of at most two: "hhh" gives a two-digit
                // hour, then a one-digit hour.
                i += std::min<qsizetype>(run, 2);
            } else if (token == 'z') {
                // append takes no milliseconds, so "zzz" is always "000" and "z" is always "0".
                literal(run >= 3 ? QStringLiteral("000") : QStringLiteral("0"));
                i += std::min<qsizetype>(run, 3);
            } else if ((token == 'A' || token == 'a') && i + 1 < n &&
                       format.at(i + 1).toLower() == QLatin1Char('p')) {
                const bool upper = token == 'A';
                pieces_.push_back({AmPm, 0,
                                   upper ? locale.amText().toUpper() : locale.amText().toLower(),
                                   upper ? locale.pmText().toUpper() : locale.pmText().toLower()});
                // The flag is read at append time, so it also turns "h" pieces that come before
                // the AM/PM piece into 12-hour values.
                twelve_ = true;
                i += 2;
            } else if (token == 't') {
                literal(zone);
                i += run;
            } else {
                // Any other character, such as ":" or a space, is kept as text.
                literal(QString(run, c));
                i += run;
            }
        }
    }

    void append(QString& out, int h, int m, int s) const {
        for (const Piece& piece : pieces_) {
            switch (piece.kind) {
                case Literal:
                    out += piece.text;
                    break;
                case AmPm:
                    // Hours 0 to 11 get the morning text.
                    out += h < 12 ? piece.text : piece.other;
                    break;
                default:
                    appendField(out, valueOf(piece.kind, h, m, s), piece.width);
            }
        }
    }

  private:
    enum Kind { Literal, Hour, Hour24, Minute, Second, AmPm };
    struct Piece {
        Kind kind;
        int width;
        QString text;   // the literal, or the morning text
        QString other;  // the afternoon text
    };

    void literal(const QString& text) {
        if (!pieces_.empty() && pieces_.back().kind == Literal)
            pieces_.back().text += text;
        else
            pieces_.push_back({Literal, 0, text, {}});
    }
    int valueOf(Kind kind, int h, int m, int s) const {
        switch (kind) {
            case Hour:
                // In 12-hour mode, 0 and 12 show as 12 and 13 shows as 1; without an AM/PM piece,
                // "h" gives 0 to 23.
                return twelve_ ? (h % 12 == 0 ? 12 : h % 12) : h;
            case Hour24:
                return h;
            case Minute:
                return m;
            default:
                return s;
        }
    }
    static void appendField(QString& out, int value, int width) {
        // Width 1 drops the leading zero only below 10: 7 gives "7" and 17 gives "17". Larger
        // values keep only their last two digits.
        const QChar digits[2] = {QChar(u'0' + value / 10 % 10), QChar(u'0' + value % 10)};
        if (value >= 10 || width == 2)
            out.append(digits, 2);
        else
            out.append(digits + 1, 1);
    }

    std::vector<Piece> pieces_;
    bool twelve_ = false;
};

StampFormatter::StampFormatter() : StampFormatter(QLocale::system()) {}

StampFormatter::StampFormatter(const QLocale& locale)
    : locale_(locale), timeFormat_(locale_.timeFormat(QLocale::LongFormat)) {}

// system_ set to false picks dateFormat_; the C locale keeps month names and AM/PM texts the same
// on every machine.
StampFormatter::StampFormatter(QString dateFormat, QString timeFormat)
    : system_(false),
      locale_(QLocale::c()),
      dateFormat_(std::move(dateFormat)),
      timeFormat_(std::move(timeFormat)) {}

namespace {

// The number of a stored field whose characters are all digits; -1 otherwise.
template <size_t N>
int strictDigits(const char* field) {
    int value = 0;
    for (size_t i = 0; i < N; ++i) {
        if (field[i] < '0' || field[i] > '9')
            return -1;
        // "0930" in a four-character field gives 930; a space or a sign gives -1, which QDate and
        // QTime reject.
        value = value * 10 + (field[i] - '0');
    }
    return value;
}

}  // namespace

// Consecutive records share their date and mostly their second: the texts are made again
// only when the fields change.
bool StampFormatter::refresh(const ReplyRecord& r) {
    const std::array<char, 8> date{r.year[0],  r.year[1],  r.year[2], r.year[3],
                                   r.month[0], r.month[1], r.day[0],  r.day[1]};
    const std::array<char, 6> time{r.hour[0],   r.hour[1],   r.minute[0],
                                   r.minute[1], r.second[0], r.second[1]};
    // The raw characters are compared before any parsing, so an unchanged second costs no
    // conversion.
    const bool newDate = !haveDate_ || date != lastDate_;
    const bool newTime = !haveTime_ || time != lastTime_;
    if (!newDate && !newTime)
        return true;
    if (newDate) {
        const QDate day(strictDigits<4>(r.year.data()), strictDigits<2>(r.month.data()),
                        strictDigits<2>(r.day.data()));
        // On an invalid date, forget clears both caches, so the next record rebuilds its date and
        // time.
        if (!day.isValid())
            return forget();
        dateText_ = system_ ? locale_.toString(day, QLocale::ShortFormat)
                            : locale_.toString(day, dateFormat_);
        lastDate_ = date;
        haveDate_ = true;
    }
    if (newTime) {
        const int h = strictDigits<2>(r.hour.data());
        const int m = strictDigits<2>(r.minute.data());
        const int s = strictDigits<2>(r.second.data());
        if (!QTime::isValid(h, m, s))
            return forget();
        // TimeFormat is built at the first valid time and held by a shared pointer, so copies of
        // the formatter share it.
        if (!times_)
            times_ = std::make_shared<const TimeFormat>(locale_, timeFormat_);
        timeText_.resize(0);  // keeps its room for the next second
        times_->append(timeText_, h, m, s);
        lastTime_ = time;
        haveTime_ = true;
    }
    // The combined text is rebuilt whenever either part changes.
    text_.resize(0);
    text_ += dateText_;
    text_ += QLatin1Char(' ');
    text_ += timeText_;
    return true;
}

// After a record that was no date and time, the next one builds its texts afresh.
bool StampFormatter::forget() {
    haveDate_ = false;
    haveTime_ = false;
    return false;
}

QString StampFormatter::dateTime(const ReplyRecord& r) {
    // An invalid record gives an empty string.
    return refresh(r) ? text_ : QString();
}

bool StampFormatter::appendDateTime(QString& out, const ReplyRecord& r) {
    if (!refresh(r))
        return false;
    out += text_;
    return true;
}

qint32 FilledRecordCount(const ReplyRecords& records) {
    qint32 count = records.size();
    // Only one trailing blank record is left out; blank records anywhere else are counted.
    if (count > 0 && records.at(count - 1).isBlank())
        --count;
    return count;
}

}  // namespace sondrel
