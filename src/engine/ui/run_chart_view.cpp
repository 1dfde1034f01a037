#include "engine/ui/run_chart_view.h"

#include <QDateTime>
#include <QDateTimeAxis>
#include <QLineSeries>
#include <QPen>
#include <QScatterSeries>
#include <QValueAxis>
#include <algorithm>

#include "common/chart_palette.h"
#include "common/ui/chart_render.h"

namespace sondrel {

namespace {

constexpr double MinimumTimeSpanMs = 2000;

// Ranges with a little room: a run of one second still spans two; the round trips fill the
// height however short they are, and an axis without any shows one millisecond.
void setRanges(QDateTimeAxis* time, QValueAxis* rtt, const RunChartData& data) {
    double from = data.xMin, to = data.xMax;
    if (to - from < MinimumTimeSpanMs) {
        from = data.records > 0 ? from : double(QDateTime::currentMSecsSinceEpoch());
        to = from + MinimumTimeSpanMs;
    }
    time->setRange(QDateTime::fromMSecsSinceEpoch(qint64(from)),
                   QDateTime::fromMSecsSinceEpoch(qint64(to)));
    rtt->setRange(0, data.yMax > 0 ? data.yMax * 1.1 : 1.0);
    rtt->applyNiceNumbers();
    rtt->setLabelFormat(QLatin1String(RttLabelFormat(rtt->max())));
}

QList<QPointF> lostMarks(const RunChartData& data) {
    QList<QPointF> marks;
    marks.reserve(data.lost.size());
    for (double x : data.lost)
        marks.append(QPointF(x, 0));
    return marks;
}

}  // namespace

RunChart::RunChart(bool dark) {
    timeAxis_ = new QDateTimeAxis(this);
    timeAxis_->setTitleText(ChartTimeAxisTitle);
    timeAxis_->setFormat(QStringLiteral("HH:mm:ss"));
    timeAxis_->setTickCount(6);
    rttAxis_ = new QValueAxis(this);
    rttAxis_->setTitleText(ChartRttAxisTitle);
    rttAxis_->setLabelFormat(QStringLiteral("%g"));
    addAxis(timeAxis_, Qt::AlignBottom);
    addAxis(rttAxis_, Qt::AlignLeft);
    StyleChart(this, dark);
    rebuildSeries(RunChartData{});
}

void RunChart::rebuildSeries(const RunChartData& data) {
    for (QLineSeries* line : lines_)
        removeSeries(line), delete line;
    lines_.clear();
    if (lost_ != nullptr)
        removeSeries(lost_), delete lost_;
    for (const ChartSeries& each : data.series) {
        auto* line = new QLineSeries(this);
        line->setName(each.name);
        addSeries(line);
        // Thin lines: a down-sampled run goes up and down in every pixel column, and a wide
        // pen would have to be stroked as a polygon of thousands of crossing edges.
        QPen pen = line->pen();
        pen.setWidth(1);
        pen.setColor(QColor::fromRgb(ChartColour(lines_.size())));
        line->setPen(pen);
        line->attachAxis(timeAxis_);
        line->attachAxis(rttAxis_);
        lines_.append(line);
    }
    lost_ = new QScatterSeries(this);
    lost_->setName(ChartLostSeriesName);
    lost_->setColor(Qt::red);
    lost_->setBorderColor(Qt::red);
    lost_->setMarkerSize(7);
    addSeries(lost_);
    lost_->attachAxis(timeAxis_);
    lost_->attachAxis(rttAxis_);
}

void RunChart::showData(const RunChartData& data) {
    bool same = data.series.size() == lines_.size();
    for (qsizetype i = 0; same && i < lines_.size(); ++i)
        same = lines_[i]->name() == data.series[i].name;
    if (!same)
        rebuildSeries(data);
    for (qsizetype i = 0; i < lines_.size(); ++i)
        lines_[i]->replace(data.series[i].points);
    lost_->replace(lostMarks(data));
    setRanges(timeAxis_, rttAxis_, data);
    placeNote(data.hiddenTargets);
}

// The targets left out are named in the title, which takes room only when it has a text.
void RunChart::placeNote(int hidden) {
    const QString note = ChartHiddenTargetsNote(hidden);
    if (title() != note)
        setTitle(note);
}

int RunChart::plotColumns() const {
    return std::max(1, int(plotArea().width()));
}

RunChartView::RunChartView(QWidget* parent) : QChartView(parent), chart_(new RunChart(true)) {
    setObjectName(QStringLiteral("ChartPing"));
    setChart(chart_);
    setRenderHint(QPainter::Antialiasing, false);
}

bool WriteRunChart(const RunResults& run, const QString& path, QString* reason) {
    RunChart chart(false);
    chart.setGeometry(QRectF(QPointF(0, 0), ChartFileSize));
    chart.showData(BuildRunChart(run, ChartFileSize.width()));
    return WriteChartFile(&chart, path, ChartFileSize, reason);
}

}  // namespace sondrel
