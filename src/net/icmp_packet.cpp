/*
 * Builds ICMP and ICMPv6 echo requests and turns received bytes into IcmpMatch records that say
 * whether a packet answers one of our requests. Raw IPv4 packets lose their IP header in
 * ParseRawPacket, and their errors go to parseRawError. Raw ICMPv6 errors go to parseRaw6Error,
 * which walks the quoted extension headers, and every other ICMPv6 message is read as a datagram
 * socket's message is. Error-queue records are decoded separately. Errors are matched by the
 * identifier and sequence of the quoted request, and IcmpErrorStatus and Icmp6ErrorStatus map
 * their type and code to status numbers. The send-side helpers set the TTL or hop limit either on
 * the socket or for one message, through a control message in a caller-owned TtlControl.
 */
#include "net/icmp_packet.h"

#include <linux/errqueue.h>
#include <netinet/in.h>

#include <algorithm>
#include <cstring>

namespace sondrel::net {

namespace {

// Big-endian 16-bit read, so the bytes 0x12 0x34 give 0x1234; the caller must guarantee two
// readable bytes.
std::uint16_t be16(const std::uint8_t* p) {
    return std::uint16_t(p[0] << 8 | p[1]);
}

// Each byte is widened to 32 bits before shifting, so a first byte above 0x7f is not shifted into
// the sign bit of an int.
std::uint32_t be32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}

void putBe16(std::uint8_t* p, std::uint16_t v) {
    p[0] = std::uint8_t(v >> 8);
    p[1] = std::uint8_t(v);
}

// Only these types quote the packet that caused them, so only they are handed to parseRawError.
bool isEchoError(std::uint8_t type) {
    return type == IcmpType::Unreachable || type == IcmpType::TimeExceeded ||
           type == IcmpType::SourceQuench || type == IcmpType::ParameterProblem;
}

// Length of the IPv4 header at the front of `packet`, or 0 when it is not a whole one.
std::size_t ipHeaderLength(std::span<const std::uint8_t> packet) {
    if (packet.size() < std::size_t(Ipv4MinHeaderSize))
        return 0;
    // The IHL field is the low nibble of byte 0, counted in 4-byte words: 0x45 gives 20 bytes, and
    // 0x46 gives 24 with options. Anything under 20, or longer than the buffer, yields 0.
    const std::size_t length = std::size_t(packet[0] & 0x0f) * 4;
    if (length < std::size_t(Ipv4MinHeaderSize) || length > packet.size())
        return 0;
    return length;
}

// An ICMP error: after its header, the IP header and the first 8 bytes of the packet that
// caused it. Matches only when that packet was an ICMP echo request.
IcmpMatch parseRawError(std::span<const std::uint8_t> icmp, const Address& source, int ttl) {
    IcmpMatch match;
    match.type = icmp[0];
    match.code = icmp[1];
    match.source = source;
    match.ttl = ttl;
    const auto inner = icmp.subspan(IcmpHeaderSize);
    const std::size_t innerHeader = ipHeaderLength(inner);
    // Both the quoted IP header and 8 bytes of the quoted ICMP header are needed. Otherwise the
    // match stays Other and keeps only type, code, source and TTL.
    if (innerHeader == 0 || inner.size() < innerHeader + IcmpHeaderSize)
        return match;
    // Byte 9 of an IPv4 header is its protocol field.
    if (inner[9] != IPPROTO_ICMP)
        return match;
    const std::uint8_t* request = inner.data() + innerHeader;
    if (request[0] != IcmpType::EchoRequest)
        return match;
    match.kind = IcmpKind::Error;
    match.identifier = be16(request + 4);
    match.sequence = be16(request + 6);
    // Bytes 16 to 19 of the quoted IPv4 header hold the request's destination address.
    match.destination = Address::Ipv4(be32(inner.data() + 16));
    match.offender = source;
    return match;
}

bool isEcho6Error(std::uint8_t type) {
    return type == Icmp6Type::Unreachable || type == Icmp6Type::PacketTooBig ||
           type == Icmp6Type::TimeExceeded || type == Icmp6Type::ParameterProblem;
}

// Where the ICMPv6 header of a quoted IPv6 packet starts, after the extension headers a
// request of ours can carry; 0 when the quote ends before it, the packet is a later fragment
// (only the first one carries the ICMPv6 header) or it is no ICMPv6 at all.
std::size_t quotedIcmp6Offset(std::span<const std::uint8_t> packet) {
    // The version is the high nibble of byte 0.
    if (packet.size() < std::size_t(Ipv6HeaderSize) || packet[0] >> 4 != 6)
        return 0;
    // Byte 6 of the IPv6 header is its Next Header field, which starts the chain.
    std::uint8_t next = packet[6];
    std::size_t offset = Ipv6HeaderSize;
    // At most 8 extension headers are stepped over; a longer chain returns 0.
    for (int headers = 0; headers < 8; ++headers) {
        if (next == IPPROTO_ICMPV6)
            return offset;
        // Every extension header handled here is at least 8 bytes, and its first byte names the
        // next header.
        if (offset + 8 > packet.size())
            return 0;
        std::size_t length = 8;
        if (next == IPPROTO_FRAGMENT) {
            // Bytes 2 and 3 of a fragment header hold the fragment offset in their upper 13 bits.
            // A nonzero offset means a later fragment, which carries no ICMPv6 header.
            if ((be16(packet.data() + offset + 2) & 0xfff8) != 0)
                return 0;
        } else if (next == IPPROTO_HOPOPTS || next == IPPROTO_ROUTING || next == IPPROTO_DSTOPTS) {
            // Hdr Ext Len counts 8-byte units beyond the first 8, so a value of 0 gives 8 bytes
            // and a value of 1 gives 16.
            length = (std::size_t(packet[offset + 1]) + 1) * 8;
        } else {
            return 0;
        }
        next = packet[offset];
        offset += length;
    }
    return 0;
}

// An ICMPv6 error: after its header, as much of the packet that caused it as fits (the IPv6
// header, any extension headers, then our ICMPv6 header). Matches only an echo request.
IcmpMatch parseRaw6Error(std::span<const std::uint8_t> icmp, const Address& source, int ttl) {
    IcmpMatch match;
    match.type = icmp[0];
    match.code = icmp[1];
    match.source = source;
    match.ttl = ttl;
    match.ipv6 = true;
    const auto inner = icmp.subspan(IcmpHeaderSize);
    const std::size_t offset = quotedIcmp6Offset(inner);
    if (offset == 0 || inner.size() < offset + IcmpHeaderSize)
        return match;
    const std::uint8_t* request = inner.data() + offset;
    if (request[0] != Icmp6Type::EchoRequest)
        return match;
    match.kind = IcmpKind::Error;
    match.identifier = be16(request + 4);
    match.sequence = be16(request + 6);
    in6_addr destination;
    // Bytes 24 to 39 of the IPv6 header hold the destination address. memcpy copies it into an
    // aligned in6_addr.
    std::memcpy(&destination, inner.data() + 24, sizeof destination);
    // A link-local destination is known only with its interface: the one the error came in on.
    const std::uint32_t scope = IN6_IS_ADDR_LINKLOCAL(&destination) ? source.scope() : 0;
    match.destination = Address::Ipv6(destination, scope);
    match.offender = source;
    return match;
}

}  // namespace

