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

using testing::Child;
using testing::Click;
using testing::ClickOn;
using testing::DialogScript;
using testing::TypeAtFocus;
using Surface = ColourSurface;

QPalette LightPalette() {
    return QApplication::style()->standardPalette();
}

// A dark desktop theme as Fusion users set it up: light text on dark windows and boxes.
QPalette DarkPalette() {
    QPalette dark = LightPalette();
    const QColor window(0x35, 0x35, 0x35), base(0x24, 0x24, 0x24), text(0xF0, 0xF0, 0xF0);
    for (auto [role, colour] : {std::pair{QPalette::Window, window},
                                {QPalette::Button, window},
                                {QPalette::AlternateBase, window},
                                {QPalette::Base, base},
                                {QPalette::WindowText, text},
                                {QPalette::Text, text},
                                {QPalette::ButtonText, text}})
        dark.setColor(role, colour);
    return dark;
}

struct Theme {
    const char* name;
    QPalette (*palette)();
};

// The text colours a widget draws with when enabled, each with the background under it: a label
// that does not fill its own background shows the first widget above it that does.
QList<std::pair<QColor, QColor>> Shown(const QWidget* widget, Surface surface) {
    const auto colour = [](const QWidget* w, QPalette::ColorRole role) {
        return w->palette().color(QPalette::Active, role);
    };
    if (surface == Surface::Button) {
        const QColor face = colour(widget, QPalette::Button);
        return {{colour(widget, QPalette::Text), face},
                {colour(widget, QPalette::ButtonText), face}};
    }
    if (surface == Surface::Base) {
        const auto* area = qobject_cast<const QAbstractScrollArea*>(widget);
        const QWidget* box = area ? area->viewport() : widget;
        return {{colour(box, QPalette::Text), colour(box, QPalette::Base)}};
    }
    const QWidget* filled = widget;
    while (!filled->autoFillBackground() && !filled->isWindow())
        filled = filled->parentWidget();
    return {{colour(widget, QPalette::WindowText), colour(filled, QPalette::Window)}};
}

void Hover(QWidget* widget) {
    QEvent enter(QEvent::Enter);
    QCoreApplication::sendEvent(widget, &enter);
}

// Every widget whose colours the program sets, in each state it sets them, under a dark and a
// light theme.
class DarkPaletteTest : public testing::TargetListWindow,
                        public ::testing::WithParamInterface<Theme> {
  protected:
    void SetUp() override {
        saved_ = QApplication::palette();
        QApplication::setPalette(GetParam().palette());
        writeList(testing::LoopbackList);
        open();
    }
    void TearDown() override {
        window.reset();
        QApplication::setPalette(saved_);
    }
    void expectReadable(const char* state, const QWidget* widget, Surface surface) {
        for (const auto& [text, background] : Shown(widget, surface))
            EXPECT_GE(ContrastRatio(text, background), 4.5)
                << GetParam().name << ", " << state << ": " << widget->objectName().toStdString()
                << " " << text.name().toStdString() << " on " << background.name().toStdString();
    }

  private:
    QPalette saved_;
};

TEST_P(DarkPaletteTest, EveryWidgetTheProgramColoursReadsAtFourAndAHalfToOne) {
    button("OptionSch_1")->click();
    expectReadable("armed", find("ComboFrom"), Surface::Button);
    expectReadable("armed", find("ComboTo"), Surface::Button);
    button("OptionSch_0")->click();
    expectReadable("start now", find("ComboTo"), Surface::Button);

    auto* link = find("LabelWebsite");
    expectReadable("link", link, Surface::Window);
    Hover(link);
    expectReadable("link under the pointer", link, Surface::Window);

    auto* pane = find<ResultsPane>("Picture2");
    pane->ResetForTest();
    for (int item = 0; item < 4; ++item)
        expectReadable("results", pane->title(item), Surface::Window);
    for (int column = ResultsPane::TypeColumn; column <= ResultsPane::ValueColumn; ++column)
        expectReadable("results", pane->row(ResultsPane::Column(column), 0), Surface::Window);
    auto* report = find("PingReport");
    expectReadable("results", report, Surface::Window);
    Hover(report);
    expectReadable("report link under the pointer", report, Surface::Window);

    auto* scan = find<ScanPane>("Picture3");
    const unsigned colours[] = {ScanColour::Cleared, ScanColour::Pending, ScanColour::Silent,
                                ScanColour::Answered};
    ScanRowViews rows;
    for (int row = 0; row < 4; ++row)
        rows[size_t(row)] = {"1.", "127.0.0.1", "0 ms", "h", "m", "64", colours[row]};
    scan->showRows(rows);
    for (int row = 0; row < 4; ++row)
        expectReadable("scan row", scan->cell("sMS", row), Surface::Window);

    RunParameters run;
    SizeDialogModel model{prompts, run};
    DialogAdvanceSize sizes(model);
    for (const QLabel* label : sizes.findChildren<QLabel*>())
        expectReadable("size captions", label, Surface::Window);
    for (const QLineEdit* box : sizes.findChildren<QLineEdit*>())
        expectReadable("size boxes", box, Surface::Base);

    DialogScript group{
        [&](QDialog* d) {
            auto* members = Child<QPlainTextEdit>(d, "TextIPs");
            expectReadable("sample members", members, Surface::Base);
            members->setFocus(Qt::MouseFocusReason);
            TypeAtFocus(d, "127.0.0.9");
            expectReadable("typed members", members, Surface::Base);
            testing::TypeInto(d, "TextTittle", "local");
            Click(d, "Command1");
        },
        [&](QDialog* d) {
            EXPECT_TRUE(testing::StatusOf(d).contains(QStringLiteral("存在")));
            expectReadable("red status", Child(d, "LabelStatus"), Surface::Window);
            testing::Backspace(Child(d, "TextTittle"), 10);
            testing::TypeInto(d, "TextTittle", "nine");
            Click(d, "Command1");
        },
        [&](QDialog* d) {
            expectReadable("green status", Child(d, "LabelStatus"), Surface::Window);
            Click(d, "Command2");
        },
    };
    group.run([&] { ClickOn(button("CommandAdd_1")); });
    EXPECT_TRUE(entries().contains("Bnine,127.0.0.9"));
}

INSTANTIATE_TEST_SUITE_P(Themes, DarkPaletteTest,
                         ::testing::Values(Theme{"dark", DarkPalette},
                                           Theme{"light", LightPalette}),
                         [](const auto& theme) { return std::string(theme.param.name); });

}  // namespace
}  // namespace sondrel
