/*
 * Checks BuildTraceOptions, which turns the hop, host-list and time-out box texts and a resolve
 * flag into either a TraceOptions or a refusal with one critical prompt. A TraceOptions holds the
 * shown command text and the hop limit. TraceArguments then turns those options and a target into
 * the argument list given to the program. TraceHostListFromEntry derives a host list from a stored
 * entry's text. RecordingPrompts keeps every message the builder shows, so each test can check the
 * result and its messages together.
 */
#include <gtest/gtest.h>

#include "support/recording_prompts.h"
#include "trace/trace_options.h"

namespace sondrel {
namespace {

using testing::RecordingPrompts;

// Keeps the built options beside the prompts they were built against, so a test reads both after
// Build returns.
struct Built {
    std::optional<TraceOptions> options;
    RecordingPrompts prompts;
};

std::unique_ptr<Built> Build(const QString& hops, const QString& hosts, const QString& timeOut,
                             bool resolve = false) {
    // Built is returned through a pointer, so the prompts passed by reference to BuildTraceOptions
    // are the same object the test reads later.
    auto built = std::make_unique<Built>();
    built->options = BuildTraceOptions({hops, hosts, timeOut, resolve}, built->prompts);
    return built;
}

TEST(TraceOptionsTest, AllOptionsGiveTheShownCommandAndTheArgumentsInItsOrder) {
    // The blanks around the hop count and host list are trimmed in the shown text, but the double
    // blank between the two hosts stays. In the argument list each host becomes its own argument.
    const auto built = Build(" 30 ", " 10.0.0.1  10.0.0.2 ", "4000");
    ASSERT_TRUE(built->options);
    EXPECT_TRUE(built->prompts.shown.isEmpty());
    // The "-d" comes from resolve being false, and each option is followed by one blank, leaving
    // room for the target.
    EXPECT_EQ(built->options->text, "tracert -d -h 30 -j 10.0.0.1  10.0.0.2 -w 4000 ");
    EXPECT_EQ(built->options->maxHops, 30);
    EXPECT_EQ(
        TraceArguments(*built->options, "10.0.0.3"),
        QStringList({"-d", "-h", "30", "-j", "10.0.0.1", "10.0.0.2", "-w", "4000", "10.0.0.3"}));
}

TEST(TraceOptionsTest, EmptyOptionsWithNamesResolvedLeaveOnlyTheTarget) {
    // With resolve true there is no "-d", and empty boxes add nothing, so the text is the program
    // name and a blank.
    const auto built = Build("", "  ", "", true);
    ASSERT_TRUE(built->options);
    EXPECT_EQ(built->options->text, "tracert ");
    EXPECT_EQ(built->options->maxHops, DefaultTraceMaxHops);  // sizes the line store
    EXPECT_EQ(TraceArguments(*built->options, "10.0.0.3"), QStringList({"10.0.0.3"}));
}

TEST(TraceOptionsTest, LeadingNumbersAreTakenAsWholeNumbers) {
    // Only the leading number is read and the rest is ignored: "12 跳" gives 12. "2.6ms" gives 3,
    // so a fraction is rounded rather than cut.
    const auto built = Build("12 跳", "", "2.6ms");
    ASSERT_TRUE(built->options);
    EXPECT_EQ(built->options->text, "tracert -d -h 12 -w 3 ");
}

TEST(TraceOptionsTest, BadValuesAreRefusedWithTheirMessageAlone) {
    const struct {
        QString hops, hosts, timeOut, message;
    } cases[] = {
        {"0", "", "", "Inalid 最大跃点数。"},
        {"abc", "", "", "Inalid 最大跃点数。"},
        {"-5", "", "0", "Inalid 最大跃点数。"},  // the first bad box only
        {"256", "", "", "Inalid 最大跃点数。"},  // more than any TTL: tracert refuses it
        {"1000000", "", "", "Inalid 最大跃点数。"},
        {"", "", "0", "Inalid 超时值。"},
        {"", "10.0.0", "", "IInalid沿主机列表释放源路由"},
        {"", "a.b c", "", "IInalid沿主机列表释放源路由"},
        {"99999999999", "", "", "Inalid 试验次数。"},  // does not convert at all
        {"", "", "-1", "Inalid 超时值。"},
    };
    // Every bad case must give no options and exactly one critical prompt, whatever the other
    // boxes hold.
    for (const auto& c : cases) {
        const auto built = Build(c.hops, c.hosts, c.timeOut);
        EXPECT_FALSE(built->options) << c.hops.toStdString() << c.timeOut.toStdString();
        ASSERT_EQ(built->prompts.shown.size(), 1);
        EXPECT_EQ(built->prompts.shown[0].text, c.message);
        EXPECT_EQ(built->prompts.shown[0].icon, MessageIcon::Critical);
    }
}

// 255 is accepted as the hop limit, while 256 is refused among the bad values above.
TEST(TraceOptionsTest, TheLargestTtlIsTheMostHops) {
    const auto built = Build("255", "", "");
    ASSERT_TRUE(built->options);
    EXPECT_EQ(built->options->maxHops, 255);
    EXPECT_EQ(built->options->text, "tracert -d -h 255 ");
}

// The host-list check accepts any text with three dots, even one with no digits.
TEST(TraceOptionsTest, AnyTextWithThreeDotsIsAHostList) {
    EXPECT_TRUE(Build("", "a.b.c.d", "")->options);
    EXPECT_TRUE(Build("", "...", "")->options);
}

// The host list and the target reach the program as arguments: shell characters are plain
// text, and each host (split at any blank) is an argument of its own.
TEST(TraceOptionsTest, ShellCharactersStayInsideTheirOwnArgument) {
    const auto built = Build("", "1.1.1.1;reboot\t$(rm -rf ~).x `id`|2.2.2.2", "");
    ASSERT_TRUE(built->options);
    EXPECT_EQ(TraceArguments(*built->options, "10.0.0.1 && ls"),
              QStringList({"-d", "-j", "1.1.1.1;reboot", "$(rm", "-rf", "~).x", "`id`|2.2.2.2",
                           "10.0.0.1 && ls"}));
}

// An "A" entry gives its one address. A "B" entry gives its first nine member addresses with the
// bracketed labels dropped. A "C" entry or an empty text gives no list.
TEST(TraceOptionsTest, HostListFromAnEntryTakesAddressesAndTheFirstNineMembers) {
    EXPECT_EQ(TraceHostListFromEntry("AGateway,10.0.0.7"), QString("10.0.0.7"));
    QString group = "BTwelve";
    for (int i = 1; i <= 12; ++i)
        group += QString(",10.0.1.%1 (m%1)").arg(i);
    EXPECT_EQ(TraceHostListFromEntry(group),
              QString("10.0.1.1 10.0.1.2 10.0.1.3 10.0.1.4 10.0.1.5 10.0.1.6 10.0.1.7 10.0.1.8 "
                      "10.0.1.9"));
    EXPECT_FALSE(TraceHostListFromEntry("CRange,10.0.0.1,10.0.0.9"));
    EXPECT_FALSE(TraceHostListFromEntry(""));
}

// A loose source route is an IPv4 option: IPv6 hosts never go into the host list.
TEST(TraceOptionsTest, HostListFromAnEntryPassesOverIpv6Hosts) {
    EXPECT_FALSE(TraceHostListFromEntry("AVia,fd77:32::2"));
    EXPECT_FALSE(TraceHostListFromEntry("ALink,fe80::1%lo"));
    QString group = "BMixed,fd77:1::1 (v6)";
    for (int i = 1; i <= 10; ++i)
        group += QString(",10.0.1.%1,fd77:2::%1").arg(i);
    EXPECT_EQ(TraceHostListFromEntry(group),
              QString("10.0.1.1 10.0.1.2 10.0.1.3 10.0.1.4 10.0.1.5 10.0.1.6 10.0.1.7 10.0.1.8 "
                      "10.0.1.9"));
    // A group whose members are all IPv6 gives no list at all.
    EXPECT_FALSE(TraceHostListFromEntry("BOnly6,::1,fd77::5"));
}

}  // namespace
}  // namespace sondrel
