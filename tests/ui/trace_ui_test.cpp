/*
 * Drives the trace parameter frame, the jump list that moves between traces, and the results
 * pane's text-row mode through their widgets, checking object names, captions, geometry in twips
 * and signals. TraceJumpListTest wires a TraceRun over a FakeProcessRunner to a real ResultsPane
 * and TraceJumpList as the window does. In that wiring the run shows the jump controls and pushes
 * row windows to the pane, and the pane's scrolling asks the run for new rows. Scripted tracert
 * processes move only with the fake clock, so whether a trace is done depends on clock.advance
 * calls. TextRowsTest uses the pane alone to check twenty-row text display, scroll-bar arithmetic
 * and the return to the ping layout when a ping test runs afterwards.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QToolButton>

#include "common/ui/twips.h"
#include "engine/ui/results_pane.h"
#include "support/engine_rig.h"
#include "support/fake_process_runner.h"
#include "support/qt_printers.h"
#include "trace/trace_run.h"
#include "trace/ui/trace_frame.h"
#include "trace/ui/trace_jump_list.h"
#include "ui/ui_test_helpers.h"

namespace sondrel {
namespace {

using testing::FakeProcessRunner;
using testing::FakeProcessScript;

// Collects the text of every QLabel under the widget, so captions can be checked without knowing
// their object names.
QStringList LabelTexts(const QWidget& parent) {
    QStringList texts;
    for (const QLabel* label : parent.findChildren<QLabel*>())
        texts << label->text();
    return texts;
}

TEST(TraceFrameTest, CarriesItsNamedBoxesWithTheirCaptionsAndDefaults) {
    TraceFrame frame;
    EXPECT_EQ(frame.objectName(), "Frame1_2");
    // Sizes are given in twips and converted by Twips, so the expected size follows the same
    // conversion the frame uses.
    EXPECT_EQ(frame.size(), QSize(Twips(4050), Twips(2295)));
    EXPECT_EQ(frame.title(), "设置跟踪参数：");
    const QStringList captions = LabelTexts(frame);
    for (const char* caption : {"最大跃点数：", "主机列表：", "超时时间"})
        EXPECT_TRUE(captions.contains(QString::fromUtf8(caption))) << caption;
    for (int item = 1; item <= 3; ++item) {
        const auto* combo =
            frame.findChild<QComboBox*>(QStringLiteral("ComboTracert_%1").arg(item));
        ASSERT_NE(combo, nullptr) << item;
        // box(n) must hand out the same combo that the object name finds, for n from 1 to 3.
        EXPECT_EQ(combo, frame.box(item));
        EXPECT_TRUE(combo->isEditable());
    }
    const auto* resolve = frame.findChild<QCheckBox*>("CheckIPtoName");
    ASSERT_NE(resolve, nullptr);
    EXPECT_EQ(resolve->text(), "地址解析为主机名：");

    // A fresh frame defaults to 30 hops, an empty host list, a 4000 timeout and names not
    // resolved.
    const TraceOptionTexts texts = frame.optionTexts();
    EXPECT_EQ(texts.maxHops, "30");
    EXPECT_EQ(texts.hostList, "");
    EXPECT_EQ(texts.timeOut, "4000");
    EXPECT_FALSE(texts.resolveNames);

    int selector = 0;
    // The tool button's click must reach the frame's own signal exactly once.
    QObject::connect(&frame, &TraceFrame::functionSelectorClicked, [&selector] { ++selector; });
    auto* button = frame.findChild<QToolButton*>("CommandSelectFun_1");
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->toolTip(), "选择命令");
    button->click();
    EXPECT_EQ(selector, 1);
}

// Each box feeds its own option: a mix-up shows in the built command.
TEST(TraceFrameTest, StoredAndTypedTextsMakeTheOptions) {
    TraceFrame frame;
    // Fields go in the order maxHops, hostList, timeOut, resolveNames, as the reads below check.
    frame.setOptionTexts({"15", "10.0.0.1 10.0.0.2", "2000", true});
    const TraceOptionTexts stored = frame.optionTexts();
    EXPECT_EQ(stored.maxHops, "15");
    EXPECT_EQ(stored.hostList, "10.0.0.1 10.0.0.2");
    EXPECT_EQ(stored.timeOut, "2000");
    EXPECT_TRUE(stored.resolveNames);

    frame.setResolveNames(false);
    frame.setHostListText("");
    QLineEdit* hops = frame.box(1)->lineEdit();
    // Selecting all first makes the typed keys replace the current text rather than append to it.
    hops->selectAll();
    testing::TypeKeys(hops, "12");
    QLineEdit* timeOut = frame.box(3)->lineEdit();
    timeOut->selectAll();
    testing::TypeKeys(timeOut, "900");
    testing::RecordingPrompts prompts;
    const auto options = BuildTraceOptions(frame.optionTexts(), prompts);
    ASSERT_TRUE(options.has_value());
    // With resolving off the command carries -d, 12 hops go to -h and 900 to -w; the empty host
    // list adds nothing, and the text ends in a space.
    EXPECT_EQ(options->text, "tracert -d -h 12 -w 900 ");

    // A pick from the drop-down counts the same as typed text.
    testing::Pick(frame.box(1), "64");
    EXPECT_EQ(frame.optionTexts().maxHops, "64");
}

TEST(TraceFrameTest, PickingAHostListItemLeavesTheTextToTheWindow) {
    TraceFrame frame;
    QLineEdit* edit = frame.box(2)->lineEdit();
    testing::TypeKeys(edit, "1.2.3.4");
    // Each item is a name, sixty spaces of padding and a right-aligned index column; the test only
    // needs the two texts to differ.
    const QStringList items = {"Gateways" + QString(60, ' ') + "         0",
                               "Lab range" + QString(60, ' ') + "         1"};
    frame.setHostListItems(items);
    EXPECT_EQ(frame.box(2)->count(), 2);
    EXPECT_EQ(frame.optionTexts().hostList, "1.2.3.4");  // filling the list keeps the text

    QStringList picked;
    QObject::connect(&frame, &TraceFrame::hostListPicked,
                     [&picked](const QString& item) { picked << item; });
    // The frame only reports the full item text; writing hosts into the edit is left to whoever
    // listens to the signal.
    testing::Pick(frame.box(2), items[1]);
    EXPECT_EQ(picked, QStringList({items[1]}));
    EXPECT_EQ(frame.optionTexts().hostList, "1.2.3.4");  // a range changes nothing

    testing::Pick(frame.box(2), items[0]);
    // Text set by the window after a pick survives a later pick of a range item.
    frame.setHostListText("10.0.0.1 10.0.0.2");
    EXPECT_EQ(frame.optionTexts().hostList, "10.0.0.1 10.0.0.2");
    testing::Pick(frame.box(2), items[1]);
    EXPECT_EQ(frame.optionTexts().hostList, "10.0.0.1 10.0.0.2");
}

// Script of a one-hop trace to the target: output written at 100 ms of fake time, exit code 0 at
// 500 ms.
FakeProcessScript Finished(const QString& target) {
    const QString out = "\r\n通过最多 30 个跃点跟踪到 " + target +
                        " 的路由:\r\n\r\n  1    <1 毫秒 " + target + "  \r\n\r\n跟踪完成。\r\n";
    return FakeProcessScript().write(100, out.toUtf8()).exitAt(500, 0);
}

FakeProcessScript Running() {
    // Writes a header and stays alive until 10,000,000 ms, so it is still running whenever the
    // tests look.
    return FakeProcessScript().write(100, "\r\nheader\r\n").exitAt(10'000'000, 0);
}

// A trace over the fakes shown in a real results pane, wired as the window wires it.
class TraceJumpListTest : public ::testing::Test, protected testing::EngineRig {
  protected:
    TraceJumpListTest() {
        // The pane reports scrolls to the run and the run answers with rowsChanged, so a scroll
        // comes back to the pane as new rows.
        QObject::connect(&run, &TraceRun::jumpControlsShown, &jump, &TraceJumpList::setShown);
        QObject::connect(&run, &TraceRun::rowsChanged, &pane,
                         [this](const QStringList& rows, qint64 first, qint64 total) {
                             // First and total arrive as qint64 and are narrowed to int for the
                             // pane.
                             pane.showTextRows(rows, int(first), int(total));
                         });
        QObject::connect(&pane, &ResultsPane::textRowsScrolled, &run, &TraceRun::showFromRow);
        pane.show();
    }

    void startThree() {
        // Scripts are taken in start order: the first target finishes and the other two keep
        // running.
        runner.addScript(Finished("10.0.0.1"));
        runner.addScript(Running());
        runner.addScript(Running());
        request = TargetRequest{};
        request.hasCurrentItem = true;
        // Entries are "title,address"; the expected titles below show that the leading letter is
        // not part of the title.
        request.selectedEntries = {"AOne,10.0.0.1", "ATwo,10.0.0.2", "AThree,10.0.0.3"};
        ASSERT_EQ(run.CommandTracert_Click(request, {}), StartResult::Starting);
        // After 1000 ms the first script has exited at 500 ms while the others still wait, which
        // the asserts check.
        clock.advance(1000);
        ASSERT_TRUE(run.records()[0].done);
        ASSERT_FALSE(run.records()[1].done);
    }
    QStringList listed() const {
        QStringList items;
        for (int i = 0; i < jump.list()->count(); ++i)
            items << jump.list()->item(i)->text();
        return items;
    }
    // Centre of an item in viewport coordinates, the frame the mouse helper sends its events in.
    QPoint itemCentre(int row) const {
        return jump.list()->visualItemRect(jump.list()->item(row)).center();
    }
    void mouse(QEvent::Type type, QPoint at) {
        QWidget* viewport = jump.list()->viewport();
        // Moves carry no button; a press holds the left button, and a release names it with
        // nothing held, as real events do.
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        const Qt::MouseButtons held = type == QEvent::MouseButtonPress ? button : Qt::NoButton;
        QMouseEvent event(type, at, viewport->mapToGlobal(at), button, held, Qt::NoModifier);
        QCoreApplication::sendEvent(viewport, &event);
    }

    FakeProcessRunner runner{clock};
    // The run gets the rig's runner, clock, prompts and resolver, the shared state, a folder path
    // ending in a slash, and the tracert program path.
    TraceRun run{{runner, clock, prompts, resolver},
                 state,
                 folder.path() + "/",
                 QStringLiteral("/opt/sondrel/tracert")};
    ResultsPane pane{test, state};
    // The jump list is parented to the pane, so its buttons and list are placed in pane
    // coordinates.
    TraceJumpList jump{run, &pane};
};

TEST_F(TraceJumpListTest, ButtonsDropTheirListsAtTheirPlaces) {
    EXPECT_FALSE(jump.caption()->isVisible());
    EXPECT_FALSE(jump.button(0)->isVisible());
    startThree();
    // The pane's own jump caption is the one shown.
    EXPECT_EQ(pane.findChildren<QLabel*>("LabelTittle_3").size(), 1);
    // The jump list borrows the pane's title label 3 instead of making its own, so only one label
    // of that name exists.
    EXPECT_EQ(jump.caption(), pane.title(3));
    EXPECT_EQ(jump.caption()->text(), "跳转到主机：");
    EXPECT_TRUE(jump.caption()->isVisible());
    EXPECT_EQ(jump.button(0)->objectName(), "CmdJumpTo_0");
    EXPECT_EQ(jump.button(1)->objectName(), "CmdJumpTo_1");
    EXPECT_TRUE(jump.button(1)->isVisible());
    EXPECT_FALSE(jump.list()->isVisible());

    // With trace 0 done and traces 1 and 2 running, button 0 lists targets 1 and 2, and button 1
    // lists target 0.
    jump.button(0)->click();
    EXPECT_EQ(jump.list()->objectName(), "TraceIP");
    EXPECT_TRUE(jump.list()->isVisible());
    EXPECT_EQ(listed(), QStringList({TraceJumpText("Two", 1), TraceJumpText("Three", 2)}));
    // The list drops below its button: x is 7005 twips for button 0 and 8150 for button 1, y is
    // 360 for both.
    EXPECT_EQ(jump.list()->pos(), QPoint(Twips(7005), Twips(360)));

    jump.button(1)->click();
    EXPECT_EQ(listed(), QStringList({TraceJumpText("One", 0)}));
    EXPECT_EQ(jump.list()->pos(), QPoint(Twips(8150), Twips(360)));

    // hidePopup hides only the list; the buttons stay.
    jump.hidePopup();
    EXPECT_FALSE(jump.list()->isVisible());
    jump.button(1)->click();
    jump.setShown(false);  // a new start hides the controls and the list with them
    EXPECT_FALSE(jump.list()->isVisible());
    EXPECT_FALSE(jump.button(0)->isVisible());
    EXPECT_FALSE(jump.caption()->isVisible());
}

TEST_F(TraceJumpListTest, PointerSelectsAndTellsTheTitleAndAClickShowsTheTarget) {
    startThree();
    jump.button(0)->click();
    // Hovering moves the current row and sets the list's tooltip to that row's title.
    mouse(QEvent::MouseMove, itemCentre(1));
    EXPECT_EQ(jump.list()->currentRow(), 1);
    EXPECT_EQ(jump.list()->toolTip(), "Three");
    mouse(QEvent::MouseMove, itemCentre(0));
    EXPECT_EQ(jump.list()->currentRow(), 0);
    EXPECT_EQ(jump.list()->toolTip(), "Two");
    const QRect last = jump.list()->visualItemRect(jump.list()->item(1));
    mouse(QEvent::MouseMove, QPoint(5, last.bottom() + 10));
    EXPECT_EQ(jump.list()->currentRow(), 1);  // below the items: the last one

    // A press and release on row 1, "Three", closes the list and scrolls the run to trace 2.
    mouse(QEvent::MouseButtonPress, itemCentre(1));
    mouse(QEvent::MouseButtonRelease, itemCentre(1));
    EXPECT_FALSE(jump.list()->isVisible());
    // Each trace takes its lines plus one row, so trace 2 starts at lineCount of 0, plus 1, plus
    // lineCount of 1, plus 1.
    EXPECT_EQ(run.firstShownRow(), run.records()[0].lineCount + 1 + run.records()[1].lineCount + 1);
    // The pane's first row then shows the first line of the third trace.
    EXPECT_EQ(pane.row(ResultsPane::AddressColumn, 0)->text(), run.records()[2].line(0));
}

// A title holding an IPv6 address is shown whole: the list grows to the left of its button,
// its right edge where it always is; titles of IPv4 targets keep the usual list.
TEST_F(TraceJumpListTest, ATitleWithAnIpv6AddressWidensTheListToTheLeft) {
    const QString title = QStringLiteral("路由器 fd77:ffff:ffff:ffff:ffff:ffff:ffff:ffff%eth0");
    runner.addScript(Finished("10.0.0.1"));
    runner.addScript(Running());
    request = TargetRequest{};
    request.hasCurrentItem = true;
    request.selectedEntries = {"A" + title + ",10.0.0.1", "ATwo,10.0.0.2"};
    ASSERT_EQ(run.CommandTracert_Click(request, {}), StartResult::Starting);
    clock.advance(1000);
    jump.button(0)->click();
    // The IPv4 title gets the usual 3000-twip list at button 0's place.
    const QRect usual = jump.list()->geometry();
    EXPECT_EQ(usual.topLeft(), QPoint(Twips(7005), Twips(360)));
    EXPECT_EQ(usual.width(), Twips(3000));

    jump.button(1)->click();
    ASSERT_EQ(listed(), QStringList{TraceJumpText(title, 0)});
    const QRect wide = jump.list()->geometry();
    // Width the title needs in the list's font; both the list and its item must be wider than
    // this.
    const int needed = jump.list()->fontMetrics().horizontalAdvance(title);
    EXPECT_GT(wide.width(), needed);
    // The right edge stays at 8150 + 3000 twips, where a usual list at button 1 would end; only
    // the left edge moves, and it may not go below 0.
    EXPECT_EQ(wide.x() + wide.width(), Twips(8150) + Twips(3000));
    EXPECT_GE(wide.x(), 0);
    EXPECT_GT(jump.list()->visualItemRect(jump.list()->item(0)).width(), needed);
}

// Builds count lines shaped like tracert hops, line i naming 10.0.0.i, so two calls give equal
// lists.
QStringList Lines(int count) {
    QStringList lines;
    for (int i = 0; i < count; ++i)
        lines << QStringLiteral("  %1    <1 ms  10.0.0.%1").arg(i);
    return lines;
}

class TextRowsTest : public ::testing::Test, protected testing::EngineRig {
  protected:
    QLabel* cell(ResultsPane::Column column, int item) const { return pane.row(column, item); }
    QScrollBar* bar() const { return pane.scrollBar(); }
    ResultsPane pane{test, state};
};

TEST_F(TextRowsTest, RowsFillTheWideColumnAndTheBarAsksForOtherRows) {
    pane.show();
    pane.ResetForTest();
    // Twenty lines starting at row 0, out of 45 rows in total.
    pane.showTextRows(Lines(20), 0, 45);
    EXPECT_TRUE(pane.textRowsShown());
    for (int item = 0; item < 20; ++item) {
        EXPECT_EQ(cell(ResultsPane::AddressColumn, item)->text(), Lines(20)[item]);
        // In text mode only the address column shows; the other four columns are hidden on every
        // row.
        for (auto hidden : {ResultsPane::TypeColumn, ResultsPane::DetailColumn,
                            ResultsPane::HeadingColumn, ResultsPane::ValueColumn})
            EXPECT_FALSE(cell(hidden, item)->isVisible()) << hidden << " " << item;
    }
    const QRect wide = cell(ResultsPane::AddressColumn, 3)->geometry();
    // The address column widens to at least 8000 twips and ends left of the scroll bar.
    EXPECT_GE(wide.width(), Twips(8000));
    EXPECT_LE(wide.right(), bar()->x());
    // The maximum is the total minus the twenty rows: 45 - 20 = 25.
    EXPECT_EQ(bar()->maximum(), 25);
    EXPECT_EQ(bar()->value(), 0);

    QList<int> scrolled;
    QObject::connect(&pane, &ResultsPane::textRowsScrolled,
                     [&scrolled](int first) { scrolled << first; });
    bar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    bar()->triggerAction(QAbstractSlider::SliderPageStepAdd);
    bar()->triggerAction(QAbstractSlider::SliderToMaximum);
    // One step gives 1, a page of twenty from 1 gives 21, and the end gives 25; each action emits
    // the new first row.
    EXPECT_EQ(scrolled, QList<int>({1, 21, 25}));

    // The last rows of a trace: fewer lines than rows, the bar at their place.
    pane.showTextRows(Lines(5), 40, 45);
    EXPECT_EQ(cell(ResultsPane::AddressColumn, 4)->text(), Lines(5)[4]);
    EXPECT_EQ(cell(ResultsPane::AddressColumn, 5)->text(), "");
    // First row 40 lies beyond the maximum, so the bar sits at 25; rows 5 to 19 are blank.
    EXPECT_EQ(bar()->value(), 25);
    EXPECT_EQ(cell(ResultsPane::AddressColumn, 19)->text(), "");

    // A short trace leaves the bar at rest.
    pane.showTextRows(Lines(12), 0, 12);
    // Twelve rows fit in twenty, so the maximum is 0.
    EXPECT_EQ(bar()->maximum(), 0);
}

TEST_F(TextRowsTest, APingTestAfterTextRowsGetsItsLayoutAndScrollingBack) {
    pane.show();
    // Geometry and font of the ping layout, recorded before text rows replace it.
    const QRect pingPlace = cell(ResultsPane::AddressColumn, 0)->geometry();
    const QFont pingFace = cell(ResultsPane::AddressColumn, 0)->font();
    pane.showTextRows(Lines(20), 0, 60);

    int scrolled = 0;
    QObject::connect(&pane, &ResultsPane::textRowsScrolled, [&scrolled] { ++scrolled; });
    params.setText(ParameterBox::Interval, QStringLiteral("10"));
    params.setText(ParameterBox::Times, QStringLiteral("100"));
    params.setText(ParameterBox::RepIP, QStringLiteral("1"));
    request = TargetRequest{};
    request.manualSingle = QStringLiteral("127.0.0.1");
    ASSERT_EQ(test.CommandStart_Click(request), StartResult::Starting);
    clock.runUntilIdle();
    ASSERT_EQ(test.records().index(), 100);

    EXPECT_FALSE(pane.textRowsShown());
    EXPECT_EQ(cell(ResultsPane::AddressColumn, 0)->geometry(), pingPlace);
    EXPECT_EQ(cell(ResultsPane::AddressColumn, 0)->font().family(), pingFace.family());
    EXPECT_TRUE(cell(ResultsPane::TypeColumn, 0)->isVisible());
    EXPECT_TRUE(cell(ResultsPane::DetailColumn, 0)->isVisible());
    EXPECT_TRUE(cell(ResultsPane::HeadingColumn, 0)->isVisible());

    // Back in ping mode the bar no longer emits textRowsScrolled, and row 0 shows the first record
    // numbered "1.".
    bar()->triggerAction(QAbstractSlider::SliderToMinimum);
    EXPECT_EQ(scrolled, 0);
    EXPECT_EQ(cell(ResultsPane::TypeColumn, 0)->text(), "1.");
}

}  // namespace
}  // namespace sondrel
