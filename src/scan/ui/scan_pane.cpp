/*
 * Builds the scan page as a fixed grid placed in twips: a status box, total counters, a header,
 * ScanRowCount rows of six labels, a scroll bar and view buttons. The constructor creates every
 * widget once. After that, showRows, showTexts and setScroll only change text, colour, geometry
 * and scroll state, and operator actions leave through signals. The Columns table drives the
 * header, the cells and cell(), so its order is the order in which showRows writes texts.
 */
#include "scan/ui/scan_pane.h"

#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStyle>
#include <QToolButton>
#include <algorithm>

#include "common/ui/colour_pair.h"
#include "common/ui/twips.h"

namespace sondrel {

namespace {

// name is the prefix of each row label's object name and the key cell() matches; left and width
// are in twips.
struct Column {
    const char* name;
    const char* header;
    int left;
    int width;
};

// Left to right, twips inside the pane.
const Column Columns[] = {
    {"ssTYPE", " 否.", 120, 600},    {"ssIP", " IP", 735, 2100},       {"sMS", " 侦测", 2850, 1500},
    {"sHOST", "主机名", 4365, 3450}, {"sMAC", "MAC 地址", 7830, 2250}, {"sTTL", "TTL", 10095, 900},
};

// With IPv6 addresses wider than ssIP the ping column narrows to this and the host column
// starts after it; the columns from sMAC on stay where they are.
constexpr int NarrowPingWidth = 900;

// Row r starts at 750 + r × 225 twips, so row 2 starts at 1200, and each 210-twip cell leaves 15
// twips before the next row.
constexpr int HeaderTop = 480;
constexpr int FirstRowTop = 750;
constexpr int RowHeight = 225;
constexpr int CellHeight = 210;

// The first three captions double as the filter text that viewRequested carries; ViewCaptions adds
// button 3's caption, which requests a group instead.
const char* const ViewFilters[] = {"全部", "活动", "非活动"};
const char* const ViewCaptions[] = {"全部", "活动", "非活动", "+"};

QLabel* AddLabel(QWidget* parent, const QString& name, const QString& text, QRect place) {
    auto* label = new QLabel(text, parent);
    if (!name.isEmpty())
        label->setObjectName(name);
    label->setGeometry(place);
    return label;
}

// White on the cleared dark grey, black on the lighter colours.
void Paint(QLabel* label, unsigned colour) {
    const QColor background = ColourOfValue(colour);
    SetColourPair(label, ColourSurface::Window, ContrastingColour(background), background);
}

}  // namespace

// The low byte is red, the next green, the third blue, and the top byte is ignored: 0x00336699
// gives red 0x99, green 0x66 and blue 0x33.
QColor ColourOfValue(unsigned value) {
    return QColor(int(value & 0xFF), int((value >> 8) & 0xFF), int((value >> 16) & 0xFF));
}

ScanPane::ScanPane(QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("Picture3"));
    setFrameShape(QFrame::StyledPanel);
    text2_ = new QLineEdit(this);
    text2_->setObjectName(QStringLiteral("Text2"));
    text2_->setReadOnly(true);
    text2_->setFocusPolicy(Qt::NoFocus);
    text2_->setGeometry(TwipsRect(120, 90, 3200, 300));
    AddLabel(this, {}, QStringLiteral("总数："), TwipsRect(3450, 120, 700, 240));
    total_ = AddLabel(this, QStringLiteral("LabelTotal"), {}, TwipsRect(4150, 120, 700, 240));
    AddLabel(this, {}, QStringLiteral("活动:"), TwipsRect(4900, 120, 550, 240));
    active_ = AddLabel(this, QStringLiteral("LabelActive"), {}, TwipsRect(5450, 120, 600, 240));
    separator_ =
        AddLabel(this, QStringLiteral("LabelSeparator"), {}, TwipsRect(6050, 120, 150, 240));
    AddLabel(this, {}, QStringLiteral("非活动:"), TwipsRect(6250, 120, 750, 240));
    inactive_ = AddLabel(this, QStringLiteral("LabelInactive"), {}, TwipsRect(7000, 120, 600, 240));
    addHeader();
    addRows();
    addButtons();
}

void ScanPane::addHeader() {
    // Headers span the full column width while cells are 15 twips narrower; headers_ keeps them so
    // placeColumns can move them.
    for (size_t col = 0; col < std::size(Columns); ++col) {
        const Column& c = Columns[col];
        headers_[col] = AddLabel(this, {}, QString::fromUtf8(c.header),
                                 TwipsRect(c.left, HeaderTop, c.width, 240));
    }
}

void ScanPane::addRows() {
    for (int row = 0; row < ScanRowCount; ++row) {
        for (size_t col = 0; col < std::size(Columns); ++col) {
            const Column& c = Columns[col];
            // Each cell is named after its column and row, such as "ssIP_3", and starts blank in
            // the cleared colour.
            QLabel* label = AddLabel(
                this, QStringLiteral("%1_%2").arg(QLatin1String(c.name)).arg(row), {},
                TwipsRect(c.left, FirstRowTop + row * RowHeight, c.width - 15, CellHeight));
            label->setAutoFillBackground(true);
            Paint(label, ScanColour::Cleared);
            cells_[size_t(row)][col] = label;
        }
    }
    // The bar is as tall as all rows and keeps the range 0 to 0 until setScroll; its valueChanged
    // is forwarded as scrolled.
    vScroll2_ = new QScrollBar(Qt::Vertical, this);
    vScroll2_->setObjectName(QStringLiteral("VScroll2"));
    vScroll2_->setRange(0, 0);
    vScroll2_->setGeometry(TwipsRect(11010, FirstRowTop, 255, ScanRowCount * RowHeight));
    connect(vScroll2_, &QScrollBar::valueChanged, this, &ScanPane::scrolled);
}

