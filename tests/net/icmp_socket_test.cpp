// The address type and the ICMP socket layer: text forms, the options a socket is opened
// with, and one echo round trip over loopback per socket type and family.
#include "net/icmp_socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <net/if.h>
#include <netinet/icmp6.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <thread>
#include <vector>

#include "net/address.h"
#include "net/probe_socket.h"

namespace sondrel::net {
namespace {

constexpr std::uint32_t Loopback = 0x7f000001;

TEST(AddressTest, Ipv4TextAndNumberRoundTrip) {
    const Address address = Address::Ipv4(0x0a4d0102);
    EXPECT_EQ(address.family(), AF_INET);
    EXPECT_EQ(address.text(), "10.77.1.2");
    EXPECT_EQ(address.ipv4(), 0x0a4d0102u);
    EXPECT_EQ(address.length(), socklen_t(sizeof(sockaddr_in)));
    EXPECT_EQ(Address::Ipv4(0).text(), "0.0.0.0");
    EXPECT_EQ(Address::Ipv4(0xffffffff).text(), "255.255.255.255");
    EXPECT_EQ(Address::Ipv4(Loopback), Address::Ipv4(Loopback));
    EXPECT_FALSE(Address::Ipv4(Loopback) == Address::Ipv4(Loopback + 1));
}

TEST(AddressTest, NoAddressAndForeignSockaddrs) {
    EXPECT_EQ(Address().family(), AF_UNSPEC);
    EXPECT_EQ(Address().text(), "");
    EXPECT_EQ(Address().ipv4(), 0u);

    sockaddr_in in{};
    in.sin_family = AF_INET;
    in.sin_addr.s_addr = htonl(0x7f000005);
    const auto* raw = reinterpret_cast<const sockaddr*>(&in);
    EXPECT_EQ(Address::FromSockaddr(raw, sizeof in).text(), "127.0.0.5");
    // Too short for its family: no address rather than bytes of whatever followed.
    EXPECT_EQ(Address::FromSockaddr(raw, 4).family(), AF_UNSPEC);

    sockaddr_in6 in6{};
    in6.sin6_family = AF_INET6;
    in6.sin6_addr.s6_addr[15] = 1;
    const Address six = Address::FromSockaddr(reinterpret_cast<const sockaddr*>(&in6), sizeof in6);
    EXPECT_EQ(six.text(), "::1");
    EXPECT_EQ(six.ipv4(), 0u);
}

TEST(AddressTest, ParseTakesNumericTextsOfBothFamiliesAndNothingElse) {
    EXPECT_EQ(Address::Parse("10.77.1.2"), Address::Ipv4(0x0a4d0102));
    // IPv6 comes back in its one canonical form, whatever the typed one.
    EXPECT_EQ(Address::Parse("FD77:0002:0:0::0010")->text(), "fd77:2::10");
    EXPECT_EQ(Address::Parse("::ffff:10.77.1.2")->text(), "::ffff:10.77.1.2");
    const Address loopback = *Address::Parse("::1");
    EXPECT_TRUE(loopback.isIpv6());
    EXPECT_EQ(loopback.length(), socklen_t(sizeof(sockaddr_in6)));
    EXPECT_EQ(loopback.ipv6().s6_addr[15], 1);
    // A numeric zone is kept; the loopback interface's name comes back for its index.
    const Address zoned = *Address::Parse("fe80::1%1");
    EXPECT_EQ(zoned.scope(), 1u);
    EXPECT_EQ(zoned.text(), "fe80::1%lo");
    EXPECT_EQ(*Address::Parse("fe80::1%lo"), zoned);
    EXPECT_FALSE(zoned == *Address::Parse("fe80::1"));
    EXPECT_FALSE(*Address::Parse("::1") == Address::Ipv4(1));
    // Short dotted forms, names, stray text and unknown zones are not numeric addresses here.
    for (const char* text : {"", "10.1", "10.77.1.2 ", "host", "fd77::1::2", "fd77::g",
                             ":::", "fe80::1%nosuchif0", "1.2.3.4:80"})
        EXPECT_FALSE(Address::Parse(text).has_value()) << text;
    EXPECT_FALSE(Address::Parse(std::string_view("::1\0", 4)).has_value());
}

TEST(AddressTest, AnIpv4MappedAddressUnmapsToTheIpv4OneAndOthersStay) {
    EXPECT_EQ(Address::Parse("::ffff:10.77.1.2")->unmapped(), Address::Ipv4(0x0a4d0102));
    EXPECT_EQ(Address::Parse("::FFFF:7f00:1")->unmapped(), Address::Ipv4(Loopback));
    for (const char* stays : {"::1", "fd77:2::10", "::10.77.1.2", "64:ff9b::a4d:102", "10.77.1.2"})
        EXPECT_EQ(Address::Parse(stays)->unmapped(), *Address::Parse(stays)) << stays;
}

int intOption(int fd, int level, int name) {
    int value = -1;
    socklen_t length = sizeof value;
    EXPECT_EQ(::getsockopt(fd, level, name, &value, &length), 0) << name;
    return value;
}

// Runs `body` on a thread of its own in a fresh network namespace: loopback up, datagram ICMP
// sockets allowed for every group. Runs it where it is when that cannot be made (not root).
void inPrivateLoopback(const std::function<void()>& body) {
    std::thread([&body] {
        if (::unshare(CLONE_NEWNET) == 0) {
            const int s = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
            ifreq request{};
            std::strcpy(request.ifr_name, "lo");
            ::ioctl(s, SIOCGIFFLAGS, &request);
            request.ifr_flags |= IFF_UP;
            ::ioctl(s, SIOCSIFFLAGS, &request);
            ::close(s);
            const int range = ::open("/proc/sys/net/ipv4/ping_group_range", O_WRONLY);
            [[maybe_unused]] auto n = ::write(range, "0 2147483647", 12);
            ::close(range);
        }
        body();
    }).join();
}

// Opens `setup`, or skips where this user may not open that kind of socket.
#define OPEN_OR_SKIP(socket, setup)                                                  \
    do {                                                                             \
        const int error = (socket).open(setup);                                      \
        if (error == EACCES || error == EPERM)                                       \
            GTEST_SKIP() << "no ICMP socket of that type: " << std::strerror(error); \
        ASSERT_EQ(error, 0) << std::strerror(error);                                 \
    } while (false)

void datagramSocketOptions() {
    SocketSetup setup;
    setup.bindIdentifier = true;
    setup.receiveBuffer = 1 << 18;
    IcmpSocket socket;
    OPEN_OR_SKIP(socket, setup);
    const int fd = socket.fd();
    EXPECT_EQ(intOption(fd, SOL_IP, IP_RECVERR), 1);
    EXPECT_EQ(intOption(fd, SOL_IP, IP_RECVTTL), 1);
    EXPECT_EQ(intOption(fd, SOL_SOCKET, SO_TIMESTAMPNS), 1);
    EXPECT_EQ(intOption(fd, SOL_IP, IP_MTU_DISCOVER), IP_PMTUDISC_DONT);
    EXPECT_GE(intOption(fd, SOL_SOCKET, SO_RCVBUF), 1 << 18);
    EXPECT_NE(::fcntl(fd, F_GETFL) & O_NONBLOCK, 0);
    EXPECT_NE(::fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
    // The identifier is the port the kernel bound.
    sockaddr_in local{};
    socklen_t length = sizeof local;
    ASSERT_EQ(::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length), 0);
    EXPECT_NE(socket.identifier(), 0);
    EXPECT_EQ(socket.identifier(), ntohs(local.sin_port));

    ASSERT_TRUE(socket.setTtl(7));
    EXPECT_EQ(intOption(fd, SOL_IP, IP_TTL), 7);
}

TEST(IcmpSocketTest, DatagramSocketOptions) {
    inPrivateLoopback(datagramSocketOptions);
}

TEST(IcmpSocketTest, RawSocketOptionsAndBlockingChoice) {
    SocketSetup setup;
    setup.type = SocketType::Raw;
    setup.rawIdentifier = 4321;
    setup.nonBlocking = false;
    IcmpSocket socket;
    OPEN_OR_SKIP(socket, setup);
    EXPECT_EQ(socket.identifier(), 4321);
    EXPECT_EQ(::fcntl(socket.fd(), F_GETFL) & O_NONBLOCK, 0);
    EXPECT_EQ(intOption(socket.fd(), SOL_SOCKET, SO_TIMESTAMPNS), 1);
    // The filter lets through echo replies and the errors that quote a request only.
    std::uint32_t filter = 0;
    socklen_t length = sizeof filter;
    ASSERT_EQ(::getsockopt(socket.fd(), SOL_RAW, 1, &filter, &length), 0);
    EXPECT_EQ(~filter, 1u << IcmpType::EchoReply | 1u << IcmpType::Unreachable |
                           1u << IcmpType::SourceQuench | 1u << IcmpType::TimeExceeded |
                           1u << IcmpType::ParameterProblem);
}

void datagram6SocketOptions() {
    SocketSetup setup;
    setup.family = AF_INET6;
    setup.bindIdentifier = true;
    IcmpSocket socket;
    OPEN_OR_SKIP(socket, setup);
    const int fd = socket.fd();
    EXPECT_EQ(socket.family(), AF_INET6);
    EXPECT_EQ(intOption(fd, SOL_IPV6, IPV6_RECVERR), 1);
    EXPECT_EQ(intOption(fd, SOL_IPV6, IPV6_RECVHOPLIMIT), 1);
    EXPECT_EQ(intOption(fd, SOL_SOCKET, SO_TIMESTAMPNS), 1);
    // Big requests are fragmented here once a router said the path is narrower.
    EXPECT_EQ(intOption(fd, SOL_IPV6, IPV6_MTU_DISCOVER), IPV6_PMTUDISC_WANT);
    EXPECT_NE(::fcntl(fd, F_GETFL) & O_NONBLOCK, 0);
    sockaddr_in6 local{};
    socklen_t length = sizeof local;
    ASSERT_EQ(::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length), 0);
    EXPECT_NE(socket.identifier(), 0);
    EXPECT_EQ(socket.identifier(), ntohs(local.sin6_port));

