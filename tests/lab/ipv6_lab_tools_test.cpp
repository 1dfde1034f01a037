// The IPv6 side of the labs, proved with the system's own tools (ping, traceroute, ip) run
// inside each lab's client: what the program's own IPv6 tests rely on must hold here first.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QRegularExpression>
#include <QStandardPaths>
#include <cerrno>

#include "lab/lab_fixture.h"
#include "lab/scan_lab.h"
#include "lab/tracert_lab.h"

namespace sondrel::lab {
namespace {

// Documentation prefix: never anybody's, and the client has no route for it.
constexpr char Outside6[] = "2001:db8::1";

QString text(const QByteArray& out, const QByteArray& err) {
    return QString::fromUtf8(out + err);
}

class Ipv6Lab : public LabFixture<> {
  protected:
    QString ping(const QStringList& arguments, int* exitCode = nullptr) {
        const auto r = lab().runInClient(QStringLiteral("ping"),
                                         QStringList{"-6", "-n", "-c", "1"} + arguments, 10000);
        EXPECT_TRUE(r.finished);
        if (exitCode)
            *exitCode = r.exitCode;
        return text(r.out, r.err);
    }
};

TEST_F(Ipv6Lab, HostsAnswerWithTheirHopLimitsLessTheRouter) {
    EXPECT_TRUE(ping({"-W", "2", LabNetwork::RouterAddress6}).contains("ttl=64"));
    const QString a = ping({"-W", "2", LabNetwork::HostAAddress6});
    EXPECT_TRUE(
        a.contains(QStringLiteral("from %1: icmp_seq=1 ttl=63").arg(LabNetwork::HostAAddress6)))
        << a.toStdString();
    const QString b = ping({"-W", "2", "hostb6"});
    EXPECT_TRUE(
        b.contains(QStringLiteral("from %1: icmp_seq=1 ttl=127").arg(LabNetwork::HostBAddress6)))
        << b.toStdString();
    EXPECT_EQ(lab().sysctl(LabNetwork::Node::HostB, "net.ipv6.conf.b0.hop_limit"), "128");
}

TEST_F(Ipv6Lab, RouterSaysWhereNothingAnswers) {
    const QString silent = ping({"-W", "3", lab().freshSilentAddress6()});
    EXPECT_TRUE(silent.contains(QStringLiteral("From %1 icmp_seq=1 Destination unreachable: "
                                               "Address unreachable")
                                    .arg(LabNetwork::RouterAddress6)))
        << silent.toStdString();
    const QString unrouted = ping({"-W", "2", LabNetwork::UnroutedAddress6});
    EXPECT_TRUE(unrouted.contains(QStringLiteral("From %1 icmp_seq=1 Destination unreachable: "
                                                 "No route")
                                      .arg(LabNetwork::RouterAddress6)))
        << unrouted.toStdString();
    // Without rate limits every one of a quick burst gets its answer.
    const QString burst =
        ping({"-c", "20", "-i", "0.002", "-W", "1", LabNetwork::UnroutedAddress6});
    EXPECT_EQ(burst.count(QStringLiteral("Destination unreachable: No route")), 20)
        << burst.toStdString();
}

// Host B's link carries IPv6 at 1280 bytes: the router answers a bigger probe, the client
// remembers the smaller path MTU until the lab makes it forget. IPv4 keeps 1500 there.
TEST_F(Ipv6Lab, SmallLinkGivesPacketTooBigOnceUntilForgotten) {
    const QStringList big = {"-W", "2", "-M", "do", "-s", "1400", LabNetwork::HostBAddress6};
    const QString tooBig = QStringLiteral("From %1 icmp_seq=1 Packet too big: mtu=%2")
                               .arg(LabNetwork::RouterAddress6)
                               .arg(LabNetwork::SmallMtu6);
    lab().forgetPathMtu();
    const QString first = ping(big);
    EXPECT_TRUE(first.contains(tooBig)) << first.toStdString();
    const QString second = ping(big);
    EXPECT_TRUE(second.contains("message too long, mtu: 1280")) << second.toStdString();
    lab().forgetPathMtu();
    EXPECT_TRUE(ping(big).contains(tooBig));
    lab().forgetPathMtu();

    // Just under the link's MTU passes; IPv4 of the same size passes too.
    EXPECT_TRUE(ping({"-W", "2", "-M", "do", "-s", "1232", LabNetwork::HostBAddress6})
                    .contains("1240 bytes from"));
    const auto v4 = lab().runInClient("ping", {"-4", "-n", "-c", "1", "-W", "2", "-M", "do", "-s",
                                               "1400", LabNetwork::HostBAddress});
    EXPECT_EQ(v4.exitCode, 0) << v4.out.toStdString() << v4.err.toStdString();
}

// Checked with the routing table first, so that nothing could be sent should a route exist.
TEST_F(Ipv6Lab, NoRouteLeadsOutOfTheLab) {
    const auto route = lab().runInClient("ip", {"-6", "route", "get", Outside6});
    ASSERT_NE(route.exitCode, 0) << route.out.toStdString();
    ASSERT_TRUE(route.err.contains("Network is unreachable")) << route.err.toStdString();
    const auto routes = lab().runInClient("ip", {"-6", "route", "show"});
    EXPECT_FALSE(routes.out.contains("default")) << routes.out.toStdString();
    int exitCode = 0;
    EXPECT_TRUE(ping({"-W", "1", Outside6}, &exitCode).contains("Network is unreachable"));
    EXPECT_EQ(exitCode, 2);
}

// ICMPv6 datagram sockets follow the same group range as ICMP ones; the raw socket stays.
TEST_F(Ipv6Lab, ShuttingDatagramSocketsLeavesTheRawOnes) {
    auto opens = [](int type) {
        const int fd = ::socket(AF_INET6, type | SOCK_CLOEXEC, IPPROTO_ICMPV6);
        const int error = fd < 0 ? errno : 0;
        if (fd >= 0)
            ::close(fd);
        return error;
    };
    InsideLab inside(lab());
    ASSERT_TRUE(inside.entered());
    EXPECT_EQ(opens(SOCK_DGRAM), 0);
    {
        const auto shut = lab().shutDatagramSockets();
        ASSERT_TRUE(shut->ok());
        EXPECT_EQ(lab().sysctl(LabNetwork::Node::Client, "net.ipv4.ping_group_range"), "1 0");
        EXPECT_EQ(opens(SOCK_DGRAM), EACCES);
        EXPECT_EQ(opens(SOCK_RAW), 0);
    }
    EXPECT_EQ(lab().sysctl(LabNetwork::Node::Client, "net.ipv4.ping_group_range"), "0 2147483647");
    EXPECT_EQ(opens(SOCK_DGRAM), 0);
}

class Ipv6TraceLab : public LabFixture<::testing::Test, TracertLab> {
  protected:
    void SetUp() override {
        LabFixture::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        if (QStandardPaths::findExecutable("traceroute").isEmpty())
            GTEST_SKIP() << "traceroute is missing (Debian package traceroute)";
    }
    // One probe per hop, numbers only: the hop lines as "<hop> <address or *> <note>".
    QStringList hops(const QString& target, int maxHops) {
        const auto r = lab().runInClient({"traceroute", "-6", "-n", "-q", "1", "-w", "1", "-m",
                                          QString::number(maxHops), target});
        EXPECT_TRUE(r.finished) << r.err.toStdString();
        QStringList out;
        static const QRegularExpression time(QStringLiteral("\\s+[\\d.]+ ms"));
        for (const TracertLab::Line& line : r.lines.mid(1))
            out << line.text.simplified().remove(time);
        return out;
    }
};

TEST_F(Ipv6TraceLab, PathsThroughTwoRouters) {
    EXPECT_EQ(hops(TracertLab::FarAddress6, 30),
              QStringList({"1 fd77:31::1", "2 fd77:32::2", "3 fd77:33::10"}));
    EXPECT_EQ(hops(TracertLab::SilentAddress6, 4),
              QStringList({"1 fd77:31::1", "2 fd77:32::2", "3 *", "4 *"}));
    EXPECT_EQ(hops(TracertLab::NetUnreachableAddress6, 30),
              QStringList({"1 fd77:31::1", "2 fd77:32::2 !N"}));
    EXPECT_EQ(hops(lab().freshUnansweredAddress6(), 30),
              QStringList({"1 fd77:31::1", "2 fd77:32::2", "3 fd77:32::2 !H"}));
    // gate knows no route to the hidden host's network.
    EXPECT_EQ(hops(TracertLab::HiddenAddress6, 30), QStringList({"1 fd77:31::1 !N"}));
}

class Ipv6ScanLab : public LabFixture<::testing::Test, ScanLab> {};

// Hosts on the segment answer or not; every one that has the address is in the client's
// neighbour table with its interface's hardware address.
TEST_F(Ipv6ScanLab, NeighbourTableHoldsTheHostsHardwareAddresses) {
    lab().flushNeighbours();
    const QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    auto ping = [&](const char* address) {
        return lab().run(ScanLab::Node::Client, "ping", {"-6", "-n", "-c", "1", "-W", "1", address},
                         env, 10000);
    };
    auto neighbour = [&](const char* address) {
        const auto r =
            lab().run(ScanLab::Node::Client, "ip", {"-6", "neigh", "show", address}, env, 10000);
        static const QRegularExpression mac(QStringLiteral("lladdr ([0-9a-f:]{17})"));
        return mac.match(QString::fromLatin1(r.out)).captured(1).toUpper().replace(':', '-');
    };
    const std::pair<const char*, ScanLab::Node> answering[] = {
        {ScanLab::AlphaAddress6, ScanLab::Node::Alpha},
        {ScanLab::PlainAddress6, ScanLab::Node::Plain},
        {ScanLab::GammaAddress6, ScanLab::Node::Gamma}};
    for (const auto& [address, node] : answering) {
        EXPECT_EQ(ping(address).exitCode, 0) << address;
        EXPECT_EQ(neighbour(address), lab().interfaceMac(node)) << address;
    }
    EXPECT_NE(ping(ScanLab::DeafAddress6).exitCode, 0);
    EXPECT_EQ(neighbour(ScanLab::DeafAddress6), lab().interfaceMac(ScanLab::Node::Deaf));
    EXPECT_NE(ping("fd77:41::77").exitCode, 0);
    EXPECT_EQ(neighbour("fd77:41::77"), QString());
}

}  // namespace
}  // namespace sondrel::lab
