// The tracert program to IPv6 targets through the trace lab's two routers, over the ICMPv6
// datagram socket (as user nobody, whom ping_group_range lets in) and the raw socket (as
// root, with ping_group_range shut).
#include <gtest/gtest.h>
#include <unistd.h>

#include <QStandardPaths>
#include <map>

#include "lab/lab_fixture.h"
#include "lab/tracert_expect.h"
#include "lab/tracert_lab.h"
#include "support/qt_printers.h"

namespace sondrel::lab {
namespace {

const QStringList ThroughBothRouters = {answeredHop(1, "gate6 [fd77:31::1]"),
                                        answeredHop(2, "core6 [fd77:32::2]"),
                                        answeredHop(3, "far6 [fd77:33::10]")};

class TracertIpv6Paths : public TracertPathFixture {};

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

INSTANTIATE_TEST_SUITE_P(Socket, TracertIpv6Paths,
                         ::testing::Values(TracePath::Datagram, TracePath::Raw),
                         TracertPathFixture::pathName);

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

// The system's traceroute as the reference: for every kind of path our tracert shows the same
// node at every hop and ends with the same error.
class TracertIpv6BesideTraceroute : public LabFixture<::testing::Test, TracertLab> {
  protected:
    void SetUp() override {
        TRACERT_LAB_READY();
        if (QStandardPaths::findExecutable("traceroute").isEmpty())
            GTEST_SKIP() << "traceroute is missing (Debian package traceroute)";
    }
    // traceroute -6, numbers only, one probe per hop: "<hop> <address or *>[ !N|!H|!X]".
    QStringList reference(const QString& target, int maxHops) const {
        const auto r = lab().runInClient({"traceroute", "-6", "-n", "-q", "1", "-w", "1", "-m",
                                          QString::number(maxHops), target});
        EXPECT_TRUE(r.finished) << r.err.toStdString();
        static const QRegularExpression time(QStringLiteral("\\s+[\\d.]+ ms"));
        QStringList hops;
        for (const TracertLab::Line& line : r.lines.mid(1))
            hops << line.text.simplified().remove(time);
        return hops;
    }
    // Our tracert's hop lines in the same form; its error texts as traceroute's marks.
    QStringList ours(const QString& target, int maxHops) const {
        const auto r = lab().runInClient(
            {Tracert, "-d", "-w", "1000", "-h", QString::number(maxHops), target});
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        static const QRegularExpression hop(
            QStringLiteral("^ *(\\d+) .*?  ?(fd77:[0-9a-f:]+|请求超时。)(?:  报告: (.*))?$"));
        const std::map<QString, QString> marks = {{QStringLiteral("无法访问目标网。"), " !N"},
                                                  {QStringLiteral("无法访问目标主机。"), " !H"},
                                                  {QStringLiteral("通信被管理性禁止。"), " !X"}};
        QStringList hops;
        for (const TracertLab::Line& line : r.lines) {
            const QRegularExpressionMatch m = hop.match(line.text);
            if (!m.hasMatch())
                continue;
            const QString node = m.captured(2).startsWith('f') ? m.captured(2) : "*";
            const QString report = m.captured(3);
            const auto mark = marks.find(report);
            const QString shown = mark != marks.end() ? mark->second
                                  : report.isEmpty()  ? QString()
                                                      : ' ' + report;
            hops << m.captured(1) + ' ' + node + shown;
        }
        return hops;
    }
};

TEST_F(TracertIpv6BesideTraceroute, SameNodesAndErrorsOnEveryPath) {
    for (const char* target : {TracertLab::FarAddress6, TracertLab::SilentAddress6,
                               TracertLab::NetUnreachableAddress6, TracertLab::HiddenAddress6}) {
        const QStringList expected = reference(target, 4);
        EXPECT_FALSE(expected.isEmpty()) << target;
        EXPECT_EQ(ours(target, 4), expected) << target;
    }
    // Each its own address nobody has: core's "address unreachable" after its look-up.
    const QStringList expected = reference(lab().freshUnansweredAddress6(), 4);
    EXPECT_EQ(expected.value(2), QStringLiteral("3 fd77:32::2 !H"));
    EXPECT_EQ(ours(lab().freshUnansweredAddress6(), 4), expected);
}

}  // namespace
}  // namespace sondrel::lab