    ASSERT_TRUE(socket.setTtl(7));
    EXPECT_EQ(intOption(fd, SOL_IPV6, IPV6_UNICAST_HOPS), 7);
    const std::uint8_t option[] = {1, 0, 0, 0};
    EXPECT_FALSE(socket.setIpOptions(option));
    EXPECT_EQ(errno, ENOPROTOOPT);
}

TEST(IcmpSocketTest, Datagram6SocketOptions) {
    inPrivateLoopback(datagram6SocketOptions);
}

TEST(IcmpSocketTest, Raw6SocketLetsInOnlyEchoRepliesAndErrors) {
    SocketSetup setup;
    setup.family = AF_INET6;
    setup.type = SocketType::Raw;
    setup.rawIdentifier = 4321;
    IcmpSocket socket;
    OPEN_OR_SKIP(socket, setup);
    EXPECT_EQ(socket.identifier(), 4321);
    EXPECT_EQ(intOption(socket.fd(), SOL_IPV6, IPV6_RECVHOPLIMIT), 1);
    icmp6_filter filter{};
    socklen_t length = sizeof filter;
    ASSERT_EQ(::getsockopt(socket.fd(), IPPROTO_ICMPV6, ICMP6_FILTER, &filter, &length), 0);
    for (int type = 0; type < 256; ++type) {
        const bool wanted = type == ICMP6_ECHO_REPLY || (type >= 1 && type <= 4);
        EXPECT_EQ(bool(ICMP6_FILTER_WILLPASS(type, &filter)), wanted) << type;
    }
}

// An IPv4-mapped destination is refused before anything is sent: a raw ICMPv6 socket would
// hand it to the IPv6 default route. Run where no route leads out, should the guard fail.
TEST(IcmpSocketTest, Ipv4MappedDestinationIsNeverSentOverIcmpv6) {
    inPrivateLoopback([] {
        for (const SocketType type : {SocketType::Datagram, SocketType::Raw}) {
            SocketSetup setup;
            setup.family = AF_INET6;
            setup.type = type;
            setup.rawIdentifier = 4321;
            IcmpSocket socket;
            if (socket.open(setup) != 0)
                continue;
            std::vector<std::uint8_t> packet(IcmpHeaderSize + 8, 0x20);
            WriteEchoRequest6(packet, 4321, 1);
            EXPECT_EQ(socket.send(*Address::Parse("::ffff:127.0.0.1"), packet), EAFNOSUPPORT);
            EXPECT_EQ(socket.send(*Address::Parse("::1"), packet), 0);
        }
    });
}

TEST(IcmpSocketTest, UnknownFamilyIsRefusedAndAFailedOpenStaysClosed) {
    SocketSetup setup;
    setup.family = AF_PACKET;
    IcmpSocket socket;
    EXPECT_EQ(socket.open(setup), EAFNOSUPPORT);
    EXPECT_FALSE(socket.isOpen());
    EXPECT_EQ(socket.fd(), -1);
}

// Waits up to a second for the socket to become readable.
bool readable(int fd) {
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, 1000) == 1;
}