int Icmp6ErrorStatus(int type, int code) {
    switch (type) {
        case Icmp6Type::Unreachable:
            switch (code) {
                case 0:  // no route to the destination
                case 6:  // reject route
                    return IcmpStatus::NetUnreachable;
                case 4:
                    return IcmpStatus::PortUnreachable;
                default:  // address unreachable, administratively prohibited, beyond scope
                    return IcmpStatus::HostUnreachable;
            }
        case Icmp6Type::PacketTooBig:
            return IcmpStatus::PacketTooBig;
        case Icmp6Type::TimeExceeded:
            // Code 1 is fragment reassembly time exceeded; every other code counts as expiry in
            // transit.
            return code == 1 ? IcmpStatus::TtlExpiredReassembly : IcmpStatus::TtlExpiredTransit;
        case Icmp6Type::ParameterProblem:
            return IcmpStatus::ParameterProblem;
        default:
            return IcmpStatus::GeneralFailure;
    }
}

int IcmpErrorStatus(int type, int code) {
    switch (type) {
        case IcmpType::Unreachable:
            switch (code) {
                case 0:
                    return IcmpStatus::NetUnreachable;
                case 2:
                    return IcmpStatus::ProtocolUnreachable;
                case 3:
                    return IcmpStatus::PortUnreachable;
                case 4:
                    // Code 4 is "fragmentation needed", which maps to the same status as an ICMPv6
                    // "packet too big".
                    return IcmpStatus::PacketTooBig;
                default:  // host unreachable and the administrative and unknown codes
                    return IcmpStatus::HostUnreachable;
            }
        case IcmpType::TimeExceeded:
            return code == 1 ? IcmpStatus::TtlExpiredReassembly : IcmpStatus::TtlExpiredTransit;
        case IcmpType::ParameterProblem:
            return IcmpStatus::ParameterProblem;
        case IcmpType::SourceQuench:
            return IcmpStatus::SourceQuench;
        default:
            return IcmpStatus::GeneralFailure;
    }
}

