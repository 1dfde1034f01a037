/*
 * Lays out the run options panel using fixed twips positions given in window coordinates, and
 * switches the schedule time boxes between an armed look and an idle look. The constructor creates
 * the two start options with start now checked, the two time boxes and their labels disabled, and
 * the logging box disabled. setScheduleBoxes enables or disables the boxes together with their
 * labels and colours; offerPingSchedule and offerTraceSchedule only set the end box when the
 * function changes.
 */
#include "app/ui/run_options.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QRadioButton>
#include <tuple>

#include "common/ui/colour_pair.h"
#include "common/ui/twips.h"

namespace sondrel {

namespace {

// Every row is 330 twips high, so labels, options and boxes share one line height.
constexpr int RowHeight = 330;

// Places a child given in window twips inside the run options.
void Place(QWidget* widget, int left, int top, int width, int height) {
    // Children are placed relative to this widget, which itself starts at LeftTwips in the window,
    // so that offset is taken off. A label at 8700 lands at 0, and a box at 9300 lands at 600.
    PlaceTwips(widget, left - RunOptions::LeftTwips, top, width, height);
}

}  // namespace

RunOptions::RunOptions(QWidget* parent)
    : QWidget(parent),
      optionNow_(new QRadioButton(QStringLiteral("立即"), this)),
      optionSchedule_(new QRadioButton(QStringLiteral("日程安排"), this)),
      comboFrom_(new TimeBox(this)),
      comboTo_(new TimeBox(this)),
      checkDB_(new QCheckBox(this)) {
    setObjectName(QStringLiteral("RunOptions"));
    // The panel runs from LeftTwips to 11940 in the window: 3240 twips wide and 2295 high.
    PlaceTwips(this, LeftTwips, 0, 11940 - LeftTwips, 2295);
    addLabel(QStringLiteral("Label1_8"), QStringLiteral("运行项："), 8700, 150, 1500);
    optionNow_->setObjectName(QStringLiteral("OptionSch_0"));
    Place(optionNow_, 8700, 480, 900, RowHeight);
    optionNow_->setChecked(true);
    optionSchedule_->setObjectName(QStringLiteral("OptionSch_1"));
    Place(optionSchedule_, 9690, 480, 1500, RowHeight);
    for (auto [box, name, label, top] : {std::tuple{comboFrom_, "ComboFrom", "从 :", 900},
                                         std::tuple{comboTo_, "ComboTo", "到 :", 1335}}) {
        const QString boxName = QString::fromLatin1(name);
        // mid(5) drops the first five characters, so ComboFrom gets the label LabelFrom and
        // ComboTo gets LabelTo, the names that setScheduleBoxes looks up with findChild.
        addLabel(QStringLiteral("Label") + boxName.mid(5), QString::fromUtf8(label), 8700, top, 540)
            ->setEnabled(false);
        box->setObjectName(boxName);
        Place(box, 9300, top, 2460, RowHeight);
        box->setEnabled(false);
    }
    addLabel(QStringLiteral("Label1_29"), QStringLiteral("记录侦测日志数据库:"), 8700, 1905, 2520);
    checkDB_->setObjectName(QStringLiteral("CheckDB"));
    Place(checkDB_, 11235, 1905, 300, RowHeight);
    checkDB_->setEnabled(false);
}

QLabel* RunOptions::addLabel(const QString& name, const QString& text, int left, int top,
                             int width) {
    auto* label = new QLabel(text, this);
    label->setObjectName(name);
    Place(label, left, top, width, RowHeight);
    return label;
}

void RunOptions::selectStartNow() {
    optionNow_->setChecked(true);
}

void RunOptions::offerPingSchedule() {
    // The end box copies the start box, so it becomes enabled only while a schedule is armed.
    comboTo_->setEnabled(comboFrom_->isEnabled());
}

void RunOptions::offerTraceSchedule() {
    comboTo_->setEnabled(false);
}

void RunOptions::setScheduleBoxes(bool armed, bool withEnd) {
    // findChild relies on the label names given in the constructor; if one is renamed, the lookup
    // here returns null.
    for (const char* name : {"LabelFrom", "LabelTo"})
        findChild<QLabel*>(QString::fromLatin1(name))->setEnabled(armed);
    comboFrom_->setEnabled(armed);
    // The end box is enabled only when both flags are set, so a trace can't get an end time.
    comboTo_->setEnabled(armed && withEnd);
    // Armed: black on light green, whatever the theme's text. Else the theme's own face.
    const QColor green(0x80, 0xFF, 0x80);
    for (QComboBox* box : {comboFrom_, comboTo_}) {
        // A default-constructed palette drops the green pair, so the box goes back to the
        // application's own colours.
        if (armed)
            SetColourPair(box, ColourSurface::Button, ContrastingColour(green), green);
        else
            box->setPalette(QPalette());
    }
}

}  // namespace sondrel
