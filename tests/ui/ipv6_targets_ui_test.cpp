/*
 * Checks that the target list window accepts and shows IPv6 addresses in the single and group
 * entry dialogs, in the list itself and in the manual box. Each test writes a list file and opens
 * the window, then drives the dialogs through DialogScript steps that run in order, checking the
 * status line, the prompts and the stored entries.
 */
#include <QPlainTextEdit>
#include <QScrollBar>

#include "target_list_driver.h"
#include "targets/target_request.h"

namespace sondrel {
namespace {

using testing::Child;
using testing::Click;
using testing::ClickOn;
using testing::DialogScript;
using testing::StatusOf;
using testing::TypeAtFocus;
using testing::TypeInto;

// An address with a zone, used both as a title and as an address, wide enough to overflow a list
// item.
const QString LongTitle = QStringLiteral("ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff%000000000000001");

class Ipv6TargetsUiTest : public testing::TargetListWindow {
  protected:
    // Whether the item's whole text fits its own rectangle in the list.
    bool shownWhole(int row) {
        QListWidgetItem* item = listIP()->item(row);
        const int textWidth = listIP()->fontMetrics().horizontalAdvance(item->text());
        // True when the item's rectangle is at least as wide as its text's pixel advance in the
        // list font.
        return listIP()->visualItemRect(item).width() >= textWidth;
    }
};

TEST_F(Ipv6TargetsUiTest, TheHostBoxOfTheSingleDialogTakesAnIpv6Address) {
    writeList({"Alocal,127.0.0.1"});
    open();
    DialogScript script{
        [&](QDialog* d) {
            ClickOn(Child(d, "Option1_1"));
            // The input mixes case and has a zero group; the status and the list below expect the
            // lower-case, compressed form 2001:db8::10.
            TypeInto(d, "Text2", "2001:DB8:0::0010");
            testing::PressReturn(Child(d, "Text2"));
        },
        [&](QDialog* d) {
            EXPECT_EQ(StatusOf(d), QStringLiteral("'2001:db8::10,2001:db8::10' 已添加到列表中."));
            EXPECT_EQ(listIP()->currentItem()->text(), QStringLiteral("2001:db8::10"));
            // A zone that names no interface is refused like a bad dotted address.
            TypeInto(d, "TextTittle", "link");
            Child<QLineEdit>(d, "Text2")->clear();
            TypeInto(d, "Text2", "fe80::1%no-such-if9");
            Click(d, "Command1");
            // Exactly one prompt appears, and the final entries show the list was left unchanged.
            ASSERT_EQ(prompts.shown.size(), 1);
            EXPECT_EQ(prompts.shown[0].text, QStringLiteral("IP 输入无效，请检查。"));
            prompts.clear();
            Click(d, "Command2");
        },
    };
    script.run([&] { trigger("mnuAddS"); });
    // The single entry is stored as A, the title, a comma and the address; it comes before the
    // entry written first.
    EXPECT_EQ(entries(), (QStringList{"A2001:db8::10,2001:db8::10", "Alocal,127.0.0.1"}));
}

TEST_F(Ipv6TargetsUiTest, TheMemberBoxOfTheGroupDialogTakesIpv6Members) {
    writeList({"Alocal,127.0.0.1"});
    open();
    DialogScript script{
        [&](QDialog* d) {
            auto* members = Child<QPlainTextEdit>(d, "TextIPs");
            members->setFocus(Qt::MouseFocusReason);
            // Members go one per line; a text in parentheses after an address stays part of the
            // member, as the stored entry shows.
            TypeAtFocus(d, "fd77:2::10 (lab)");
            testing::PressReturn(members);
            TypeAtFocus(d, "fe80::1%lo");
            testing::PressReturn(members);
            // The third member is invalid, and the refusal prompt names it.
            TypeAtFocus(d, "fd77::zz");
            Click(d, "Command1");
            ASSERT_EQ(prompts.shown.size(), 1);
            EXPECT_EQ(prompts.shown[0].text, QStringLiteral(" IP 项无效'fd77::zz'.   "));
            prompts.clear();
            // fd77::zz has 8 characters, and these 8 backspaces remove all of them.
            testing::Backspace(members, 8);
            testing::Backspace(members, 1);  // the line break before it
            TypeInto(d, "TextTittle", "v6");
            Click(d, "Command1");
        },
        [&](QDialog* d) {
            EXPECT_EQ(StatusOf(d), QStringLiteral("'v6' 已添加到列表中."));
            Click(d, "Command2");
        },
    };
    script.run([&] { trigger("mnuAddG"); });
    // Group entries are stored as B, the title, then the members joined by commas.
    EXPECT_TRUE(entries().contains(QStringLiteral("Bv6,fd77:2::10 (lab),fe80::1%lo")))
        << entries().join('|').toStdString();
}

TEST_F(Ipv6TargetsUiTest, TheListShowsAnIpv6TitleWholeAndScrollsSideways) {
    writeList({"Aa,127.0.0.1", "A" + LongTitle + "," + LongTitle});
    open();
    ASSERT_EQ(titles(), (QStringList{"a", LongTitle}));
    EXPECT_TRUE(shownWhole(1));
    // The horizontal scroll bar has a range, so the long title can be scrolled into view, and the
    // tooltip repeats it in full.
    EXPECT_GT(listIP()->horizontalScrollBar()->maximum(), 0);
    EXPECT_EQ(listIP()->item(1)->toolTip(), LongTitle);

    // A list without IPv6 titles keeps its one item size.
    window.reset();
    // The reset above drops the first window, so open builds a new one on this short list.
    writeList({"Aa,127.0.0.1", "Ab,127.0.0.2"});
    open();
    // Without IPv6 titles the list keeps uniform item sizes and right elision.
    EXPECT_TRUE(listIP()->uniformItemSizes());
    EXPECT_EQ(listIP()->textElideMode(), Qt::ElideRight);
}

TEST_F(Ipv6TargetsUiTest, TheManualBoxTakesAnIpv6Address) {
    writeList({"Alocal,127.0.0.1"});
    open();
    // The space inside the address goes when the focus leaves the box, but the upper case is kept.
    typeTarget(QStringLiteral("FD77:2 ::10"));
    button("CommandStart")->setFocus(Qt::TabFocusReason);  // leaving removes the spaces
    EXPECT_EQ(textPing()->text(), QStringLiteral("FD77:2::10"));
    const TargetRequest request = window->targetList().targetRequest();
    ExpandedTargets targets;
    // Expansion turns the request into the lower-case fd77:2::10 for both probing and display, and
    // no name lookup is asked for.
    ExpandTargetRequest(targets, request, {});
    EXPECT_EQ(targets.targetIP(), QStringList{"fd77:2::10"});
    EXPECT_EQ(targets.targetShow(), QStringList{"fd77:2::10"});
    EXPECT_TRUE(resolver.asked.isEmpty());
}

}  // namespace
}  // namespace sondrel
