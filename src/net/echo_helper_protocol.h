#pragma once

// What the program and its echo helper, `sondrel-echo`, say to each other. The helper holds
// the raw ICMP and ICMPv6 sockets (opened with the right it was granted, which it then drops)
// and sends echo requests for the program, which keeps everything else: sequence numbers,
// matching, time-outs and statuses.
//
// The channel is one end of a SOCK_SEQPACKET socketpair, the helper's file descriptor 3. Every
// message holds whole records of one fixed size, 1 to EchoMaxRecords of them, in the
// machine's byte order (both ends run on the same machine):
//   helper -> program, once, first:  one hello (EchoHelloSize bytes)
//   program -> helper:               requests  (EchoRequestSize bytes each)
//   helper -> program:               events    (EchoEventSize bytes each)
// The helper answers a request it refuses with a Refused event (the reason in `error`) and
// sends nothing for it; a message whose length is not a whole number of records is refused as
// a whole. An empty message, or the end of the channel, ends the helper.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "net/address.h"

namespace sondrel::net {

// The helper's channel, as the program hands it over.
constexpr int EchoHelperChannelFd = 3;
// The helper's file name in the installed helper folder (libexec/sondrel).
constexpr char EchoHelperProgramName[] = "sondrel-echo";
// Raised whenever a record changes, so that a program and a helper of different
// installations never misread each other.
constexpr std::uint8_t EchoProtocolVersion = 1;

constexpr int EchoMaxPayload = 32000;  // bytes after the ICMP header
constexpr std::size_t EchoMaxRecords = 64;
constexpr std::size_t EchoHelloSize = 16;
constexpr std::size_t EchoRequestSize = 32;
constexpr std::size_t EchoEventSize = 72;

enum class EchoRecordKind : std::uint8_t {
    Hello = 1,
    Request = 2,
    Reply = 3,       // an echo reply to one of our requests
    Error = 4,       // an ICMP or ICMPv6 error quoting one of our requests
    SendFailed = 5,  // the request could not be sent; `error` holds the errno
    Refused = 6,     // the request broke a rule below; `error` holds the EchoRefusal
};

// Why the helper refused a request (the `error` of a Refused event).
enum class EchoRefusal : std::int32_t {
    None = 0,
    Length,       // the message is not 1..EchoMaxRecords whole records
    Kind,         // the record is not a request
    Family,       // neither AF_INET nor AF_INET6
    Address,      // the address does not fit its family, or is IPv4-mapped
    PayloadSize,  // more than EchoMaxPayload bytes
    Ttl,          // not 1..255, or a TTL given together with the system's default
    Reserved,     // an unknown flag or a reserved byte that is not zero
};

// The helper's first message: the identifiers its requests carry and whether each raw socket
// opened (0) or the errno that kept it shut.
struct EchoHello {
    std::uint16_t identifier4 = 0;
    std::uint16_t identifier6 = 0;
    std::int32_t error4 = 0;
    std::int32_t error6 = 0;
};

// One echo request: `payloadSize` bytes of 0x20 to `address` with sequence number `sequence`.
struct EchoHelperRequest {
    Address address;  // IPv4, or IPv6 (not IPv4-mapped) with its zone
    std::uint16_t payloadSize = 0;
    std::uint16_t ttl = 0;   // the TTL (hop limit), 1..255; 0 with systemTtl only
    bool systemTtl = false;  // leave the TTL to the system's default
    std::uint16_t sequence = 0;
};

// What came back for one request.
struct EchoEvent {
    EchoRecordKind kind = EchoRecordKind::Reply;
    int family = AF_UNSPEC;  // of the request; AF_UNSPEC for a refused message
    std::uint8_t type = 0;   // Error: the ICMP (or ICMPv6) type and code
    std::uint8_t code = 0;
    std::uint8_t ttl = 0;  // the TTL (hop limit) the answer arrived with; 0 when unknown
    std::uint16_t sequence = 0;
    std::uint16_t dataSize = 0;   // Reply: payload bytes after the ICMP header
    std::int32_t error = 0;       // SendFailed: the errno; Refused: the EchoRefusal
    Address source;               // Reply: its sender; Error: the router or host that reported
    Address destination;          // Error: where the quoted request went; SendFailed: the request's
    std::int64_t sentNs = 0;      // CLOCK_REALTIME when the helper sent the request
    std::int64_t receivedNs = 0;  // CLOCK_REALTIME when the kernel received the answer
};

std::array<std::uint8_t, EchoHelloSize> EncodeHello(const EchoHello& hello);
// Nothing unless `message` is exactly one hello of this protocol version.
std::optional<EchoHello> DecodeHello(std::span<const std::uint8_t> message);

// The rules a request must keep; the program checks them before it sends, the helper again.
EchoRefusal CheckRequest(const EchoHelperRequest& request);
// Appends one request record.
void AppendRequest(std::vector<std::uint8_t>& message, const EchoHelperRequest& request);
// Reads and checks one request record; `request` is complete only when the answer is None.
// `sequence` gets the record's sequence number whatever the answer.
EchoRefusal DecodeRequest(std::span<const std::uint8_t, EchoRequestSize> record,
                          EchoHelperRequest& request, std::uint16_t& sequence);

// The number of records of `recordSize` bytes in `message`; 0 when its length is not
// 1..EchoMaxRecords whole records.
std::size_t RecordCount(std::span<const std::uint8_t> message, std::size_t recordSize);

void AppendEvent(std::vector<std::uint8_t>& message, const EchoEvent& event);
// False when the record is not an event of a known kind and family.
bool DecodeEvent(std::span<const std::uint8_t, EchoEventSize> record, EchoEvent& event);

// Both ends of the channel wait this long for the other, on the processor, before they sleep:
// an echo to a near address is answered within microseconds, and a sleep with its wake-up on
// each side costs more than the whole round trip (on an idle machine eight times more).
constexpr int EchoSpinMicroseconds = 50;

// True once `fd` is readable, false after EchoSpinMicroseconds without.
bool SpinUntilReadable(int fd);

}  // namespace sondrel::net
