#include "trace/ui/trace_chart_view.h"

#include <QLineSeries>
#include <QValueAxis>
#include <algorithm>

#include "common/chart_palette.h"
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
    chart_->addAxis(hopAxis_, Qt::AlignBottom);
    chart_->addAxis(timeAxis_, Qt::AlignLeft);
    for (size_t i = 0; i < probes_.size(); ++i) {
        probes_[i] = new QLineSeries(chart_);
        probes_[i]->setName(ChartProbeName(int(i) + 1));
        probes_[i]->setPointsVisible(true);
        chart_->addSeries(probes_[i]);
        probes_[i]->attachAxis(hopAxis_);
        probes_[i]->attachAxis(timeAxis_);
    }
    chart_->setMargins(QMargins(2, 2, 2, 2));
    applyStyle();
    setChart(chart_);
    showTrace(QString(), {});
}

// The theme of the application palette, the probes in the palette's colours, and small faces
// for the small chart. Done again when the palette changes.
void TraceChartView::applyStyle() {
    const bool dark = PaletteIsDark();
    StyleChart(chart_, dark);
    for (size_t i = 0; i < probes_.size(); ++i)
        probes_[i]->setColor(QColor::fromRgb(ChartColour(qsizetype(i), dark)));
    chart_->setTitleFont(CjkFont(10));
    chart_->legend()->setFont(CjkFont(9));
    for (QAbstractAxis* axis : chart_->axes()) {
        axis->setTitleFont(CjkFont(9));
        axis->setLabelsFont(CjkFont(8));
    }
}

void TraceChartView::changeEvent(QEvent* event) {
    QChartView::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange)
        applyStyle();
}

// Each probe's round trips in ms, to the µs where tracert measured them: a trace on the local
// network fills the height instead of lying on 0. An axis without any time shows 1 ms.
void TraceChartView::showTrace(const QString& target, const QList<TraceHop>& hops) {
    double slowest = 0;
    int lastHop = 1;
    for (size_t probe = 0; probe < probes_.size(); ++probe) {
        QList<QPointF> points;
        for (const TraceHop& hop : hops) {
            lastHop = std::max(lastHop, hop.hop);
            if (const std::optional<qint64> us = hop.microseconds(probe)) {
                points.append(QPointF(hop.hop, double(*us) / 1000));
                slowest = std::max(slowest, double(*us) / 1000);
            }
        }
        probes_[probe]->replace(points);
    }
    hopAxis_->setRange(0, lastHop + 1);
    hopAxis_->setTickCount(std::min(lastHop + 2, 6));
    timeAxis_->setRange(0, slowest > 0 ? slowest * 1.1 : 1.0);
    timeAxis_->applyNiceNumbers();
    timeAxis_->setLabelFormat(QLatin1String(RttLabelFormat(timeAxis_->max())));
    if (chart_->title() != target)
        chart_->setTitle(target);
}

}  // namespace sondrel
