#pragma once

#include <QChartView>

#include "report/report_chart.h"

class QCategoryAxis;
class QValueAxis;

namespace sondrel {

// A built report as a chart: per target the average time of each group as a line on the left
// axis and its loss rate as a dashed line of the same colour on the right axis.
class ReportChart : public QChart {
  public:
    explicit ReportChart(const ReportChartData& shown = {});
    void showData(const ReportChartData& shown);

  private:
    void labelGroups(const QStringList& categories);

    QCategoryAxis* groupAxis_;
    QValueAxis* timeAxis_;
    QValueAxis* lossAxis_;
};

// The chart beside the report lists of DialogRpt, named `ChartReport`.
class ReportChartView : public QChartView {
    Q_OBJECT
  public:
    explicit ReportChartView(QWidget* parent = nullptr);
    void showData(const ReportChartData& shown) { chart_->showData(shown); }
    ReportChart* reportChart() const { return chart_; }

  private:
    ReportChart* chart_;
};

// The report's chart written as PNG or SVG (by the ending of `path`).
bool WriteReportChart(const ReportChartData& data, const QString& path, QString* reason);

}  // namespace sondrel
