// The tracert program to IPv6 targets through the trace lab's two routers, over the ICMPv6
// datagram socket (as user nobody, whom ping_group_range lets in) and the raw socket (as
// root, with ping_group_range shut).
#include <gtest/gtest.h>
#include <unistd.h>

#include "lab/lab_fixture.h"
#include "lab/tracert_expect.h"
#include "lab/tracert_lab.h"

namespace sondrel::lab {
namespace {

enum class Path6 { Datagram, Raw };

const QStringList ThroughBothRouters = {answeredHop(1, "gate6 [fd77:31::1]"),
                                        answeredHop(2, "core6 [fd77:32::2]"),
                                        answeredHop(3, "far6 [fd77:33::10]")};

class TracertIpv6Paths : public LabFixture<::testing::TestWithParam<Path6>, TracertLab> {
  protected:
    void SetUp() override {
        TRACERT_LAB_READY();
        if (GetParam() == Path6::Datagram) {
            if (!runnableByOthers(Tracert))
                GTEST_SKIP() << "user nobody cannot reach " << Tracert.toStdString();
            ASSERT_TRUE(lab().setSysctl(TracertLab::Node::Client, "net.ipv4.ping_group_range",
                                        "0 2147483647"));
            prefix_ = AsNobody;
        } else {
            ASSERT_EQ(geteuid(), 0u);
            ASSERT_TRUE(
                lab().setSysctl(TracertLab::Node::Client, "net.ipv4.ping_group_range", "1 0"));
        }
    }
    TracertLab::Result trace(const QStringList& arguments) const {
        return lab().runInClient(prefix_ + QStringList{Tracert} + arguments, 30000);
    }

    QStringList prefix_;
};

TEST_P(TracertIpv6Paths, NamesEveryRouterAndTheTarget) {
    expectTrace(trace({"far6"}),
                QStringLiteral("通过最多 30 个跃点跟踪到 far6 [fd77:33::10] 的路由:"),
                ThroughBothRouters);
    // An address as the target, typed in another spelling: the header shows it canonical.
    expectTrace(trace({"FD77:33:0::10"}),
                QStringLiteral("通过最多 30 个跃点跟踪到 fd77:33::10 的路由:"), ThroughBothRouters);
}

TEST_P(TracertIpv6Paths, NoNamesWithDashDAndHopLimit) {
    expectTrace(trace({"-d", "-h", "2", "far6"}),
                QStringLiteral("通过最多 2 个跃点跟踪到 fd77:33::10 的路由:"),
                {answeredHop(1, "fd77:31::1"), answeredHop(2, "fd77:32::2")});
}

// far drops fd77:38::/64 without a word: every hop from 3 on is silent.
TEST_P(TracertIpv6Paths, BlackHoleLeavesTheLaterHopsSilent) {
    QStringList hops = {answeredHop(1, "fd77:31::1"), answeredHop(2, "fd77:32::2")};
    for (int hop = 3; hop <= 5; ++hop)
        hops << QLatin1Char('^') + QRegularExpression::escape(silentHop(hop)) + QLatin1Char('$');
    expectTrace(trace({"-d", "-w", "400", "-h", "5", TracertLab::SilentAddress6}),
                QStringLiteral("通过最多 5 个跃点跟踪到 fd77:38::1 的路由:"), hops);
}

TEST_P(TracertIpv6Paths, ErrorEndsTheTraceAtItsHop) {
    expectTrace(trace({"-d", "-w", "1000", TracertLab::NetUnreachableAddress6}),
                QStringLiteral("通过最多 30 个跃点跟踪到 fd77:39::1 的路由:"),
                {answeredHop(1, "fd77:31::1"),
                 reportingHop(2, "fd77:32::2", QStringLiteral("无法访问目标网。"))});
    // gate has no route to the hidden host's network.
    expectTrace(trace({"-d", "-w", "1000", TracertLab::HiddenAddress6}),
                QStringLiteral("通过最多 30 个跃点跟踪到 fd77:34::10 的路由:"),
                {reportingHop(1, "fd77:31::1", QStringLiteral("无法访问目标网。"))});
    // core gives up resolving the address after 300 ms: "address unreachable".
    const QString unanswered = lab().freshUnansweredAddress6();
    expectTrace(trace({"-w", "3000", unanswered}),
                QStringLiteral("通过最多 30 个跃点跟踪到 %1 的路由:").arg(unanswered),
                {answeredHop(1, "gate6 [fd77:31::1]"), answeredHop(2, "core6 [fd77:32::2]"),
                 reportingHop(3, "core6 [fd77:32::2]", QStringLiteral("无法访问目标主机。"))});
}

INSTANTIATE_TEST_SUITE_P(Socket, TracertIpv6Paths, ::testing::Values(Path6::Datagram, Path6::Raw),
                         [](const ::testing::TestParamInfo<Path6>& param) {
                             return param.param == Path6::Datagram ? "Datagram" : "Raw";
                         });

class TracertIpv6Refusals : public LabFixture<::testing::Test, TracertLab> {
  protected:
    void SetUp() override { TRACERT_LAB_READY(); }
};

// Loose source routes are an IPv4 option: asked for with an IPv6 target, tracert says so.
TEST_F(TracertIpv6Refusals, LooseSourceRouteIsIpv4Only) {
    for (const QStringList& arguments :
         {QStringList{"-j", "core", "far6"}, QStringList{"-j", "10.77.32.2", "fd77:33::10"}}) {
        const auto r = lab().runInClient(QStringList{Tracert} + arguments);
        ASSERT_TRUE(r.finished);
        EXPECT_NE(r.exitCode, 0) << arguments.join(' ').toStdString();
        EXPECT_TRUE((r.out + r.err).contains("IPv4")) << arguments.join(' ').toStdString() << "\n"
                                                      << r.out.toStdString() << r.err.toStdString();
    }
}

}  // namespace
}  // namespace sondrel::lab
