#pragma once

#include <QChartView>
#include <QString>

#include "engine/run_chart.h"

class QLineSeries;
class QScatterSeries;
class QDateTimeAxis;
class QValueAxis;

namespace sondrel {

// The round-trip times of a run as a chart: one line per target named by its shown text, lost
// probes as red marks on the time axis, and a note of the targets left out.
class RunChart : public QChart {
  public:
    explicit RunChart(bool dark);
    // Shows `data`; the series of the same targets are refilled in place.
    void showData(const RunChartData& data);
    // The columns the plot area has, for down-sampling.
    int plotColumns() const;

  private:
    void rebuildSeries(const RunChartData& data);
    void placeNote(int hidden);

    QDateTimeAxis* timeAxis_ = nullptr;
    QValueAxis* rttAxis_ = nullptr;
    QScatterSeries* lost_ = nullptr;
    QList<QLineSeries*> lines_;
};

// The chart in a view of its own (the live chart of the results pane), named `ChartPing`.
class RunChartView : public QChartView {
    Q_OBJECT
  public:
    explicit RunChartView(QWidget* parent = nullptr);
    RunChart* runChart() const { return chart_; }

  private:
    RunChart* chart_;
};

// The whole run's chart written as PNG or SVG (by the ending of `path`).
bool WriteRunChart(const RunResults& run, const QString& path, QString* reason);

}  // namespace sondrel
