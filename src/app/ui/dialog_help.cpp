/*
 * Builds a fixed-size, modeless help dialog of stacked pages with Previous and Next buttons, a
 * page counter and a close button. buildPages makes one frame per help page, holding a bold
 * heading and one selectable label per paragraph. buildControls adds the row of controls beneath
 * the pages. showPage hides every frame but one and updates the counter, so the constructor calls
 * it only after both builders have made the frames and the counter.
 */
#include "app/ui/dialog_help.h"

#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "app/ui/help_pages.h"
#include "common/ui/cjk_font.h"
#include "common/ui/twips.h"

namespace sondrel {

namespace {

// Sizes and positions are in twips, turned into pixels by Twips and TwipsRect. The pages end at
// 5400 (120 + 5280), and the controls start 180 twips below that.
constexpr int DialogWidth = 8700;
constexpr int DialogHeight = 6300;
constexpr int PageLeft = 140;
constexpr int PageTop = 120;
constexpr int PageWidth = 8420;
constexpr int PageHeight = 5280;
constexpr int ControlTop = 5580;
constexpr int ControlHeight = 375;
// The hibernation note on the ping page carries the text items 20 and 21.
constexpr int NoteFirstItem = 20;

// Each label wraps to the page width and can be selected by mouse, but not edited.
QLabel* Paragraph(QWidget* page, const QString& text, int item) {
    auto* label = new QLabel(text, page);
    label->setObjectName(QStringLiteral("Text1_%1").arg(item));
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

// A third larger than the text and bold. The window's face is set in pixels, so the size is
// taken from whichever unit the face was given in.
QFont HeadingFont(QFont face) {
    face.setBold(true);
    // Example: a 16-pixel face gives a 21-pixel heading (16 × 1.3 = 20.8, rounded).
    if (face.pixelSize() > 0)
        face.setPixelSize(qRound(face.pixelSize() * 1.3));
    else if (face.pointSizeF() > 0)
        face.setPointSizeF(face.pointSizeF() * 1.3);
    return face;
}

}  // namespace

DialogHelp::DialogHelp(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("DialogHelp"));
    setWindowTitle(QStringLiteral("如何使用？"));
    setModal(false);
    setFont(CjkFont());
    setFixedSize(Twips(DialogWidth), Twips(DialogHeight));
    buildPages();
    buildControls();
    showPage(1);
}

// Every paragraph is a text item of its own, numbered across the pages; the two lines of the
// hibernation note keep their numbers 20 and 21.
void DialogHelp::buildPages() {
    const QList<HelpPage> pages = HelpPages();
    const QStringList note = HibernationNote();
    const int noteEnd = NoteFirstItem + int(note.size());
    // item counts paragraphs across all pages and skips the note's numbers on reaching 20. With a
    // two-line note noteEnd is 22, so the twenty-first page paragraph becomes Text1_22, and the
    // note lines, added on the second page after its own paragraphs, are Text1_20 and Text1_21. An
    // empty note gives noteEnd 20 and no skip.
    int item = 0;
    for (int index = 0; index < PageCount; ++index) {
        auto* page = new QFrame(this);
        page->setObjectName(QString::fromLatin1(pages[index].panel));
        page->setGeometry(TwipsRect(PageLeft, PageTop, PageWidth, PageHeight));
        auto* column = new QVBoxLayout(page);
        auto* heading = new QLabel(pages[index].heading, page);
        heading->setFont(HeadingFont(heading->font()));
        column->addWidget(heading);
        for (const QString& text : pages[index].paragraphs) {
            if (item >= NoteFirstItem && item < noteEnd)
                item = noteEnd;  // the note's numbers
            column->addWidget(Paragraph(page, text, item++));
        }
        if (index == 1) {
            for (int line = 0; line < note.size(); ++line)
                column->addWidget(Paragraph(page, note[line], NoteFirstItem + line));
        }
        column->addStretch();
        pages_[size_t(index)] = page;
    }
}

void DialogHelp::buildControls() {
    auto* previous = new QToolButton(this);
    previous->setObjectName(QStringLiteral("CommandPre"));
    previous->setArrowType(Qt::LeftArrow);
    previous->setGeometry(TwipsRect(PageLeft, ControlTop, 600, ControlHeight));
    auto* next = new QToolButton(this);
    next->setObjectName(QStringLiteral("CommandNext"));
    next->setArrowType(Qt::RightArrow);
    // Next sits 660 twips right of Previous, leaving a 60-twip gap between the two 600-twip
    // buttons.
    next->setGeometry(TwipsRect(PageLeft + 660, ControlTop, 600, ControlHeight));
    counter_ = new QLabel(this);
    counter_->setObjectName(QStringLiteral("Label1"));
    counter_->setGeometry(TwipsRect(PageLeft + 1500, ControlTop, 1500, ControlHeight));
    auto* close = new QPushButton(QStringLiteral("退出("), this);
    close->setObjectName(QStringLiteral("Command1"));
    // Right-aligned with the pages: 140 + 8420 − 1200 = 7360.
    close->setGeometry(TwipsRect(PageLeft + PageWidth - 1200, ControlTop, 1200, ControlHeight));
    connect(previous, &QToolButton::clicked, this, &DialogHelp::CommandPre_Click);
    connect(next, &QToolButton::clicked, this, &DialogHelp::CommandNext_Click);
    // Closing only hides the dialog, so it keeps its page and can be shown again.
    connect(close, &QPushButton::clicked, this, &QDialog::hide);
}

void DialogHelp::showPage(int page) {
    // Clamping keeps Previous on page 1 and Next on the last page where they are; page_ counts
    // from 1 while pages_ is indexed from 0.
    page_ = std::clamp(page, 1, PageCount);
    for (QFrame* panel : pages_)
        panel->hide();
    QFrame* shown = pages_[size_t(page_ - 1)];
    // The shown frame is put back at the page origin and raised above the others, and the counter
    // then reads, for three pages, "1 of 3".
    shown->move(Twips(PageLeft), Twips(PageTop));
    shown->show();
    shown->raise();
    counter_->setText(QStringLiteral("%1 of %2").arg(page_).arg(PageCount));
}

void DialogHelp::CommandNext_Click() {
    showPage(page_ + 1);
}

void DialogHelp::CommandPre_Click() {
    showPage(page_ - 1);
}

}  // namespace sondrel
