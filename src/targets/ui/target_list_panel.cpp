/*
 * Lays out the target list panel: a framed area, placed and sized in twips, that holds the list
 * view, five command buttons and a maximise/restore pair, with the reset check box and the heading
 * put straight into the client area. TargetListView emits operatorClicked only after a press or
 * key has taken effect, and each command button emits commandAddClicked with its own index.
 * setTitles refills the list, selection() and currentText() read it back, and maximise() and
 * restore() switch the panel and list heights together with which size button shows.
 */
#include "targets/ui/target_list_panel.h"

#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollBar>
#include <QStyle>
#include <QToolButton>
#include <algorithm>

#include "common/ui/twips.h"
#include "targets/target_expansion.h"

namespace sondrel {

namespace {

constexpr int PanelLeft = 240;
constexpr int PanelTop = 485;
constexpr int PanelWidth = 4095;
constexpr int ListInset = 45;
constexpr int ListWidth = 3285;
constexpr int ButtonLeft = 3375;
constexpr int ButtonWidth = 675;
constexpr int ButtonHeight = 255;
// 45 + 5 × 255 + 15 = 1335: the size buttons sit 15 twips below the bottom of the fifth command
// button, at 1320.
constexpr int SizeButtonTop = ListInset + 5 * ButtonHeight + 15;
constexpr int SizeButtonHeight = 300;
// maximised() compares the panel's current height with this, so the size state is read from the
// geometry and not kept in a flag.
constexpr int MaximisedFromTwips = 2000;

struct AddButton {
    const char* caption;
    const char* toolTip;
};

// The array index is the index that commandAddClicked reports; addButtons reads exactly five
// entries.
const AddButton AddButtons[] = {
    {"添加S", "添加单个 IP 或 URL"},
    {"添加G", "添加一组 IP 地址"},
    {"添加R", "添加一个范围内的 IP 地址"},
    {"编辑", "编辑选择项目"},
    {"删除", "删除入围项目"},
};

QToolButton* AddToolButton(QWidget* parent, const QString& name, const QString& toolTip) {
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setToolTip(toolTip);
    button->setFocusPolicy(Qt::TabFocus);
    return button;
}

}  // namespace

TargetListView::TargetListView(QWidget* parent) : QListWidget(parent) {
    setObjectName(QStringLiteral("ListIP"));
    setSelectionMode(QAbstractItemView::MultiSelection);
    setUniformItemSizes(true);
}

// The base handler runs first, so the current row and the selection already show the press when
// the signal goes out; a press on empty space or with another button emits nothing.
void TargetListView::mousePressEvent(QMouseEvent* event) {
    QListWidget::mousePressEvent(event);
    if (event->button() == Qt::LeftButton && indexAt(event->position().toPoint()).isValid())
        Q_EMIT operatorClicked();
}

// The current row and the count of selected items are compared before and after the base handler;
// a key that changes neither, such as Down on the last row, emits nothing.
void TargetListView::keyPressEvent(QKeyEvent* event) {
    const int currentBefore = currentRow();
    const qsizetype selectedBefore = selectedItems().size();
    QListWidget::keyPressEvent(event);
    if (currentRow() != currentBefore || selectedItems().size() != selectedBefore)
        Q_EMIT operatorClicked();
}

TargetListPanel::TargetListPanel(QWidget* client) : QFrame(client) {
    setObjectName(QStringLiteral("Picture1_0"));
    setFrameShape(QFrame::StyledPanel);
    setAutoFillBackground(true);
    list_ = new TargetListView(this);
    addButtons();
    setHeights(NormalHeightTwips, NormalListTwips);

    // The check box and the heading are children of the client area, not of the panel, so they
    // keep their place when the panel grows or is raised.
    checkReset_ = new QCheckBox(client);
    checkReset_->setObjectName(QStringLiteral("CheckReset"));
    PlaceTwips(checkReset_, 190, 170, 285, 285);
    heading_ = new QLabel(QStringLiteral("选择要测试的 1 个或更多 IP："), client);
    heading_->setObjectName(QStringLiteral("Label1_1"));
    PlaceTwips(heading_, 525, 150, 3675, 315);
}

void TargetListPanel::addButtons() {
    for (int i = 0; i < 5; ++i) {
        QToolButton* button = AddToolButton(this, QStringLiteral("CommandAdd_%1").arg(i),
                                            QString::fromUtf8(AddButtons[i].toolTip));
        button->setText(QString::fromUtf8(AddButtons[i].caption));
        PlaceTwips(button, ButtonLeft, ListInset + i * ButtonHeight, ButtonWidth, ButtonHeight);
        // i is captured by value, so each button reports its own position in AddButtons.
        connect(button, &QToolButton::clicked, this, [this, i] { Q_EMIT commandAddClicked(i); });
        commandAdd_[i] = button;
    }
    maximise_ =
        AddToolButton(this, QStringLiteral("Picture1_1"), QStringLiteral("最大限度地 IP 列表框"));
    maximise_->setIcon(style()->standardIcon(QStyle::SP_TitleBarMaxButton));
    restore_ =
        AddToolButton(this, QStringLiteral("Picture1_2"), QStringLiteral("最小化 IP 列表框"));
    restore_->setIcon(style()->standardIcon(QStyle::SP_TitleBarNormalButton));
    // Both size buttons share one place; maximise() and restore() keep exactly one of them
    // visible.
    for (QToolButton* button : {maximise_, restore_})
        PlaceTwips(button, ButtonLeft, SizeButtonTop, ButtonWidth, SizeButtonHeight);
    // The panel starts at its normal height, so only the maximise button shows.
    restore_->hide();
    connect(maximise_, &QToolButton::clicked, this, &TargetListPanel::maximiseClicked);
    connect(restore_, &QToolButton::clicked, this, &TargetListPanel::restoreClicked);
}

void TargetListPanel::setHeights(int panelTwips, int listTwips) {
    PlaceTwips(this, PanelLeft, PanelTop, PanelWidth, panelTwips);
    PlaceTwips(list_, ListInset, ListInset, ListWidth, listTwips);
}

void TargetListPanel::setTitles(const QStringList& titles) {
    list_->clear();
    // An IPv6 title may be far wider than the list: each item then gets its own width (one
    // size for all would cut it at the width of the first), and the list scrolls sideways.
    const bool wide = std::any_of(titles.begin(), titles.end(), IsIpv6Text);
    list_->setUniformItemSizes(!wide);
    list_->setTextElideMode(wide ? Qt::ElideNone : Qt::ElideRight);
    list_->addItems(titles);
    if (wide) {
        for (int row = 0; row < list_->count(); ++row)
            list_->item(row)->setToolTip(list_->item(row)->text());
    }
    // After a refill the list starts scrolled fully to the left, even when wide items made it
    // scroll sideways before.
    list_->horizontalScrollBar()->setValue(0);
}

ListSelection TargetListPanel::selection() const {
    ListSelection selection;
    // currentRow() is -1 when the list has no current item, for example right after setTitles or
    // on an empty list.
    selection.current = list_->currentRow();
    for (int row = 0; row < list_->count(); ++row) {
        if (list_->item(row)->isSelected())
            selection.selected.append(row);
    }
    return selection;
}

QString TargetListPanel::currentText() const {
    const QListWidgetItem* item = list_->currentItem();
    return item ? item->text() : QString();
}

void TargetListPanel::setCurrent(int position) {
    const QModelIndex index = list_->model()->index(position, 0);
    // NoUpdate moves the current item without touching the selection, so the selected rows stay as
    // they were.
    list_->selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
}

void TargetListPanel::selectAll(bool selected) {
    if (selected)
        list_->selectAll();
    else
        list_->clearSelection();
}

bool TargetListPanel::maximised() const {
    return height() >= Twips(MaximisedFromTwips);
}

void TargetListPanel::maximise() {
    setHeights(MaximisedHeightTwips, MaximisedListTwips);
    maximise_->hide();
    restore_->show();
    // Raised so that the taller panel is drawn over the sibling widgets of the client area that it
    // now covers.
    raise();
}

void TargetListPanel::restore() {
    setHeights(NormalHeightTwips, NormalListTwips);
    maximise_->show();
    restore_->hide();
}

// Only the buttons are reset; the heights stay, so a panel that is still maximised keeps its size
// while offering maximise.
void TargetListPanel::resetSizeButtons() {
    maximise_->show();
    restore_->hide();
}

}  // namespace sondrel
