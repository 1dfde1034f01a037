// The raw-socket filters beside a real traceroute in the lab: none of the errors its probes
// bring back (UDP, ICMP and ICMPv6 traces through the router) reaches our socket, while the
// router's answer to a probe of ours does.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QStandardPaths>

#include "lab/lab_fixture.h"
#include "net/address.h"
#include "net/icmp_packet.h"
#include "net/raw_echo_filter.h"

namespace sondrel::lab {
namespace {

constexpr std::uint16_t Ours = 0x5A5A;

struct FilteredSocket {
    FilteredSocket(int family, int protocol) : fd(::socket(family, SOCK_RAW, protocol)) {
        if (fd >= 0 && family == AF_INET)
            filtered = net::FilterRawEchoSocket(fd, Ours);
        else if (fd >= 0)
            filtered = net::FilterRawEcho6Socket(fd, Ours);
    }
    ~FilteredSocket() {
        if (fd >= 0)
            ::close(fd);
    }
    // How many messages arrive within `ms`.
    int drain(int ms) const {
        int count = 0;
        pollfd p{fd, POLLIN, 0};
        std::uint8_t buffer[2048];
        while (::poll(&p, 1, ms) > 0 && ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT) > 0) {
            ++count;
            ms = 100;
        }
        return count;
    }
    int fd;
    bool filtered = false;
};

class RawFilterLab : public LabFixture<> {};

TEST_F(RawFilterLab, AnotherProgramsTracerouteErrorsStayOut) {
    if (QStandardPaths::findExecutable(QStringLiteral("traceroute")).isEmpty())
        GTEST_SKIP() << "traceroute is not installed";
    std::unique_ptr<FilteredSocket> v4, v6;
    {
        InsideLab inside(lab());
        ASSERT_TRUE(inside.entered());
        v4 = std::make_unique<FilteredSocket>(AF_INET, IPPROTO_ICMP);
        v6 = std::make_unique<FilteredSocket>(AF_INET6, IPPROTO_ICMPV6);
    }
    ASSERT_TRUE(v4->filtered && v6->filtered);
    const QStringList quick = {QStringLiteral("-n"), QStringLiteral("-q"), QStringLiteral("2"),
                               QStringLiteral("-w"), QStringLiteral("1"),  QStringLiteral("-m"),
                               QStringLiteral("3")};
    for (const QStringList& extra :
         {QStringList{}, QStringList{QStringLiteral("-I")}, QStringList{QStringLiteral("-U")}})
        lab().runInClient(QStringLiteral("traceroute"),
                          quick + extra + QStringList{LabNetwork::HostAAddress});
    lab().runInClient(QStringLiteral("traceroute"),
                      quick + QStringList{QStringLiteral("-6"), LabNetwork::HostAAddress6});
    EXPECT_EQ(v4->drain(300), 0) << "an error of traceroute's IPv4 probes reached our socket";
    EXPECT_EQ(v6->drain(300), 0) << "an error of traceroute's IPv6 probes reached our socket";

    // Our own request with TTL 1: the router's "time exceeded" quotes it and passes.
    const auto request = net::BuildEchoRequest(Ours, 7, 16, 0x20);
    const auto target = net::Address::Parse(LabNetwork::HostAAddress);
    ASSERT_TRUE(target);
    const int ttl = 1;
    ASSERT_EQ(::setsockopt(v4->fd, IPPROTO_IP, IP_TTL, &ttl, sizeof ttl), 0);
    ASSERT_GT(::sendto(v4->fd, request.data(), request.size(), 0, target->data(), target->length()),
              0);
    EXPECT_EQ(v4->drain(2000), 1);
}

}  // namespace
}  // namespace sondrel::lab
