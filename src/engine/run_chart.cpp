/*
 * Turns a run's reply records into per-target chart series of round trip times, lost-probe marks
 * and, from the minute aggregates, bands for minutes older than the oldest kept record.
 * RunChartModel::update consumes new records incrementally into entries placed in milliseconds
 * since the epoch. sampled then spreads each second's probes across that second, cuts an optional
 * trailing window, adds the minute bands and reduces points, bands and marks to the screen
 * columns. BuildRunChart does both steps on a fresh model.
 */
#include "engine/run_chart.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace sondrel {

namespace {

template <size_t N>
int fieldValue(const std::array<char, N>& field) {
    int value = 0;
    for (char c : field) {
        // Any non-digit, a padding space included, makes the field -1 so civilSeconds rejects the
        // record.
        if (c < '0' || c > '9')
            return -1;
        value = value * 10 + (c - '0');
    }
    return value;
}

// Days since 1970-01-01 of a calendar date (proleptic Gregorian).
qint64 daysFromCivil(qint64 y, int m, int d) {
    // Years count from March so a leap day ends its year; 1970-01-01 becomes year 1969 with doy
    // 306, yoe 369 in era 4, giving 4*146097 + 135080 - 719468 = 0.
    y -= m <= 2;
    const qint64 era = (y >= 0 ? y : y - 399) / 400;
    const qint64 yoe = y - era * 400;
    const qint64 doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const qint64 doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

// The record's moment as seconds counted on the calendar; -1 when the fields are no moment.
qint64 civilSeconds(const ReplyRecord& r) {
    const int y = fieldValue(r.year), mo = fieldValue(r.month), d = fieldValue(r.day);
    const int h = fieldValue(r.hour), mi = fieldValue(r.minute), s = fieldValue(r.second);
    if (y < 0 || mo < 1 || mo > 12 || d < 1 || d > 31 || h < 0 || h > 23 || mi < 0 || mi > 59 ||
        s < 0 || s > 59)
        return -1;
    // No time zone enters, so the difference between two records is a plain calendar difference.
    return daysFromCivil(y, mo, d) * 86400 + h * 3600 + mi * 60 + s;
}

// The Julian day of 1970-01-01, where the calendar seconds above count from.
constexpr qint64 UnixJulianDay = 2440588;
constexpr double Forever = std::numeric_limits<double>::infinity();

// Thins lost marks in time order to one per `width` from `xMin`.
QList<double> thinMarks(const QList<double>& marks, double xMin, double width) {
    QList<double> kept;
    qint64 lastMark = -1;
    for (double at : marks) {
        // A mark is kept only when its bucket differs from the previous mark's: with width 10 from
        // 0, marks 3, 7, 12, 25 fall in buckets 0, 0, 1, 2 and 3, 12, 25 stay.
        const qint64 mark = qint64((at - xMin) / width);
        if (mark != lastMark)
            kept.append(at);
        lastMark = mark;
    }
    return kept;
}

}  // namespace

QString ChartHiddenTargetsNote(int hidden) {
    if (hidden <= 0)
        return {};
    return QStringLiteral("另有 %1 个目标未显示").arg(hidden);
}

QString ChartLossPercentText(qint64 sent, qint64 lost) {
    const double percent = sent > 0 ? 100.0 * double(lost) / double(sent) : 0;
    // Tiny and near-total losses never round to 0.0% or 100.0%: 1 lost of 5000 shows <0.1%, 4999
    // of 5000 shows >99.9%.
    if (lost > 0 && percent < 0.05)
        return QStringLiteral("<0.1%");
    if (lost < sent && percent >= 99.95)
        return QStringLiteral(">99.9%");
    return QString::number(percent, 'f', 1) + QLatin1Char('%');
}

QString ChartLegendName(const ChartSeries& series) {
    if (series.sent <= 0)
        return series.name;
    return series.name + QStringLiteral("  ") + ChartLostSeriesName + QLatin1Char(' ') +
           ChartLossPercentText(series.sent, series.lostCount);
}

QString ChartTargetName(const ExpandedTarget& target) {
    // Without a title, the shown text up to its first slash names the target.
    if (target.title.isEmpty())
        return target.show.section(QLatin1Char('/'), 0, 0).trimmed();
    return target.title + QLatin1Char(' ') + target.ip.trimmed();
}

bool RunChartModel::sameRun(const RunResults& run) const {
    // A run counts as the same when its first probe index, its target count and its first record's
    // stamp are unchanged and its records have not shrunk below what was consumed.
    return firstProbe_ == run.records.firstProbe() && targetCount_ == run.targetCount() &&
           consumed_ <= run.records.size() && !run.records.all().empty() &&
           RecordStamp(run.records.at(0)) == firstStamp_;
}

void RunChartModel::clear() {
    *this = RunChartModel();
}

void RunChartModel::update(const RunResults& run) {
    if (consumed_ > 0 && !sameRun(run))
        clear();
    if (consumed_ == 0) {
        firstProbe_ = run.records.firstProbe();
        targetCount_ = run.targetCount();
        names_.clear();
        // Names are fixed when consumption starts and capped at MaxChartTargets; later targets
        // still get entries but no series.
        for (int t = 0; t < std::min(targetCount_, MaxChartTargets); ++t)
            names_ << ChartTargetName(run.targets.items.value(t));
    }
    const qint32 size = run.records.size();
    for (; consumed_ < size; ++consumed_) {
        const ReplyRecord& record = run.records.at(consumed_);
        if (record.isBlank())
            break;  // the probe that fills it has not finished
        const qint64 civil = civilSeconds(record);
        if (consumed_ == 0) {
            // The first record fixes both bases: later records sit at epochBase_ plus their
            // calendar distance from it. If its fields are no moment, civilBase_ stays -1 and no
            // entry is ever added.
            firstStamp_ = RecordStamp(record);
            const QDateTime when = record.dateTime();
            epochBase_ = when.isValid() ? when.toMSecsSinceEpoch() : 0;
            civilBase_ = civil;
        }
        // Records with unreadable date fields are still consumed but get no entry.
        if (civil < 0 || civilBase_ < 0)
            continue;
        // -1 marks a lost probe; otherwise the microsecond measurement is used when present, else
        // the whole milliseconds.
        const float time = record.time < 0      ? -1.0f
                           : record.micros >= 0 ? float(record.micros) / 1000.0f
                                                : float(record.time);
        entries_.push_back(
            {epochBase_ + (civil - civilBase_) * 1000, run.targetOf(consumed_), time});
    }
    minutes_ = run.wholeRunInMinutes() ? run.minutes : nullptr;
}

// The x of every entry: the probes of one second share it evenly, in the order they were sent.
std::vector<double> RunChartModel::spreadTimes() const {
    std::vector<double> x(entries_.size());
    size_t begin = 0;
    while (begin < entries_.size()) {
        size_t end = begin + 1;
        while (end < entries_.size() && entries_[end].second == entries_[begin].second)
            ++end;
        // Consecutive probes of one second split its 1000 ms evenly in send order: four at second
        // s sit at s, s+250, s+500 and s+750.
        const double step = 1000.0 / double(end - begin);
        for (size_t i = begin; i < end; ++i)
            x[i] = double(entries_[i].second) + step * double(i - begin);
        begin = end;
    }
    return x;
}

// Ms since the epoch of `second` in a minute counted as RecordMinute counts it, placed like
// the records: from the first record's moment, or on its own before there is one.
double RunChartModel::minuteMoment(qint64 minute, int second) const {
    // Subtracting the Unix epoch's Julian day turns the minute into calendar seconds: minute
    // 2440588*1440+61 at second 30 gives 3690.
    const qint64 civil = (minute - UnixJulianDay * 1440) * 60 + second;
    // Against the records' base, bands and points share one offset from calendar to epoch time;
    // before any record, local time is taken from the date itself.
    if (!entries_.empty() && civilBase_ >= 0)
        return double(epochBase_ + (civil - civilBase_) * 1000);
    const QDate day = QDate::fromJulianDay(minute / 1440);
    return double(
        QDateTime(day, QTime(0, 0)).addSecs((minute % 1440) * 60 + second).toMSecsSinceEpoch());
}

// The last moment of the run: its last record, or the last minute of a run that just wrapped.
double RunChartModel::lastMoment(const std::vector<double>& x) const {
    if (!x.empty())
        return x.back();
    if (minutes_ != nullptr && minutes_->rows() > 0)
        return minuteMoment(minutes_->rowMinute(minutes_->rows() - 1), 59);
    return 0;
}

// The minutes of `target` from `from` on that began before its oldest record, and as counts
// every probe of those minutes and of the later ones.
void RunChartModel::bandOf(ChartSeries& series, qint32 target, double from, double first) const {
    const MinuteAggregates& m = *minutes_;
    series.sent = 0;
    series.lostCount = 0;
    // The target's cells form a list linked through next, ending at NoCell.
    for (quint32 i = m.firstCell(target); i != MinuteAggregates::NoCell; i = m.cell(i).next) {
        const MinuteAggregates::Cell& c = m.cell(i);
        const qint64 minute = m.rowMinute(qint32(c.row));
        const double end = minuteMoment(minute, c.lastSecond);
        // Cells ending before the window are skipped; every later cell counts towards sent and
        // lost, but only its part before the first record becomes a band, clamped to from and
        // first.
        if (end < from)
            continue;
        series.sent += c.sent;
        series.lostCount += c.lost;
        const double begin = std::max(minuteMoment(minute, c.firstSecond), from);
        if (begin >= first)
            continue;
        // The mark goes at the start of the minute, which keeps no moment for each loss.
        if (c.lost > 0)
            series.lost.append(begin);
        if (c.received() > 0)
            series.band.append(ChartMinute{begin, std::min(end, first), c.minMicros / 1000.0,
                                           double(c.microsSum) / c.received() / 1000.0,
                                           c.maxMicros / 1000.0, c.received()});
    }
}

RunChartData RunChartModel::sampled(int columns, qint64 lastMs) const {
    RunChartData data;
    data.hiddenTargets = std::max(0, targetCount_ - MaxChartTargets);
    const std::vector<double> x = spreadTimes();
    // A positive lastMs keeps only the final lastMs milliseconds up to the last moment; otherwise
    // nothing is cut.
    const double from = lastMs > 0 ? lastMoment(x) - double(lastMs) : -Forever;
    std::vector<QList<QPointF>> full(size_t(names_.size()));
    std::vector<QList<double>> lost(size_t(names_.size()));
    bool any = false;
    for (size_t i = 0; i < entries_.size(); ++i) {
        const Entry& e = entries_[i];
        if (x[i] < from)
            continue;
        // This count includes entries of targets beyond the named ones, though those neither draw
        // nor widen the x range.
        ++data.records;
        if (e.target < 0 || e.target >= names_.size())
            continue;
        data.xMin = any ? std::min(data.xMin, x[i]) : x[i];
        data.xMax = any ? std::max(data.xMax, x[i]) : x[i];
        any = true;
        if (e.time < 0)
            lost[size_t(e.target)].append(x[i]);
        else
            full[size_t(e.target)].append(QPointF(x[i], e.time));
    }
    for (qsizetype t = 0; t < names_.size(); ++t) {
        const QList<QPointF>& answered = full[size_t(t)];
        const QList<double>& missed = lost[size_t(t)];
        data.series.append(ChartSeries{names_.at(t), answered, missed,
                                       answered.size() + missed.size(), missed.size()});
    }
    if (minutes_ != nullptr)
        addBand(data, from, x.empty() ? Forever : x.front(), any);
    // A mark is as wide as a few columns: one mark per that width shows them all.
    const double width =
        std::max(data.xMax - data.xMin, 1.0) / std::max(columns, 1) * LostMarkColumns;
    for (ChartSeries& series : data.series) {
        // Reduction runs after the bands have widened the range, so all series share the same
        // columns.
        series.points = DownSampleMinMax(series.points, data.xMin, data.xMax, columns);
        series.band = MergeMinutes(series.band, data.xMin, data.xMax, columns);
        series.lost = thinMarks(series.lost, data.xMin, width);
        for (const QPointF& p : series.points)
            data.yMax = std::max(data.yMax, p.y());
        for (const ChartMinute& minute : series.band)
            data.yMax = std::max(data.yMax, minute.high);
    }
    return data;
}

// The minutes before the oldest record drawn, ahead of each target's records and lost marks.
void RunChartModel::addBand(RunChartData& data, double from, double first, bool any) const {
    for (qsizetype t = 0; t < data.series.size(); ++t) {
        ChartSeries& series = data.series[t];
        ChartSeries older;
        bandOf(older, qint32(t), from, first);
        // The minute counts replace the records' counts, since the cells cover every probe of
        // their minutes.
        series.sent = older.sent;
        series.lostCount = older.lostCount;
        series.band = older.band;
        // Older marks go first, keeping the list in time order for thinMarks.
        series.lost = older.lost + series.lost;
        if (older.band.isEmpty() && older.lost.isEmpty())
            continue;
        const double begin = older.band.isEmpty() ? older.lost.front()
                             : older.lost.isEmpty()
                                 ? older.band.front().from
                                 : std::min(older.band.front().from, older.lost.front());
        const double end = older.band.isEmpty() ? older.lost.back() : older.band.back().to;
        data.xMin = any ? std::min(data.xMin, begin) : begin;
        data.xMax = any ? std::max(data.xMax, end) : end;
        any = true;
    }
}

RunChartData BuildRunChart(const RunResults& run, int columns) {
    RunChartModel model;
    model.update(run);
    return model.sampled(columns);
}

QList<ChartMinute> MergeMinutes(const QList<ChartMinute>& band, double xMin, double xMax,
                                int columns) {
    if (columns < 1 || band.size() <= qsizetype(columns))
        return band;
    const double width = std::max(xMax - xMin, 1.0) / columns;
    QList<ChartMinute> merged;
    qint64 lastColumn = std::numeric_limits<qint64>::min();
    for (const ChartMinute& m : band) {
        const qint64 column = qint64(std::floor((m.from - xMin) / width));
        if (merged.isEmpty() || column != lastColumn) {
            merged.append(m);
            lastColumn = column;
            continue;
        }
        ChartMinute& into = merged.last();
        const qint64 answered = into.answered + m.answered;
        // Means are weighted by answered counts: 10 ms over 2 and 20 ms over 6 give 17.5 ms; the
        // max with 1 avoids dividing by zero.
        into.mean = (into.mean * double(into.answered) + m.mean * double(m.answered)) /
                    double(std::max<qint64>(answered, 1));
        into.answered = answered;
        into.to = std::max(into.to, m.to);
        into.low = std::min(into.low, m.low);
        into.high = std::max(into.high, m.high);
    }
    return merged;
}

QList<QPointF> DownSampleMinMax(const QList<QPointF>& points, double xMin, double xMax,
                                int columns) {
    if (columns < 1 || points.size() <= 2 * qsizetype(columns))
        return points;
    const double width = std::max(xMax - xMin, 1.0) / columns;
    QList<QPointF> kept;
    kept.reserve(2 * columns);
    qsizetype begin = 0;
    while (begin < points.size()) {
        const qint64 column = qint64(std::floor((points[begin].x() - xMin) / width));
        qsizetype low = begin, high = begin, end = begin + 1;
        // A column's run ends at the first point outside it.
        while (end < points.size() &&
               qint64(std::floor((points[end].x() - xMin) / width)) == column) {
            if (points[end].y() < points[low].y())
                low = end;
            if (points[end].y() > points[high].y())
                high = end;
            ++end;
        }
        // At most two points per column stay, lowest and highest in their original order: y 5, 2,
        // 9 in one column keep 2 then 9.
        kept.append(points[std::min(low, high)]);
        if (low != high)
            kept.append(points[std::max(low, high)]);
        begin = end;
    }
    return kept;
}

}  // namespace sondrel