void ScanPane::addButtons() {
    // The buttons stay hidden until setViewButtonsShown; each of the first three captures its own
    // filter text by value.
    for (int item = 0; item < 4; ++item) {
        auto* b = new QToolButton(this);
        b->setObjectName(QStringLiteral("CmdShowScan_%1").arg(item));
        b->setText(QString::fromUtf8(ViewCaptions[item]));
        b->setGeometry(TwipsRect(7800 + item * 780, 90, 750, 300));
        b->hide();
        cmdShowScan_[size_t(item)] = b;
        if (item < 3) {
            const QString filter = QString::fromUtf8(ViewFilters[item]);
            connect(b, &QToolButton::clicked, this,
                    [this, filter] { Q_EMIT viewRequested(filter); });
        }
    }
    cmdShowScan_[3]->setToolTip(QStringLiteral("这些 IP 地址添加到新的 IP 组"));
    connect(cmdShowScan_[3], &QToolButton::clicked, this, &ScanPane::addGroupRequested);
    auto* image1 = new QToolButton(this);
    image1->setObjectName(QStringLiteral("Image1"));
    image1->setToolTip(QStringLiteral("最小化 IP 扫描窗口"));
    image1->setIcon(style()->standardIcon(QStyle::SP_TitleBarMinButton));
    image1->setAutoRaise(true);
    image1->setGeometry(TwipsRect(11130, 90, 300, 300));
    connect(image1, &QToolButton::clicked, this, &ScanPane::minimiseClicked);
}

// An unknown column name or a row outside 0 to ScanRowCount - 1 gives null.
QLabel* ScanPane::cell(const QString& column, int row) const {
    for (size_t col = 0; col < std::size(Columns); ++col) {
        if (column == QLatin1String(Columns[col].name) && row >= 0 && row < ScanRowCount)
            return cells_[size_t(row)][col];
    }
    return nullptr;
}

void ScanPane::showRows(const ScanRowViews& rows) {
    // Only addresses with a ':' count, each measured in the pane's font plus 4 pixels; when the
    // widest exceeds ssIP's default cell width, the column widens to it, otherwise 0 restores the
    // default layout.
    int widest = 0;
    for (const ScanRowView& v : rows)
        if (v.address.contains(QLatin1Char(':')))
            widest = std::max(widest, fontMetrics().horizontalAdvance(v.address) + 4);
    placeColumns(widest > Twips(Columns[1].width - 15) ? widest : 0);
    for (size_t row = 0; row < rows.size(); ++row) {
        const ScanRowView& v = rows[row];
        // This order must match Columns, because col indexes both the texts and the cells.
        const QString texts[] = {v.number, v.address, v.ping, v.host, v.mac, v.ttl};
        for (size_t col = 0; col < std::size(texts); ++col) {
            cells_[row][col]->setText(texts[col]);
            Paint(cells_[row][col], v.colour);
        }
    }
}

// IPv6 addresses are shown whole: ssIP grows to `addressPixels` (0: its own width) and the ping
// and host columns move right, the host column narrower.
void ScanPane::placeColumns(int addressPixels) {
    // An unchanged width moves nothing; the starting value 0 matches the layout the constructor
    // made.
    if (addressPixels == addressPixels_)
        return;
    addressPixels_ = addressPixels;
    struct Span {
        int left, width;  // pixels, the cell's width
    };
    std::array<Span, std::size(Columns)> spans;
    for (size_t col = 0; col < std::size(Columns); ++col)
        spans[col] = {Twips(Columns[col].left), Twips(Columns[col].width - 15)};
    // The ping column starts 15 twips after the widened address cell and is 885 wide, the host
    // column starts 900 after it, and the host cell's right edge stays at 7800 twips (4365 +
    // 3435), its width stopping at 0.
    if (addressPixels > 0) {
        const int hostRight = spans[3].left + spans[3].width;
        spans[1].width = addressPixels;
        spans[2] = {spans[1].left + addressPixels + Twips(15), Twips(NarrowPingWidth - 15)};
        spans[3].left = spans[2].left + Twips(NarrowPingWidth);
        spans[3].width = std::max(hostRight - spans[3].left, 0);
    }
    // Only columns 1 to 3 move, so the number, MAC and TTL columns keep their places.
    for (size_t col = 1; col < 4; ++col) {
        headers_[col]->setGeometry(spans[col].left, Twips(HeaderTop), spans[col].width + Twips(15),
                                   Twips(240));
        for (int row = 0; row < ScanRowCount; ++row)
            cells_[size_t(row)][col]->setGeometry(spans[col].left,
                                                  Twips(FirstRowTop + row * RowHeight),
                                                  spans[col].width, Twips(CellHeight));
    }
}

void ScanPane::showTexts(const QString& text2, const QString& total, const QString& active,
                         const QString& inactive, const QString& separator) {
    text2_->setText(text2);
    total_->setText(total);
    active_->setText(active);
    inactive_->setText(inactive);
    separator_->setText(separator);
}

void ScanPane::setScroll(int minimum, int maximum, int value) {
    // The blocker stops valueChanged until scope end, so scrolled is not emitted; the range is set
    // first so the value is clamped into it.
    const QSignalBlocker quiet(vScroll2_);
    vScroll2_->setRange(minimum, maximum);
    vScroll2_->setValue(value);
}

void ScanPane::setViewButtonsShown(bool shown) {
    for (QToolButton* b : cmdShowScan_)
        b->setVisible(shown);
}

}  // namespace sondrel
