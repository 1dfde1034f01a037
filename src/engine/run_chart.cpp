#include "engine/run_chart.h"

#include <algorithm>
#include <cmath>

namespace sondrel {

namespace {

template <size_t N>
int fieldValue(const std::array<char, N>& field) {
    int value = 0;
    for (char c : field) {
        if (c < '0' || c > '9')
            return -1;
        value = value * 10 + (c - '0');
    }
    return value;
}

// Days since 1970-01-01 of a calendar date (proleptic Gregorian).
qint64 daysFromCivil(qint64 y, int m, int d) {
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
    return daysFromCivil(y, mo, d) * 86400 + h * 3600 + mi * 60 + s;
}

}  // namespace

QString ChartHiddenTargetsNote(int hidden) {
    if (hidden <= 0)
        return {};
    return QStringLiteral("另有 %1 个目标未显示").arg(hidden);
}

QString ChartLossPercentText(qint64 sent, qint64 lost) {
    const double percent = sent > 0 ? 100.0 * double(lost) / double(sent) : 0;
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
    if (target.title.isEmpty())
        return target.show.section(QLatin1Char('/'), 0, 0).trimmed();
    return target.title + QLatin1Char(' ') + target.ip.trimmed();
}

bool RunChartModel::sameRun(const RunResults& run) const {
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
            firstStamp_ = RecordStamp(record);
            const QDateTime when = record.dateTime();
            epochBase_ = when.isValid() ? when.toMSecsSinceEpoch() : 0;
            civilBase_ = civil;
        }
        if (civil < 0 || civilBase_ < 0)
            continue;
        const float time = record.time < 0      ? -1.0f
                           : record.micros >= 0 ? float(record.micros) / 1000.0f
                                                : float(record.time);
        entries_.push_back(
            {epochBase_ + (civil - civilBase_) * 1000, run.targetOf(consumed_), time});
    }
}

// The x of every entry: the probes of one second share it evenly, in the order they were sent.
std::vector<double> RunChartModel::spreadTimes() const {
    std::vector<double> x(entries_.size());
    size_t begin = 0;
    while (begin < entries_.size()) {
        size_t end = begin + 1;
        while (end < entries_.size() && entries_[end].second == entries_[begin].second)
            ++end;
        const double step = 1000.0 / double(end - begin);
        for (size_t i = begin; i < end; ++i)
            x[i] = double(entries_[i].second) + step * double(i - begin);
        begin = end;
    }
    return x;
}

RunChartData RunChartModel::sampled(int columns) const {
    RunChartData data;
    data.records = qint64(entries_.size());
    data.hiddenTargets = std::max(0, targetCount_ - MaxChartTargets);
    const std::vector<double> x = spreadTimes();
    std::vector<QList<QPointF>> full(size_t(names_.size()));
    std::vector<QList<double>> lost(size_t(names_.size()));
    bool any = false;
    for (size_t i = 0; i < entries_.size(); ++i) {
        const Entry& e = entries_[i];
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
    // A mark is as wide as a few columns: one mark per that width shows them all.
    const double width =
        std::max(data.xMax - data.xMin, 1.0) / std::max(columns, 1) * LostMarkColumns;
    for (qsizetype t = 0; t < names_.size(); ++t) {
        const QList<QPointF>& answered = full[size_t(t)];
        const QList<double>& missed = lost[size_t(t)];
        ChartSeries series{names_.at(t),
                           DownSampleMinMax(answered, data.xMin, data.xMax, columns),
                           {},
                           answered.size() + missed.size(),
                           missed.size()};
        qint64 lastMark = -1;
        for (double at : missed) {
            const qint64 mark = qint64((at - data.xMin) / width);
            if (mark != lastMark)
                series.lost.append(at);
            lastMark = mark;
        }
        for (const QPointF& p : series.points)
            data.yMax = std::max(data.yMax, p.y());
        data.series.append(series);
    }
    return data;
}

RunChartData BuildRunChart(const RunResults& run, int columns) {
    RunChartModel model;
    model.update(run);
    return model.sampled(columns);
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
        while (end < points.size() &&
               qint64(std::floor((points[end].x() - xMin) / width)) == column) {
            if (points[end].y() < points[low].y())
                low = end;
            if (points[end].y() > points[high].y())
                high = end;
            ++end;
        }
        kept.append(points[std::min(low, high)]);
        if (low != high)
            kept.append(points[std::max(low, high)]);
        begin = end;
    }
    return kept;
}

}  // namespace sondrel
