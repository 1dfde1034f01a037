/*
 * Checks that every widget whose colours the program sets keeps its text at a contrast of at least
 * 4.5:1 against the background actually behind it, once under the style's standard palette and
 * once under a dark palette built in SetUp. Shown picks the text and background pairs for a widget
 * by surface kind, and expectReadable feeds each pair to ContrastRatio and reports the theme,
 * state and colours on failure. The test walks the schedule combos in both option states, the
 * results and scan pane labels, link hover, the size dialog, and the three steps of the add-entry
 * dialog. TearDown puts the standard palette back for later tests.
 */
#include <QAbstractScrollArea>
#include <QPlainTextEdit>
#include <QStyle>

#include "common/ui/colour_pair.h"
#include "engine/test_parameters.h"
#include "engine/ui/dialog_advance_size.h"
#include "engine/ui/results_pane.h"
#include "scan/ui/scan_pane.h"
#include "target_list_driver.h"

namespace sondrel {
namespace {

using S = ColourSurface;
using namespace testing;

// The text colours a widget draws with when enabled, each on the background under it: a label
// that does not fill its own background shows the first widget above it that does.
QList<std::pair<QColor, QColor>> Shown(const QWidget* w, S surface) {
    // Uses the Active group, the colours an enabled widget draws with in the active window.
    const auto c = [](const QWidget* of, QPalette::ColorRole role) {
        return of->palette().color(QPalette::Active, role);
    };
    // A button-coloured face may carry either Text or ButtonText, so both pairs are checked
    // against Button.
    if (surface == S::Button)
        return {{c(w, QPalette::Text), c(w, QPalette::Button)},
                {c(w, QPalette::ButtonText), c(w, QPalette::Button)}};
    // A scroll area paints on its viewport, so the viewport's palette decides the colours.
    if (const auto* area = qobject_cast<const QAbstractScrollArea*>(w))
        w = area->viewport();
    if (surface == S::Base)
        return {{c(w, QPalette::Text), c(w, QPalette::Base)}};
    const QWidget* filled = w;
    // Walks up to the first widget that fills its own background, stopping at a window, which
    // always paints; for example a non-filling label inside a filling pane is measured against the
    // pane's Window colour.
    while (!filled->autoFillBackground() && !filled->isWindow())
        filled = filled->parentWidget();
    return {{c(w, QPalette::WindowText), c(filled, QPalette::Window)}};
}

// Every widget whose colours the program sets, in each state it sets them, under a dark theme
// as Fusion users set one up (parameter true) and under the light one.
class DarkPaletteTest : public TargetListWindow, public ::testing::WithParamInterface<bool> {
  protected:
    void SetUp() override {
        QPalette theme = saved_;
        for (auto role : {QPalette::Window, QPalette::Button, QPalette::Base})
            theme.setColor(role, role == QPalette::Base ? 0x242424 : 0x353535);
        for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
            theme.setColor(role, QColor(0xF0, 0xF0, 0xF0));
        QApplication::setPalette(GetParam() ? theme : saved_);
        writeList(LoopbackList);
        open();
    }
    void TearDown() override { QApplication::setPalette(saved_); }
    void expectReadable(const char* state, QWidget* widget, S surface = S::Window) {
        for (const auto& [text, background] : Shown(widget, surface))
            EXPECT_GE(ContrastRatio(text, background), 4.5)
                << (GetParam() ? "dark, " : "light, ") << state << ": "
                << widget->objectName().toStdString() << " " << text.name().toStdString() << " on "
                << background.name().toStdString();
    }
    // Initialised when the fixture is built, before SetUp, so both parameter values start from the
    // style's standard palette rather than whatever an earlier test left applied.
    const QPalette saved_ = QApplication::style()->standardPalette();
};

TEST_P(DarkPaletteTest, EveryWidgetTheProgramColoursReadsAtFourAndAHalfToOne) {
    for (const char* option : {"OptionSch_1", "OptionSch_0"}) {  // armed, then the theme's again
        button(option)->click();
        expectReadable(option, find("ComboFrom"), S::Button);
        expectReadable(option, find("ComboTo"), S::Button);
    }
    auto* pane = find<ResultsPane>("Picture2");
    pane->ResetForTest();
    QList<QWidget*> labels{find("LabelWebsite"), find("PingReport")};
    for (int item = 0; item < 4; ++item)
        labels << pane->title(item);
    for (int column = 0; column < 5; ++column)
        labels << pane->row(ResultsPane::Column(column), 0);
    auto* scan = find<ScanPane>("Picture3");
    ScanRowViews rows;
    // One row per scan colour, so the cell of each state is measured after showRows paints them.
    const unsigned colours[] = {ScanColour::Cleared, ScanColour::Pending, ScanColour::Silent,
                                ScanColour::Answered};
    for (int row = 0; row < 4; ++row) {
        rows[size_t(row)].colour = colours[row];
        labels << scan->cell("sMS", row);
    }
    scan->showRows(rows);
    for (QWidget* label : labels)
        expectReadable("panes", label);
    // The first two labels are LabelWebsite and PingReport; a sent Enter event puts them in their
    // hover colours.
    for (QWidget* link : {labels[0], labels[1]}) {
        QEvent enter(QEvent::Enter);
        QCoreApplication::sendEvent(link, &enter);
        expectReadable("under the pointer", link);
    }

    RunParameters run;
    // The dialog is built over its model and measured without being shown.
    SizeDialogModel model{prompts, run};
    DialogAdvanceSize sizes(model);
    for (QLabel* caption : sizes.findChildren<QLabel*>())
        expectReadable("size captions", caption);
    for (QLineEdit* box : sizes.findChildren<QLineEdit*>())
        expectReadable("size boxes", box, S::Base);

    // Each lambda handles the next modal dialog in turn: the title "local" is refused with a red
    // status naming an existing entry, the retyped title "nine" gives the green status, and
    // Command2 closes it.
    DialogScript{[&](QDialog* d) {
                     QWidget* members = Child(d, "TextIPs");
                     expectReadable("sample members", members, S::Base);
                     members->setFocus(Qt::MouseFocusReason);
                     TypeAtFocus(d, "127.0.0.9");
                     expectReadable("typed members", members, S::Base);
                     TypeInto(d, "TextTittle", "local");
                     Click(d, "Command1");
                 },
                 [&](QDialog* d) {
                     EXPECT_TRUE(StatusOf(d).contains(QStringLiteral("存在")));
                     expectReadable("red status", Child(d, "LabelStatus"));
                     Backspace(Child(d, "TextTittle"), 10);
                     TypeInto(d, "TextTittle", "nine");
                     Click(d, "Command1");
                 },
                 [&](QDialog* d) {
                     expectReadable("green status", Child(d, "LabelStatus"));
                     Click(d, "Command2");
                 }}
        .run([&] { ClickOn(button("CommandAdd_1")); });
    EXPECT_TRUE(entries().contains("Bnine,127.0.0.9"));
}

// The generated names end in "dark" or "light" instead of the bare parameter value.
INSTANTIATE_TEST_SUITE_P(Themes, DarkPaletteTest, ::testing::Bool(),
                         [](const auto& dark) { return dark.param ? "dark" : "light"; });

}  // namespace
}  // namespace sondrel