// Sums 16-bit words into a wide accumulator, folds the carries back in and complements the result.
// For example, 0xffff plus 0x0002 is 0x10001, which folds to 0x0002 and complements to 0xfffd.
std::uint16_t InternetChecksum(std::span<const std::uint8_t> data) {
    std::uint64_t sum = 0;
    std::size_t i = 0;
    for (; i + 1 < data.size(); i += 2)
        sum += be16(data.data() + i);
    if (i < data.size())
        sum += std::uint32_t(data[i]) << 8;
    // A fold can carry again, hence the loop.
    while (sum >> 16)
        sum = (sum & 0xffff) + (sum >> 16);
    return std::uint16_t(~sum);
}

void WriteEchoRequest(std::span<std::uint8_t> packet, std::uint16_t identifier,
                      std::uint16_t sequence, bool withChecksum) {
    std::uint8_t* header = packet.data();
    header[0] = IcmpType::EchoRequest;
    header[1] = 0;
    // The checksum is computed with its own field at zero.
    putBe16(header + 2, 0);
    putBe16(header + 4, identifier);
    putBe16(header + 6, sequence);
    // The checksum covers the whole span, so the payload must already be in place when this runs.
    if (withChecksum)
        putBe16(header + 2, InternetChecksum(packet));
}

void WriteEchoRequest6(std::span<std::uint8_t> packet, std::uint16_t identifier,
                       std::uint16_t sequence) {
    std::uint8_t* header = packet.data();
    header[0] = Icmp6Type::EchoRequest;
    header[1] = 0;
    // The checksum field is left at zero.
    putBe16(header + 2, 0);
    putBe16(header + 4, identifier);
    putBe16(header + 6, sequence);
}

std::vector<std::uint8_t> BuildEchoRequest(std::uint16_t identifier, std::uint16_t sequence,
                                           std::span<const std::uint8_t> payload) {
    std::vector<std::uint8_t> packet(IcmpHeaderSize + payload.size());
    // The payload is copied before the header is written so that the checksum covers it.
    std::copy(payload.begin(), payload.end(), packet.begin() + IcmpHeaderSize);
    WriteEchoRequest(packet, identifier, sequence);
    return packet;
}

std::vector<std::uint8_t> BuildEchoRequest(std::uint16_t identifier, std::uint16_t sequence,
                                           std::size_t payloadSize, std::uint8_t fill) {
    // The whole vector starts as `fill`; the first 8 bytes are then overwritten by the header.
    std::vector<std::uint8_t> packet(IcmpHeaderSize + payloadSize, fill);
    WriteEchoRequest(packet, identifier, sequence);
    return packet;
}

bool SetSocketTtl(int fd, int ttl) {
    // A TTL of 0 makes no system call and reports success.
    if (ttl == 0)
        return true;
    return ::setsockopt(fd, SOL_IP, IP_TTL, &ttl, sizeof ttl) == 0;
}

bool SetSocketHopLimit(int fd, int hopLimit) {
    if (hopLimit == 0)
        return true;
    return ::setsockopt(fd, SOL_IPV6, IPV6_UNICAST_HOPS, &hopLimit, sizeof hopLimit) == 0;
}

namespace {

// Replaces any control data already on `message` with this single int-valued control message, so
// one message carries only one TTL or hop limit. msg_controllen is the full CMSG_SPACE(int)
// buffer.
void attachInt(msghdr& message, TtlControl& control, int level, int type, int value) {
    message.msg_control = control.data;
    message.msg_controllen = sizeof control.data;
    cmsghdr* c = CMSG_FIRSTHDR(&message);
    c->cmsg_level = level;
    c->cmsg_type = type;
    c->cmsg_len = CMSG_LEN(sizeof value);
    std::memcpy(CMSG_DATA(c), &value, sizeof value);
}

}  // namespace

void AttachTtl(msghdr& message, TtlControl& control, int ttl) {
    if (ttl != 0)
        attachInt(message, control, SOL_IP, IP_TTL, ttl);
}

void AttachHopLimit(msghdr& message, TtlControl& control, int hopLimit) {
    if (hopLimit != 0)
        attachInt(message, control, SOL_IPV6, IPV6_HOPLIMIT, hopLimit);
}

