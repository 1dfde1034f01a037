// ICMPv6 echo packets built and read on byte buffers laid out as RFC 4443 and RFC 8200 put
// them on the wire (a raw ICMPv6 socket hands over the ICMPv6 message without the IPv6
// header); nothing is sent.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <linux/errqueue.h>
#include <netinet/in.h>

#include <cstring>
#include <vector>

#include "net/icmp_packet.h"

namespace sondrel::net {
namespace {

using Bytes = std::vector<std::uint8_t>;

Address At(const char* text) {
    return Address::Parse(text).value();
}

void append16(Bytes& b, std::uint16_t v) {
    b.push_back(std::uint8_t(v >> 8));
    b.push_back(std::uint8_t(v));
}

void appendAddress(Bytes& b, const char* text) {
    const in6_addr bytes = At(text).ipv6();
    b.insert(b.end(), bytes.s6_addr, bytes.s6_addr + 16);
}

// An IPv6 header: version 6, payload length, next header, hop limit, source, destination.
Bytes ipv6Header(const char* source, const char* destination, std::uint8_t next = 58,
                 std::uint8_t hopLimit = 1) {
    Bytes b{0x60, 0, 0, 0};
    append16(b, 40);  // payload length: not read
    b.push_back(next);
    b.push_back(hopLimit);
    appendAddress(b, source);
    appendAddress(b, destination);
    return b;
}

// Type, code, checksum, then two 16-bit words: identifier and sequence of an echo message,
// unused (or the MTU, or the pointer) of an error.
Bytes icmp6Header(std::uint8_t type, std::uint8_t code, std::uint16_t first = 0,
                  std::uint16_t second = 0) {
    Bytes b{type, code, 0x12, 0x34};
    append16(b, first);
    append16(b, second);
    return b;
}

Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

// What a router sends back about our request fd77:1::2 -> fd77:2::10 (identifier 0x4242).
Bytes routerError(std::uint8_t type, std::uint8_t code, std::uint16_t sequence = 9) {
    return concat({icmp6Header(type, code, 0, type == 2 ? 1280 : 0),
                   ipv6Header("fd77:1::2", "fd77:2::10"), icmp6Header(128, 0, 0x4242, sequence),
                   Bytes(24, 0x20)});
}

TEST(Icmp6EchoRequest, HeaderHasTypeIdentifierSequenceAndLeavesTheChecksumToTheKernel) {
    Bytes packet(8 + 5, 0x20);
    WriteEchoRequest6(packet, 0xbeef, 0x0102);
    EXPECT_EQ(packet, concat({Bytes{128, 0, 0, 0, 0xbe, 0xef, 0x01, 0x02}, Bytes(5, 0x20)}));
    // Written over an IPv4 request, it leaves no trace of it.
    Bytes reused = BuildEchoRequest(1, 2, 3);
    WriteEchoRequest6(reused, 7, 8);
    EXPECT_EQ(reused, concat({Bytes{128, 0, 0, 0, 0, 7, 0, 8}, Bytes(3, 0x20)}));
}

TEST(Icmp6EchoRequest, HopLimitControlMessageOnlyWhenAsked) {
    msghdr message{};
    TtlControl control;
    AttachHopLimit(message, control, 0);
    EXPECT_EQ(message.msg_control, nullptr);
    AttachHopLimit(message, control, 3);
    const cmsghdr* c = CMSG_FIRSTHDR(&message);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->cmsg_level, SOL_IPV6);
    EXPECT_EQ(c->cmsg_type, IPV6_HOPLIMIT);
    int value = 0;
    std::memcpy(&value, CMSG_DATA(c), sizeof value);
    EXPECT_EQ(value, 3);
}

TEST(Icmp6RawPacket, EchoReplyCarriesSenderHopLimitAndPayloadSize) {
    const Address sender = At("fd77:3::10");
    const IcmpMatch match =
        ParseRawIcmp6Packet(concat({icmp6Header(129, 0, 0x4242, 77), Bytes(56, 0x20)}), sender, 63);
    EXPECT_EQ(match.kind, IcmpKind::EchoReply);
    EXPECT_TRUE(match.ipv6);
    EXPECT_EQ(match.identifier, 0x4242);
    EXPECT_EQ(match.sequence, 77);
    EXPECT_EQ(match.source, sender);
    EXPECT_EQ(match.ttl, 63);
    EXPECT_EQ(match.dataSize, 56u);
    EXPECT_EQ(match.status(), 0);
    // Without the hop limit control message the TTL is unknown.
    EXPECT_EQ(ParseRawIcmp6Packet(icmp6Header(129, 0, 1, 1), sender, -1).ttl, 0);
}

struct Icmp6ErrorCase {
    std::uint8_t type;
    std::uint8_t code;
    int status;
};

// Every error type and code the table knows, plus codes it does not.
const Icmp6ErrorCase ErrorCases[] = {
    {1, 0, IcmpStatus::NetUnreachable},        // no route to destination
    {1, 1, IcmpStatus::HostUnreachable},       // administratively prohibited
    {1, 2, IcmpStatus::HostUnreachable},       // beyond scope of source address
    {1, 3, IcmpStatus::HostUnreachable},       // address unreachable
    {1, 4, IcmpStatus::PortUnreachable},       // port unreachable
    {1, 5, IcmpStatus::HostUnreachable},       // source address failed policy
    {1, 6, IcmpStatus::NetUnreachable},        // reject route
    {1, 7, IcmpStatus::HostUnreachable},       // error in source routing header
    {2, 0, IcmpStatus::PacketTooBig},          // packet too big
    {3, 0, IcmpStatus::TtlExpiredTransit},     // hop limit exceeded in transit
    {3, 1, IcmpStatus::TtlExpiredReassembly},  // fragment reassembly time exceeded
    {4, 0, IcmpStatus::ParameterProblem},      // erroneous header field
    {4, 1, IcmpStatus::ParameterProblem},      // unrecognised next header
    {4, 2, IcmpStatus::ParameterProblem},      // unrecognised option
};

TEST(Icmp6RawPacket, EveryErrorNamesTheQuotedRequestTheRouterAndItsStatus) {
    const Address router = At("fd77:1::1");
    for (const Icmp6ErrorCase& c : ErrorCases) {
        SCOPED_TRACE(::testing::Message() << "type " << int(c.type) << " code " << int(c.code));
        const IcmpMatch match = ParseRawIcmp6Packet(routerError(c.type, c.code), router, 64);
        EXPECT_EQ(match.kind, IcmpKind::Error);
        EXPECT_TRUE(match.ipv6);
        EXPECT_EQ(match.type, c.type);
        EXPECT_EQ(match.code, c.code);
        EXPECT_EQ(match.identifier, 0x4242);
        EXPECT_EQ(match.sequence, 9);
        EXPECT_EQ(match.destination, At("fd77:2::10"));
        EXPECT_EQ(match.offender, router);
        EXPECT_EQ(match.source, router);
        EXPECT_EQ(match.ttl, 64);
        EXPECT_EQ(match.status(), c.status);
        EXPECT_EQ(match.expiredInTransit(), c.type == 3 && c.code == 0);
    }
}

// A request big enough to be fragmented is quoted with its fragment header; hop-by-hop and
// destination options come before it.
TEST(Icmp6RawPacket, ExtensionHeadersBeforeTheQuotedRequestAreSteppedOver) {
    const Address router = At("fd77:1::1");
    const Bytes firstFragment{58, 0, 0x00, 0x01, 0, 0, 0, 1};  // offset 0, more fragments
    const Bytes hopByHop{60, 0, 1, 4, 0, 0, 0, 0};             // 8 bytes, PadN
    const Bytes destinationOptions{44, 1, 1, 12, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    const Bytes quoted =
        concat({icmp6Header(3, 0), ipv6Header("fd77:1::2", "fd77:2::10", 0), hopByHop,
                destinationOptions, firstFragment, icmp6Header(128, 0, 0x4242, 5)});
    const IcmpMatch match = ParseRawIcmp6Packet(quoted, router, 64);
    EXPECT_EQ(match.kind, IcmpKind::Error);
    EXPECT_EQ(match.sequence, 5);
    EXPECT_EQ(match.destination, At("fd77:2::10"));

    // A later fragment carries no ICMPv6 header: nothing of ours can be read from it.
    const Bytes laterFragment{58, 0, 0x05, 0xa9, 0, 0, 0, 1};  // offset 181 x 8
    EXPECT_EQ(
        ParseRawIcmp6Packet(concat({icmp6Header(3, 1), ipv6Header("fd77:1::2", "fd77:2::10", 44),
                                    laterFragment, icmp6Header(128, 0, 0x4242, 5)}),
                            router, 64)
            .kind,
        IcmpKind::Other);
}

TEST(Icmp6RawPacket, OtherMessagesAndErrorsAboutOtherPacketsAreIgnored) {
    const Address router = At("fd77:1::1");
    // Our own request, a neighbour solicitation, an echo reply's error, a UDP packet's error,
    // an IPv4 packet where an IPv6 one belongs, an unknown extension header.
    const Bytes others[] = {
        icmp6Header(128, 0, 0x4242, 1),
        concat({icmp6Header(135, 0), Bytes(16, 0)}),
        concat({icmp6Header(1, 3), ipv6Header("fd77:1::2", "fd77:2::10"),
                icmp6Header(129, 0, 0x4242, 1)}),
        concat({icmp6Header(1, 4), ipv6Header("fd77:1::2", "fd77:2::10", 17), Bytes(8, 0)}),
        concat({icmp6Header(3, 0), Bytes{0x45}, Bytes(39, 0), icmp6Header(128, 0, 0x4242, 1)}),
        concat({icmp6Header(3, 0), ipv6Header("fd77:1::2", "fd77:2::10", 253), Bytes(8, 0),
                icmp6Header(128, 0, 0x4242, 1)}),
    };
    for (const Bytes& packet : others)
        EXPECT_EQ(ParseRawIcmp6Packet(packet, router, 64).kind, IcmpKind::Other);
    // Cut anywhere before the quoted identifier and sequence, an error matches nothing.
    const Bytes whole = routerError(3, 0);
    for (std::size_t length = 0; length < 8 + 40 + 8; ++length) {
        const IcmpMatch match = ParseRawIcmp6Packet(std::span(whole.data(), length), router, 64);
        EXPECT_NE(match.kind, IcmpKind::Error) << length;
    }
    EXPECT_EQ(ParseRawIcmp6Packet(std::span(whole.data(), 56), router, 64).kind, IcmpKind::Error);
}

// A link-local destination means nothing without its interface: the error's own.
TEST(Icmp6RawPacket, LinkLocalDestinationTakesTheZoneTheErrorCameIn) {
    const Address router = At("fe80::1%1");
    const Bytes packet = concat(
        {icmp6Header(1, 3), ipv6Header("fe80::2", "fe80::99"), icmp6Header(128, 0, 0x4242, 3)});
    const IcmpMatch match = ParseRawIcmp6Packet(packet, router, 255);
    EXPECT_EQ(match.destination, At("fe80::99%1"));
    // A global one keeps no zone.
    EXPECT_EQ(ParseRawIcmp6Packet(routerError(1, 3), router, 255).destination.scope(), 0u);
}

TEST(Icmp6DatagramReply, TheSendersFamilyTellsWhichEchoReplyTypeIsAnAnswer) {
    const Bytes reply6 = icmp6Header(129, 0, 0x0101, 4);
    const Bytes reply4 = icmp6Header(0, 0, 0x0101, 4);
    const IcmpMatch six = ParseDatagramReply(reply6, At("::1"), 64);
    EXPECT_EQ(six.kind, IcmpKind::EchoReply);
    EXPECT_TRUE(six.ipv6);
    EXPECT_EQ(six.sequence, 4);
    EXPECT_EQ(six.ttl, 64);
    EXPECT_EQ(six.source, At("::1"));
    EXPECT_EQ(ParseDatagramReply(reply4, At("::1"), 64).kind, IcmpKind::Other);
    EXPECT_EQ(ParseDatagramReply(reply6, At("127.0.0.1"), 64).kind, IcmpKind::Other);
    EXPECT_FALSE(ParseDatagramReply(reply4, At("127.0.0.1"), 64).ipv6);
}

// The IPV6_RECVERR control data: the error record and the offender's sockaddr_in6.
Bytes extendedError6(std::uint8_t origin, std::uint8_t type, std::uint8_t code) {
    sock_extended_err error{};
    error.ee_errno = EHOSTUNREACH;
    error.ee_origin = origin;
    error.ee_type = type;
    error.ee_code = code;
    const Address offender = At("fd77:1::1");
    Bytes b(sizeof error + sizeof(sockaddr_in6));
    std::memcpy(b.data(), &error, sizeof error);
    std::memcpy(b.data() + sizeof error, offender.data(), sizeof(sockaddr_in6));
    return b;
}

TEST(Icmp6ErrorQueue, Icmp6ErrorsMapByTheIcmp6TableAndNameTheOffender) {
    const Bytes quoted = icmp6Header(128, 0, 0x0101, 12);
    for (const Icmp6ErrorCase& c : ErrorCases) {
        SCOPED_TRACE(::testing::Message() << "type " << int(c.type) << " code " << int(c.code));
        const IcmpMatch match = ParseErrorQueueEntry(
            extendedError6(SO_EE_ORIGIN_ICMP6, c.type, c.code), quoted, At("fd77:2::10"), 63);
        EXPECT_EQ(match.kind, IcmpKind::Error);
        EXPECT_TRUE(match.ipv6);
        EXPECT_EQ(match.sequence, 12);
        EXPECT_EQ(match.destination, At("fd77:2::10"));
        EXPECT_EQ(match.offender, At("fd77:1::1"));
        EXPECT_EQ(match.ttl, 63);
        EXPECT_EQ(match.status(), c.status);
    }
    // The same type and code mean something else in ICMP: destination unreachable code 4 is
    // "fragmentation needed" there, "port unreachable" here.
    EXPECT_EQ(
        ParseErrorQueueEntry(extendedError6(SO_EE_ORIGIN_ICMP, 3, 4), quoted, At("10.77.12.10"), 63)
            .status(),
        IcmpStatus::PacketTooBig);
    // A local error (the kernel's own "message too long") was already the send's result.
    EXPECT_EQ(
        ParseErrorQueueEntry(extendedError6(SO_EE_ORIGIN_LOCAL, 0, 0), quoted, At("fd77:2::10"), 63)
            .kind,
        IcmpKind::Other);
}

}  // namespace
}  // namespace sondrel::net
