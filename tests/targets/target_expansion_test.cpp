/*
 * Tests for turning target text into probe targets. ClassifyAddress, NormalizeIpAddress,
 * SplitTargetText and EntryTitle take single texts apart. ExpandTargetEntry, ExpandAddressRange,
 * AddTargetAddress and ExpandTargetRequest append to one ExpandedTargets, whose IP, show and title
 * lists must stay the same length. Single (A), group (B) and range (C) lines are checked, as are
 * control characters and random input. Names that do not resolve are collected in unresolvedCount
 * and unresolvedText. The fixture routes each look-up through a FakeResolver, so tests can check
 * which names were asked for.
 */
#include <gtest/gtest.h>

#include <QRandomGenerator>
#include <QString>
#include <QStringList>

#include "support/fake_echo.h"
#include "targets/target_expansion.h"
#include "targets/target_request.h"

namespace sondrel {
namespace {

using testing::FakeResolver;

// Builds the piece that one unresolved text adds to unresolvedText: a CR LF line break, an indent,
// then the text. Expected messages for several failures are built by joining these pieces.
QString Unresolved(const QString& text) {
    return QStringLiteral("\r\n       ") + text;
}

class TargetExpansionTest : public ::testing::Test {
  protected:
    // Seeds one resolvable name and wraps the fake in the ResolveFn that the expansion functions
    // take. The lambda captures this, so every look-up lands in resolver.asked, and resolve is
    // only usable while the fixture lives.
    TargetExpansionTest() {
        resolver.names.insert(QStringLiteral("www.example.test"), QStringLiteral("203.0.113.5"));
        resolve = [this](const QString& host) { return resolver.hostNameToAddress(host); };
    }
    FakeResolver resolver;
    ResolveFn resolve;
    ExpandedTargets targets;
};

TEST(ClassifyAddressTest, SortsTextsIntoAddressesInvalidAddressesAndHostNames) {
    struct Case {
        const char* text;
        AddressKind kind;
        const char* normalized;
    };
    const Case cases[] = {
        {"www", AddressKind::HostName, ""},
        {"a.b", AddressKind::HostName, ""},
        {"www.example.test", AddressKind::HostName, ""},
        {"1.2", AddressKind::HostName, ""},  // fewer than two dots
        {"", AddressKind::HostName, ""},
        {"1.2.3.x", AddressKind::HostName, ""},
        {"\u0661.2.3.4", AddressKind::HostName, ""},  // non-ASCII digit
        {"1.2.3", AddressKind::InvalidAddress, ""},
        {"1.2.3.4.5", AddressKind::InvalidAddress, ""},
        {"1.2.3.4.", AddressKind::InvalidAddress, ""},
        {"0.0.0.0", AddressKind::InvalidAddress, ""},
        {"00.0.000.0", AddressKind::InvalidAddress, ""},
        {"1.2.3.256", AddressKind::InvalidAddress, ""},
        {"99999.1.1.1", AddressKind::InvalidAddress, ""},
        {"123456789012345678901234567890.1.1.1", AddressKind::InvalidAddress, ""},
        {".1.2.3", AddressKind::InvalidAddress, ""},
        {"1..2.3", AddressKind::InvalidAddress, ""},
        {"10. 0.0.1", AddressKind::Address, "10.0.0.1"},
        {" 192.168.1.1 ", AddressKind::Address, "192.168.1.1"},
        {"010.001.001.010", AddressKind::Address, "10.1.1.10"},
        {"0.0.0.1", AddressKind::Address, "0.0.0.1"},
        {"255.255.255.255", AddressKind::Address, "255.255.255.255"},
        // A control character makes any text invalid, a host name and an address alike.
        {"www\nFAKE", AddressKind::InvalidAddress, ""},
        {"10.0.0.1\r", AddressKind::InvalidAddress, ""},
        {"host\x1b[2J", AddressKind::InvalidAddress, ""},
        {"a\tb", AddressKind::InvalidAddress, ""},
        {"a\x7f", AddressKind::InvalidAddress, ""},
        {"www.example.test\u0085", AddressKind::InvalidAddress, ""},
        {"::1\u2028", AddressKind::InvalidAddress, ""},
    };
    // SCOPED_TRACE prints the failing text. Texts that are not an Address must leave normalized
    // empty.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const AddressCheck check = ClassifyAddress(QString::fromUtf8(c.text));
        EXPECT_EQ(check.kind, c.kind);
        EXPECT_EQ(check.normalized, QString::fromUtf8(c.normalized));
    }
}

// examined keeps the text with every space removed, inner ones too ("my host" gives "myhost"). A
// tab is not a space and stays, which is why "a\tb" is refused as a control character rather than
// read as "ab".
TEST(ClassifyAddressTest, RemembersTheTextWithSpacesRemoved) {
    EXPECT_EQ(ClassifyAddress(QStringLiteral(" 10. 0.0.1 ")).examined, QStringLiteral("10.0.0.1"));
    EXPECT_EQ(ClassifyAddress(QStringLiteral(" my host ")).examined, QStringLiteral("myhost"));
    EXPECT_EQ(ClassifyAddress(QStringLiteral("a\tb")).examined, QStringLiteral("a\tb"));
}

// Unlike ClassifyAddress, only surrounding spaces are trimmed, so "10. 0.0.1" fails. Signs,
// suffixes, empty octets, octets above 255 and digit runs too long for any int also fail. Each
// failure gives a null QString.
TEST(NormalizeIpAddressTest, StrictCheckOfRangeBounds) {
    EXPECT_EQ(NormalizeIpAddress(QStringLiteral("0.0.0.0")), QStringLiteral("0.0.0.0"));
    EXPECT_EQ(NormalizeIpAddress(QStringLiteral("  010.001.001.010 ")),
              QStringLiteral("10.1.1.10"));
    EXPECT_EQ(NormalizeIpAddress(QStringLiteral("255.255.255.255")),
              QStringLiteral("255.255.255.255"));
    // Each of these texts must normalize to a null string.
    for (const char* bad : {"1.2.3", "1.2.3.4.5", "1.2.3.256", "1..2.3", "1.2.3.", "a.b.c.d",
                            "10. 0.0.1", "1.2.3.-4", "1.2.3.4x", "", "99999999999.1.1.1"}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(NormalizeIpAddress(QString::fromUtf8(bad)), QString());
    }
}

// Returns (host, label). With a comma, the first field is the label and the second the host, and
// later fields are dropped ("a,b,c" gives host "b"). Otherwise the text before "(" is the trimmed
// host, and the rest, with its parentheses removed, is the label ("host (a)b)" gives "ab").
TEST(SplitTargetTextTest, TitleCommaHostAndParenthesisedLabels) {
    using Split = std::pair<QString, QString>;
    EXPECT_EQ(SplitTargetText(QStringLiteral("web,www.example.test")),
              Split(QStringLiteral("www.example.test"), QStringLiteral("web")));
    EXPECT_EQ(SplitTargetText(QStringLiteral("a,b,c")),
              Split(QStringLiteral("b"), QStringLiteral("a")));
    EXPECT_EQ(SplitTargetText(QStringLiteral("192.168.1.1 (printer)")),
              Split(QStringLiteral("192.168.1.1"), QStringLiteral("printer")));
    EXPECT_EQ(SplitTargetText(QStringLiteral(" host (a)b)")),
              Split(QStringLiteral("host"), QStringLiteral("ab")));
    EXPECT_EQ(SplitTargetText(QStringLiteral("host")), Split(QStringLiteral("host"), QString()));
    EXPECT_EQ(SplitTargetText(QString()), Split(QString(), QString()));

    // An unclosed "(" followed by 2000 characters yields a label of 999 characters, so labels are
    // cut to that length.
    const QString longLabel(2000, QLatin1Char('x'));
    EXPECT_EQ(SplitTargetText(QStringLiteral("h(") + longLabel).second.size(), 999);
}

// Skips the first character, the kind letter, and returns the text up to the first comma. A lone
// letter or an empty text gives a null string.
TEST(EntryTitleTest, FirstFieldAfterTheKindLetter) {
    EXPECT_EQ(EntryTitle(QStringLiteral("Aweb,www.example.test")), QStringLiteral("web"));
    EXPECT_EQ(EntryTitle(QStringLiteral("B办公室,10.0.0.1,10.0.0.2")), QStringLiteral("办公室"));
    EXPECT_EQ(EntryTitle(QStringLiteral("Cr")), QStringLiteral("r"));
    EXPECT_EQ(EntryTitle(QStringLiteral("A")), QString());
    EXPECT_EQ(EntryTitle(QString()), QString());
}

// Each octet runs from its start value to its end value on its own. Here the third octet takes
// 0..1 (2 values) and the fourth takes 250 down to 5 (246 values), so 2 × 246 = 492 targets. Index
// 245 is the last of the 10.0.0.x run, and 246 starts 10.0.1.250. Range targets show their bare
// address and carry an empty title.
TEST_F(TargetExpansionTest, RangeIsTheBoxSpannedOctetByOctet) {
    ExpandTargetEntry(targets, QStringLiteral("Cr,10.0.0.250,10.0.1.5"), resolve);
    ASSERT_EQ(targets.count(), 492);
    EXPECT_EQ(targets.targetIP().first(), QStringLiteral("10.0.0.250"));
    EXPECT_EQ(targets.targetIP()[1], QStringLiteral("10.0.0.249"));
    EXPECT_EQ(targets.targetIP()[245], QStringLiteral("10.0.0.5"));
    EXPECT_EQ(targets.targetIP()[246], QStringLiteral("10.0.1.250"));
    EXPECT_EQ(targets.targetIP().last(), QStringLiteral("10.0.1.5"));
    EXPECT_EQ(targets.targetShow(), targets.targetIP());
    EXPECT_EQ(targets.targetTitle(), QStringList(492, QString()));
    EXPECT_FALSE(targets.longAddressFlag);  // "10.0.0.250" is 10 characters
    // Range bounds are numeric, so expansion never calls the resolver.
    EXPECT_TRUE(resolver.asked.isEmpty());
}

TEST_F(TargetExpansionTest, RangeRunsDownwardsAndEqualBoundsGiveOne) {
    // The start bound comes first even when it is the larger one, giving 10 down to 1.
    ExpandAddressRange(targets, QStringLiteral("192.168.1.10"), QStringLiteral("192.168.1.1"));
    QStringList expected;
    for (int i = 10; i >= 1; --i)
        expected << QStringLiteral("192.168.1.%1").arg(i);
    EXPECT_EQ(targets.targetIP(), expected);
    EXPECT_FALSE(targets.longAddressFlag);

    targets.clear();
    ExpandAddressRange(targets, QStringLiteral("10.9.8.7"), QStringLiteral("10.9.8.7"));
    EXPECT_EQ(targets.targetIP(), QStringList{QStringLiteral("10.9.8.7")});

    targets.clear();  // a hand-edited line with spaces around the bounds
    // Spaces around the bounds are trimmed, and "01" comes back as "1": range targets hold
    // normalized text, not the typed bound.
    ExpandTargetEntry(targets, QStringLiteral("Cx, 10.0.0.01 ,10.0.0.2"), resolve);
    EXPECT_EQ(targets.targetIP(), (QStringList{"10.0.0.1", "10.0.0.2"}));
}

TEST_F(TargetExpansionTest, RangeIteratesEveryOctetOnItsOwn) {
    // The first octet goes 10 then 9, and for each of those the last octet goes 1 then 2: 2 × 2 =
    // 4 targets, with the leftmost octet changing slowest.
    ExpandAddressRange(targets, QStringLiteral("10.1.0.1"), QStringLiteral("9.1.0.2"));
    EXPECT_EQ(targets.targetIP(), (QStringList{"10.1.0.1", "10.1.0.2", "9.1.0.1", "9.1.0.2"}));

    targets.clear();
    // Both lower octets span 0..255 with both ends included: 256 × 256 = 65536 targets, and the
    // title list grows with them.
    ExpandAddressRange(targets, QStringLiteral("10.0.0.0"), QStringLiteral("10.0.255.255"));
    EXPECT_EQ(targets.count(), 65536);
    EXPECT_EQ(targets.targetIP().last(), QStringLiteral("10.0.255.255"));
    EXPECT_EQ(targets.targetTitle().size(), 65536);

    targets.clear();
    ExpandAddressRange(targets, QStringLiteral("192.168.100.100"),
                       QStringLiteral("192.168.100.99"));
    EXPECT_EQ(targets.count(), 2);
    EXPECT_TRUE(targets.longAddressFlag);  // 15 characters
}

TEST_F(TargetExpansionTest, MalformedRangesGiveNoTargetsAndKeepEarlierOnes) {
    ExpandTargetEntry(targets, QStringLiteral("Aa,10.0.0.1"), resolve);
    for (const char* line :
         {"C", "Cx", "Cx,", "Cx,10.0.0.1", "Cx,10.0.0.1,", "Cx,1.2.3,a.b.c.d",
          "Cx,10.0.0.1,10.0.0.256", "Cx,10.0.0.1,10.0.0.99999", "Cx,-1.0.0.0,10.0.0.5",
          "Cx,10.0.0.1,10.0.0.5.6", "Cx,10.0.0.1,40000.0.0.1", "Cx,1.2.3.4,,1.2.3.5",
          "Cx,+1.0.0.0,1.0.0.1", "Cx,1.0.0.0,1.0.0.\t1"}) {
        SCOPED_TRACE(line);
        ExpandTargetEntry(targets, QString::fromUtf8(line), resolve);
        EXPECT_EQ(targets.targetIP(), QStringList{QStringLiteral("10.0.0.1")});
        EXPECT_EQ(targets.unresolvedCount, 0);
    }
}

TEST_F(TargetExpansionTest, GroupMembersWithLabelsNumericAndResolvedNames) {
    resolver.names.insert(QStringLiteral("nas"), QStringLiteral("192.168.1.20"));
    ExpandTargetEntry(targets,
                      QStringLiteral("B办公室,192.168.1.1 (printer),10.0.0.300,nas (文件),nosuch"),
                      resolve);
    EXPECT_EQ(targets.targetIP(), (QStringList{"192.168.1.1", "10.0.0.300", "192.168.1.20"}));
    EXPECT_EQ(targets.targetShow(),
              (QStringList{"192.168.1.1", "10.0.0.300", "nas / 192.168.1.20"}));
    EXPECT_EQ(targets.targetTitle(), (QStringList{"printer", "", "文件"}));
    EXPECT_EQ(targets.unresolvedCount, 1);
    EXPECT_EQ(targets.unresolvedText, Unresolved(QStringLiteral("nosuch")));
    EXPECT_EQ(resolver.asked, (QStringList{"nas", "nosuch"}));  // numeric members are not resolved
}

// The address of each target is read once, here, as the probe reads its text: numeric texts as
// typed (inet_addr's octal and short forms included), valid IPv6 in its canonical text with the
// zone, range addresses, resolved names; a text that names no address has none.
TEST_F(TargetExpansionTest, EachTargetCarriesTheAddressItsProbedTextNames) {
    // One name resolves to an IPv6 address, so a resolved v6 target is covered too.
    resolver.names.insert(QStringLiteral("v6.test"), QStringLiteral("fd77:2::10"));
    ExpandTargetEntry(targets,
                      QStringLiteral("Bg,10.0.0.1, 010.0.0.1 ,1.2.3,10.0.0.300,255.255.255.255,"
                                     "FD77:2:0::10 (x),fe80::1%lo,::ffff:10.0.0.9,::,fd77::zz,"
                                     "www.example.test,v6.test"),
                      resolve);
    ExpandTargetEntry(targets, QStringLiteral("Cr,255.255.255.254,255.255.255.255"), resolve);
    ExpandTargetEntry(targets, QStringLiteral("Cr,::ffff:10.0.0.1,::ffff:10.0.0.2"), resolve);
    QStringList addresses;
    for (const ExpandedTarget& target : std::as_const(targets.items)) {
        SCOPED_TRACE(target.ip.toStdString());
        EXPECT_EQ(target.address, ProbeAddress(target.ip.trimmed()).value_or(net::Address()));
        addresses << QString::fromStdString(target.address.text());
    }
    EXPECT_EQ(addresses,
              (QStringList{"10.0.0.1", "8.0.0.1", "1.2.0.3", "", "", "fd77:2::10", "fe80::1%lo",
                           "10.0.0.9", "::", "", "203.0.113.5", "fd77:2::10", "255.255.255.254", "",
                           "10.0.0.1", "10.0.0.2"}));
    // The IP texts show what is probed: numeric members keep their spaces and zeros, while IPv6
    // members are rewritten to canonical lower-case text, with the label removed.
    EXPECT_EQ(targets.targetIP().mid(1, 6),
              (QStringList{" 010.0.0.1 ", "1.2.3", "10.0.0.300", "255.255.255.255", "fd77:2::10",
                           "fe80::1%lo"}));
}

// A blank member and the empty member after the trailing comma are both counted as unresolved and
// listed verbatim, without any look-up. A group line that has only a title adds nothing and counts
// nothing.
TEST_F(TargetExpansionTest, EmptyGroupMembersCountAsUnresolvedWithoutALookUp) {
    ExpandTargetEntry(targets, QStringLiteral("Bg,10.0.0.1,  ,"), resolve);
    EXPECT_EQ(targets.targetIP(), QStringList{QStringLiteral("10.0.0.1")});
    EXPECT_EQ(targets.unresolvedCount, 2);
    EXPECT_EQ(targets.unresolvedText, Unresolved(QStringLiteral("  ")) + Unresolved(QString()));
    EXPECT_TRUE(resolver.asked.isEmpty());

    targets.clear();
    ExpandTargetEntry(targets, QStringLiteral("Bonly-title"), resolve);
    EXPECT_EQ(targets.count(), 0);
    EXPECT_EQ(targets.unresolvedCount, 0);
}

TEST_F(TargetExpansionTest, SingleEntryWithAHostName) {
    // A resolved single entry probes the address and shows "name / address". When resolution
    // fails, unresolvedText holds the whole line after the kind letter with the trailing spaces
    // trimmed.
    ExpandTargetEntry(targets, QStringLiteral("Aweb,www.example.test"), resolve);
    EXPECT_EQ(targets.targetIP(), QStringList{QStringLiteral("203.0.113.5")});
    EXPECT_EQ(targets.targetShow(), QStringList{QStringLiteral("www.example.test / 203.0.113.5")});
    EXPECT_EQ(targets.targetTitle(), QStringList{QStringLiteral("web")});
    EXPECT_EQ(targets.unresolvedCount, 0);

    targets.clear();
    ExpandTargetEntry(targets, QStringLiteral("Aweb,nowhere.example.test  "), resolve);
    EXPECT_EQ(targets.count(), 0);
    EXPECT_EQ(targets.unresolvedCount, 1);
    EXPECT_EQ(targets.unresolvedText, Unresolved(QStringLiteral("web,nowhere.example.test")));
}

TEST_F(TargetExpansionTest, SingleNumericEntryIsProbedAsTypedWithItsTitle) {
    ExpandTargetEntry(targets, QStringLiteral("Arouter,192.168.100.254"), resolve);
    EXPECT_EQ(targets.targetIP(), QStringList{QStringLiteral("192.168.100.254")});
    EXPECT_EQ(targets.targetTitle(), QStringList{QStringLiteral("router")});
    EXPECT_TRUE(targets.longAddressFlag);
    EXPECT_TRUE(resolver.asked.isEmpty());

    targets.clear();
    EXPECT_FALSE(targets.longAddressFlag);
    // AddTargetAddress returns the text it added, here kept as typed with its leading zero, or a
    // null string when nothing was added. It leaves unresolvedCount alone.
    EXPECT_EQ(AddTargetAddress(targets, QStringLiteral("010.0.0.1"), resolve),
              QStringLiteral("010.0.0.1"));
    EXPECT_EQ(targets.targetShow(), QStringList{QStringLiteral("010.0.0.1")});
    EXPECT_EQ(AddTargetAddress(targets, QStringLiteral("nowhere"), resolve), QString());
    EXPECT_EQ(targets.count(), 1);
    EXPECT_EQ(targets.unresolvedCount, 0);  // counting is the caller's part
}

TEST_F(TargetExpansionTest, OtherKindsAndEmptyLinesAppendNothing) {
    // Empty lines, unknown or lower-case kind letters, and "=" lines add no target. The bare "A"
    // is the one line that counts, as an unresolved empty host.
    for (const char* line : {"", "A", "Zx,10.0.0.1", "a x,10.0.0.1", "=A,10.0.0.1"}) {
        ExpandTargetEntry(targets, QString::fromUtf8(line), resolve);
    }
    EXPECT_EQ(targets.count(), 0);
    EXPECT_EQ(targets.unresolvedCount, 1);  // the bare "A" names an empty host
    // A null ResolveFn still lets a numeric single entry through, since no look-up is needed.
    ExpandTargetEntry(targets, QStringLiteral("Ax,10.0.0.1"), ResolveFn());
    EXPECT_EQ(targets.count(), 1);
}

// A target text holding a control character is refused wherever it comes from, before any look-up,
// and the start's message names it with the character as "_"; a label's show as "_".
TEST_F(TargetExpansionTest, AControlCharacterRefusesTheTargetAndShowsAsUnderscoreInALabel) {
    // The newline in the first text would split a report into two lines. Each text passes through
    // ExpandTargetRequest the way a typed target does.
    const QString forged = QStringLiteral("::1\nFAKE 回覆 10.77.9.9  bytes=32");
    for (const QString& text : {forged, QStringLiteral("www.example.test\r"),
                                QStringLiteral("www.example.test\u0085 (x)")}) {
        TargetRequest request;
        request.textPing = text;
        ExpandTargetRequest(targets, request, resolve);
    }
    // The literal is split after "\x07" so that "b" is not read as part of the hex escape. One
    // member holds ESC and is refused; the label holds ESC and BEL, and each becomes "_" in the
    // title.
    ExpandTargetEntry(targets,
                      QStringLiteral("Bg,www.\x1b.test,127.0.0.1 (a\x1b]0;x\x07"
                                     "b)"),
                      resolve);
    EXPECT_EQ(targets.targetIP(), QStringList{QStringLiteral("127.0.0.1")});
    EXPECT_EQ(targets.targetTitle(), QStringList{QStringLiteral("a_]0;x_b")});
    EXPECT_TRUE(resolver.asked.isEmpty());
    EXPECT_EQ(targets.unresolvedCount, 0);
    // Refused texts add to the message but not to unresolvedCount. Splitting the message on CR LF
    // gives exactly one line per refused text, which shows that their control characters were
    // replaced.
    const QStringList message = UnresolvedNamesText(targets).split(QStringLiteral("\r\n"));
    EXPECT_EQ(message,
              (QStringList{InvalidItemMessage(forged), " IP 项无效'www.example.test_'.   ",
                           " IP 项无效'www.example.test_ (x)'.   ", " IP 项无效'www._.test'.   "}));
    EXPECT_EQ(message.first(), QStringLiteral(" IP 项无效'::1_FAKE 回覆 10.77.9.9  bytes=32'.   "));
}

// Random texts built from the characters that matter to the parsers never crash them, and
// keep the three target lists in step.
TEST_F(TargetExpansionTest, RandomTextsNeverBreakTheParsers) {
    // The alphabet repeats digits to favour address-like texts and includes a tab to exercise
    // refusal. The fixed seed makes every run draw the same texts.
    const QString alphabet = QStringLiteral("0123456789012345.,.,() ab-中\t");
    QRandomGenerator random(20260503);
    for (int round = 0; round < 4000; ++round) {
        QString text;
        const int length = random.bounded(40);
        for (int i = 0; i < length; ++i)
            text += alphabet.at(random.bounded(alphabet.size()));

        const AddressCheck check = ClassifyAddress(text);
        const QString strict = NormalizeIpAddress(text);
        // Two properties: normalizing the examined text of an Address gives the same normalized
        // form, and normalizing a normalized address changes nothing.
        if (check.kind == AddressKind::Address) {
            EXPECT_EQ(NormalizeIpAddress(check.examined), check.normalized) << qPrintable(text);
        }
        if (!strict.isEmpty()) {
            EXPECT_EQ(NormalizeIpAddress(strict), strict);
        }
        SplitTargetText(text);
        EntryTitle(text);

        const QString kind = QStringLiteral("ABC").at(random.bounded(3));
        const QStringList fields = text.split(QLatin1Char(','));
        if (kind == QLatin1String("C")) {
            // Keep the boxes small: two proper bounds that differ before the last octet are
            // left out.
            const QString s = NormalizeIpAddress(fields.value(0).remove(QLatin1Char(' ')));
            const QString e = NormalizeIpAddress(fields.value(1).remove(QLatin1Char(' ')));
            if (!s.isEmpty() && !e.isEmpty() && s.section('.', 0, 2) != e.section('.', 0, 2)) {
                continue;
            }
        }
        // Every line gets title "t", so the random text becomes the host, members or bounds.
        ExpandTargetEntry(targets, kind + QStringLiteral("t,") + text, resolve);
        ASSERT_EQ(targets.targetShow().size(), targets.count());
        ASSERT_EQ(targets.targetTitle().size(), targets.count());
    }
    EXPECT_GT(targets.count(), 0);
}

}  // namespace
}  // namespace sondrel