IcmpMatch ParseRawPacket(std::span<const std::uint8_t> packet) {
    const std::size_t headerLength = ipHeaderLength(packet);
    // A buffer too short for the IP header plus an ICMP header gives a default match, kind Other
    // with no fields set.
    if (headerLength == 0 || packet.size() < headerLength + IcmpHeaderSize)
        return {};
    const auto icmp = packet.subspan(headerLength);
    // Bytes 12 to 15 of the IPv4 header hold the source address, and byte 8 holds the TTL it
    // arrived with.
    const Address source = Address::Ipv4(be32(packet.data() + 12));
    const int ttl = packet[8];
    if (isEchoError(icmp[0]))
        return parseRawError(icmp, source, ttl);
    IcmpMatch match;
    match.type = icmp[0];
    match.code = icmp[1];
    match.source = source;
    match.ttl = ttl;
    if (icmp[0] != IcmpType::EchoReply)
        return match;  // our own requests and the rest of the machine's ICMP traffic
    match.kind = IcmpKind::EchoReply;
    match.identifier = be16(icmp.data() + 4);
    match.sequence = be16(icmp.data() + 6);
    // A 64-byte ICMP message gives 56 payload bytes.
    match.dataSize = icmp.size() - IcmpHeaderSize;
    return match;
}

IcmpMatch ParseRawIcmp6Packet(std::span<const std::uint8_t> message, const Address& source,
                              int hopLimit) {
    if (message.size() < std::size_t(IcmpHeaderSize))
        return {};
    if (isEcho6Error(message[0]))
        return parseRaw6Error(message, source, std::max(hopLimit, 0));
    // The rest is read as a datagram socket's message is.
    return ParseDatagramReply(message, source, hopLimit);
}

IcmpMatch ParseDatagramReply(std::span<const std::uint8_t> message, const Address& source,
                             int ttl) {
    IcmpMatch match;
    match.source = source;
    match.ttl = std::max(ttl, 0);
    // The sender's family picks the expected reply type: 129 for IPv6, 0 for IPv4. A message under
    // 8 bytes keeps type and code at 0 and kind Other.
    match.ipv6 = source.isIpv6();
    if (message.size() < std::size_t(IcmpHeaderSize))
        return match;
    match.type = message[0];
    match.code = message[1];
    if (message[0] != (match.ipv6 ? Icmp6Type::EchoReply : IcmpType::EchoReply))
        return match;
    match.kind = IcmpKind::EchoReply;
    match.identifier = be16(message.data() + 4);
    match.sequence = be16(message.data() + 6);
    match.dataSize = message.size() - IcmpHeaderSize;
    return match;
}

IcmpMatch ParseErrorQueueEntry(std::span<const std::uint8_t> extendedError,
                               std::span<const std::uint8_t> quoted, const Address& destination,
                               int ttl) {
    IcmpMatch match;
    match.destination = destination;
    match.ttl = std::max(ttl, 0);
    sock_extended_err error;
    // A record too short to hold a sock_extended_err leaves only the destination and TTL set.
    if (extendedError.size() < sizeof error)
        return match;
    std::memcpy(&error, extendedError.data(), sizeof error);
    // Local errors (no route, message too long...) were already reported by sendto.
    const bool icmp = error.ee_origin == SO_EE_ORIGIN_ICMP || error.ee_origin == SO_EE_ORIGIN_ICMP6;
    if (!icmp || quoted.size() < std::size_t(IcmpHeaderSize))
        return match;
    match.kind = IcmpKind::Error;
    match.ipv6 = error.ee_origin == SO_EE_ORIGIN_ICMP6;
    match.type = error.ee_type;
    match.code = error.ee_code;
    // `quoted` starts at our request's ICMP header, so bytes 4 to 7 are its identifier and
    // sequence.
    match.identifier = be16(quoted.data() + 4);
    match.sequence = be16(quoted.data() + 6);
    // The kernel puts the sender's address right after the error record.
    sockaddr_storage offender{};
    // Copies at most a sockaddr_storage of the bytes that follow the record and passes that count
    // as the address length. With no trailing bytes the length is 0.
    const std::size_t rest = std::min(extendedError.size() - sizeof error, sizeof offender);
    std::memcpy(&offender, extendedError.data() + sizeof error, rest);
    match.offender =
        Address::FromSockaddr(reinterpret_cast<const sockaddr*>(&offender), socklen_t(rest));
    match.source = match.offender;
    return match;
}

}  // namespace sondrel::net