struct Kind {
    int family;
    SocketType type;
};

class IcmpSocketLoopbackTest : public ::testing::TestWithParam<Kind> {};

Address loopbackOf(int family) {
    return family == AF_INET6 ? *Address::Parse("::1") : Address::Ipv4(Loopback);
}

void writeRequest(IcmpSocket& socket, std::vector<std::uint8_t>& packet, std::uint16_t sequence) {
    if (socket.family() == AF_INET6)
        WriteEchoRequest6(packet, socket.identifier(), sequence);
    else
        WriteEchoRequest(packet, socket.identifier(), sequence, socket.type() == SocketType::Raw);
}

// A request to loopback comes back as an echo reply with its sequence, the sender, a TTL and
// a receive time; on a raw socket our own request is read too and dropped as not ours.
void echoRoundTrip(Kind kind) {
    SocketSetup setup;
    setup.family = kind.family;
    setup.type = kind.type;
    setup.rawIdentifier = 0x5a5a;
    setup.bindIdentifier = true;
    IcmpSocket socket;
    OPEN_OR_SKIP(socket, setup);
    const SocketType type = kind.type;
    std::vector<std::uint8_t> packet(IcmpHeaderSize + 16, 0x20);
    writeRequest(socket, packet, 77);
    ASSERT_EQ(socket.send(loopbackOf(kind.family), packet, 9), 0);

    IcmpMessage message;
    bool answered = false;
    for (int reads = 0; reads < 64 && !answered && readable(socket.fd()); ++reads) {
        ASSERT_EQ(socket.read(IcmpSocket::Queue::Normal, message), IcmpSocket::Read::Message);
        answered = message.match.kind == IcmpKind::EchoReply;
        if (!answered) {
            EXPECT_EQ(message.match.kind, IcmpKind::Other);
        }
    }
    ASSERT_TRUE(answered);
    EXPECT_EQ(message.match.sequence, 77);
    EXPECT_EQ(message.match.source, loopbackOf(kind.family));
    EXPECT_EQ(message.match.dataSize, 16u);
    EXPECT_EQ(message.match.ipv6, kind.family == AF_INET6);
    EXPECT_EQ(message.match.ttl, 64);  // the reply's own, whatever ours was
    EXPECT_GT(message.at.tv_sec, 0);
    // A raw socket also sees the other echo traffic of the machine; a datagram one only ours.
    if (type == SocketType::Datagram) {
        EXPECT_EQ(socket.read(IcmpSocket::Queue::Normal, message), IcmpSocket::Read::Empty);
    }
}

