#pragma once

// ICMP and ICMPv6 echo packets: building requests and reading what comes back on raw sockets,
// datagram ("ping") sockets and their error queues. Plain C++ and POSIX, no Qt, so that the
// small command-line programs can link it alone.

#include <sys/socket.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "net/address.h"

namespace sondrel::net {

constexpr int IcmpHeaderSize = 8;  // type, code, checksum, identifier, sequence
constexpr int Ipv4MinHeaderSize = 20;
constexpr int Ipv6HeaderSize = 40;  // without extension headers

namespace IcmpType {
constexpr std::uint8_t EchoReply = 0;
constexpr std::uint8_t Unreachable = 3;
constexpr std::uint8_t SourceQuench = 4;
constexpr std::uint8_t EchoRequest = 8;
constexpr std::uint8_t TimeExceeded = 11;
constexpr std::uint8_t ParameterProblem = 12;
}  // namespace IcmpType

namespace Icmp6Type {
constexpr std::uint8_t Unreachable = 1;
constexpr std::uint8_t PacketTooBig = 2;
constexpr std::uint8_t TimeExceeded = 3;
constexpr std::uint8_t ParameterProblem = 4;
constexpr std::uint8_t EchoRequest = 128;
constexpr std::uint8_t EchoReply = 129;
}  // namespace Icmp6Type

// The status codes an ICMP error maps to; the echo layer stores the same numbers.
namespace IcmpStatus {
constexpr int NetUnreachable = 11002;
constexpr int HostUnreachable = 11003;
constexpr int ProtocolUnreachable = 11004;
constexpr int PortUnreachable = 11005;
constexpr int PacketTooBig = 11009;
constexpr int TtlExpiredTransit = 11013;
constexpr int TtlExpiredReassembly = 11014;
constexpr int ParameterProblem = 11015;
constexpr int SourceQuench = 11016;
constexpr int GeneralFailure = 11050;
}  // namespace IcmpStatus

// Maps an ICMP error (type, code) to its status code; GeneralFailure for anything else.
int IcmpErrorStatus(int type, int code);
// The same for an ICMPv6 error.
int Icmp6ErrorStatus(int type, int code);

// The Internet checksum (one's complement sum of 16-bit big-endian words) of `data`.
std::uint16_t InternetChecksum(std::span<const std::uint8_t> data);

// Writes an echo request header at the front of `packet`, whose bytes after the header are
// the payload and stay as they are. Without `withChecksum` the checksum field is zero, which
// a datagram socket expects (the kernel fills it in, and puts its own identifier too).
// `packet` must hold at least IcmpHeaderSize bytes.
void WriteEchoRequest(std::span<std::uint8_t> packet, std::uint16_t identifier,
                      std::uint16_t sequence, bool withChecksum = true);

// The same for ICMPv6 (type 128). The checksum field stays zero: the kernel computes the
// ICMPv6 checksum, which covers the IPv6 addresses, on raw and datagram sockets alike.
void WriteEchoRequest6(std::span<std::uint8_t> packet, std::uint16_t identifier,
                       std::uint16_t sequence);

// A complete echo request with the given payload, checksum included.
std::vector<std::uint8_t> BuildEchoRequest(std::uint16_t identifier, std::uint16_t sequence,
                                           std::span<const std::uint8_t> payload);
// A complete echo request with `payloadSize` bytes of `fill`, checksum included.
std::vector<std::uint8_t> BuildEchoRequest(std::uint16_t identifier, std::uint16_t sequence,
                                           std::size_t payloadSize, std::uint8_t fill = 0x20);

// Sets IP_TTL on a socket for every following send. A `ttl` of 0 leaves the socket alone.
// False when the system refuses the value.
bool SetSocketTtl(int fd, int ttl);

// Sets IPV6_UNICAST_HOPS, the hop limit of every following send; 0 leaves it alone.
bool SetSocketHopLimit(int fd, int hopLimit);

// Room for the ancillary data AttachTtl writes.
struct TtlControl {
    alignas(cmsghdr) unsigned char data[CMSG_SPACE(sizeof(int))];
};

// Makes one sendmsg carry its own TTL (an IP_TTL control message) without touching the
// socket's default. A `ttl` of 0 attaches nothing. `control` must outlive the sendmsg.
void AttachTtl(msghdr& message, TtlControl& control, int ttl);
// The same for IPv6: an IPV6_HOPLIMIT control message.
void AttachHopLimit(msghdr& message, TtlControl& control, int hopLimit);

enum class IcmpKind {
    Other,      // not for an echo client: our own requests, other ICMP, truncated packets
    EchoReply,  // an answer to an echo request
    Error,      // an ICMP error quoting one of the echo requests
};

// What one received packet says about an echo request.
struct IcmpMatch {
    IcmpKind kind = IcmpKind::Other;
    std::uint8_t type = 0;
    std::uint8_t code = 0;
    // Of the reply, or for an error of the quoted request. On a datagram socket the kernel
    // replaces the identifier with the socket's own.
    std::uint16_t identifier = 0;
    std::uint16_t sequence = 0;
    Address source;            // sender of the packet (for an error, its offender)
    Address offender;          // errors: the router or host that reported; none if unknown
    Address destination;       // errors: where the quoted request was going
    int ttl = 0;               // TTL the packet arrived with; 0 when unknown
    std::size_t dataSize = 0;  // echo replies: payload bytes after the ICMP header
    bool ipv6 = false;         // an ICMPv6 message: `type` and `code` are ICMPv6 ones

    // The status code of an error, 0 for an echo reply.
    int status() const {
        if (kind != IcmpKind::Error)
            return 0;
        return ipv6 ? Icmp6ErrorStatus(type, code) : IcmpErrorStatus(type, code);
    }
    // An error saying the TTL or hop limit ran out on the way (not in reassembly).
    bool expiredInTransit() const {
        const std::uint8_t timeExceeded = ipv6 ? Icmp6Type::TimeExceeded : IcmpType::TimeExceeded;
        return kind == IcmpKind::Error && type == timeExceeded && code == 0;
    }
};

// A packet from a raw ICMP socket: the IP header followed by the ICMP message.
IcmpMatch ParseRawPacket(std::span<const std::uint8_t> packet);

// A packet from a raw ICMPv6 socket: the ICMPv6 message alone (IPv6 hands no header to raw
// sockets). The sender and the hop limit come from recvmsg (its address and the IPV6_HOPLIMIT
// control message; pass a negative hop limit if absent). An error quotes our request's IPv6
// header (extension headers such as a fragment header are stepped over) and ICMPv6 header.
IcmpMatch ParseRawIcmp6Packet(std::span<const std::uint8_t> message, const Address& source,
                              int hopLimit);

// A message from a datagram ICMP socket: the ICMP message only. The sender and the TTL come
// from recvmsg (its address and the IP_TTL or IPV6_HOPLIMIT control message; pass a negative
// TTL if absent). The sender's family tells ICMP from ICMPv6.
IcmpMatch ParseDatagramReply(std::span<const std::uint8_t> message, const Address& source, int ttl);

// An entry of a datagram socket's error queue: `extendedError` is the data of the IP_RECVERR
// or IPV6_RECVERR control message (a sock_extended_err, followed by the offender's address),
// `quoted` the returned bytes (the quoted request from its ICMP header on) and `destination`
// the address recvmsg reported. Only errors that came as ICMP or ICMPv6 messages match; local
// ones are Other.
IcmpMatch ParseErrorQueueEntry(std::span<const std::uint8_t> extendedError,
                               std::span<const std::uint8_t> quoted, const Address& destination,
                               int ttl);

}  // namespace sondrel::net
