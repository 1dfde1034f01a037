#pragma once

#include <QChartView>
#include <array>

#include "trace/trace_chart.h"

class QLineSeries;
class QValueAxis;

namespace sondrel {

// The small chart of a trace beside its lines, named `ChartTrace`: the round-trip time of each
// of the three probes per hop, the traced target as its title.
class TraceChartView : public QChartView {
    Q_OBJECT
  public:
    explicit TraceChartView(QWidget* parent = nullptr);
    void showTrace(const QString& target, const QList<TraceHop>& hops);
    QChart* hopChart() const { return chart_; }

  protected:
    void changeEvent(QEvent* event) override;

  private:
    void applyStyle();

    QChart* chart_;
    QValueAxis* hopAxis_;
    QValueAxis* timeAxis_;
    std::array<QLineSeries*, 3> probes_{};
};

}  // namespace sondrel
