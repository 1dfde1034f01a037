#include "report/ui/report_chart_view.h"

#include <QBarCategoryAxis>
#include <QLineSeries>
#include <QPen>
#include <QValueAxis>
#include <algorithm>

#include "common/ui/chart_render.h"

namespace sondrel {

namespace {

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
    : groupAxis_(new QBarCategoryAxis(this)),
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
    groupAxis_->clear();
    groupAxis_->append(data.categories.isEmpty() ? QStringList{QString()} : data.categories);
    groupAxis_->setTitleText(data.mode == ReportMode::Size ? ChartSizeAxisTitle
                                                           : ChartTimeAxisTitle);
    timeAxis_->setRange(0, std::max(1.0, data.timeMax * 1.1));
    timeAxis_->applyNiceNumbers();
    for (const ReportChartTarget& target : data.targets) {
        QLineSeries* time = addLine(this, target.name, target.averageTime, groupAxis_, timeAxis_);
        QLineSeries* loss = addLine(this, target.name + QStringLiteral(" ") + ChartLossSeriesSuffix,
                                    target.lossRate, groupAxis_, lossAxis_);
        QPen dashed = loss->pen();
        dashed.setColor(time->color());
        dashed.setStyle(Qt::DashLine);
        loss->setPen(dashed);
    }
    setTitle(ChartHiddenTargetsNote(data.hiddenTargets));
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
