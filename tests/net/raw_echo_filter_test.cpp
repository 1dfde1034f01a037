// The raw-socket filters on loopback (127.0.0.1 and ::1): another program's echo replies and
// the errors its requests or traces brought stay out; ours and the errors quoting ours come in.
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

// Hands every message waiting on `fd` within `ms` (then 50 ms after each) to `take`.
template <typename Take>
void Drain(int fd, int ms, Take take) {
    pollfd p{fd, POLLIN, 0};
    while (::poll(&p, 1, ms) > 0) {
        std::uint8_t buffer[2048];
        if (::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT) <= 0)
            break;
        take(buffer);
        ms = 50;
    }
}

// The ICMP type and identifier of every message waiting on `fd` within `ms`.
std::vector<std::pair<int, int>> Received(int fd, int ms) {
    std::vector<std::pair<int, int>> got;
    Drain(fd, ms, [&got](const std::uint8_t* buffer) {
        const int header = (buffer[0] & 0x0F) * 4;
        got.emplace_back(buffer[header], buffer[header + 4] << 8 | buffer[header + 5]);
    });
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

    // A datagram to a closed port brings back "port unreachable" quoting no echo request:
    // another program's traffic, kept out.
    const int udp = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(udp, 0);
    const sockaddr_in closed = Loopback(9);
    ::sendto(udp, "x", 1, 0, reinterpret_cast<const sockaddr*>(&closed), sizeof closed);
    ::close(udp);
    EXPECT_TRUE(Received(ours.fd, 300).empty());
}

// An ICMP error as a router sends it: type and code, then the quoted packet: an IPv4 header
// of `optionWords` extra words with `protocol`, then an ICMP echo request (identifier and
// sequence) or a UDP header.
std::vector<std::uint8_t> CraftedError(std::uint8_t type, std::uint8_t protocol,
                                       std::uint16_t identifier, std::uint16_t sequence,
                                       int optionWords = 0) {
    const int quotedHeader = 20 + 4 * optionWords;
    std::vector<std::uint8_t> packet(8 + quotedHeader + 8, 0x01);
    packet[0] = type;
    packet[1] = 0;
    packet[2] = packet[3] = 0;
    packet[8] = std::uint8_t(0x40 | (5 + optionWords));
    packet[8 + 9] = protocol;
    std::uint8_t* inner = packet.data() + 8 + quotedHeader;
    inner[0] = protocol == IPPROTO_ICMP ? IcmpType::EchoRequest : 0x13;
    inner[4] = std::uint8_t(identifier >> 8), inner[5] = std::uint8_t(identifier);
    inner[6] = std::uint8_t(sequence >> 8), inner[7] = std::uint8_t(sequence);
    const std::uint16_t sum = InternetChecksum(packet);
    packet[2] = std::uint8_t(sum >> 8), packet[3] = std::uint8_t(sum);
    return packet;
}

// The sequence numbers quoted by every error waiting on `fd` within `ms`.
std::vector<int> QuotedSequences(int fd, int ms) {
    std::vector<int> got;
    Drain(fd, ms, [&got](const std::uint8_t* buffer) {
        const int outer = (buffer[0] & 0x0F) * 4;
        const int inner = outer + 8 + (buffer[outer + 8] & 0x0F) * 4;
        got.push_back(buffer[inner + 6] << 8 | buffer[inner + 7]);
    });
    return got;
}

// Identifiers of their own: the tests of this file may run at once, on the same loopback.
TEST(RawEchoFilter, AnErrorPassesOnlyWhenItQuotesOurEchoRequest) {
    RawSocket ours, sender;
    if (ours.fd < 0 || sender.fd < 0)
        GTEST_SKIP() << "no raw ICMP socket here (needs root or CAP_NET_RAW)";
    ASSERT_TRUE(FilterRawEchoSocket(ours.fd, 0x3131));
    struct Case {
        std::uint8_t type, protocol;
        std::uint16_t identifier;
        int optionWords;
        bool passes;
    } cases[] = {
        {IcmpType::TimeExceeded, IPPROTO_ICMP, 0x3131, 0, true},
        {IcmpType::Unreachable, IPPROTO_ICMP, 0x3131, 0, true},
        {IcmpType::ParameterProblem, IPPROTO_ICMP, 0x3131, 10, true},  // a quoted source route
        {IcmpType::TimeExceeded, IPPROTO_ICMP, 0x3232, 0, false},      // another ping's
        {IcmpType::TimeExceeded, IPPROTO_UDP, 0x3131, 0, false},       // a traceroute's
        {IcmpType::Unreachable, IPPROTO_UDP, 0x3131, 3, false},
    };
    std::vector<int> expected;
    for (std::uint16_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        const auto packet = CraftedError(c.type, c.protocol, c.identifier, 100 + i, c.optionWords);
        const sockaddr_in to = Loopback();
        ASSERT_EQ(::sendto(sender.fd, packet.data(), packet.size(), 0,
                           reinterpret_cast<const sockaddr*>(&to), sizeof to),
                  ssize_t(packet.size()));
        if (c.passes)
            expected.push_back(100 + i);
    }
    EXPECT_EQ(QuotedSequences(ours.fd, 1000), expected);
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
    EXPECT_TRUE(Received6(ours.fd, 300).empty()) << "an error quoting no echo request passed";
}

