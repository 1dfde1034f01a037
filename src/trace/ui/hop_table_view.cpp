/*
 * A read-only table with one row per hop, its headings from HopTableHeadings and each row's texts
 * from HopTableFields. showHops reuses the cells that already exist and creates only the missing
 * ones, so repeated updates rewrite texts in place.
 */
#include "trace/ui/hop_table_view.h"

#include <QHeaderView>

#include "common/ui/cjk_font.h"

namespace sondrel {

namespace {

// The address column alone stretches and stays left-aligned; every other column fits its contents
// and aligns right.
constexpr int AddressColumn = 1;

}  // namespace

HopTableView::HopTableView(QWidget* parent) : QTableWidget(parent) {
    setObjectName(QStringLiteral("TableHops"));
    const QStringList headings = HopTableHeadings();
    setColumnCount(int(headings.size()));
    setHorizontalHeaderLabels(headings);
    setFont(CjkFont(10));
    horizontalHeader()->setFont(CjkFont(9));
    verticalHeader()->hide();
    verticalHeader()->setDefaultSectionSize(18);
    horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    horizontalHeader()->setSectionResizeMode(AddressColumn, QHeaderView::Stretch);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::NoSelection);
    setFocusPolicy(Qt::NoFocus);
    setWordWrap(false);
    // Green on black, as the trace lines it stands over.
    QPalette colours = palette();
    colours.setColor(QPalette::Base, Qt::black);
    colours.setColor(QPalette::Text, QColor(0, 0xFF, 0));
    setPalette(colours);
}

void HopTableView::showHops(const QList<HopFigures>& hops) {
    // setRowCount drops rows past the new count and adds empty ones, whose cells the loop creates
    // on first use.
    setRowCount(int(hops.size()));
    for (int row = 0; row < int(hops.size()); ++row) {
        const QStringList fields = HopTableFields(hops.at(row));
        for (int column = 0; column < int(fields.size()); ++column) {
            QTableWidgetItem* cell = item(row, column);
            if (!cell) {
                cell = new QTableWidgetItem;
                // Alignment is set only when a cell is created; a reused cell keeps what it has.
                if (column != AddressColumn)
                    cell->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
                setItem(row, column, cell);
            }
            cell->setText(fields.at(column));
        }
    }
}

QString HopTableView::cellText(int row, int column) const {
    const QTableWidgetItem* cell = item(row, column);
    return cell ? cell->text() : QString();
}

}  // namespace sondrel
