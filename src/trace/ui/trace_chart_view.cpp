#include "trace/ui/trace_chart_view.h"

#include <QLineSeries>
#include <QValueAxis>
#include <algorithm>

#include "common/chart_texts.h"
#include "common/ui/chart_render.h"
#include "common/ui/cjk_font.h"

namespace sondrel {

TraceChartView::TraceChartView(QWidget* parent)
    : QChartView(parent),
      chart_(new QChart()),
      hopAxis_(new QValueAxis(chart_)),
      timeAxis_(new QValueAxis(chart_)) {
    setObjectName(QStringLiteral("ChartTrace"));
    hopAxis_->setTitleText(ChartHopAxisTitle);
    hopAxis_->setLabelFormat(QStringLiteral("%d"));
    timeAxis_->setTitleText(ChartRttAxisTitle);
    timeAxis_->setLabelFormat(QStringLiteral("%g"));
    chart_->addAxis(hopAxis_, Qt::AlignBottom);
    chart_->addAxis(timeAxis_, Qt::AlignLeft);
    StyleChart(chart_, true);
    for (size_t i = 0; i < probes_.size(); ++i) {
        probes_[i] = new QLineSeries(chart_);
        probes_[i]->setName(ChartProbeName(int(i) + 1));
        probes_[i]->setPointsVisible(true);
        chart_->addSeries(probes_[i]);
        probes_[i]->attachAxis(hopAxis_);
        probes_[i]->attachAxis(timeAxis_);
    }
    // Small: narrow margins, labels and legend in a small face.
    chart_->setMargins(QMargins(2, 2, 2, 2));
    chart_->setTitleFont(CjkFont(10));
    chart_->legend()->setFont(CjkFont(9));
    for (QAbstractAxis* axis : chart_->axes()) {
        axis->setTitleFont(CjkFont(9));
        axis->setLabelsFont(CjkFont(8));
    }
    setChart(chart_);
    showTrace(QString(), {});
}

void TraceChartView::showTrace(const QString& target, const QList<TraceHop>& hops) {
    double slowest = 0;
    int lastHop = 1;
    for (size_t probe = 0; probe < probes_.size(); ++probe) {
        QList<QPointF> points;
        for (const TraceHop& hop : hops) {
            lastHop = std::max(lastHop, hop.hop);
            if (const std::optional<int> time = hop.times[probe]) {
                points.append(QPointF(hop.hop, *time));
                slowest = std::max(slowest, double(*time));
            }
        }
        probes_[probe]->replace(points);
    }
    hopAxis_->setRange(0, lastHop + 1);
    hopAxis_->setTickCount(std::min(lastHop + 2, 6));
    timeAxis_->setRange(0, std::max(1.0, slowest * 1.1));
    timeAxis_->applyNiceNumbers();
    if (chart_->title() != target)
        chart_->setTitle(target);
}

}  // namespace sondrel
