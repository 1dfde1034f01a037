#pragma once

#include <QChartView>

#include "report/report_chart.h"

class QCategoryAxis;
class QValueAxis;

namespace sondrel {

class ChartLegend;

// A built report as a chart: per target the average time of each group as a line on the left
// axis and its loss rate as a dashed line of the same colour on the right axis. The legend
// names each target once, beside a solid and a dashed stroke of its colour, and ends with a
// dashed stroke named "丢失率".
class ReportChart : public QChart {
  public:
    explicit ReportChart(const ReportChartData& shown = {}, bool dark = false);
    void showData(const ReportChartData& shown);
    // The dark theme and line colours (a window of a dark palette) or the light ones.
    void setDark(bool dark);
    ChartLegend* reportLegend() const { return legend_; }

  private:
    void labelGroups(const QStringList& categories);
    void colourSeries();

    QCategoryAxis* groupAxis_;
    QValueAxis* timeAxis_;
    QValueAxis* lossAxis_;
    ChartLegend* legend_ = nullptr;
    bool dark_;
};

// The chart beside the report lists of DialogRpt, named `ChartReport`; its theme follows the
// application's palette.
class ReportChartView : public QChartView {
    Q_OBJECT
  public:
    explicit ReportChartView(QWidget* parent = nullptr);
    void showData(const ReportChartData& shown) { chart_->showData(shown); }
    ReportChart* reportChart() const { return chart_; }

  protected:
    void changeEvent(QEvent* event) override;

  private:
    ReportChart* chart_;
};

// The report's chart written as PNG or SVG (by the ending of `path`), light.
bool WriteReportChart(const ReportChartData& data, const QString& path, QString* reason);

}  // namespace sondrel