TEST_P(IcmpSocketLoopbackTest, EchoRoundTrip) {
    inPrivateLoopback([this] { echoRoundTrip(GetParam()); });
}

// The TTL (hop limit) given to send() goes with that request only: a raw observer with no
// filter reads our requests as they cross loopback. Needs root for the observer.
void ttlGoesWithOnePacket(Kind kind) {
    const bool ipv6 = kind.family == AF_INET6;
    const int observer = ::socket(kind.family, SOCK_RAW | SOCK_CLOEXEC | SOCK_NONBLOCK,
                                  ipv6 ? int(IPPROTO_ICMPV6) : int(IPPROTO_ICMP));
    if (observer < 0)
        GTEST_SKIP() << "no raw socket to watch loopback with: " << std::strerror(errno);
    const int on = 1;
    ::setsockopt(observer, SOL_IPV6, IPV6_RECVHOPLIMIT, &on, sizeof on);
    SocketSetup setup;
    setup.family = kind.family;
    setup.type = kind.type;
    setup.rawIdentifier = 0x6b6b;
    IcmpSocket socket;
    OPEN_OR_SKIP(socket, setup);
    std::vector<std::uint8_t> packet(IcmpHeaderSize + 8, 0x20);
    std::vector<int> seen;
    for (const int ttl : {9, 0, 3}) {
        writeRequest(socket, packet, std::uint16_t(ttl));
        ASSERT_EQ(socket.send(loopbackOf(kind.family), packet, ttl), 0);
    }
    std::uint8_t buffer[256];
    alignas(cmsghdr) unsigned char control[256];
    while (readable(observer) && seen.size() < 3) {
        iovec data{buffer, sizeof buffer};
        msghdr header{};
        header.msg_iov = &data;
        header.msg_iovlen = 1;
        header.msg_control = control;
        header.msg_controllen = sizeof control;
        if (::recvmsg(observer, &header, 0) <= 0)
            break;
        if (!ipv6 && buffer[20] == IcmpType::EchoRequest) {
            seen.push_back(buffer[8]);  // the IPv4 header's TTL
            continue;
        }
        if (!ipv6 || buffer[0] != Icmp6Type::EchoRequest)
            continue;
        for (cmsghdr* c = CMSG_FIRSTHDR(&header); c; c = CMSG_NXTHDR(&header, c)) {
            int hops = 0;
            std::memcpy(&hops, CMSG_DATA(c), sizeof hops);
            if (c->cmsg_level == SOL_IPV6 && c->cmsg_type == IPV6_HOPLIMIT)
                seen.push_back(hops);
        }
    }
    ::close(observer);
    EXPECT_EQ(seen, (std::vector<int>{9, 64, 3}));
}

