/*
 * Checks the target list panel of the main window: its placement in twips, the selection summary
 * and select-all box, the members popup for group and range entries, maximising the list, the
 * manual target box, and how selections turn into probes, command lines and a default list.
 * TargetListPanelTest writes the loopback list before opening the window, so in its tests row 0 is
 * local, row 2 the group grp and row 3 the range rng. Runs use the fixture's fake echo, clock and
 * prompts, so runToTheEnd and runUntilIdle finish them without waiting.
 */
#include <QAction>
#include <QToolButton>

#include "common/ui/twips.h"
#include "engine/test_parameters.h"
#include "target_list_driver.h"

namespace sondrel {
namespace {

using testing::ClickOn;
using testing::LoopbackList;
using testing::PressKey;
using testing::TargetListWindow;

class TargetListPanelTest : public TargetListWindow {
  protected:
    void SetUp() override {
        // The list file must exist before open(), since the window reads it while it is built.
        writeList(LoopbackList);
        open();
    }
    QRect placeOf(const QString& name) const {
        QWidget* w = find(name);
        // Mapped into the central widget so nested widgets compare directly with TwipsRect values
        // given in that frame.
        return QRect(w->mapTo(window->centralWidget(), QPoint(0, 0)), w->size());
    }
    QWidget* popup() const { return find("PictureShowIP"); }
    QStringList popupMembers() const {
        QStringList out;
        auto* list = find<QListWidget>("TextShowIPs");
        for (int i = 0; i < list->count(); ++i)
            out << list->item(i)->text();
        return out;
    }
    void pointerOver(const QString& name) {
        // A synthetic Enter event runs the hover handling without moving the real pointer.
        QEvent enter(QEvent::Enter);
        QApplication::sendEvent(find(name), &enter);
    }
};

TEST_F(TargetListPanelTest, PanelShowsTheTitlesInTableOrderWithItsButtons) {
    EXPECT_EQ(titles(), QStringList({"local", "loop2", "grp", "rng"}));
    // In MultiSelection each click toggles its row, which is why the tests clear rows by clicking
    // them again.
    EXPECT_EQ(listIP()->selectionMode(), QAbstractItemView::MultiSelection);
    // The panel sits 240 by 485 twips from the central widget's corner, 4095 wide and 1695 high.
    EXPECT_EQ(placeOf("Picture1_0"), TwipsRect(240, 485, 4095, 1695));
    EXPECT_EQ(find("ListIP")->height(), Twips(1605));
    EXPECT_EQ(placeOf("CheckReset").topLeft(), TwipsRect(190, 170, 0, 0).topLeft());
    EXPECT_EQ(find<QLabel>("Label1_1")->text(), QStringLiteral("选择要测试的 1 个或更多 IP："));
    const struct {
        const char* name;
        const char* caption;
        const char* tip;
    } buttons[] = {{"CommandAdd_0", "添加S", "添加单个 IP 或 URL"},
                   {"CommandAdd_1", "添加G", "添加一组 IP 地址"},
                   {"CommandAdd_2", "添加R", "添加一个范围内的 IP 地址"},
                   {"CommandAdd_3", "编辑", "编辑选择项目"},
                   {"CommandAdd_4", "删除", "删除入围项目"}};
    // Each button's top must be at or below the last one's bottom, so the five keep their order
    // and never overlap.
    int previousBottom = 0;
    for (const auto& b : buttons) {
        EXPECT_EQ(button(b.name)->text(), QString::fromUtf8(b.caption));
        EXPECT_EQ(button(b.name)->toolTip(), QString::fromUtf8(b.tip));
        // At the right of the list, from top to bottom, inside the panel.
        const QRect place = placeOf(b.name);
        EXPECT_GT(place.left(), placeOf("ListIP").right()) << b.name;
        EXPECT_GE(place.top(), previousBottom) << b.name;
        EXPECT_TRUE(placeOf("Picture1_0").contains(place)) << b.name;
        previousBottom = place.bottom();
    }
    EXPECT_EQ(button("Picture1_1")->toolTip(), QStringLiteral("最大限度地 IP 列表框"));
    EXPECT_EQ(button("Picture1_2")->toolTip(), QStringLiteral("最小化 IP 列表框"));
    EXPECT_TRUE(find("Picture1_1")->isVisible());
    // Only one of the maximise and restore buttons is shown at a time; at start the list is not
    // maximised.
    EXPECT_FALSE(find("Picture1_2")->isVisible());
    EXPECT_FALSE(popup()->isVisible());
}

TEST_F(TargetListPanelTest, ClicksKeepTheSelectionSummaryAndTheSelectAllBox) {
    clickItem(0);
    clickItem(1);
    clickItem(3);
    // Three of four rows selected check the select-all box, as the next lines show.
    EXPECT_EQ(selectedRows(), QList<int>({0, 1, 3}));
    EXPECT_EQ(textPing()->text(), QStringLiteral("己选定3项目"));
    EXPECT_TRUE(checkReset()->isChecked());
    // Clearing the selection shows the current item's title and clears the box.
    clickItem(0);
    clickItem(1);
    clickItem(3);
    EXPECT_TRUE(selectedRows().isEmpty());
    // After the toggles row 3 is still current, so its title replaces the count.
    EXPECT_EQ(textPing()->text(), "rng");
    EXPECT_FALSE(checkReset()->isChecked());

    // The operator's click on the box selects or deselects everything.
    ClickOn(checkReset());
    // All four rows are selected and the focus goes to the target box.
    EXPECT_EQ(selectedRows(), QList<int>({0, 1, 2, 3}));
    EXPECT_EQ(textPing()->text(), QStringLiteral("己选定4项目"));
    EXPECT_TRUE(find("Text402")->hasFocus());
    ClickOn(checkReset());
    EXPECT_TRUE(selectedRows().isEmpty());
    EXPECT_FALSE(checkReset()->isChecked());

    // Keys that move or toggle an item count as clicks.
    testing::SendKey(listIP(), Qt::Key_Up, QString());
    // Up from current row 3 makes row 2 current without selecting it; its title is shown.
    EXPECT_EQ(textPing()->text(), "grp");
    testing::SendKey(listIP(), Qt::Key_Space, " ");
    EXPECT_EQ(selectedRows(), QList<int>({2}));
    EXPECT_EQ(textPing()->text(), QStringLiteral("己选定1项目"));
}

TEST_F(TargetListPanelTest, ResetMenuClearsTheSelectionWithoutTheBoxReacting) {
    clickItem(0);
    clickItem(2);  // the group: its members are shown
    ASSERT_TRUE(popup()->isVisible());
    ASSERT_TRUE(checkReset()->isChecked());
    // The focus is moved first so that the menu can be seen to leave it in place.
    button("CommandStart")->setFocus(Qt::OtherFocusReason);
    trigger("mnuReset");
    EXPECT_TRUE(selectedRows().isEmpty());
    EXPECT_FALSE(checkReset()->isChecked());
    // The box's own handler would have hidden the popup and moved the focus.
    EXPECT_TRUE(popup()->isVisible());
    EXPECT_TRUE(button("CommandStart")->hasFocus());
}

TEST_F(TargetListPanelTest, MembersPopupShowsGroupsAndRangesAtTheirHeights) {
    clickItem(2);
    ASSERT_TRUE(popup()->isVisible());
    EXPECT_EQ(find<QLabel>("TextShowIPsT")->text(), QStringLiteral("当前选定 IP 组："));
    EXPECT_EQ(find<QLabel>("TextShowIPsT2")->text(), "grp");
    EXPECT_EQ(popupMembers(), QStringList({"127.0.0.3", "127.0.0.4 (four)"}));
    // The popup's height for this two-member group is 3 × 190 + 1200 = 1770 twips; the range below
    // uses a fixed 1700.
    EXPECT_EQ(placeOf("PictureShowIP"), TwipsRect(180, 2816, 3315, 3 * 190 + 1200));
    clickItem(3);
    EXPECT_EQ(find<QLabel>("TextShowIPsT")->text(), QStringLiteral("当前选定 IP 范围："));
    EXPECT_EQ(find<QLabel>("TextShowIPsT2")->text(), "rng");
    // A range shows an empty line and then its bounds as written in the list, 7 before 5.
    EXPECT_EQ(popupMembers(), QStringList({"", QStringLiteral("127.0.0.7  -  127.0.0.5")}));
    EXPECT_EQ(popup()->height(), Twips(1700));
    // A click on the range replaced the group's contents in the same popup instead of opening
    // another.
    clickItem(0);  // a single entry hides it
    EXPECT_FALSE(popup()->isVisible());
    clickItem(2);
    // Command18 closes the popup.
    ClickOn(find("Command18"));
    EXPECT_FALSE(popup()->isVisible());
}

TEST_F(TargetListPanelTest, EveryProbeHidesTheMembersPopup) {
    clickItem(2);
    ASSERT_TRUE(popup()->isVisible());
    button("CommandStart")->click();
    clock.runUntilIdle();
    // The group is expanded, so the first probe goes to its first member.
    EXPECT_EQ(echo.sentAddresses().value(0), "127.0.0.3");
    EXPECT_FALSE(popup()->isVisible());
}

TEST_F(TargetListPanelTest, LargeGroupPopupStopsAtItsLimit) {
    QStringList members;
    for (int i = 1; i <= 40; ++i)
        members << QStringLiteral("127.0.1.%1").arg(i);
    // The window is destroyed first so that open() reads the new list file.
    window.reset();
    writeList({"Bbig," + members.join(',')});
    open();
    clickItem(0);
    // With forty members the height stops at 5405 twips, yet every member is still listed.
    EXPECT_EQ(popup()->height(), Twips(5405));
    EXPECT_EQ(popupMembers(), members);
}

TEST_F(TargetListPanelTest, ClickingAGroupMemberTestsItAlone) {
    oneRound();
    QListWidget* members = find<QListWidget>("TextShowIPs");
    clickItem(2);
    // With a row selected the box is checked and a click on a member changes nothing, so the count
    // stays.
    clickRow(members, 1);
    // With the select-all box checked the member is not taken.
    EXPECT_EQ(textPing()->text(), QStringLiteral("己选定1项目"));
    clickItem(2);  // still current and shown, no longer selected
    ASSERT_FALSE(checkReset()->isChecked());
    ASSERT_TRUE(popup()->isVisible());
    // With the box unchecked the member becomes the manual target: its address without its label,
    // the list emptied of selection and current row.
    clickRow(members, 1);
    EXPECT_EQ(textPing()->text(), "127.0.0.4");
    EXPECT_TRUE(selectedRows().isEmpty());
    EXPECT_EQ(listIP()->currentRow(), -1);
    PressKey(Qt::Key_F5);
    runToTheEnd();
    EXPECT_EQ(echo.sentAddresses(), QStringList({"127.0.0.4"}));
    // The lines of a range are not targets.
    clickItem(3);
    // The second click deselects the range but keeps it current and shown.
    clickItem(3);
    ASSERT_EQ(textPing()->text(), "rng");
    clickRow(members, 1);
    // Range lines are ignored: the summary and the current row stay on rng.
    EXPECT_EQ(textPing()->text(), "rng");
    EXPECT_EQ(listIP()->currentRow(), 3);
}

TEST_F(TargetListPanelTest, MaximiseAndRestoreAndThePointerOverTheResults) {
    clickItem(2);
    // Maximising hides the members; the list grows to 7000 twips and its panel to 7090, keeping
    // the 90-twip margin of 1605 and 1695.
    ClickOn(button("Picture1_1"));
    EXPECT_EQ(find("ListIP")->height(), Twips(7000));
    EXPECT_EQ(find("Picture1_0")->height(), Twips(7090));
    EXPECT_FALSE(find("Picture1_1")->isVisible());
    EXPECT_TRUE(find("Picture1_2")->isVisible());
    EXPECT_FALSE(popup()->isVisible());
    // In front of the lower band.
    const QPoint lowerBand = TwipsRect(1000, 4000, 0, 0).topLeft();
    // The hit test at 1000 by 4000 twips finds a widget of the panel, so the panel is stacked over
    // what lies there.
    EXPECT_TRUE(find("Picture1_0")->isAncestorOf(window->centralWidget()->childAt(lowerBand)));
    // While maximised a click shows no members.
    clickItem(3);
    EXPECT_FALSE(popup()->isVisible());
    ClickOn(button("Picture1_2"));
    EXPECT_EQ(find("ListIP")->height(), Twips(1605));
    EXPECT_EQ(find("Picture1_0")->height(), Twips(1695));
    EXPECT_TRUE(find("Picture1_1")->isVisible());
    EXPECT_FALSE(find("Picture1_2")->isVisible());

    // The pointer over an address row restores; over a detail row or a strip it also hides
    // the members.
    ClickOn(button("Picture1_1"));
    // Over an address row the maximised list is restored.
    pointerOver("sIP_3");
    EXPECT_EQ(find("ListIP")->height(), Twips(1605));
    EXPECT_TRUE(find("Picture1_1")->isVisible());
    clickItem(2);
    ASSERT_TRUE(popup()->isVisible());
    // Restored, the address row leaves a shown popup alone, while the detail row sIP2_3 hides it.
    pointerOver("sIP_3");
    EXPECT_TRUE(popup()->isVisible());
    pointerOver("sIP2_3");
    EXPECT_FALSE(popup()->isVisible());
    for (const char* strip : {"Label1_18", "Label1_19"}) {
        clickItem(2);
        ASSERT_TRUE(popup()->isVisible());
        pointerOver(strip);
        EXPECT_FALSE(popup()->isVisible()) << strip;
        ClickOn(button("Picture1_1"));
        // Each strip also restores a maximised panel to 1695 twips.
        pointerOver(strip);
        EXPECT_EQ(find("Picture1_0")->height(), Twips(1695)) << strip;
    }
}

TEST_F(TargetListPanelTest, ActivationOffersTheMaximiseButtonAndKeepsTheSize) {
    ClickOn(button("Picture1_1"));
    // WindowUnblocked is what a window receives when a modal dialog over it closes; it offers
    // maximise again but leaves the panel at 7090 twips.
    QEvent unblocked(QEvent::WindowUnblocked);
    QApplication::sendEvent(window.get(), &unblocked);
    EXPECT_TRUE(find("Picture1_1")->isVisible());
    EXPECT_FALSE(find("Picture1_2")->isVisible());
    EXPECT_EQ(find("Picture1_0")->height(), Twips(7090));
}

TEST_F(TargetListPanelTest, ManualBoxTakesOverFromTheList) {
    clickItem(1);
    clickItem(2);
    ASSERT_TRUE(popup()->isVisible());
    // Focusing the manual box clears the list's selection, current row, popup and box.
    textPing()->setFocus(Qt::MouseFocusReason);
    EXPECT_EQ(textPing()->text(), "");  // the summary gives way
    EXPECT_TRUE(selectedRows().isEmpty());
    EXPECT_EQ(listIP()->currentRow(), -1);
    EXPECT_FALSE(popup()->isVisible());
    EXPECT_FALSE(checkReset()->isChecked());
    // Left empty, the first item becomes current; a typed target stays.
    find("Text402")->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(listIP()->currentRow(), 0);
    EXPECT_TRUE(selectedRows().isEmpty());
    typeTarget("127.0.0.9");
    find("Text402")->setFocus(Qt::TabFocusReason);
    // A typed target keeps the list without a current row, and the run sends only that address.
    EXPECT_EQ(listIP()->currentRow(), -1);
    oneRound();
    PressKey(Qt::Key_F5);
    runToTheEnd();
    EXPECT_EQ(echo.sentAddresses(), QStringList({"127.0.0.9"}));
}

TEST_F(TargetListPanelTest, StartRunsTheSelectedEntriesInListOrder) {
    oneRound();
    clickItem(3);
    clickItem(0);
    clickItem(2);
    PressKey(Qt::Key_F5);
    runToTheEnd();
    // Rows 3, 0 and 2 were clicked in that order but run in list order; the range is probed from 7
    // down to 5, as written.
    EXPECT_EQ(echo.sentAddresses(), QStringList({"127.0.0.1", "127.0.0.3", "127.0.0.4", "127.0.0.7",
                                                 "127.0.0.6", "127.0.0.5"}));
    EXPECT_EQ(window->pingTest().targets().targetTitle().mid(0, 3),
              QStringList({"local", "", "four"}));
}

TEST_F(TargetListPanelTest, StartWithOnlyACurrentItemRunsAndSelectsIt) {
    oneRound();
    clickItem(1);
    clickItem(1);  // current, not selected
    ASSERT_TRUE(selectedRows().isEmpty());
    // Start with nothing selected selects the current row and runs it.
    ClickOn(button("CommandStart"));
    EXPECT_EQ(selectedRows(), QList<int>({1}));
    runToTheEnd();
    EXPECT_EQ(echo.sentAddresses(), QStringList({"127.0.0.2"}));
}

TEST_F(TargetListPanelTest, AfterARunTheCurrentEntryIsShownAgain) {
    oneRound();
    clickItem(2);
    ASSERT_TRUE(popup()->isVisible());
    PressKey(Qt::Key_F5);
    // Starting hides the popup, and clicks during the run show no members.
    EXPECT_FALSE(popup()->isVisible());
    clickItem(3);  // no members while the test runs
    EXPECT_FALSE(popup()->isVisible());
    runToTheEnd();
    // After the run the current entry, the range, is shown again and the summary counts rows 2 and
    // 3.
    EXPECT_TRUE(popup()->isVisible());
    EXPECT_EQ(find<QLabel>("TextShowIPsT2")->text(), "rng");
    EXPECT_EQ(textPing()->text(), QStringLiteral("己选定2项目"));
}

TEST_F(TargetListPanelTest, CommandLinePositionsSelectEntriesAndTheBuilderWritesThem) {
    window.reset();
    // The slash-separated positions select rows 0 and 2; the empty field between them selects
    // nothing. The fields after the semicolons are the run's parameters.
    open(QStringLiteral("/0//2/;1000 毫秒;32  字节;500 毫秒;1;1"));
    window->ApplyCommandLine();
    EXPECT_EQ(selectedRows(), QList<int>({0, 2}));
    runToTheEnd();
    EXPECT_EQ(echo.sentAddresses(), QStringList({"127.0.0.1", "127.0.0.3", "127.0.0.4"}));

    // The builder writes the selected positions; a run of the built text selects them again.
    clickItem(2);
    clickItem(3);
    // The builder's dialog is rejected, but builtCommandLine keeps the text it built.
    testing::WhenModal([](QDialog* dialog) { dialog->reject(); });
    trigger("mnuBuildCmdLine");
    // Row 0 came from the command line, row 2 was toggled off and row 3 on, so the positions
    // written are 0 and 3.
    EXPECT_TRUE(window->builtCommandLine().contains(QStringLiteral("/0/3/;1000 毫秒;")))
        << window->builtCommandLine().toStdString();
    window.reset();
    echo.sent.clear();
    open(QStringLiteral("/0/3/9/;1000 毫秒;32  字节;500 毫秒;1;1"));  // 9 is skipped
    window->ApplyCommandLine();
    EXPECT_EQ(selectedRows(), QList<int>({0, 3}));
    runToTheEnd();
    EXPECT_EQ(echo.sentAddresses(),
              QStringList({"127.0.0.1", "127.0.0.7", "127.0.0.6", "127.0.0.5"}));
    // Position 9 has no row and raises no prompt.
    EXPECT_TRUE(prompts.shown.isEmpty()) << prompts.texts().join("|").toStdString();
}

TEST_F(TargetListPanelTest, ScanOfTheLocalSubnetOpensTheRangeDialogOrSaysThereIsNone) {
    trigger("mnuScanLocalIP");
    // The fake network has no local address yet, so only the message is shown.
    EXPECT_EQ(prompts.texts(), QStringList({NoLocalNetworkMessage}));
    network.local = "127.0.0.20";
    QStringList shown;
    // The script records the eight address boxes of the range dialog, then presses Command2.
    testing::DialogScript script{[&](QDialog* d) {
        for (const char* box : {"Combo1_0", "Combo1_1", "Combo1_2", "Combo1_3", "Combo2_0",
                                "Combo2_1", "Combo2_2", "Combo2_3"})
            shown << testing::Child<QComboBox>(d, box)->currentText();
        testing::Click(d, "Command2");
    }};
    script.run([&] { trigger("mnuScanLocalIP"); });
    EXPECT_EQ(shown, QStringList({"127", "0", "0", "0", "127", "0", "0", "255"}));
}

// No SetUp here writes a list, so the data folder starts empty.
class TargetListDefaults : public TargetListWindow {};

// A new data folder gets the default entries of the local network; nothing is run on them.
TEST_F(TargetListDefaults, NewListIsBuiltFromTheLocalNetwork) {
    network.local = "127.0.0.20";
    network.gateway = "127.0.0.1";
    network.dns = {"127.0.0.53", "127.0.0.1"};
    // The order of the aggregate must match FormTester::Services; the command line is empty.
    FormTester::Services services{echo,     resolver, clock, prompts,    folder.path() + "/",
                                  &dialogs, &network, {},    &processes, TracertProgram};
    window = std::make_unique<FormTester>(services, QString());
    const QStringList shown = titles();
    ASSERT_EQ(shown.size(), 4 + 13);
    EXPECT_EQ(shown.mid(0, 4),
              QStringList({"127.0.0.1", "127.0.0.53", DefaultPublicHost1, DefaultPublicHost2}));
    EXPECT_EQ(shown[4], QStringLiteral("IP_组群_01"));
    // The file holds one line more than the 17 entries, 18 in all.
    EXPECT_EQ(fileLines().size(), 4 + 13 + 1);
    EXPECT_TRUE(echo.sent.isEmpty());
}

}  // namespace
}  // namespace sondrel
