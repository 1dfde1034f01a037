/*
 * Tests IPv6 targets at every layer: literal classification and normalization, range bounds, and
 * the expansion of entries into probed targets. It also covers the single, group and range entry
 * dialogs, and the target list file's load and rewrite. Expansion tests resolve through a
 * FakeResolver whose `asked` list shows which texts reached it. Form tests read refusals from
 * recorded prompts. List tests write bytes into a temporary folder, load them through TargetList,
 * and compare the file after a rewrite.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "support/fake_echo.h"
#include "support/fake_local_network.h"
#include "support/recording_prompts.h"
#include "targets/entry_forms.h"
#include "targets/target_expansion.h"
#include "targets/target_list.h"

namespace sondrel {
namespace {

using testing::FakeResolver;

// The canonical form is lower case, with leading zeros dropped and the longest zero run, the first
// when tied, written as "::". A dotted tail is kept, and the zone is kept as typed. The last case
// is the longest accepted shape, and it must still fit MaxAddressTextLength.
TEST(Ipv6ClassifyTest, LiteralsComeBackCanonicalWithTheirZone) {
    struct Case {
        const char* text;
        const char* normalized;
    };
    const Case cases[] = {
        {"2001:db8::10", "2001:db8::10"},
        {"2001:DB8::10", "2001:db8::10"},
        {"2001:0db8:0000:0000:0000:0000:0000:0010", "2001:db8::10"},
        {"2001:db8:0:0:1:0:0:1", "2001:db8::1:0:0:1"},  // the first of two equal zero runs
        {" fd77 :2::1 ", "fd77:2::1"},                  // spaces are removed first
        {"::1", "::1"},
        {"::ffff:10.0.0.1", "::ffff:10.0.0.1"},
        {"fe80::1%lo", "fe80::1%lo"},
        {"FE80::0001%1", "fe80::1%1"},                           // the zone as typed
        {"fe80::1%000000000000001", "fe80::1%000000000000001"},  // 15 characters
        {"ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff%000000000000001",
         "ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff%000000000000001"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const AddressCheck check = ClassifyAddress(QString::fromUtf8(c.text));
        EXPECT_EQ(check.kind, AddressKind::Address);
        EXPECT_EQ(check.normalized, QString::fromUtf8(c.normalized));
        EXPECT_LE(check.normalized.size(), MaxAddressTextLength);
    }
}

// Any text with a colon that fails as an IPv6 literal is invalid, so it is never sent to the
// resolver as a name. NormalizeIpv6Address gives empty for all of these except "::", which it
// normalizes but which is still refused as the unspecified address.
TEST(Ipv6ClassifyTest, AnyTextWithAColonThatIsNoAddressIsInvalidNeverAHostName) {
    const char* invalid[] = {
        "1:2:3:4:5:6:7:8:9",
        "2001:db8::g",
        ":::",
        "2001:db8:::1",
        "12345::1",
        ":",
        "::",  // the unspecified address, as 0.0.0.0
        "::%lo",
        "fe80::1%",                  // an empty zone
        "fe80::1%0000000000000001",  // a zone longer than an interface name can be
        "fe80::1%no-such-if9",       // no such interface
        "fe80::1%lo%lo",
        "[2001:db8::1]",
        "2001:db8::1/64",
        "www.example.test:80",
        "http://www.example.test",
        "fd77::\uff11",  // a full-width digit
        "fd77::1\t",
        "fd77::1\r\n",
    };
    for (const char* text : invalid) {
        SCOPED_TRACE(text);
        const AddressCheck check = ClassifyAddress(QString::fromUtf8(text));
        EXPECT_EQ(check.kind, AddressKind::InvalidAddress);
        EXPECT_EQ(check.normalized, QString());
        EXPECT_TRUE(NormalizeIpv6Address(QString::fromUtf8(text)).isEmpty() ||
                    QString::fromUtf8(text) == QStringLiteral("::"));
    }
    // The error messages name the text with its spaces removed, as for a dotted text.
    EXPECT_EQ(ClassifyAddress(QStringLiteral(" fd77 ::zz ")).examined, QStringLiteral("fd77::zz"));
    EXPECT_TRUE(IsIpv6Text(QStringLiteral("a:b")));
    EXPECT_FALSE(IsIpv6Text(QStringLiteral("10.0.0.1")));
    EXPECT_FALSE(IsIpv6Text(QString()));
}

// Range bounds accept "::" but refuse any zone, a text that is itself a range, and a lone colon.
TEST(Ipv6ClassifyTest, RangeBoundsAreCanonicalAndWithoutZone) {
    EXPECT_EQ(NormalizeIpAddress(QStringLiteral(" FD77:2::0001 ")), QStringLiteral("fd77:2::1"));
    EXPECT_EQ(NormalizeIpAddress(QStringLiteral("::")), QStringLiteral("::"));  // as 0.0.0.0
    for (const char* bad : {"fe80::1%lo", "fe80::1%1", "fd77::zz", "fd77:2::1-fd77:2::5", ":"})
        EXPECT_EQ(NormalizeIpAddress(QString::fromUtf8(bad)), QString()) << bad;

    // Bounds must be of one family, and may be descending. Two IPv6 bounds may differ only in
    // their last 16 bits: "fd77:2::1:1" and "fd77:2::2:1" differ above them. A dotted bound and an
    // IPv4-mapped bound do not pair.
    EXPECT_TRUE(IsAddressRange(QStringLiteral("fd77:2::1"), QStringLiteral("fd77:2::ff")));
    EXPECT_TRUE(IsAddressRange(QStringLiteral("fd77:2::ffff"), QStringLiteral("fd77:2::")));
    EXPECT_TRUE(IsAddressRange(QStringLiteral("10.0.0.1"), QStringLiteral("10.0.1.9")));
    EXPECT_FALSE(IsAddressRange(QStringLiteral("fd77:2::1:1"), QStringLiteral("fd77:2::2:1")));
    EXPECT_FALSE(IsAddressRange(QStringLiteral("fd77:2::1"), QStringLiteral("fd77:3::1")));
    EXPECT_FALSE(IsAddressRange(QStringLiteral("10.0.0.1"), QStringLiteral("::ffff:10.0.0.9")));
    EXPECT_FALSE(IsAddressRange(QStringLiteral("fe80::1%lo"), QStringLiteral("fe80::9%lo")));
    EXPECT_FALSE(IsAddressRange(QStringLiteral("10.0.0.1"), QStringLiteral("10.0.0")));
}

// The resolver knows only v6only.test. `resolve` goes through it, so each name asked is recorded.
class Ipv6ExpansionTest : public ::testing::Test {
  protected:
    Ipv6ExpansionTest() {
        resolver.names.insert(QStringLiteral("v6only.test"), QStringLiteral("fd77:2::10"));
        resolve = [this](const QString& host) { return resolver.hostNameToAddress(host); };
    }
    void expectTargets(const QStringList& probed) {
        EXPECT_EQ(targets.targetIP(), probed);
        EXPECT_EQ(targets.targetShow(), probed);
        EXPECT_EQ(targets.targetTitle(), QStringList(probed.size(), QString()));
    }
    FakeResolver resolver;
    ResolveFn resolve;
    ExpandedTargets targets;
};

// Each range is probed in order from its start to its end, up or down, in canonical text. For
// example, 0x102 down to 0xff gives four targets. The whole last block gives 65536 without
// tooMany, and index 0x1234 is "fd77:2::1234".
TEST_F(Ipv6ExpansionTest, RangesRunOverTheLastSixteenBitsUpOrDown) {
    ExpandAddressRange(targets, QStringLiteral("fd77:2::1"), QStringLiteral("FD77:2::3"));
    expectTargets({"fd77:2::1", "fd77:2::2", "fd77:2::3"});
    EXPECT_TRUE(targets.longAddressFlag == false);  // no text longer than 13 characters

    targets.clear();  // downwards across a byte boundary
    ExpandAddressRange(targets, QStringLiteral(" fd77:2::1:102 "), QStringLiteral("fd77:2::1:ff"));
    expectTargets({"fd77:2::1:102", "fd77:2::1:101", "fd77:2::1:100", "fd77:2::1:ff"});

    targets.clear();
    ExpandAddressRange(targets, QStringLiteral("fd77:2::5"), QStringLiteral("fd77:2::5"));
    expectTargets({"fd77:2::5"});

    targets.clear();  // the whole last 16 bits
    ExpandAddressRange(targets, QStringLiteral("fd77:2::"), QStringLiteral("fd77:2::ffff"));
    ASSERT_EQ(targets.count(), 65536);
    EXPECT_EQ(targets.targetIP().first(), QStringLiteral("fd77:2::"));
    EXPECT_EQ(targets.targetIP().at(0x1234), QStringLiteral("fd77:2::1234"));
    EXPECT_EQ(targets.targetIP().last(), QStringLiteral("fd77:2::ffff"));
    EXPECT_FALSE(targets.tooMany);
}

// A refused range leaves targets empty without setting tooMany. A group entry whose two bounds mix
// families adds nothing and is not counted as unresolved.
TEST_F(Ipv6ExpansionTest, RangesOutsideOneBlockOrOfMixedFamiliesGiveNothing) {
    const std::pair<const char*, const char*> refused[] = {
        {"fd77:2::1:1", "fd77:2::2:1"},  // differ above the last 16 bits
        {"fd77:2::1", "fd77:3::1"},     {"10.0.0.1", "fd77:2::5"},
        {"fd77:2::1", "10.0.0.5"},      {"fe80::1%lo", "fe80::5%lo"},  // no zones in ranges
        {"fd77:2::1", "fd77:2::zz"},    {"fd77:2::1", ""},
    };
    for (const auto& [start, end] : refused) {
        ExpandAddressRange(targets, QString::fromUtf8(start), QString::fromUtf8(end));
        EXPECT_EQ(targets.count(), 0) << start << " " << end;
        EXPECT_FALSE(targets.tooMany);
    }
    ExpandTargetEntry(targets, QStringLiteral("Cmixed,fd77:2::1,10.0.0.5"), resolve);
    EXPECT_EQ(targets.count(), 0);
    EXPECT_EQ(targets.unresolvedCount, 0);
}

TEST_F(Ipv6ExpansionTest, TheExpansionGuardRefusesARangeWholeForBothFamilies) {
    // Only the count of probed texts matters to the guard.
    targets.items.resize(MaxExpandedTargets - 100);
    ExpandAddressRange(targets, QStringLiteral("fd77:2::1"), QStringLiteral("fd77:2::65"));
    EXPECT_TRUE(targets.tooMany);
    EXPECT_EQ(targets.count(), MaxExpandedTargets - 100);
    targets.tooMany = false;
    ExpandAddressRange(targets, QStringLiteral("10.0.0.1"), QStringLiteral("10.0.0.101"));
    EXPECT_TRUE(targets.tooMany);
    EXPECT_EQ(targets.count(), MaxExpandedTargets - 100);
    targets.tooMany = false;
    ExpandAddressRange(targets, QStringLiteral("fd77:2::64"), QStringLiteral("fd77:2::1"));
    EXPECT_FALSE(targets.tooMany);
    EXPECT_EQ(targets.count(), MaxExpandedTargets);
    EXPECT_EQ(targets.targetIP().last(), QStringLiteral("fd77:2::1"));
}

// Singles and members are probed in canonical text, with any label in parentheses as their title.
// The invalid member "fd77::zz" is still kept in the probed list as typed, and the resolver is
// asked for nothing.
TEST_F(Ipv6ExpansionTest, SinglesAndMembersAreProbedInCanonicalTextWithTheirLabels) {
    ExpandTargetEntry(targets, QStringLiteral("Alab,FD77:2::0010"), resolve);
    ExpandTargetEntry(targets, QStringLiteral("Bg,fe80::1%lo (link),127.0.0.1,fd77::zz (x)"),
                      resolve);
    ExpandTargetEntry(targets, QStringLiteral("Cr,fd77:2::fe,fd77:2::ff"), resolve);
    EXPECT_EQ(targets.targetIP(), (QStringList{"fd77:2::10", "fe80::1%lo", "127.0.0.1", "fd77::zz",
                                               "fd77:2::fe", "fd77:2::ff"}));
    EXPECT_EQ(targets.targetShow(), targets.targetIP());
    EXPECT_EQ(targets.targetTitle(), (QStringList{"lab", "link", "", "x", "", ""}));
    EXPECT_TRUE(targets.longAddressFlag == false);
    // Numeric texts, valid or not, never reach the resolver.
    EXPECT_EQ(resolver.asked, QStringList());
    EXPECT_EQ(targets.unresolvedCount, 0);

    // The returned text is canonical. At 19 characters it is longer than 13, which sets
    // longAddressFlag.
    EXPECT_EQ(AddTargetAddress(targets, QStringLiteral("2001:db8:0:0:0:0:1234:5678 (far)"), {}),
              QStringLiteral("2001:db8::1234:5678"));
    EXPECT_TRUE(targets.longAddressFlag);
}

// A name that resolves only to IPv6 is probed at that address, shown as "name / address" and
// titled from its label. An unknown name adds to unresolvedCount, and its title and name are
// appended to unresolvedText after CRLF and seven spaces.
TEST_F(Ipv6ExpansionTest, ANameWithOnlyAnIpv6AddressIsShownWithIt) {
    ExpandTargetEntry(targets, QStringLiteral("Aweb,v6only.test"), resolve);
    ExpandTargetEntry(targets, QStringLiteral("Agone,gone.test"), resolve);
    EXPECT_EQ(targets.targetIP(), QStringList{"fd77:2::10"});
    EXPECT_EQ(targets.targetShow(), QStringList{"v6only.test / fd77:2::10"});
    EXPECT_EQ(targets.targetTitle(), QStringList{"web"});
    EXPECT_EQ(targets.unresolvedCount, 1);
    EXPECT_EQ(targets.unresolvedText, QStringLiteral("\r\n       gone,gone.test"));
}

// Each refusal must be exactly one prompt with the expected text and IpErrorTitle. The prompts are
// then cleared, so the next check starts from none.
class Ipv6EntryFormTest : public ::testing::Test {
  protected:
    void expectRefused(const QString& message) {
        ASSERT_EQ(prompts.shown.size(), 1);
        EXPECT_EQ(prompts.shown[0].text, message);
        EXPECT_EQ(prompts.shown[0].title, IpErrorTitle);
        prompts.clear();
    }
    testing::RecordingPrompts prompts;
    ManualTargets manual;
    EntryExchange exchange;
};

// Spaces and the CRLF are stripped and the address is made canonical. With no title typed, the
// address is also used as the title. test() hands the canonical text to manual.single. Each
// refused text, "::" included, shows InvalidIpMessage and leaves no result.
TEST_F(Ipv6EntryFormTest, TheHostBoxOfTheSingleDialogTakesAnIpv6Address) {
    SingleEntryForm form(prompts, manual);
    form.open(exchange);
    form.setOption(SingleEntryForm::AddressOption::Host);
    form.setHostText(QStringLiteral(" 2001:DB8:0::0010\r\n"));
    form.add();
    EXPECT_EQ(form.result().text, QStringLiteral("2001:db8::10,2001:db8::10"));

    form.open(exchange);
    form.setTitle(QStringLiteral("link"));
    form.setHostText(QStringLiteral("FE80::1%lo"));
    form.add();
    EXPECT_EQ(form.result().text, QStringLiteral("link,fe80::1%lo"));
    form.test();
    EXPECT_EQ(manual.single, QStringLiteral("fe80::1%lo"));

    for (const char* bad :
         {"2001:db8::g", "fe80::1%no-such-if9", "http://www.example.test", "::"}) {
        form.open(exchange);
        form.setHostText(QString::fromUtf8(bad));
        form.add();
        expectRefused(InvalidIpMessage);
        EXPECT_EQ(form.result().kind, EntryResult::Kind::None) << bad;
    }
}

// An IPv6 single being edited opens in the host box rather than the octet boxes, keeping its
// title, so saving gives "lab,fd77:2::10".
TEST_F(Ipv6EntryFormTest, EditingAnIpv6SingleUsesTheHostBoxNotTheOctets) {
    SingleEntryForm form(prompts, manual);
    exchange.editMode = true;
    exchange.editedEntry = QStringLiteral("Alab,fd77:2::10");
    form.open(exchange);
    EXPECT_EQ(form.option(), SingleEntryForm::AddressOption::Host);
    EXPECT_EQ(form.hostText(), QStringLiteral("fd77:2::10"));
    form.add();
    EXPECT_EQ(form.result().text, QStringLiteral("lab,fd77:2::10"));
}

// Group members are kept as typed, case and labels included, and the lines are joined with commas.
// In the second list, the refusal names "fd77::zz" without its space and label. Both add() and
// test() refuse, and manual.group stays empty.
TEST_F(Ipv6EntryFormTest, GroupMembersMayBeIpv6AndStayAsTyped) {
    GroupEntryForm form(prompts, manual);
    form.open(exchange);
    form.memberBoxFocused();
    form.setMemberText(QStringLiteral("FD77:2::10 (lab)\r\nfe80::1%lo\r\n10.0.0.1\r\n"));
    form.add();
    EXPECT_EQ(form.result().text, QStringLiteral("FD77:2::10 (lab),fe80::1%lo,10.0.0.1"));

    form.open(exchange);
    form.setMemberText(QStringLiteral("10.0.0.1\nfd77: :zz (bad)\nfd77::1"));
    form.add();
    expectRefused(InvalidItemMessage(QStringLiteral("fd77::zz")));
    form.test();
    expectRefused(InvalidItemMessage(QStringLiteral("fd77::zz")));
    EXPECT_EQ(manual.group, QString());
}

// An IPv6 range cannot be shown in the octet boxes, so they stay empty while the title is filled
// in. Saving is refused for the empty start.
TEST_F(Ipv6EntryFormTest, EditingAnIpv6RangeLeavesTheOctetBoxesEmpty) {
    RangeEntryForm form(prompts, manual);
    exchange.editMode = true;
    exchange.editedEntry = QStringLiteral("Cv6,fd77:2::1,fd77:2::ff");
    form.open(exchange);
    EXPECT_EQ(form.title(), QStringLiteral("v6"));
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(form.startOctet(i), QString());
        EXPECT_EQ(form.endOctet(i), QString());
    }
    form.add();  // nothing to save until a dotted range is typed
    expectRefused(InvalidRangeStartMessage);
}

// The fixture writes and reads the list file in its own temporary folder; read() gives "<missing>"
// when the file cannot be opened.
class Ipv6ListFileTest : public ::testing::Test {
  protected:
    void write(const QByteArray& bytes) {
        QFile file(dir.filePath(TargetListFileName));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(bytes), bytes.size());
    }
    QByteArray read() const {
        QFile file(dir.filePath(TargetListFileName));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }
    QTemporaryDir dir;
    testing::FakeLocalNetwork network;
    testing::RecordingPrompts prompts;
    TargetList list{dir.path(), network, prompts};
};

// Lines in the order the list sorts them, so that a rewrite gives the same bytes.
const QByteArray MixedList =
    "A2001:db8::10,2001:db8::10\r\n"
    "Alink,fe80::1%lo\r\n"
    "Alocal,127.0.0.1\r\n"
    "Aweb,www.example.test\r\n"
    "Bmixed,127.0.0.2,fd77:2::11 (lab host),fe80::2%lo\r\n"
    "Cv4,10.0.0.1,10.0.0.3\r\n"
    "Cv6,fd77:2::1,fd77:2::ff\r\n"
    " \r\n";

TEST_F(Ipv6ListFileTest, MixedEntriesLoadAndRewriteByteForByte) {
    write(MixedList);
    list.Fill_IP_List_2();
    ASSERT_EQ(list.IPEntryCount(), 7);
    EXPECT_EQ(list.titles(),
              (QStringList{"2001:db8::10", "link", "local", "web", "mixed", "v4", "v6"}));
    EXPECT_EQ(list.pickItems().mid(0, 4),
              (QStringList{"2001:db8::10", "fe80::1%lo", "127.0.0.1", "www.example.test"}));
    EXPECT_EQ(TraceItemPosition(list.traceItems().at(4)), 4);
    ASSERT_TRUE(list.RewriteList(list.IPEntries()));
    EXPECT_EQ(read(), MixedList);
    EXPECT_TRUE(prompts.shown.isEmpty());

    ExpandedTargets targets;
    for (const QString& line : list.IPEntries())
        ExpandTargetEntry(targets, line, [](const QString&) { return QStringLiteral("10.9.9.9"); });
    EXPECT_EQ(targets.count(), 3 + 1 + 3 + 3 + 255);
    EXPECT_EQ(targets.targetIP().mid(4, 3), (QStringList{"127.0.0.2", "fd77:2::11", "fe80::2%lo"}));
}

// An old file's "A<address>" lines become "A<address>,<address>", sorted so the dotted entry comes
// first.
TEST_F(Ipv6ListFileTest, AnOldFileWithAnIpv6SingleConvertsLikeADottedOne) {
    QFile old(dir.filePath(OldTargetListFileName));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("Afd77:2::10\r\nA10.0.0.1\r\n \r\n");
    old.close();
    list.Fill_IP_List_2();
    EXPECT_EQ(list.IPEntries(), (QStringList{"A10.0.0.1,10.0.0.1", "Afd77:2::10,fd77:2::10"}));
}

}  // namespace
}  // namespace sondrel
