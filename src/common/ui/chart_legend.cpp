#include "common/ui/chart_legend.h"

#include <QChart>
#include <QFontMetricsF>
#include <QLegend>
#include <QPainter>
#include <algorithm>
#include <numeric>

namespace sondrel {

namespace {

constexpr qreal Side = 12;      // room left and right of the rows
constexpr qreal Below = 8;      // under the last row
constexpr qreal Above = 4;      // between the axis title and the first row
constexpr qreal Stroke = 18;    // the stroke of an entry's colour
constexpr qreal StrokeGap = 5;  // between the stroke and the text
constexpr qreal EntryGap = 16;  // between two entries of a row

}  // namespace

ChartLegend::ChartLegend(QChart* chart)
    : QGraphicsItem(chart), chart_(chart), base_(chart->margins()) {
    chart->legend()->hide();
    setAcceptedMouseButtons(Qt::NoButton);
    setZValue(10);
    QObject::connect(chart, &QGraphicsWidget::geometryChanged, chart, [this] { relayout(); });
}

void ChartLegend::setEntries(const QList<Entry>& entries) {
    if (entries == entries_)
        return;
    entries_ = entries;
    relayout();
    update();
}

QRectF ChartLegend::entryRect(qsizetype index) const {
    return places_.value(index).translated(pos());
}

// The entries under the plot in as many columns as the width holds, filled row by row, each
// column as wide as its widest entry, the whole centred; an entry wider than the chart is cut
// with an ellipsis. Many entries in a wide, low chart go into one column right of the plot
// instead, when that leaves the plot more room.
void ChartLegend::relayout() {
    const QFontMetricsF metrics(chart_->legend()->font());
    const QSizeF chart = chart_->size();
    const qreal room = std::max<qreal>(chart.width() - 2 * Side, 40);
    const qreal rowHeight = metrics.height() + 1;
    QList<qreal> widths;
    for (const Entry& entry : std::as_const(entries_))
        widths.append(
            std::min(room, Stroke + StrokeGap + metrics.horizontalAdvance(entry.text) + 1));
    const qsizetype count = entries_.size();
    QList<qreal> columns;
    for (qsizetype tried = count; tried >= 1; --tried) {
        columns.fill(0, tried);
        for (qsizetype i = 0; i < count; ++i)
            columns[i % tried] = std::max(columns[i % tried], widths[i]);
        if (std::accumulate(columns.begin(), columns.end(), (tried - 1) * EntryGap) <= room)
            break;
    }
    const qsizetype rows = columns.isEmpty() ? 0 : (count + columns.size() - 1) / columns.size();
    const qreal widest = columns.isEmpty() ? 0 : *std::max_element(columns.begin(), columns.end());
    const bool right =
        rows > 2 && qreal(count) * rowHeight <= chart.height() - 2 * Side &&
        (widest + EntryGap) * chart.height() < qreal(rows) * rowHeight * chart.width();
    if (right)
        columns = {widest};
    const qreal used =
        std::accumulate(columns.begin(), columns.end(), (columns.size() - 1) * EntryGap);
    QList<QRectF> places;
    qreal x = 0;
    for (qsizetype i = 0; i < count; ++i) {
        const qsizetype column = i % columns.size();
        if (column == 0)
            x = right ? 0 : (room - used) / 2;
        places.append(QRectF(x, qreal(i / columns.size()) * rowHeight, widths[i], rowHeight));
        x += columns[column] + EntryGap;
    }
    prepareGeometryChange();
    places_ = places;
    size_ =
        right ? QSizeF(widest, qreal(count) * rowHeight) : QSizeF(room, qreal(rows) * rowHeight);
    QMargins margins = base_;
    if (right) {
        setPos(chart.width() - Side - widest, (chart.height() - size_.height()) / 2);
        margins.setRight(int(widest + Side + Above));
    } else {
        setPos(Side, chart.height() - Below - size_.height());
        if (!size_.isEmpty())
            margins.setBottom(int(size_.height() + Below + Above));
    }
    if (chart_->margins() != margins)
        chart_->setMargins(margins);
}

QRectF ChartLegend::boundingRect() const {
    return QRectF(QPointF(0, 0), size_);
}

void ChartLegend::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) {
    const QColor ink = chart_->legend()->labelColor();
    const QFont font = chart_->legend()->font();
    const QFontMetricsF metrics(font);
    painter->setFont(font);
    for (qsizetype i = 0; i < places_.size() && i < entries_.size(); ++i) {
        const Entry& entry = entries_[i];
        const QRectF place = places_[i];
        const qreal middle = place.center().y();
        QPen pen(entry.colour.isValid() ? entry.colour : ink, 2, entry.style);
        pen.setCapStyle(Qt::FlatCap);
        const qreal lift = entry.withDashed ? 2.5 : 0;
        painter->setPen(pen);
        painter->drawLine(QPointF(place.left(), middle - lift),
                          QPointF(place.left() + Stroke, middle - lift));
        if (entry.withDashed) {  // the second line of the pair under the first
            pen.setStyle(Qt::DashLine);
            painter->setPen(pen);
            painter->drawLine(QPointF(place.left(), middle + lift),
                              QPointF(place.left() + Stroke, middle + lift));
        }
        painter->setPen(ink);
        const QRectF text = place.adjusted(Stroke + StrokeGap, 0, 0, 0);
        painter->drawText(text, Qt::AlignLeft | Qt::AlignVCenter,
                          metrics.elidedText(entry.text, Qt::ElideRight, text.width()));
    }
}

}  // namespace sondrel
