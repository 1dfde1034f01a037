// The pure parts of tracert: its command line, the layout of its lines, and the schedule that
// keeps several hops in flight yet hands the lines out in hop order.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "trace/tracert/probe_socket.h"
#include "trace/tracert/trace_schedule.h"
#include "trace/tracert/tracert_args.h"
#include "trace/tracert/tracert_output.h"
#include "trace/tracert/tracert_times.h"

namespace sondrel::tracert {
namespace {

ParsedArguments parse(std::vector<std::string> arguments) {
    return ParseArguments(arguments);
}

// With no options, names are resolved, up to 30 hops are tried, each probe waits 4000 ms, and no
// host list or times file is set.
TEST(TracertArguments, DefaultsAndEveryOption) {
    const Options plain = parse({"host"}).options;
    EXPECT_TRUE(plain.resolveNames);
    EXPECT_EQ(plain.maxHops, 30);
    EXPECT_EQ(plain.timeoutMs, 4000);
    EXPECT_TRUE(plain.hostList.empty());
    EXPECT_EQ(plain.target, "host");

    // The order the main program writes them in: -d -h -j -w -u target.
    const ParsedArguments all =
        parse({"-d", "-h", "12", "-j", "10.0.0.1", "-w", "250", "-u", "/tmp/a b.rtt", "t"});
    // An empty error string marks a command line that was accepted.
    EXPECT_EQ(all.error, "");
    EXPECT_FALSE(all.options.resolveNames);
    EXPECT_EQ(all.options.maxHops, 12);
    EXPECT_EQ(all.options.hostList, std::vector<std::string>{"10.0.0.1"});
    EXPECT_EQ(all.options.timeoutMs, 250);
    EXPECT_EQ(all.options.timesFile, "/tmp/a b.rtt");
    EXPECT_EQ(all.options.target, "t");
    EXPECT_EQ(plain.timesFile, "");
    // 255 is the largest hop count accepted; 256 is in the refused list below.
    EXPECT_EQ(parse({"-h", "255", "t"}).options.maxHops, 255);
}

TEST(TracertArguments, HostListTakesArgumentsUpToTheNextOptionOrTheTarget) {
    // A host list argument is split on spaces and commas, and the list ends at "-w". Here "a b",
    // "c,d" and "e" give five hosts.
    const ParsedArguments split = parse({"-j", "a b", "c,d", "e", "-w", "5", "t"});
    EXPECT_EQ(split.options.hostList, (std::vector<std::string>{"a", "b", "c", "d", "e"}));
    EXPECT_EQ(split.options.target, "t");
    // With no option after the list, the last argument is the target, so "t" is not added to the
    // list.
    const ParsedArguments last = parse({"-j", "a", "b", "t"});
    EXPECT_EQ(last.options.hostList, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(last.options.target, "t");
    // Nine hosts are accepted and ten are refused below. Nine four-byte addresses, plus the
    // no-operation byte and three option header bytes, fill the 40 bytes that the source route
    // test shows.
    EXPECT_EQ(parse({"-j", "1 2 3 4 5 6 7 8 9", "t"}).error, "");
}

TEST(TracertArguments, RefusedCommandLines) {
    // Each entry must yield a non-empty error and no help request, whatever the reason for the
    // refusal.
    const std::vector<std::vector<std::string>> bad = {
        {},           // no target
        {"-d"},       // an option is not a target
        {"-h", "t"},  // the target is not the value
        {"-h", "0", "t"},
        {"-h", "256", "t"},
        {"-h", "12x", "t"},
        {"-h", "-3", "t"},
        {"-w", "0", "t"},
        {"-w", "abc", "t"},
        {"-w", "", "t"},
        {"-j", "t"},                          // no host before the target
        {"-j", "1 2 3 4 5 6 7 8 9 10", "t"},  // more than the options can hold
        {"-j", "a", "-j", "b", "t"},          // twice
        {"-x", "t"},
        {"a", "t"},
        {"-d", "t", "u"},
        {"-u", "t"},  // the target is not the file
        {"-u", "", "t"},
        {"-u", "a", "-u", "b", "t"}};
    for (const auto& arguments : bad) {
        const ParsedArguments parsed = ParseArguments(arguments);
        EXPECT_NE(parsed.error, "") << ::testing::PrintToString(arguments);
        EXPECT_FALSE(parsed.help);
    }
    // A help request is honoured even after another option, and "-?" works with no target.
    EXPECT_TRUE(parse({"-d", "--help"}).help);
    EXPECT_TRUE(parse({"-?"}).help);
}

TEST(TracertOutput, TimeColumnsAndHeader) {
    // A time column is nine characters wide. A lost probe shows a star, and the number is
    // right-aligned in five characters before the unit.
    EXPECT_EQ(TimeColumn(std::nullopt), "    *    ");
    // Zero is printed as "<1" followed by the localized millisecond unit instead of "ms".
    EXPECT_EQ(TimeColumn(0), "   <1 毫秒");
    EXPECT_EQ(TimeColumn(1), "    1 ms ");
    EXPECT_EQ(TimeColumn(12), "   12 ms ");
    EXPECT_EQ(TimeColumn(4000), " 4000 ms ");
    // A time wider than five digits widens the column instead of being cut.
    EXPECT_EQ(TimeColumn(123456), "123456 ms ");

    EXPECT_EQ(HeaderLine(30, "far", "10.203.3.10"),
              "通过最多 30 个跃点跟踪到 far [10.203.3.10] 的路由:");
    // With an empty name, the header shows the bare address without brackets.
    EXPECT_EQ(HeaderLine(5, "", "255.255.255.255"),
              "通过最多 5 个跃点跟踪到 255.255.255.255 的路由:");
    EXPECT_EQ(FormatNode("", "1.2.3.4"), "1.2.3.4");
    EXPECT_EQ(UnresolvedLine("x.invalid"), "无法解析目标系统名称 x.invalid。");
}

TEST(TracertOutput, HopLinesMatchTheLayoutTheHelpShows) {
    // Each case pairs a hop result (hop, three round-trip times, node text, report text) with its
    // printed line. The hop number is right-aligned in three characters.
    const std::vector<std::pair<HopLine, std::string>> cases = {
        {{1, {0, 0, 0}, "router [10.0.0.1]", ""},
         "  1    <1 毫秒   <1 毫秒   <1 毫秒 router [10.0.0.1]"},
        {{2, {3, std::nullopt, 2}, "10.0.1.1", ""}, "  2     3 ms     *        2 ms  10.0.1.1"},
        {{3, {}, "", ""}, "  3     *        *        *     请求超时。"},
        {{4, {1, 1, 0}, "10.0.2.1", "无法访问目标网。"},
         "  4     1 ms     1 ms    <1 毫秒 10.0.2.1  报告: 无法访问目标网。"},
    };
    const std::string help = HelpText();
    for (const auto& [line, text] : cases) {
        EXPECT_EQ(FormatHopLine(line), text);
        // Each expected line must appear in the help text, indented four spaces and ending with a
        // newline. This keeps the help's example layout tied to the formatter.
        EXPECT_NE(help.find("    " + text + "\n"), std::string::npos) << text;
    }
    // Hop 120 fills the three-character hop column exactly. The send failure text takes the place
    // of the timeout message.
    EXPECT_EQ(FormatHopLine({120, {}, "", SendFailureText(101)}),
              "120     *        *        *     传输失败。错误代码 101。");
    // rfind with position 0 tests that the help text starts with the usage line.
    EXPECT_EQ(help.rfind(UsageLine() + "\n", 0), 0u);
}

TEST(TracertOutput, EveryUnreachableCodeHasItsOwnTextAndTheHelpListsIt) {
    const std::string help = HelpText();
    std::vector<std::string> seen;
    // Destination-unreachable codes 0 through 15 must each give a different text. The help must
    // list each one as the code, three spaces, then the text.
    for (int code = 0; code <= 15; ++code) {
        const std::string text = ErrorText(3, code);
        EXPECT_EQ(std::count(seen.begin(), seen.end(), text), 0) << code;
        EXPECT_NE(help.find(std::to_string(code) + "   " + text), std::string::npos) << text;
        seen.push_back(text);
    }
    EXPECT_EQ(ErrorText(3, 0), "无法访问目标网。");
    EXPECT_EQ(ErrorText(3, 1), "无法访问目标主机。");
    // Codes past 15 fall back to one general unreachable text.
    EXPECT_EQ(ErrorText(3, 16), "无法访问目标。");
    // Texts for ICMP types 11, 12 and 4 must also appear somewhere in the help.
    for (const auto& [type, code] : {std::pair{11, 1}, {12, 0}, {4, 0}})
        EXPECT_NE(help.find(ErrorText(type, code)), std::string::npos) << type;
}

// The right to send raw packets goes on the installed tracert, never on the main program: the
// refusals name the files to grant, and so does the help.
TEST(TracertOutput, NoRightsLinesAndTheHelpNameTheInstalledTracert) {
    const std::vector<std::string> installed = {"/usr/libexec/sondrel/tracert",
                                                "/usr/local/libexec/sondrel/tracert"};
    // The arguments are a group id of 1000, a ping_group_range of "1 0", and two errno values from
    // the failed socket attempts.
    const std::string line = NoRightsLine(1000, "1 0", installed, EACCES, EPERM);
    const std::string route = SourceRouteRefusedLine(installed, EPERM);
    const std::string help = HelpText();
    for (const std::string& text : {line, route, help}) {
        EXPECT_NE(text.find("CAP_NET_RAW"), std::string::npos) << text;
        for (const std::string& path : installed)
            EXPECT_NE(text.find("sudo setcap cap_net_raw+ep " + path), std::string::npos) << text;
        // The messages point only at the installed tracert paths and never at the main program's
        // binary.
        EXPECT_EQ(text.find("bin/sondrel"), std::string::npos) << text;
    }
    // Both refusals must fit on a single line.
    EXPECT_EQ(line.find('\n'), std::string::npos);
    EXPECT_EQ(route.find('\n'), std::string::npos);
    // The line quotes the current range that excludes the group and suggests a range of '1000
    // 1000' that covers it.
    for (const char* part :
         {"net.ipv4.ping_group_range（当前为 \"1 0\"）不包含组 1000", "'1000 1000'"})
        EXPECT_NE(line.find(part), std::string::npos) << part;
}

TEST(TracertSourceRoute, OptionHoldsEveryHostAfterANoOperation) {
    const std::uint32_t hosts[] = {0x0a000001, 0xc0a80102};
    // Each 32-bit host is written most significant byte first, so 0x0a000001 becomes 10, 0, 0, 1
    // after the no-operation byte and the three header bytes.
    EXPECT_EQ(LooseSourceRouteOption(hosts),
              (std::vector<std::uint8_t>{1, 131, 11, 4, 10, 0, 0, 1, 192, 168, 1, 2}));
    const std::vector<std::uint32_t> nine(9, 1);
    // 1 + 3 + 9 × 4 = 40 bytes.
    EXPECT_EQ(LooseSourceRouteOption(nine).size(), 40u);  // all the room IPv4 options have
}

// --- the schedule ---------------------------------------------------------------------

ProbeAnswer router(std::uint32_t from, int rtt = 1) {
    // A router answer is a TTL-expired reply with ICMP type 11, code 0. The address is built from
    // the raw 32-bit value, so router(1) comes from 0.0.0.1.
    return {ProbeAnswer::Kind::TtlExpired, net::Address::Ipv4(from), rtt, 11, 0};
}
// A target answer is an echo reply, ICMP type 0, with a 2 ms round trip.
ProbeAnswer target(std::uint32_t from = 99) {
    return {ProbeAnswer::Kind::EchoReply, net::Address::Ipv4(from), 2, 0, 0};
}

// Gives every probe of the hop the same answer, which completes the hop.
void answerAll(TraceSchedule& s, int hop, const ProbeAnswer& answer) {
    for (int k = 0; k < ProbesPerHop; ++k)
        s.answered(hop, k, answer);
}

std::vector<int> hopsOf(const std::vector<HopResult>& results) {
    std::vector<int> hops;
    for (const HopResult& r : results)
        hops.push_back(r.hop);
    return hops;
}

TEST(TraceSchedule, SendsAFewHopsPastTheFrontierUntilOpened) {
    TraceSchedule s(30);
    // Before opening, hops are sent up to three past the frontier. The frontier starts at 0, so
    // hops 1 to 3 go out, and a second call adds nothing until the frontier moves.
    EXPECT_EQ(s.startHops(), (std::vector<int>{1, 2, 3}));
    EXPECT_TRUE(s.startHops().empty());
    EXPECT_FALSE(s.awaited(4, 0)) << "not sent yet";
    answerAll(s, 1, router(1));
    // Frontier 1 allows hops up to 4, and 1 to 3 are already out.
    EXPECT_EQ(s.startHops(), std::vector<int>{4});
    answerAll(s, 3, router(3));  // out of order: the frontier is the highest router
    EXPECT_EQ(s.frontier(), 3);
    // Frontier 3 allows hops up to 6, so 5 and 6 are added.
    EXPECT_EQ(s.startHops(), (std::vector<int>{5, 6}));
    answerAll(s, 2, router(2));
    EXPECT_EQ(s.frontier(), 3);
    // Neither the target nor a time-out moves the frontier.
    answerAll(s, 5, target());
    s.timedOut(4, 0);
    EXPECT_EQ(s.frontier(), 3);
    EXPECT_TRUE(s.startHops().empty());

    // Opened, the schedule keeps 16 hops unfinished, but never passes the end it knows.
    TraceSchedule wide(30);
    // Calling open after the first three hops lets up to 16 hops be unfinished at once, so 13 more
    // are sent: hops 4 to 16.
    wide.startHops();
    wide.open();
    const std::vector<int> more = wide.startHops();
    ASSERT_EQ(more.size(), 13u);
    EXPECT_EQ(more.back(), 16);
    answerAll(wide, 9, router(9));
    answerAll(wide, 2, router(2));
    // Hops 9 and 2 are finished, so 14 remain unfinished and two more can start: 17 and 18.
    EXPECT_EQ(wide.startHops(), (std::vector<int>{17, 18}));
    answerAll(wide, 12, target());
    answerAll(wide, 4, router(4));
    // Hop 12 reached the target, so the end is now 12, and every hop up to it has already been
    // sent.
    EXPECT_TRUE(wide.startHops().empty());
    // A hop limit of 2 caps the first batch below three.
    EXPECT_EQ(TraceSchedule(2).startHops(), (std::vector<int>{1, 2}));
}

// The time line of each hop beside its printed line: every probe's µs and who answered it, the
// printed node last.
TEST(TraceSchedule, TimeLinesCarryTheMicrosecondsOfThePrintedLines) {
    TraceSchedule s(3);
    s.startHops();
    ProbeAnswer fast = router(0x0a000001, 0);
    fast.rttUs = 412;
    ProbeAnswer other = router(0x0a000007, 4);
    other.rttUs = 4999;
    s.answered(1, 2, fast);
    s.answered(1, 0, other);  // the node is the first that answered, not probe 0's
    s.timedOut(1, 1);
    for (int k = 0; k < ProbesPerHop; ++k)
        s.timedOut(2, k);
    ProbeAnswer unreachable{ProbeAnswer::Kind::Error, net::Address::Ipv4(0x0a000203), 1, 3, 0};
    unreachable.rttUs = 1000;
    answerAll(s, 3, unreachable);
    // The hops are all complete, so all three lines come out together.
    const std::vector<HopResult> ready = s.takeReady();
    ASSERT_EQ(ready.size(), 3u);
    // Each probe is listed in probe order as microseconds@address, with a star for a timeout. The
    // node printed at the end is the first responder, which was probe 2.
    EXPECT_EQ(TimesLine(ready[0]), "HOP 1 4999@10.0.0.7 * 412@10.0.0.1 10.0.0.1");
    // A hop with no answers has three probe stars and a fourth star for the missing node.
    EXPECT_EQ(TimesLine(ready[1]), "HOP 2 * * * *");
    EXPECT_EQ(TimesLine(ready[2]), "HOP 3 1000@10.0.2.3 1000@10.0.2.3 1000@10.0.2.3 10.0.2.3");
}

TEST(TraceSchedule, LinesComeInHopOrderAsSoonAsTheHopsBeforeAreDone) {
    TraceSchedule s(30);
    s.startHops();
    s.open();
    s.startHops();
    answerAll(s, 2, router(2));
    s.answered(1, 0, router(1));
    s.timedOut(1, 2);
    // Hop 2 is complete, but its line is held back until every earlier hop is complete.
    EXPECT_TRUE(s.takeReady().empty()) << "hop 1 still has a probe out";
    answerAll(s, 3, router(3));
    s.answered(1, 1, router(7, 4));  // a second router answering the same hop
    const std::vector<HopResult> ready = s.takeReady();
    EXPECT_EQ(hopsOf(ready), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(ready[0].node, net::Address::Ipv4(1));  // the first that answered
    // Probe 1's time comes from the second router's 4 ms answer.
    EXPECT_EQ(ready[0].rttMs[1], 4);
    // The timed-out probe 2 has no time.
    EXPECT_FALSE(ready[0].rttMs[2]);
    EXPECT_TRUE(s.takeReady().empty()) << "each line is handed out once";
    // Only the first outcome of a probe counts.
    s.timedOut(4, 0);
    s.answered(4, 0, target());
    // If the late echo reply had counted, the end would have dropped to 4.
    EXPECT_EQ(s.end(), 30) << "a late answer after the time-out counted";
    // A probe is no longer awaited once it has an outcome, while the other probes of the hop still
    // are.
    EXPECT_FALSE(s.awaited(4, 0));
    EXPECT_TRUE(s.awaited(4, 1));
}

TEST(TraceSchedule, EndsAtTheTargetsHopWithoutWaitingForLaterHops) {
    TraceSchedule s(30);
    s.startHops();
    s.open();
    s.startHops();
    answerAll(s, 4, target());  // hop 4 reached the target before hop 3 answered
    // The end moves to the target's hop as soon as that hop is complete, even with earlier hops
    // still open.
    EXPECT_EQ(s.end(), 4);
    EXPECT_FALSE(s.awaited(5, 0)) << "probes after the target are not awaited";
    answerAll(s, 1, router(1));
    answerAll(s, 2, router(2));
    EXPECT_EQ(s.startHops(), std::vector<int>{}) << "nothing is started after the target";
    EXPECT_EQ(hopsOf(s.takeReady()), (std::vector<int>{1, 2}));
    // Not finished, because hop 3 is still below the end and not yet printed.
    EXPECT_FALSE(s.finished());
    // Hop 3 turns out to reach the target as well: the trace ends there, and hop 4 never shows.
    s.answered(3, 0, target());
    s.timedOut(3, 1);
    s.answered(3, 2, target());
    const std::vector<HopResult> last = s.takeReady();
    ASSERT_EQ(hopsOf(last), std::vector<int>{3});
    // A hop where some probes timed out still counts as reaching the target if any probe got an
    // echo reply.
    EXPECT_TRUE(last[0].reached);
    EXPECT_TRUE(s.finished());
    EXPECT_TRUE(s.takeReady().empty());
}

TEST(TraceSchedule, ErrorsAndSendFailuresEndTheTraceAtTheirHop) {
    TraceSchedule unreachable(30);
    unreachable.open();
    unreachable.startHops();
    answerAll(unreachable, 1, router(1));
    const net::Address two = net::Address::Ipv4(2);
    unreachable.answered(2, 0, {ProbeAnswer::Kind::Error, two, 0, 3, 0});
    unreachable.timedOut(2, 1);
    unreachable.answered(2, 2, {ProbeAnswer::Kind::Error, two, 0, 3, 1});
    const std::vector<HopResult> lines = unreachable.takeReady();
    ASSERT_EQ(hopsOf(lines), (std::vector<int>{1, 2}));
    ASSERT_TRUE(lines[1].error);
    // The second probe's code 1 is ignored; the hop keeps the first error it received.
    EXPECT_EQ(lines[1].error->code, 0);  // the first error is the one reported
    EXPECT_TRUE(unreachable.finished());
    // Answers for hops past the end do not reopen the trace or add lines.
    answerAll(unreachable, 5, target());  // probes sent before the end was known
    EXPECT_TRUE(unreachable.finished());
    EXPECT_EQ(unreachable.end(), 2);
    EXPECT_TRUE(unreachable.takeReady().empty());

    // When all three probes of hop 1 fail to send, the trace ends there. The line carries the code
    // that SendFailureText formats.
    TraceSchedule unsent(30);
    unsent.startHops();
    unsent.sendFailed(1, 0, 101);
    unsent.sendFailed(1, 1, 101);
    unsent.sendFailed(1, 2, 101);
    const std::vector<HopResult> failed = unsent.takeReady();
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_EQ(failed[0].sendError, 101);
    EXPECT_TRUE(unsent.finished());
}

TEST(TraceSchedule, SilentHopsRunToTheHopLimitSixteenAtATime) {
    TraceSchedule s(20);
    auto timeOut = [&s](const std::vector<int>& hops) {
        for (const int hop : hops) {
            for (int k = 0; k < ProbesPerHop; ++k)
                s.timedOut(hop, k);
        }
    };
    const std::vector<int> first = s.startHops();
    // Nothing answered, so the schedule is opened. The first three hops plus thirteen more make
    // sixteen in flight.
    s.open();  // the frontier stood still
    std::vector<int> wave = first;
    for (const int hop : s.startHops())
        wave.push_back(hop);
    ASSERT_EQ(wave.size(), 16u);
    timeOut(wave);  // one time-out for all of them
    std::vector<int> printed = hopsOf(s.takeReady());
    const std::vector<int> rest = s.startHops();
    // Once the first sixteen have timed out, the rest are sent, capped at the hop limit of 20.
    EXPECT_EQ(rest, (std::vector<int>{17, 18, 19, 20}));
    timeOut(rest);  // and a second
    for (const int hop : hopsOf(s.takeReady()))
        printed.push_back(hop);
    // Both waves together print every hop from 1 to 20 in order, and only then is the trace
    // finished.
    ASSERT_EQ(printed.size(), 20u);
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(printed[std::size_t(i)], i + 1);
    EXPECT_TRUE(s.finished());
}

}  // namespace
}  // namespace sondrel::tracert
