#pragma once

#include <QColor>
#include <QGraphicsItem>
#include <QList>
#include <QMargins>
#include <QString>

class QChart;

namespace sondrel {

// A legend under the plot that wraps its entries over as many rows as the chart's width needs,
// each entry a short stroke in its line's colour and its whole text. (The chart's own legend
// keeps to one row and drops the texts that do not fit.) It takes the room it needs from the
// chart's bottom margin (or, for many entries in a low chart, its right one) and lays itself
// out again whenever the chart is resized.
class ChartLegend : public QGraphicsItem {
  public:
    struct Entry {
        QString text;
        QColor colour;  // invalid: the colour of the legend's text
        Qt::PenStyle style = Qt::SolidLine;
        bool withDashed = false;  // a dashed stroke of the same colour under the first
        bool operator==(const Entry&) const = default;
    };

    // Hides the chart's own legend and takes its place.
    explicit ChartLegend(QChart* chart);
    void setEntries(const QList<Entry>& entries);
    const QList<Entry>& entries() const { return entries_; }
    // Where each entry lies, in the chart's coordinates (for tests and tools).
    QRectF entryRect(qsizetype index) const;

    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

  private:
    void relayout();

    QChart* chart_;
    QList<Entry> entries_;
    QList<QRectF> places_;  // each entry's place in the legend
    QSizeF size_;
    QMargins base_;  // the chart's margins without the legend
};

}  // namespace sondrel
