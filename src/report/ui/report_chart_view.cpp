/*
 * Draws a report as a Qt chart with three axes: a category axis of groups at the bottom, a time
 * axis on the left and a loss axis fixed at 0–100 on the right. ReportChart builds its axes once,
 * and each showData rebuilds every series, the group labels and the legend from the data.
 * colourSeries depends on the order in which showData adds series: a time line and then a loss
 * line for each target, so target k's lines sit at positions 2k and 2k+1. ReportChartView hosts
 * one ReportChart and re-themes it when the palette changes. WriteReportChart renders a separate,
 * light chart to a file.
 */
#include "report/ui/report_chart_view.h"

#include <QCategoryAxis>
#include <QEvent>
#include <QLineSeries>
#include <QPen>
#include <QValueAxis>
#include <algorithm>

#include "common/chart_palette.h"
#include "common/ui/chart_legend.h"
#include "common/ui/chart_render.h"

namespace sondrel {

namespace {

// The group axis names at most this many groups, evenly spread, however many there are.
constexpr int MaxGroupLabels = 10;

QLineSeries* addLine(QChart* chart, const QString& name, const QList<QPointF>& points,
                     QAbstractAxis* x, QAbstractAxis* y) {
    auto* line = new QLineSeries(chart);
    line->setName(name);
    line->replace(points);
    // Markers are drawn only on short lines: 59 points show dots, while 60 points do not.
    line->setPointsVisible(points.size() < 60);
    chart->addSeries(line);
    line->attachAxis(x);
    line->attachAxis(y);
    return line;
}

}  // namespace

// showData runs last because addLine attaches each series to the three axes, and an axis must
// already be added to the chart before a series can attach to it.
ReportChart::ReportChart(const ReportChartData& data, bool dark)
    : groupAxis_(new QCategoryAxis(this)),
      timeAxis_(new QValueAxis(this)),
      lossAxis_(new QValueAxis(this)),
      dark_(dark) {
    timeAxis_->setTitleText(ChartRttAxisTitle);
    timeAxis_->setLabelFormat(QStringLiteral("%g"));
    lossAxis_->setTitleText(ChartLossAxisTitle);
    lossAxis_->setRange(0, 100);
    lossAxis_->setLabelFormat(QStringLiteral("%.0f"));
    addAxis(groupAxis_, Qt::AlignBottom);
    addAxis(timeAxis_, Qt::AlignLeft);
    addAxis(lossAxis_, Qt::AlignRight);
    StyleChart(this, dark);
    legend_ = new ChartLegend(this);
    showData(data);
}

void ReportChart::showData(const ReportChartData& data) {
    // Clearing first keeps the pairing that colourSeries counts on, since a stale series would
    // shift every later index.
    removeAllSeries();
    labelGroups(data.categories);
    groupAxis_->setTitleText(data.mode == ReportMode::Size ? ChartSizeAxisTitle
                                                           : ChartTimeAxisTitle);
    // Leaves 10% headroom above the largest average time, so a timeMax of 200 gives 220 before
    // applyNiceNumbers rounds it. A timeMax of zero or less gives 0..1, so the axis still has a
    // span.
    timeAxis_->setRange(0, data.timeMax > 0 ? data.timeMax * 1.1 : 1.0);
    timeAxis_->applyNiceNumbers();
    // The label format is chosen from the rounded maximum, so this line must come after
    // applyNiceNumbers.
    timeAxis_->setLabelFormat(QLatin1String(RttLabelFormat(timeAxis_->max())));
    QList<ChartLegend::Entry> entries;
    for (const ReportChartTarget& target : data.targets) {
        addLine(this, target.name, target.averageTime, groupAxis_, timeAxis_);
        addLine(this, target.name + QStringLiteral(" ") + ChartLossSeriesSuffix, target.lossRate,
                groupAxis_, lossAxis_);
        // The colour is left empty here and filled in by colourSeries, which uses the same index.
        entries.append(ChartLegend::Entry{target.name, {}, Qt::SolidLine, true});
    }
    // The closing dashed entry that explains the loss lines appears only when there is at least
    // one target.
    if (!entries.isEmpty())
        entries.append(ChartLegend::Entry{ChartLossSeriesSuffix, {}, Qt::DashLine});
    legend_->setEntries(entries);
    colourSeries();
    setTitle(ChartHiddenTargetsNote(data.hiddenTargets));
}

// Each target's pair of lines and its legend entry in the target's colour; the loss line
// dashed.
void ReportChart::colourSeries() {
    const QList<QAbstractSeries*> lines = series();
    QList<ChartLegend::Entry> entries = legend_->entries();
    // Steps two series at a time, and i + 1 < size skips a lone trailing series. For example, 3
    // targets give 6 series, so i takes the values 0, 2 and 4, and the colour indices are 0, 1 and
    // 2.
    for (qsizetype i = 0; i + 1 < lines.size(); i += 2) {
        const QColor colour = QColor::fromRgb(ChartColour(i / 2, dark_));
        auto* time = static_cast<QLineSeries*>(lines[i]);
        auto* loss = static_cast<QLineSeries*>(lines[i + 1]);
        // The loss pen is copied from the recoloured time pen, so the two lines differ only in
        // dash style.
        QPen pen = time->pen();
        pen.setColor(colour);
        time->setPen(pen);
        pen.setStyle(Qt::DashLine);
        loss->setPen(pen);
        entries[i / 2].colour = colour;
    }
    legend_->setEntries(entries);
}

void ReportChart::setDark(bool dark) {
    if (dark == dark_)
        return;
    dark_ = dark;
    StyleChart(this, dark);
    colourSeries();
    // Repaints the legend so it picks up the new entry colours.
    legend_->update();
}

// Group g lies at x = g; a few of them carry their label, the first one always.
void ReportChart::labelGroups(const QStringList& categories) {
    // Clears the previous data's labels before new ones are added.
    for (const QString& label : groupAxis_->categoriesLabels())
        groupAxis_->remove(label);
    // Keeps at least one slot, so empty data still gives a range of -0.5..0.5.
    const qsizetype count = std::max<qsizetype>(categories.size(), 1);
    groupAxis_->setRange(-0.5, double(count) - 0.5);
    groupAxis_->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    // Rounds count / 10 up. For example, 25 groups give a step of 3, which labels groups 0, 3, …,
    // 24 (nine labels), while 10 or fewer groups give a step of 1.
    const qsizetype step = (count + MaxGroupLabels - 1) / MaxGroupLabels;
    // A label already on the axis is not appended again, so when names repeat only the first such
    // group is labelled.
    for (qsizetype g = 0; g < categories.size(); g += step)
        if (!groupAxis_->categoriesLabels().contains(categories.at(g)))
            groupAxis_->append(categories.at(g), double(g));
    // An axis without a label is laid out anew by no one: its title would stay where the last
    // one was, or in the corner. A blank label without a grid line keeps the layout.
    groupAxis_->setGridLineVisible(!categories.isEmpty());
    if (categories.isEmpty())
        groupAxis_->append(QStringLiteral(" "), 0);
}

ReportChartView::ReportChartView(QWidget* parent)
    : QChartView(parent), chart_(new ReportChart({}, PaletteIsDark())) {
    setObjectName(QStringLiteral("ChartReport"));
    setChart(chart_);
    setRenderHint(QPainter::Antialiasing);
}

void ReportChartView::changeEvent(QEvent* event) {
    QChartView::changeEvent(event);
    // Both the widget's own palette changes and application-wide palette changes re-theme the
    // chart.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange)
        chart_->setDark(PaletteIsDark());
}

bool WriteReportChart(const ReportChartData& data, const QString& path, QString* reason) {
    ReportChart chart(data);
    return WriteChartFile(&chart, path, ChartFileSize, reason);
}

}  // namespace sondrel
