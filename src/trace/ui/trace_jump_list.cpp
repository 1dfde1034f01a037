/*
 * Puts on a pane the caption 跳转到主机, two buttons for hosts still being traced and hosts that are
 * done, and a drop-down list of hosts taken from TraceRun. A button fills the list from
 * run_.jumpItems for its index and opens it under itself; a click on a row hides the list and
 * hands the row's text to run_.jumpItemClicked. An event filter on the list's viewport follows the
 * pointer, keeping the current row and the tooltip on the row beneath it.
 */
#include "trace/ui/trace_jump_list.h"
#include "common/ui/twips.h"
#include "trace/trace_lines.h"
#include "trace/trace_run.h"

#include <QEvent>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <algorithm>

namespace sondrel {

namespace {

// In twips of the pane. The buttons sit in the title line above the rows, each list drops
// down from under its button.
constexpr int CaptionLeft = 5900;
constexpr int CaptionWidth = 1080;
constexpr int ControlTop = 30;
constexpr int ControlHeight = 300;
constexpr int ButtonLefts[] = {7005, 8150};
constexpr int ButtonWidth = 1100;
constexpr int ListTop = 360;
constexpr int ListWidth = 3000;
constexpr int ItemHeight = 195;
constexpr int MaxVisibleItems = 20;

const char* const ButtonTexts[] = {"未完成", "已完成"};
const char* const ButtonTips[] = {"正在跟踪的主机", "跟踪完成的主机"};

}  // namespace

TraceJumpList::TraceJumpList(TraceRun& run, QWidget* pane) : QObject(pane), run_(run) {
    caption_ =
        pane->findChild<QLabel*>(QStringLiteral("LabelTittle_3"), Qt::FindDirectChildrenOnly);
    if (!caption_) {
        caption_ = new QLabel(pane);
        caption_->setObjectName(QStringLiteral("LabelTittle_3"));
    }
    caption_->setText(QStringLiteral("跳转到主机："));
    caption_->setGeometry(TwipsRect(CaptionLeft, ControlTop, CaptionWidth, ControlHeight));
    caption_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    // Index 0 and 1 select from ButtonTexts, ButtonTips and ButtonLefts and are passed on to
    // dropDown and jumpItems.
    for (int item = 0; item < 2; ++item) {
        auto* button = new QPushButton(QString::fromUtf8(ButtonTexts[item]), pane);
        button->setObjectName(QStringLiteral("CmdJumpTo_%1").arg(item));
        button->setToolTip(QString::fromUtf8(ButtonTips[item]));
        button->setFocusPolicy(Qt::NoFocus);
        button->setGeometry(TwipsRect(ButtonLefts[item], ControlTop, ButtonWidth, ControlHeight));
        connect(button, &QPushButton::clicked, this, [this, item] { dropDown(item); });
        buttons_[size_t(item)] = button;
    }

    list_ = new QListWidget(pane);
    list_->setObjectName(QStringLiteral("TraceIP"));
    list_->setUniformItemSizes(true);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->setTextElideMode(Qt::ElideNone);  // the index far to the right stays out of view
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setMouseTracking(true);
    list_->viewport()->installEventFilter(this);
    connect(list_, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* item) { itemPicked(item->text()); });

    // Starts hidden; setShown(true) shows only the caption and buttons, and the list appears only
    // through dropDown.
    setShown(false);
}

void TraceJumpList::setShown(bool shown) {
    caption_->setVisible(shown);
    for (QPushButton* button : buttons_)
        button->setVisible(shown);
    if (shown) {
        // Raised above the pane's other children that overlap the title line.
        caption_->raise();
        for (QPushButton* button : buttons_)
            button->raise();
    } else {
        hidePopup();
    }
}

void TraceJumpList::hidePopup() {
    list_->hide();
}

void TraceJumpList::dropDown(int button) {
    list_->clear();
    const QStringList items = run_.jumpItems(button);
    for (const QString& text : items) {
        auto* item = new QListWidgetItem(text, list_);
        item->setSizeHint(QSize(0, Twips(ItemHeight)));
        item->setToolTip(TraceJumpToolTip(text));
    }
    // At least one row of height even with no items, at most 20, after which the list scrolls: 35
    // items give 20 rows.
    const int rows = std::clamp(int(items.size()), 1, MaxVisibleItems);
    const int frame = 2 * list_->frameWidth();
    // A title with an IPv6 address is shown whole: the list grows to the left, its right edge
    // staying below the button's.
    int width = Twips(ListWidth);
    for (const QString& text : items) {
        const QString title = TraceJumpToolTip(text);
        // Only titles with ':' (IPv6) can widen the list, to the text width plus the frame and 8
        // pixels.
        if (title.contains(QLatin1Char(':')))
            width = std::max(width, list_->fontMetrics().horizontalAdvance(title) + frame + 8);
    }
    const int right = Twips(ButtonLefts[button]) + Twips(ListWidth);
    // The list starts at the button's left edge, or further left by however much it is wider than
    // the default, never left of 0: a list 60 pixels wider starts 60 pixels left of the button.
    const int left = std::max(std::min(Twips(ButtonLefts[button]), right - width), 0);
    // The width is capped at right, so a list pushed to 0 still ends under the button's right
    // edge.
    list_->setGeometry(left, Twips(ListTop), std::min(width, right),
                       rows * Twips(ItemHeight) + frame);
    list_->show();
    list_->raise();
}

// The item under the pointer, or the last one below the last item, becomes the current one and
// tells its title.
void TraceJumpList::pointerAt(int y) {
    const int count = list_->count();
    if (count == 0)
        return;
    QListWidgetItem* under = list_->itemAt(QPoint(1, y));
    // Outside every row the pointer picks the first item when above the list, otherwise the last.
    if (!under)
        under = y < 0 ? list_->item(0) : list_->item(count - 1);
    // Changing the current item only when it differs avoids a currentItemChanged signal on every
    // move.
    if (list_->currentItem() != under)
        list_->setCurrentItem(under);
    list_->setToolTip(TraceJumpToolTip(under->text()));
}

void TraceJumpList::itemPicked(const QString& text) {
    hidePopup();
    run_.jumpItemClicked(text);
}

bool TraceJumpList::eventFilter(QObject* watched, QEvent* event) {
    if (watched == list_->viewport() && event->type() == QEvent::MouseMove)
        pointerAt(static_cast<QMouseEvent*>(event)->position().toPoint().y());
    return QObject::eventFilter(watched, event);
}

}  // namespace sondrel
