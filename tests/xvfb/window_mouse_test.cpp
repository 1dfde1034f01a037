#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QWindow>

#include "support/qt_printers.h"
#include "targets/ui/target_list_controller.h"
#include "ui/window_driver.h"
#include "x_display.h"

namespace sondrel {
namespace {

// The main window on the X server, driven with real clicks: pop-ups, focus and activation come
// from the server as on a desktop.
class WindowMouseTest : public testing::WindowTest {
  protected:
    void SetUp() override {
        if (!testing::XDisplay::skipReason().isEmpty())
            GTEST_SKIP() << testing::XDisplay::skipReason().toStdString();
        open();
        // Shown and activated: the focus rests in its place.
        ASSERT_TRUE(testing::HandleEventsUntil(
            [this] { return window->windowHandle()->isExposed() && find("Text402")->hasFocus(); }));
    }
    QComboBox* box(const char* name) { return find<QComboBox>(name); }
    bool editorShown() { return find("FrameTime")->isVisible(); }
    // A click on the arrow of a box that drops a list down.
    bool clickArrow(QComboBox* combo) {
        const QRect r = combo->rect();
        return testing::ClickThroughX(combo->mapToGlobal(QPoint(r.right() - 6, r.center().y())));
    }
    // The function menu popped up by the button row's selector, then a click on one of its items.
    bool chooseFunction(const char* action) {
        if (!testing::ClickThroughX(button("CommandSelectFun_0")))
            return false;
        auto* menu = find<QMenu>("mnuFunction");
        if (!testing::HandleEventsUntil([menu] { return menu->isVisible(); }))
            return false;
        QAction* item = find<QAction>(QString::fromLatin1(action));
        return testing::ClickThroughX(menu->mapToGlobal(menu->actionGeometry(item).center()));
    }
    // A click on the item of an open drop-down list.
    bool clickItem(QComboBox* combo, const QString& text) {
        QAbstractItemView* list = combo->view();
        const QModelIndex index = list->model()->index(combo->findText(text), 0);
        list->scrollTo(index);
        testing::HandleEventsFor(100);
        const QPoint at = list->visualRect(index).center();
        return testing::ClickThroughX(list->viewport()->mapToGlobal(at));
    }
};

// The time box opens the editor and drops nothing down; the next clicks go into the editor,
// which stays until OK takes the time.
TEST_F(WindowMouseTest, TimeBoxOpensTheEditorForTheMouse) {
    using testing::HandleEventsUntil;
    ASSERT_TRUE(testing::ClickThroughX(button("OptionSch_1")));
    ASSERT_TRUE(HandleEventsUntil([this] { return box("ComboFrom")->isEnabled(); }));
    ASSERT_TRUE(testing::ClickThroughX(box("ComboFrom")));
    ASSERT_TRUE(HandleEventsUntil([this] { return editorShown(); }));
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);  // no list dropped down
    QComboBox* month = box("ComboSMonth");
    ASSERT_TRUE(testing::ClickThroughX(month));
    EXPECT_TRUE(HandleEventsUntil([month] { return month->lineEdit()->hasFocus(); }));
    EXPECT_TRUE(editorShown()) << "the click into the month box closed the editor";
    ASSERT_TRUE(testing::Xdotool({"key", "ctrl+a", "type", "11"}));
    EXPECT_TRUE(HandleEventsUntil([month] { return month->currentText() == "11"; }));
    ASSERT_TRUE(testing::ClickThroughX(button("CommandOK")));
    EXPECT_TRUE(HandleEventsUntil([this] { return !editorShown(); }));
    EXPECT_TRUE(prompts.shown.isEmpty());
    EXPECT_EQ(box("ComboFrom")->currentText(), "11/03/2026 15:22:00");
    EXPECT_TRUE(find<QLabel>("LabelTittle_0")->text().contains("11/03/2026 15:22:00"));
    // A second click on the box, which still has the focus, opens the editor again.
    ASSERT_TRUE(testing::ClickThroughX(box("ComboFrom")));
    ASSERT_TRUE(testing::ClickThroughX(box("ComboFrom")));
    EXPECT_TRUE(HandleEventsUntil([this] { return editorShown(); }));
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
}

// A choice from a drop-down list keeps the window where the operator put it and the focus
// where it was: the list closing is no activation.
TEST_F(WindowMouseTest, ChoiceFromADropDownListIsNoActivation) {
    const QPoint placed = window->pos() + QPoint(-60, 40);
    window->move(placed);
    ASSERT_TRUE(testing::HandleEventsUntil([&] { return window->pos() == placed; }));
    QComboBox* interval = box("ComboInv");
    ASSERT_TRUE(clickArrow(interval));
    ASSERT_TRUE(testing::HandleEventsUntil([] { return QApplication::activePopupWidget(); }));
    ASSERT_TRUE(clickItem(interval, QStringLiteral("700 毫秒")));
    ASSERT_TRUE(testing::HandleEventsUntil([] { return !QApplication::activePopupWidget(); }));
    EXPECT_TRUE(testing::HandleEventsUntil(
        [interval] { return interval->currentText() == QStringLiteral("700 毫秒"); }));
    testing::HandleEventsFor(300);
    EXPECT_EQ(window->pos(), placed) << "the window went back to the centre";
    EXPECT_FALSE(find("Text402")->hasFocus()) << "the focus went to its resting place";
}

// A trace of two targets leaves its jump buttons; a ping test started after it hides them, and
// a click where they stood brings no trace line over the ping results.
TEST_F(WindowMouseTest, APingTestAfterATraceHidesTheJumpButtons) {
    window.reset();
    writeList({"ALoopA,127.0.0.1", "ALoopB,127.0.0.2"});
    open();
    ASSERT_TRUE(testing::HandleEventsUntil([this] { return window->windowHandle()->isExposed(); }));
    for (const char* target : {"127.0.0.1", "127.0.0.2"}) {
        const QString lines = QStringLiteral(
                                  "\r\n通过最多 30 个跃点跟踪到 %1 的路由:\r\n\r\n"
                                  "  1    <1 毫秒 %1\r\n\r\n跟踪完成。\r\n")
                                  .arg(QLatin1String(target));
        processes.addScript(testing::FakeProcessScript().write(500, lines.toUtf8()).exitAt(500, 0));
    }
    const auto selectBoth = [this] {
        find<QListWidget>("ListIP")->clearSelection();
        window->targetList().selectPositions({0, 1});
    };
    selectBoth();
    ASSERT_TRUE(chooseFunction("mnuSelectTracert"));
    ASSERT_TRUE(testing::ClickThroughX(button("CommandTracert")));
    clock.advance(0);
    clock.advance(4000);
    QWidget* jump = find("CmdJumpTo_1");
    ASSERT_TRUE(testing::HandleEventsUntil([jump] { return jump->isVisible(); }));
    const QPoint jumpAt = jump->mapToGlobal(jump->rect().center());

    ASSERT_TRUE(chooseFunction("mnuSelectPing"));
    selectBoth();
    ASSERT_TRUE(testing::ClickThroughX(button("CommandStart")));
    clock.advance(0);
    EXPECT_FALSE(find("CmdJumpTo_0")->isVisible());
    EXPECT_FALSE(jump->isVisible());
    EXPECT_FALSE(find("LabelTittle_3")->isVisible());
    ASSERT_TRUE(testing::ClickThroughX(jumpAt));
    EXPECT_FALSE(find("TraceIP")->isVisible());
    clock.advance(3000);
    EXPECT_TRUE(prompts.shown.isEmpty());
    for (int row = 0; row < 20; ++row) {
        const QString text = find<QLabel>(QStringLiteral("sIP_%1").arg(row))->text();
        EXPECT_FALSE(text.contains(QStringLiteral("跟踪")) ||
                     text.contains(QStringLiteral("<1 毫秒")))
            << row << ": " << text.toStdString();
    }
}

}  // namespace
}  // namespace sondrel
