// tracert and IPv6: the target texts it takes, the ICMPv6 answers in the schedule, and the
// texts of ICMPv6 errors. Only numeric texts are looked up here: no name leaves the machine.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "trace/tracert/trace_schedule.h"
#include "trace/tracert/tracert_args.h"
#include "trace/tracert/tracert_output.h"
#include "trace/tracert/tracert_target.h"

namespace sondrel::tracert {
namespace {

net::Address v6(const char* text) {
    in6_addr bytes{};
    EXPECT_EQ(::inet_pton(AF_INET6, text, &bytes), 1) << text;
    return net::Address::Ipv6(bytes);
}

TEST(TracertTarget, AddressesOfBothFamiliesAreShownCanonical) {
    const std::optional<TraceTarget> typed = ResolveTarget("FD77:33:0::10");
    ASSERT_TRUE(typed);
    EXPECT_TRUE(typed->address.isIpv6());
    EXPECT_TRUE(typed->typedAddress);
    EXPECT_EQ(typed->shown, "fd77:33::10");
    EXPECT_EQ(typed->address, v6("fd77:33::10"));
    EXPECT_EQ(ResolveTarget("::1")->shown, "::1");

    // IPv4 as before, the short forms too.
    const std::optional<TraceTarget> four = ResolveTarget("10.1");
    ASSERT_TRUE(four);
    EXPECT_EQ(four->address, net::Address::Ipv4(0x0a000001));
    EXPECT_TRUE(four->typedAddress);
    EXPECT_EQ(four->shown, "10.0.0.1");
}

// An IPv4-mapped address names an IPv4 host: it is traced over IPv4, never sent over IPv6,
// where the system would route it out through the default route.
TEST(TracertTarget, AnIpv4MappedAddressIsTheIpv4AddressItNames) {
    for (const char* text : {"::ffff:127.0.0.1", "0:0:0:0:0:FFFF:7f00:1"}) {
        const std::optional<TraceTarget> mapped = ResolveTarget(text);
        ASSERT_TRUE(mapped) << text;
        EXPECT_EQ(mapped->address, net::Address::Ipv4(0x7f000001)) << text;
        EXPECT_TRUE(mapped->typedAddress);
        EXPECT_EQ(mapped->shown, "127.0.0.1");
        EXPECT_FALSE(IsIpv6Literal(text));
    }
    EXPECT_EQ(ResolveRouteHost("::ffff:10.77.32.2"), 0x0a4d2002u);
    // The compatible and translated forms are IPv6 addresses of their own.
    EXPECT_TRUE(ResolveTarget("::10.77.2.16")->address.isIpv6());
    EXPECT_TRUE(ResolveTarget("64:ff9b::10.77.2.16")->address.isIpv6());
}

// The zone goes on as typed: by name or by number.
TEST(TracertTarget, AZoneIsKeptAsTyped) {
    const std::optional<TraceTarget> byName = ResolveTarget("FE80::1%lo");
    ASSERT_TRUE(byName);
    EXPECT_EQ(byName->shown, "fe80::1%lo");
    EXPECT_EQ(byName->address.scope(), 1u);
    const std::optional<TraceTarget> byNumber = ResolveTarget("fe80::0:1%1");
    ASSERT_TRUE(byNumber);
    EXPECT_EQ(byNumber->shown, "fe80::1%1");
    EXPECT_EQ(byNumber->address, byName->address);

    EXPECT_EQ(ShownAddress(v6("fd77:2::10"), "fd77:2::10%whatever"), "fd77:2::10%whatever");
    EXPECT_EQ(ShownAddress(net::Address::Ipv4(0x7f000001), "127.0.0.1%x"), "127.0.0.1");
    EXPECT_EQ(ShownAddress(net::Address()), "");
}

// A text with ':' is an address or nothing; it is never handed to the name service.
TEST(TracertTarget, BadIpv6TextsDoNotResolve) {
    for (const char* text : {"fd77::1::2", "fd77:1:2:3:4:5:6:7:8", "fd77::g", ":", "fd77::1%",
                             "fd77::1-fd77::5", "[fd77::1]", "fd77::1 ", "10.0.0.1:80"}) {
        EXPECT_FALSE(ResolveTarget(text)) << text;
        EXPECT_FALSE(IsIpv6Literal(text)) << text;
    }
    EXPECT_TRUE(IsIpv6Literal("fe80::1%lo"));
    EXPECT_FALSE(IsIpv6Literal("10.0.0.1"));
}

TEST(TracertTarget, SourceRouteHostsAreIpv4Only) {
    EXPECT_EQ(ResolveRouteHost("10.77.32.2"), 0x0a4d2002u);
    EXPECT_EQ(ResolveRouteHost("10.1"), 0x0a000001u);
    EXPECT_FALSE(ResolveRouteHost("fd77:32::2"));
    EXPECT_EQ(SourceRouteIpv4OnlyText("目标 fd77::1"),
              "选项 -j 的松散源路由只用于 IPv4，目标 fd77::1 是 IPv6 地址");
}

// A system without IPv6 is no matter of rights: the line says what is missing.
TEST(TracertOutput, NoIpv6IsNotCalledAMissingRight) {
    const std::string line = NoIpv6Line(EAFNOSUPPORT);
    EXPECT_NE(line.find("IPv6"), std::string::npos);
    EXPECT_NE(line.find(std::strerror(EAFNOSUPPORT)), std::string::npos);
    EXPECT_EQ(line.find("CAP_NET_RAW"), std::string::npos);
    EXPECT_EQ(line.find("ping_group_range"), std::string::npos);
}

TEST(TracertArguments, Ipv6TargetsAreNotOptions) {
    const ParsedArguments parsed = ParseArguments(std::vector<std::string>{"-d", "-h", "2", "::1"});
    EXPECT_EQ(parsed.error, "");
    EXPECT_EQ(parsed.options.target, "::1");
    // A source route with an IPv6 target is a good command line; the target refuses it once
    // it is known to be IPv6, which a name may turn out to be.
    const ParsedArguments routed =
        ParseArguments(std::vector<std::string>{"-j", "10.77.32.2", "fd77:33::10"});
    EXPECT_EQ(routed.error, "");
    EXPECT_EQ(routed.options.target, "fd77:33::10");
    const std::string help = HelpText();
    for (const char* part : {"IPv6 地址（可带区域", "只用于 IPv4", "跃点限制"})
        EXPECT_NE(help.find(part), std::string::npos) << part;
}

// Every ICMPv6 error reports with the IPv4 text of the same meaning, as the help lists it.
TEST(TracertOutput, Icmp6ErrorsReportWithTheTextsOfTheirMeaning) {
    const auto text6 = [](int type, int code) {
        const auto [type4, code4] = Icmp6AsIcmp4(type, code);
        return ErrorText(type4, code4);
    };
    const std::vector<std::pair<int, std::string>> unreachable = {
        {0, "无法访问目标网。"},   {1, "通信被管理性禁止。"}, {2, "无法访问目标主机。"},
        {3, "无法访问目标主机。"}, {4, "无法访问目标端口。"}, {5, "通信被管理性禁止。"},
        {6, "无法访问目标网。"},   {7, "无法访问目标。"},     {200, "无法访问目标。"}};
    const std::string help = HelpText();
    const std::string section = help.substr(help.find("ICMPv6 错误"));
    for (const auto& [code, text] : unreachable) {
        EXPECT_EQ(text6(1, code), text) << code;
        EXPECT_NE(section.find(text), std::string::npos) << text;
    }
    EXPECT_EQ(text6(2, 0), "需要拆分数据包但设置了 DF。");
    EXPECT_EQ(text6(3, 1), "重组时 TTL 过期。");
    EXPECT_EQ(text6(4, 0), "参数错误。");
    EXPECT_EQ(text6(4, 2), "参数错误。");
    for (const auto& [type, text] :
         std::vector<std::pair<int, std::string>>{{2, "需要拆分"}, {3, "重组"}, {4, "参数错误"}})
        EXPECT_NE(section.find(text), std::string::npos) << type;
    // The ICMPv6 numbers are not IPv4 ones: an echo request or an unknown type is no
    // "source quench" (IPv4 type 4) or "time exceeded" (IPv4 type 11).
    EXPECT_EQ(text6(128, 0), "一般故障。");
    EXPECT_EQ(text6(11, 0), "一般故障。");
    EXPECT_EQ(Icmp6AsIcmp4(3, 0), std::make_pair(11, 0));
}

net::IcmpMatch Message6(net::IcmpKind kind, int type, int code, const net::Address& from) {
    net::IcmpMatch m;
    m.kind = kind;
    m.type = std::uint8_t(type);
    m.code = std::uint8_t(code);
    m.ipv6 = true;
    m.source = from;
    if (kind == net::IcmpKind::Error)
        m.offender = from;
    return m;
}

TEST(TraceAnswers, Icmp6MessagesGiveTheAnswersOfTheirMeaning) {
    const net::Address gate = v6("fd77:31::1");
    ProbeAnswer a = AnswerOf(Message6(net::IcmpKind::Error, 3, 0, gate));
    EXPECT_EQ(a.kind, ProbeAnswer::Kind::TtlExpired);
    EXPECT_EQ(a.from, gate);
    a = AnswerOf(Message6(net::IcmpKind::Error, 3, 1, gate));  // in reassembly: an error
    EXPECT_EQ(a.kind, ProbeAnswer::Kind::Error);
    EXPECT_EQ(std::make_pair(a.type, a.code), std::make_pair(11, 1));
    a = AnswerOf(Message6(net::IcmpKind::Error, 1, 3, gate));
    EXPECT_EQ(a.kind, ProbeAnswer::Kind::Error);
    EXPECT_EQ(std::make_pair(a.type, a.code), std::make_pair(3, 1));
    a = AnswerOf(Message6(net::IcmpKind::EchoReply, 129, 0, v6("fd77:33::10")));
    EXPECT_EQ(a.kind, ProbeAnswer::Kind::EchoReply);
    EXPECT_EQ(a.from, v6("fd77:33::10"));

    // The offender, not the sender, names the hop; and IPv4 stays IPv4.
    net::IcmpMatch relayed = Message6(net::IcmpKind::Error, 1, 0, gate);
    relayed.source = v6("fd77:1::99");
    EXPECT_EQ(AnswerOf(relayed).from, gate);
    net::IcmpMatch four;
    four.kind = net::IcmpKind::Error;
    four.type = 3;  // IPv4 unreachable, not ICMPv6 time exceeded
    four.code = 1;
    four.offender = net::Address::Ipv4(0x0a4d2002);
    a = AnswerOf(four);
    EXPECT_EQ(a.kind, ProbeAnswer::Kind::Error);
    EXPECT_EQ(std::make_pair(a.type, a.code), std::make_pair(3, 1));
    EXPECT_EQ(a.from, net::Address::Ipv4(0x0a4d2002));
}

// A trace through two IPv6 routers to an address nobody has: the lines as tracert prints
// them, the last one the second router's report.
TEST(TraceAnswers, AnIpv6TraceEndsAtTheReportingRouter) {
    TraceSchedule s(30);
    ASSERT_EQ(s.startHops(), (std::vector<int>{1, 2, 3}));
    const auto answer = [&s](int hop, int probe, int type, int code, const char* from) {
        ProbeAnswer a = AnswerOf(Message6(net::IcmpKind::Error, type, code, v6(from)));
        a.rttMs = hop;
        s.answered(hop, probe, a);
    };
    for (int k = 0; k < ProbesPerHop; ++k) {
        answer(1, k, 3, 0, "fd77:31::1");
        answer(2, k, 3, 0, "fd77:32::2");
    }
    answer(3, 0, 1, 3, "fd77:32::2");
    s.timedOut(3, 1);
    answer(3, 2, 1, 3, "fd77:32::2");
    EXPECT_EQ(s.end(), 3);
    std::vector<std::string> lines;
    for (const HopResult& hop : s.takeReady()) {
        HopLine line{hop.hop, hop.rttMs, FormatNode("", ShownAddress(hop.node)), ""};
        if (hop.error)
            line.report = ErrorText(hop.error->type, hop.error->code);
        lines.push_back(FormatHopLine(line));
    }
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "  1     1 ms     1 ms     1 ms  fd77:31::1",
                         "  2     2 ms     2 ms     2 ms  fd77:32::2",
                         "  3     3 ms     *        3 ms  fd77:32::2  报告: 无法访问目标主机。"}));
    EXPECT_TRUE(s.finished());
}

}  // namespace
}  // namespace sondrel::tracert
