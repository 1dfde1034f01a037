#include "trace/ui/trace_chart_view.h"

#include <QLegendMarker>
#include <QLineSeries>
#include <QValueAxis>
#include <algorithm>

#include "common/chart_palette.h"
#include "common/chart_texts.h"
#include "common/ui/chart_render.h"
#include "common/ui/cjk_font.h"

namespace sondrel {

namespace {

const QString AverageName = QStringLiteral("平均");
const QString BarName = QStringLiteral("最好–最差");
constexpr int BarWidth = 6;
constexpr qreal AverageMarkerSize = 9;

}  // namespace

TraceChartView::TraceChartView(QWidget* parent)
    : QChartView(parent),
      chart_(new QChart()),
      hopAxis_(new QValueAxis(chart_)),
      timeAxis_(new QValueAxis(chart_)) {
    setObjectName(QStringLiteral("ChartTrace"));
    // A moving average marker would otherwise leave traces of itself beside the bars.
    setViewportUpdateMode(QGraphicsView::FullViewportUpdate);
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
    if (average_)
        average_->setColor(QColor::fromRgb(ChartColour(0, dark)));
    for (QLineSeries* bar : bars_) {
        QPen pen(QColor::fromRgb(ChartColour(1, dark)), BarWidth);
        pen.setCapStyle(Qt::FlatCap);
        bar->setPen(pen);
    }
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
    showProbes(true);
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
    fitAxes(lastHop, slowest, target);
}

// The average of every hop that answered, joined from hop to hop, and its best–worst bar.
void TraceChartView::showRounds(const QString& target, const QList<HopFigures>& hops) {
    if (!average_) {
        average_ = addLine(AverageName);
        average_->setPointsVisible(true);
        average_->setMarkerSize(AverageMarkerSize);
    }
    showProbes(false);
    QList<QPointF> averages;
    QList<QPointF> bestWorst;  // x the hop, y the best, then the same hop with its worst
    double slowest = 0;
    int lastHop = 1;
    for (const HopFigures& hop : hops) {
        lastHop = std::max(lastHop, hop.hop);
        if (!hop.avgUs || !hop.bestUs || !hop.worstUs)
            continue;
        averages.append(QPointF(hop.hop, MicrosToMs(*hop.avgUs)));
        bestWorst << QPointF(hop.hop, MicrosToMs(double(*hop.bestUs)))
                  << QPointF(hop.hop, MicrosToMs(double(*hop.worstUs)));
        slowest = std::max(slowest, MicrosToMs(double(*hop.worstUs)));
    }
    average_->replace(averages);
    setBars(bestWorst);
    fitAxes(lastHop, slowest, target);
}

// The probes of a single trace, or the average and the bars of rounds, which a single trace
// takes away again.
void TraceChartView::showProbes(bool shown) {
    for (QLineSeries* probe : probes_) {
        if (!shown)
            probe->clear();
        probe->setVisible(shown);
    }
    if (shown && average_) {
        setBars({});
        chart_->removeSeries(average_);
        delete average_;
        average_ = nullptr;
    }
    updateLegend();
}

QLineSeries* TraceChartView::addLine(const QString& name) {
    auto* line = new QLineSeries(chart_);
    line->setName(name);
    chart_->addSeries(line);
    line->attachAxis(hopAxis_);
    line->attachAxis(timeAxis_);
    return line;
}

// The legend names what is shown, the bars once.
void TraceChartView::updateLegend() {
    for (QLegendMarker* marker : chart_->legend()->markers()) {
        const QAbstractSeries* series = marker->series();
        const bool bar = std::find(bars_.begin(), bars_.end(), series) != bars_.end();
        marker->setVisible(bar ? series == bars_.front() : series->isVisible());
    }
}

// One series per bar, the first one named in the legend for all.
void TraceChartView::setBars(const QList<QPointF>& bestWorst) {
    const size_t wanted = size_t(bestWorst.size() / 2);
    while (bars_.size() > wanted) {
        chart_->removeSeries(bars_.back());
        delete bars_.back();
        bars_.pop_back();
    }
    const bool added = bars_.size() < wanted;
    while (bars_.size() < wanted)
        bars_.push_back(addLine(BarName));
    if (added && average_) {
        // Drawn in the order added: the average goes last, over its bars.
        chart_->removeSeries(average_);
        chart_->addSeries(average_);
        average_->attachAxis(hopAxis_);
        average_->attachAxis(timeAxis_);
    }
    for (size_t k = 0; k < wanted; ++k)
        bars_[k]->replace({bestWorst.at(qsizetype(2 * k)), bestWorst.at(qsizetype(2 * k + 1))});
    applyStyle();
    updateLegend();
}

void TraceChartView::fitAxes(int lastHop, double slowest, const QString& target) {
    hopAxis_->setRange(0, lastHop + 1);
    hopAxis_->setTickCount(std::min(lastHop + 2, 6));
    timeAxis_->setRange(0, slowest > 0 ? slowest * 1.1 : 1.0);
    timeAxis_->applyNiceNumbers();
    timeAxis_->setLabelFormat(QLatin1String(RttLabelFormat(timeAxis_->max())));
    if (chart_->title() != target)
        chart_->setTitle(target);
}

}  // namespace sondrel
