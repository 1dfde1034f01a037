#pragma once

#include <QTableWidget>

#include "trace/hop_statistics.h"

namespace sondrel {

// The per-hop table of repeated traces, named `TableHops`: one row per hop with the columns
// 跃点, 地址, 丢失%, 发送, 最近, 平均, 最好, 最差, 标准差, in the colours of the results pane.
class HopTableView : public QTableWidget {
    Q_OBJECT
  public:
    explicit HopTableView(QWidget* parent = nullptr);
    // The hops of one target; the rows follow the figures, the scroll position stays.
    void showHops(const QList<HopFigures>& hops);
    // The text of cell (row, column); empty outside the table.
    QString cellText(int row, int column) const;
};

}  // namespace sondrel
