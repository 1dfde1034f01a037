/*
 * Draws ping results as a Qt chart with time along the bottom and round trip on the left. Each
 * target has a line and a scatter of lost probes laid on the zero line. When any target has
 * per-minute data, each target also has a shaded low-to-high band beneath its line. showData
 * reuses the series built for the same target names or rebuilds them, then fills them, the legend,
 * the axis ranges and the title note. Lines, marks and bands share one index per target, which
 * colourSeries and the legend use to give a target one colour. RunChartView puts a chart on screen
 * and follows the palette, and WriteRunChart renders one to a file at a fixed size.
 */
#include "engine/ui/run_chart_view.h"

#include <QAreaSeries>
#include <QDateTime>
#include <QDateTimeAxis>
#include <QEvent>
#include <QLineSeries>
#include <QPen>
#include <QScatterSeries>
#include <QValueAxis>
#include <algorithm>
#include <cmath>

#include "common/chart_palette.h"
#include "common/ui/chart_legend.h"
#include "common/ui/chart_render.h"

namespace sondrel {

namespace {

constexpr double MinimumTimeSpanMs = 2000;

// Ranges with a little room: a run of one second still spans two; the round trips fill the
// height however short they are, and an axis without any shows one millisecond.
void setRanges(QDateTimeAxis* time, QValueAxis* rtt, const RunChartData& data) {
    double from = data.xMin, to = data.xMax;
    if (to - from < MinimumTimeSpanMs) {
        // With no records the span starts at the current time; with records, xMin 1000 and xMax
        // 1500 ms become 1000 to 3000.
        from = data.records > 0 ? from : double(QDateTime::currentMSecsSinceEpoch());
        to = from + MinimumTimeSpanMs;
    }
    SetTimeAxisRange(time, qint64(std::floor(from)), qint64(std::ceil(to)));
    // Ten per cent headroom: a highest round trip of 40 ms gives 0 to 44 before applyNiceNumbers
    // rounds the ends, and a yMax of 0 or less gives 0 to 1.
    rtt->setRange(0, data.yMax > 0 ? data.yMax * 1.1 : 1.0);
    rtt->applyNiceNumbers();
    // The label format follows the rounded maximum, so it is chosen after applyNiceNumbers.
    rtt->setLabelFormat(QLatin1String(RttLabelFormat(rtt->max())));
}

// A lost probe has only a time, so each mark sits at a round trip of zero on the time axis.
QList<QPointF> onTimeAxis(const QList<double>& lost) {
    QList<QPointF> marks;
    marks.reserve(lost.size());
    for (double x : lost)
        marks.append(QPointF(x, 0));
    return marks;
}

bool hasBand(const RunChartData& data) {
    return std::any_of(data.series.begin(), data.series.end(),
                       [](const ChartSeries& each) { return !each.band.isEmpty(); });
}

// The line of a target: the means of its minutes, then its records.
QList<QPointF> meansAndPoints(const ChartSeries& series) {
    QList<QPointF> line;
    // Each minute adds a flat step at its mean from its start to its end: two minutes and five
    // records give 2*2+5 = 9 points.
    line.reserve(2 * series.band.size() + series.points.size());
    for (const ChartMinute& m : series.band)
        line << QPointF(m.from, m.mean) << QPointF(m.to, m.mean);
    line += series.points;
    return line;
}

}  // namespace

RunChart::RunChart(bool dark) : dark_(dark) {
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
    legend_ = new ChartLegend(this);
    // With empty data the chart has axes, style and legend but no series until the first showData.
    rebuildSeries(RunChartData{});
}

void RunChart::rebuildSeries(const RunChartData& data) {
    // Each series is taken off the chart, then deleted, before the index lists are cleared.
    for (QAbstractSeries* each : series())
        removeSeries(each), delete each;
    lines_.clear();
    marks_.clear();
    bands_.clear();
    names_.clear();
    // A band is made for every series as soon as any one has minutes, keeping bands_[i] beside
    // lines_[i]. A series without minutes gets an empty band.
    if (hasBand(data))
        addBands(data);
    for (const ChartSeries& each : data.series) {
        auto* line = new QLineSeries(this);
        line->setName(each.name);
        addSeries(line);
        line->attachAxis(timeAxis_);
        line->attachAxis(rttAxis_);
        lines_.append(line);
        names_.append(each.name);
    }
    // The marks after all the lines, so that no line covers them.
    for (const ChartSeries& each : data.series) {
        auto* marks = new QScatterSeries(this);
        marks->setName(each.name + QLatin1Char(' ') + ChartLostSeriesName);
        marks->setMarkerSize(7);
        addSeries(marks);
        marks->attachAxis(timeAxis_);
        marks->attachAxis(rttAxis_);
        marks_.append(marks);
    }
    // Colouring comes last because colourSeries walks lines_, marks_ and bands_ together by index.
    colourSeries();
}

// The bands first, under every line.
void RunChart::addBands(const RunChartData& data) {
    for (const ChartSeries& each : data.series) {
        auto* band = new QAreaSeries(this);
        // The upper and lower lines are children of the band, so they are deleted with it.
        band->setUpperSeries(new QLineSeries(band));
        band->setLowerSeries(new QLineSeries(band));
        band->setName(each.name);
        addSeries(band);
        band->attachAxis(timeAxis_);
        band->attachAxis(rttAxis_);
        bands_.append(band);
    }
}

// Each minute becomes a flat step at its low and at its high. A minute from 0 to 60000 with low 20
// and high 35 adds (0,20),(60000,20) below and (0,35),(60000,35) above.
void RunChart::fillBand(qsizetype index, const ChartSeries& series) {
    QList<QPointF> low, high;
    low.reserve(2 * series.band.size());
    high.reserve(2 * series.band.size());
    for (const ChartMinute& m : series.band) {
        low << QPointF(m.from, m.low) << QPointF(m.to, m.low);
        high << QPointF(m.from, m.high) << QPointF(m.to, m.high);
    }
    bands_[index]->lowerSeries()->replace(low);
    bands_[index]->upperSeries()->replace(high);
}

// Thin lines: a down-sampled run goes up and down in every pixel column, and a wide pen would
// have to be stroked as a polygon of thousands of crossing edges.
void RunChart::colourSeries() {
    for (qsizetype i = 0; i < lines_.size(); ++i) {
        const QColor colour = QColor::fromRgb(ChartColour(i, dark_));
        QPen pen = lines_[i]->pen();
        pen.setWidth(1);
        pen.setColor(colour);
        lines_[i]->setPen(pen);
        marks_[i]->setColor(colour);
        marks_[i]->setBorderColor(colour);
        // There is a band per line only when bands were built; its fill and edge are the line
        // colour at alpha 70 of 255.
        if (i < bands_.size()) {
            QColor light = colour;
            light.setAlpha(70);
            bands_[i]->setColor(light);
            bands_[i]->setBorderColor(light);
        }
    }
}

void RunChart::setDark(bool dark) {
    if (dark == dark_)
        return;
    dark_ = dark;
    StyleChart(this, dark);  // the theme gives every series its own colours again
    colourSeries();
    // The legend keeps its names; only the colours change, by the same index the lines use.
    QList<ChartLegend::Entry> entries = legend_->entries();
    for (qsizetype i = 0; i < entries.size(); ++i)
        entries[i].colour = QColor::fromRgb(ChartColour(i, dark_));
    legend_->setEntries(entries);
    legend_->update();
}

void RunChart::showData(const RunChartData& data) {
    // Series are reused only with the same count, the same names in order and the same presence of
    // bands. A target added, renamed or reordered, or minutes appearing or vanishing, rebuilds
    // them all.
    bool same = data.series.size() == names_.size() && hasBand(data) == !bands_.isEmpty();
    for (qsizetype i = 0; same && i < names_.size(); ++i)
        same = names_[i] == data.series[i].name;
    if (!same)
        rebuildSeries(data);
    QList<ChartLegend::Entry> entries;
    for (qsizetype i = 0; i < lines_.size(); ++i) {
        const ChartSeries& each = data.series[i];
        // Without minutes the line is just the records; with them, the minute means come before
        // the records.
        lines_[i]->replace(each.band.isEmpty() ? each.points : meansAndPoints(each));
        if (i < bands_.size())
            fillBand(i, each);
        marks_[i]->replace(onTimeAxis(each.lost));
        // When legendShown_ is false the legend receives an empty list and shows no entry.
        if (legendShown_)
            entries.append(
                ChartLegend::Entry{ChartLegendName(each), QColor::fromRgb(ChartColour(i, dark_))});
    }
    legend_->setEntries(entries);
    // Ranges follow the data's own extremes rather than the points drawn.
    setRanges(timeAxis_, rttAxis_, data);
    placeNote(data.hiddenTargets);
}

// The targets left out are named in the title, which takes room only when it has a text.
void RunChart::placeNote(int hidden) {
    // The title changes only when the note for this count of hidden targets differs from the text
    // shown.
    const QString note = ChartHiddenTargetsNote(hidden);
    if (title() != note)
        setTitle(note);
}

int RunChart::plotColumns() const {
    // At least one column, even before layout when the plot area may be zero wide, so sampling
    // always gets a width.
    return std::max(1, int(plotArea().width()));
}

RunChartView::RunChartView(QWidget* parent)
    : QChartView(parent), chart_(new RunChart(PaletteIsDark())) {
    setObjectName(QStringLiteral("ChartPing"));
    // setChart passes ownership of the chart to the view.
    setChart(chart_);
    setRenderHint(QPainter::Antialiasing, false);
}

void RunChartView::changeEvent(QEvent* event) {
    QChartView::changeEvent(event);
    // Palette changes of the widget and of the application both re-check darkness; setDark returns
    // at once when it is unchanged.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange)
        chart_->setDark(PaletteIsDark());
}

bool WriteRunChart(const RunResults& run, const QString& path, QString* reason) {
    // A light chart is drawn off screen, with its geometry set before showData so the plot area is
    // laid out at the file's size.
    RunChart chart(false);
    chart.setGeometry(QRectF(QPointF(0, 0), ChartFileSize));
    chart.showData(BuildRunChart(run, ChartFileSize.width()));
    return WriteChartFile(&chart, path, ChartFileSize, reason);
}

}  // namespace sondrel
