#pragma once

#include <QChartView>
#include <QString>

#include "engine/run_chart.h"

class QAreaSeries;
class QLineSeries;
class QScatterSeries;
class QDateTimeAxis;
class QValueAxis;

namespace sondrel {

class ChartLegend;

// The round-trip times of a run as a chart: one line per target named by its title and
// address, its lost probes as marks of the line's colour on the time axis, a legend under the
// plot that gives each target's loss, and a note of the targets left out. The minutes of a run
// longer than its records are a light band of the line's colour from the least to the largest
// round trip, the line going through their means.
class RunChart : public QChart {
  public:
    explicit RunChart(bool dark);
    // Shows `data`; the series of the same targets are refilled in place.
    void showData(const RunChartData& data);
    // The columns the plot area has, for down-sampling.
    int plotColumns() const;
    // The dark theme and line colours (a window of a dark palette) or the light ones.
    void setDark(bool dark);
    bool dark() const { return dark_; }
    // Without the legend under the plot (a window that names the lines itself); from the next
    // showData.
    void setLegendShown(bool shown) { legendShown_ = shown; }
    ChartLegend* runLegend() const { return legend_; }
    // The line of target `index` and the series of its lost marks.
    QLineSeries* line(qsizetype index) const { return lines_.value(index); }
    QScatterSeries* lostMarks(qsizetype index) const { return marks_.value(index); }
    // The band of target `index`'s minutes before its records; none while no minute is drawn.
    QAreaSeries* band(qsizetype index) const { return bands_.value(index); }

  private:
    void rebuildSeries(const RunChartData& data);
    void addBands(const RunChartData& data);
    void fillBand(qsizetype index, const ChartSeries& series);
    void colourSeries();
    void placeNote(int hidden);

    QDateTimeAxis* timeAxis_ = nullptr;
    QValueAxis* rttAxis_ = nullptr;
    ChartLegend* legend_ = nullptr;
    QList<QLineSeries*> lines_;
    QList<QScatterSeries*> marks_;
    QList<QAreaSeries*> bands_;
    QStringList names_;
    bool dark_ = false;
    bool legendShown_ = true;
};

// The chart in a view of its own (the live chart of the results pane), named `ChartPing`. Its
// theme follows the application's palette, dark or light, also when the palette changes.
class RunChartView : public QChartView {
    Q_OBJECT
  public:
    explicit RunChartView(QWidget* parent = nullptr);
    RunChart* runChart() const { return chart_; }

  protected:
    void changeEvent(QEvent* event) override;

  private:
    RunChart* chart_;
};

// The whole run's chart written as PNG or SVG (by the ending of `path`), light.
bool WriteRunChart(const RunResults& run, const QString& path, QString* reason);

}  // namespace sondrel
