// The raw-socket filters on loopback (127.0.0.1 and ::1): another program's echo replies stay
// out, ours and the ICMP errors come in.
#include "net/raw_echo_filter.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <vector>

#include "net/icmp_packet.h"

namespace sondrel::net {
namespace {

struct RawSocket {
    int fd = ::socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP);
    ~RawSocket() {
        if (fd >= 0)
            ::close(fd);
    }
};

sockaddr_in Loopback(std::uint16_t port = 0) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return to;
}

void SendEcho(int fd, std::uint16_t identifier) {
    const std::vector<std::uint8_t> packet = BuildEchoRequest(identifier, 1, 16, 0x61);
    const sockaddr_in to = Loopback();
    ASSERT_EQ(::sendto(fd, packet.data(), packet.size(), 0, reinterpret_cast<const sockaddr*>(&to),
                       sizeof to),
              ssize_t(packet.size()));
}

// The ICMP type and identifier of every message waiting on `fd` within `ms`.
std::vector<std::pair<int, int>> Received(int fd, int ms) {
    std::vector<std::pair<int, int>> got;
    pollfd p{fd, POLLIN, 0};
    while (::poll(&p, 1, ms) > 0) {
        std::uint8_t buffer[2048];
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n <= 0)
            break;
        const int header = (buffer[0] & 0x0F) * 4;
        got.emplace_back(buffer[header], buffer[header + 4] << 8 | buffer[header + 5]);
        ms = 50;
    }
    return got;
}

TEST(RawEchoFilter, OnlyOurEchoRepliesAndTheErrorsPass) {
    RawSocket ours, other;
    if (ours.fd < 0 || other.fd < 0)
        GTEST_SKIP() << "no raw ICMP socket here (needs root or CAP_NET_RAW)";
    ASSERT_TRUE(FilterRawEchoSocket(ours.fd, 0x1111));
    ASSERT_TRUE(FilterRawEchoSocket(other.fd, 0x2222));

    SendEcho(other.fd, 0x2222);
    SendEcho(ours.fd, 0x1111);
    const auto mine = Received(ours.fd, 1000);
    ASSERT_EQ(mine.size(), 1u) << "the other program's reply reached us, or ours did not";
    EXPECT_EQ(mine[0], std::make_pair(int(IcmpType::EchoReply), 0x1111));
    const auto theirs = Received(other.fd, 1000);
    ASSERT_EQ(theirs.size(), 1u);
    EXPECT_EQ(theirs[0].second, 0x2222);

    // A datagram to a closed port brings back "port unreachable", which quotes no echo
    // request: errors are sorted by the reader, so it passes.
    const int udp = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(udp, 0);
    const sockaddr_in closed = Loopback(9);
    ::sendto(udp, "x", 1, 0, reinterpret_cast<const sockaddr*>(&closed), sizeof closed);
    ::close(udp);
    const auto errors = Received(ours.fd, 1000);
    ASSERT_FALSE(errors.empty());
    EXPECT_EQ(errors[0].first, int(IcmpType::Unreachable));
}

struct Raw6Socket {
    int fd = ::socket(AF_INET6, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMPV6);
    ~Raw6Socket() {
        if (fd >= 0)
            ::close(fd);
    }
};

sockaddr_in6 Loopback6(std::uint16_t port = 0) {
    sockaddr_in6 to{};
    to.sin6_family = AF_INET6;
    to.sin6_port = htons(port);
    to.sin6_addr = in6addr_loopback;
    return to;
}

void SendEcho6(int fd, std::uint16_t identifier) {
    std::vector<std::uint8_t> packet(IcmpHeaderSize + 16, 0x61);
    WriteEchoRequest6(packet, identifier, 1);
    const sockaddr_in6 to = Loopback6();
    ASSERT_EQ(::sendto(fd, packet.data(), packet.size(), 0, reinterpret_cast<const sockaddr*>(&to),
                       sizeof to),
              ssize_t(packet.size()));
}

// The ICMPv6 type and identifier of every message waiting on `fd` within `ms` (no IPv6
// header before them).
std::vector<std::pair<int, int>> Received6(int fd, int ms) {
    std::vector<std::pair<int, int>> got;
    pollfd p{fd, POLLIN, 0};
    while (::poll(&p, 1, ms) > 0) {
        std::uint8_t buffer[2048];
        if (::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT) < 8)
            break;
        got.emplace_back(buffer[0], buffer[4] << 8 | buffer[5]);
        ms = 50;
    }
    return got;
}

TEST(RawEchoFilter, Icmp6OnlyOurEchoRepliesAndTheErrorsPass) {
    Raw6Socket ours, other;
    if (ours.fd < 0 || other.fd < 0)
        GTEST_SKIP() << "no raw ICMPv6 socket here (needs root and IPv6)";
    ASSERT_TRUE(FilterRawEcho6Socket(ours.fd, 0x1111));
    ASSERT_TRUE(FilterRawEcho6Socket(other.fd, 0x2222));

    // Our own requests (type 128) stay out as well.
    SendEcho6(other.fd, 0x2222);
    SendEcho6(ours.fd, 0x1111);
    const auto mine = Received6(ours.fd, 1000);
    ASSERT_EQ(mine.size(), 1u) << "the other program's reply or a request reached us";
    EXPECT_EQ(mine[0], std::make_pair(int(Icmp6Type::EchoReply), 0x1111));
    const auto theirs = Received6(other.fd, 1000);
    ASSERT_EQ(theirs.size(), 1u);
    EXPECT_EQ(theirs[0].second, 0x2222);

    const int udp = ::socket(AF_INET6, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(udp, 0);
    const sockaddr_in6 closed = Loopback6(9);
    ::sendto(udp, "x", 1, 0, reinterpret_cast<const sockaddr*>(&closed), sizeof closed);
    ::close(udp);
    const auto errors = Received6(ours.fd, 1000);
    ASSERT_FALSE(errors.empty());
    EXPECT_EQ(errors[0].first, int(Icmp6Type::Unreachable));
}

}  // namespace
}  // namespace sondrel::net
