#pragma once

#include <QString>
#include <QTimer>
#include <QWidget>
#include <optional>

#include "engine/run_chart.h"

class QChartView;
class QComboBox;
class QTableWidget;

namespace sondrel {

class PingTest;
class RttSeries;
class RunChart;

// The live chart of the ping test in a window of its own, `ChartWindow`: resizable, not modal,
// the chart filling it beside a legend of its own (`ChartWindowLegend`) that gives each target's
// colour, name, loss and average and jitter of its round trips. A choice above the chart
// (`ChartWindowRange`) shows the last 10 minutes, hour or day of the run, or all of it. Like the
// chart view of the results pane it reads the reply records on a timer, at most four times a
// second, and only while it is shown; its work takes at most a twentieth of the time, so that the
// probes, which share the thread, keep their pace.
class ChartWindow : public QWidget {
    Q_OBJECT
  public:
    static constexpr int RefreshMs = 250;

    ChartWindow(PingTest& test, QWidget* parent);
    RunChart* runChart() const { return chart_; }
    QChartView* plot() const { return plot_; }
    QTableWidget* legend() const { return legend_; }
    QComboBox* range() const { return range_; }
    // Reads the records now and redraws (the timer does this while the window is shown, at most
    // four times a second and less often when the drawing is costly).
    void refresh();

  Q_SIGNALS:
    // The window was moved or resized: its geometry is worth keeping.
    void geometryChanged();

  protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    void draw();
    void buildLegend();
    void buildRange();
    void fillLegend(const RunChartData& drawn);
    void setRow(int row, const ChartSeries& series, const RttSeries* figures);
    void setCell(int row, int column, const QString& text);

    PingTest& test_;
    RunChart* chart_;
    QChartView* plot_;
    QTableWidget* legend_;
    QComboBox* range_;
    RunChartModel model_;
    QTimer timer_;
    qint64 drawnRecords_ = -1;
    int drawnColumns_ = 0;
};

// The figures of the legend: loss in percent with one decimal, times in ms with three ("0.034"),
// "-" where there is nothing to show yet.
QString ChartLossText(const RttSeries& series);
QString ChartMillisText(const std::optional<double>& micros);

}  // namespace sondrel
