#include "report/ui/report_chart_view.h"

#include <QCategoryAxis>
#include <QLineSeries>
#include <QPen>
#include <QValueAxis>
#include <algorithm>

#include "common/chart_palette.h"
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
    line->setPointsVisible(points.size() < 60);
    chart->addSeries(line);
    line->attachAxis(x);
    line->attachAxis(y);
    return line;
}

}  // namespace

ReportChart::ReportChart(const ReportChartData& data)
    : groupAxis_(new QCategoryAxis(this)),
      timeAxis_(new QValueAxis(this)),
      lossAxis_(new QValueAxis(this)) {
    timeAxis_->setTitleText(ChartRttAxisTitle);
    timeAxis_->setLabelFormat(QStringLiteral("%g"));
    lossAxis_->setTitleText(ChartLossAxisTitle);
    lossAxis_->setRange(0, 100);
    lossAxis_->setLabelFormat(QStringLiteral("%.0f"));
    addAxis(groupAxis_, Qt::AlignBottom);
    addAxis(timeAxis_, Qt::AlignLeft);
    addAxis(lossAxis_, Qt::AlignRight);
    StyleChart(this, false);
    showData(data);
}

void ReportChart::showData(const ReportChartData& data) {
    removeAllSeries();
    labelGroups(data.categories);
    groupAxis_->setTitleText(data.mode == ReportMode::Size ? ChartSizeAxisTitle
                                                           : ChartTimeAxisTitle);
    timeAxis_->setRange(0, std::max(1.0, data.timeMax * 1.1));
    timeAxis_->applyNiceNumbers();
    for (const ReportChartTarget& target : data.targets) {
        QLineSeries* time = addLine(this, target.name, target.averageTime, groupAxis_, timeAxis_);
        time->setColor(QColor::fromRgb(ChartColour(&target - data.targets.constData())));
        QLineSeries* loss = addLine(this, target.name + QStringLiteral(" ") + ChartLossSeriesSuffix,
                                    target.lossRate, groupAxis_, lossAxis_);
        QPen dashed = loss->pen();
        dashed.setColor(time->color());
        dashed.setStyle(Qt::DashLine);
        loss->setPen(dashed);
    }
    setTitle(ChartHiddenTargetsNote(data.hiddenTargets));
}

// Group g lies at x = g; a few of them carry their label, the first one always.
void ReportChart::labelGroups(const QStringList& categories) {
    for (const QString& label : groupAxis_->categoriesLabels())
        groupAxis_->remove(label);
    const qsizetype count = std::max<qsizetype>(categories.size(), 1);
    groupAxis_->setRange(-0.5, double(count) - 0.5);
    groupAxis_->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    const qsizetype step = (count + MaxGroupLabels - 1) / MaxGroupLabels;
    for (qsizetype g = 0; g < categories.size(); g += step)
        if (!groupAxis_->categoriesLabels().contains(categories.at(g)))
            groupAxis_->append(categories.at(g), double(g));
}

ReportChartView::ReportChartView(QWidget* parent) : QChartView(parent), chart_(new ReportChart()) {
    setObjectName(QStringLiteral("ChartReport"));
    setChart(chart_);
    setRenderHint(QPainter::Antialiasing);
}

bool WriteReportChart(const ReportChartData& data, const QString& path, QString* reason) {
    ReportChart chart(data);
    return WriteChartFile(&chart, path, ChartFileSize, reason);
}

}  // namespace sondrel
