#pragma once

#include <QChartView>
#include <array>
#include <vector>

#include "trace/hop_statistics.h"
#include "trace/trace_chart.h"

class QLineSeries;
class QValueAxis;

namespace sondrel {

// The small chart of a trace beside its lines, named `ChartTrace`: the round-trip time of each
// of the three probes per hop, the traced target as its title. For repeated traces it shows
// instead each hop's average and a bar from its best to its worst time.
class TraceChartView : public QChartView {
    Q_OBJECT
  public:
    explicit TraceChartView(QWidget* parent = nullptr);
    void showTrace(const QString& target, const QList<TraceHop>& hops);
    void showRounds(const QString& target, const QList<HopFigures>& hops);
    QChart* hopChart() const { return chart_; }

  protected:
    void changeEvent(QEvent* event) override;

  private:
    void applyStyle();
    void showProbes(bool shown);
    void updateLegend();
    QLineSeries* addLine(const QString& name);
    void setBars(const QList<QPointF>& bestWorst);
    void fitAxes(int lastHop, double slowest, const QString& target);

    QChart* chart_;
    QValueAxis* hopAxis_;
    QValueAxis* timeAxis_;
    std::array<QLineSeries*, 3> probes_{};
    QLineSeries* average_ = nullptr;  // only while rounds are shown
    std::vector<QLineSeries*> bars_;  // one per hop: a line from its best to its worst time
};

}  // namespace sondrel