TEST_P(IcmpSocketLoopbackTest, TtlGoesWithOnePacketOnly) {
    inPrivateLoopback([this] { ttlGoesWithOnePacket(GetParam()); });
}

INSTANTIATE_TEST_SUITE_P(Types, IcmpSocketLoopbackTest,
                         ::testing::Values(Kind{AF_INET, SocketType::Datagram},
                                           Kind{AF_INET, SocketType::Raw},
                                           Kind{AF_INET6, SocketType::Datagram},
                                           Kind{AF_INET6, SocketType::Raw}),
                         [](const auto& param) {
                             return std::string(param.param.family == AF_INET6 ? "Ipv6" : "") +
                                    (param.param.type == SocketType::Raw ? "Raw" : "Datagram");
                         });

// The probe socket of tracert and the scan worker, on ::1: datagram first, raw when asked.
void probeSocket6(bool rawOnly) {
    ProbeSocket socket;
    if (!socket.open(rawOnly, 0x20, AF_INET6))
        GTEST_SKIP() << "no ICMPv6 socket: " << std::strerror(socket.rawError());
    EXPECT_EQ(socket.family(), AF_INET6);
    EXPECT_EQ(socket.kind(), rawOnly ? ProbeSocket::Kind::Raw : ProbeSocket::Kind::Datagram);
    timespec sentAt{};
    ASSERT_EQ(socket.send(*Address::Parse("::1"), 5, 3, sentAt), 0);
    std::optional<ProbeSocket::Received> received;
    while (!received && readable(socket.fd()))
        received = socket.receive();
    ASSERT_TRUE(received);
    EXPECT_EQ(received->match.kind, IcmpKind::EchoReply);
    EXPECT_EQ(received->match.sequence, 3);
    EXPECT_EQ(received->match.source, *Address::Parse("::1"));
    EXPECT_EQ(received->match.dataSize, 32u);
    EXPECT_FALSE(socket.setOptions(LooseSourceRouteOption({})));
}

TEST(ProbeSocketTest, Ipv6DatagramAndRawEchoOnLoopback) {
    inPrivateLoopback([] { probeSocket6(false); });
    inPrivateLoopback([] { probeSocket6(true); });
}

}  // namespace
}  // namespace sondrel::net