// An ICMPv6 error quoting an IPv6 packet whose headers after the fixed one are `chain` (each
// a next-header number; the last one is the payload's: an echo request or a UDP header).
std::vector<std::uint8_t> CraftedError6(std::uint8_t type, std::vector<std::uint8_t> chain,
                                        std::uint16_t identifier, std::uint16_t sequence) {
    std::vector<std::uint8_t> packet(8 + 40, 0);
    packet[0] = type;
    packet[8] = 0x60;
    packet[8 + 6] = chain.front();
    for (std::size_t i = 0; i + 1 < chain.size(); ++i) {
        // Each extension header is 8 bytes: its next header, a length of 0 (8 bytes), and a
        // fragment offset of 0 where it is a fragment header.
        std::vector<std::uint8_t> header(8, 0);
        header[0] = chain[i + 1];
        packet.insert(packet.end(), header.begin(), header.end());
    }
    std::vector<std::uint8_t> inner(8, 0);
    inner[0] = chain.back() == IPPROTO_ICMPV6 ? Icmp6Type::EchoRequest : 0x13;
    inner[4] = std::uint8_t(identifier >> 8), inner[5] = std::uint8_t(identifier);
    inner[6] = std::uint8_t(sequence >> 8), inner[7] = std::uint8_t(sequence);
    packet.insert(packet.end(), inner.begin(), inner.end());
    return packet;  // the kernel puts in the checksum of an ICMPv6 socket
}

TEST(RawEchoFilter, AnIcmp6ErrorPassesOnlyWhenItQuotesOurEchoRequest) {
    Raw6Socket ours, sender;
    if (ours.fd < 0 || sender.fd < 0)
        GTEST_SKIP() << "no raw ICMPv6 socket here (needs root and IPv6)";
    ASSERT_TRUE(FilterRawEcho6Socket(ours.fd, 0x4141));
    const std::uint8_t icmp6 = IPPROTO_ICMPV6, frag = IPPROTO_FRAGMENT, hop = IPPROTO_HOPOPTS,
                       dst = IPPROTO_DSTOPTS, udp = IPPROTO_UDP;
    struct Case {
        std::uint8_t type;
        std::vector<std::uint8_t> chain;
        std::uint16_t identifier;
        bool passes;
    } cases[] = {
        {Icmp6Type::TimeExceeded, {icmp6}, 0x4141, true},
        {Icmp6Type::PacketTooBig, {frag, icmp6}, 0x4141, true},
        {Icmp6Type::Unreachable, {hop, dst, icmp6}, 0x4141, true},
        {Icmp6Type::ParameterProblem, {hop, dst, frag, icmp6}, 0x4141, true},
        {Icmp6Type::ParameterProblem, {hop, dst, dst, frag, icmp6}, 0x4141, false},  // too deep
        {Icmp6Type::TimeExceeded, {icmp6}, 0x4242, false},  // another ping's
        {Icmp6Type::TimeExceeded, {udp}, 0x4141, false},    // a traceroute's
        {Icmp6Type::Unreachable, {frag, udp}, 0x4141, false},
    };
    std::vector<std::pair<int, int>> expected;
    for (std::uint16_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        const auto packet = CraftedError6(c.type, c.chain, c.identifier, 100 + i);
        const sockaddr_in6 to = Loopback6();
        ASSERT_EQ(::sendto(sender.fd, packet.data(), packet.size(), 0,
                           reinterpret_cast<const sockaddr*>(&to), sizeof to),
                  ssize_t(packet.size()));
        if (c.passes)
            expected.emplace_back(c.type, 0);
    }
    const auto got = Received6(ours.fd, 1000);
    ASSERT_EQ(got.size(), expected.size());
    for (std::size_t i = 0; i < got.size(); ++i)
        EXPECT_EQ(got[i].first, expected[i].first) << i;
}

}  // namespace
}  // namespace sondrel::net
