/*
 * Packs the channel's records into fixed byte offsets and reads them back: EncodeHello and
 * DecodeHello for the helper's greeting, AppendRequest and DecodeRequest for requests, AppendEvent
 * and DecodeEvent for answers. Fields are copied in the machine's byte order, except an IPv4
 * address, which stays in network order as in sin_addr. Encoders zero each record first, and
 * decoders reject a wrong kind, version, family, non-zero reserved byte or an address that does
 * not fit its family. DecodeRequest ends in CheckRequest, the rules the program applies before
 * sending, and RecordCount checks a message's length before any record is read.
 */
#include "net/echo_helper_protocol.h"

#include <poll.h>
#include <time.h>

#include <arpa/inet.h>

#include <algorithm>
#include <cstring>

namespace sondrel::net {

namespace {

// An address on the wire: 16 bytes (an IPv4 one in the first 4, the rest zero) and the zone.
constexpr std::size_t AddressSize = 20;

// Hello: kind, version, 2 reserved, identifier4, identifier6, error4, error6.
constexpr std::size_t HelloVersionAt = 1;
// Bytes 2 and 3 are the reserved pair that DecodeHello requires to be zero; the two errors end at
// byte 16, the hello's size.
constexpr std::size_t HelloIdentifier4At = 4;
constexpr std::size_t HelloIdentifier6At = 6;
constexpr std::size_t HelloError4At = 8;
constexpr std::size_t HelloError6At = 12;

// Request: kind, family, flags, reserved, ttl, sequence, payload size, 2 reserved, address.
constexpr std::size_t RequestFamilyAt = 1;
constexpr std::size_t RequestFlagsAt = 2;
constexpr std::size_t RequestTtlAt = 4;
constexpr std::size_t RequestSequenceAt = 6;
constexpr std::size_t RequestPayloadAt = 8;
constexpr std::size_t RequestAddressAt = 12;
// Bytes 3, 10 and 11 carry nothing; the TTL, sequence and payload size take two bytes each at 4, 6
// and 8, and the address fills bytes 12 to 31.
constexpr std::size_t RequestReserved[] = {3, 10, 11};
// The only flag known; any other bit set makes DecodeRequest refuse with Reserved.
constexpr std::uint8_t SystemTtlFlag = 0x01;

// Event: kind, family, type, code, ttl, reserved, sequence, data size, 2 reserved, error,
// source, destination, sent and received times.
constexpr std::size_t EventFamilyAt = 1;
// The event's TTL is one byte at 4, leaving byte 5 unused, and bytes 10 and 11 lie between the
// data size and the error; the source takes bytes 16 to 35, the destination 36 to 55, and the two
// times 56 to 71.
constexpr std::size_t EventTypeAt = 2;
constexpr std::size_t EventCodeAt = 3;
constexpr std::size_t EventTtlAt = 4;
constexpr std::size_t EventSequenceAt = 6;
constexpr std::size_t EventDataSizeAt = 8;
constexpr std::size_t EventErrorAt = 12;
constexpr std::size_t EventSourceAt = 16;
constexpr std::size_t EventDestinationAt = EventSourceAt + AddressSize;
constexpr std::size_t EventSentAt = EventDestinationAt + AddressSize;
constexpr std::size_t EventReceivedAt = EventSentAt + 8;
// These fail the build if an offset is changed without the record size in the header, or the
// reverse.
static_assert(RequestAddressAt + AddressSize == EchoRequestSize);
static_assert(EventReceivedAt + 8 == EchoEventSize);
static_assert(HelloError6At + 4 == EchoHelloSize);

template <typename T>
void Put(std::uint8_t* at, T value) {
    // memcpy because record offsets are not aligned for T; the bytes stay in the machine's order.
    std::memcpy(at, &value, sizeof value);
}

template <typename T>
T Get(const std::uint8_t* at) {
    T value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

// Nothing is written for AF_UNSPEC, and unused bytes keep the zeros the callers resized with.
void PutAddress(std::uint8_t* at, const Address& address) {
    if (address.isIpv4()) {
        Put<std::uint32_t>(at, htonl(address.ipv4()));
    } else if (address.isIpv6()) {
        const in6_addr bytes = address.ipv6();
        std::memcpy(at, &bytes, sizeof bytes);
        Put<std::uint32_t>(at + 16, address.scope());
    }
}

bool AllZero(const std::uint8_t* from, const std::uint8_t* to) {
    return std::all_of(from, to, [](std::uint8_t byte) { return byte == 0; });
}

// The address of `family` at `at`; nothing when the bytes do not fit the family.
std::optional<Address> GetAddress(const std::uint8_t* at, int family) {
    // An IPv4 address must leave bytes 4 to 19 zero, an AF_UNSPEC one all 20; IPv6 accepts any
    // bytes and its zone.
    if (family == AF_INET && AllZero(at + 4, at + AddressSize))
        return Address::Ipv4(ntohl(Get<std::uint32_t>(at)));
    if (family == AF_INET6) {
        in6_addr bytes;
        std::memcpy(&bytes, at, sizeof bytes);
        return Address::Ipv6(bytes, Get<std::uint32_t>(at + 16));
    }
    if (family == AF_UNSPEC && AllZero(at, at + AddressSize))
        return Address();
    return std::nullopt;
}

bool KnownFamily(int family) {
    return family == AF_INET || family == AF_INET6;
}

}  // namespace

std::array<std::uint8_t, EchoHelloSize> EncodeHello(const EchoHello& hello) {
    // Value-initialized, so reserved bytes 2 and 3 are zero as DecodeHello demands.
    std::array<std::uint8_t, EchoHelloSize> record{};
    record[0] = std::uint8_t(EchoRecordKind::Hello);
    record[HelloVersionAt] = EchoProtocolVersion;
    Put(&record[HelloIdentifier4At], hello.identifier4);
    Put(&record[HelloIdentifier6At], hello.identifier6);
    Put(&record[HelloError4At], hello.error4);
    Put(&record[HelloError6At], hello.error6);
    return record;
}

std::optional<EchoHello> DecodeHello(std::span<const std::uint8_t> message) {
    // Anything but exactly 16 bytes is refused, so a hello cannot arrive joined to other records.
    if (message.size() != EchoHelloSize || message[0] != std::uint8_t(EchoRecordKind::Hello) ||
        message[HelloVersionAt] != EchoProtocolVersion || message[2] != 0 || message[3] != 0)
        return std::nullopt;
    EchoHello hello;
    hello.identifier4 = Get<std::uint16_t>(&message[HelloIdentifier4At]);
    hello.identifier6 = Get<std::uint16_t>(&message[HelloIdentifier6At]);
    hello.error4 = Get<std::int32_t>(&message[HelloError4At]);
    hello.error6 = Get<std::int32_t>(&message[HelloError6At]);
    return hello;
}

EchoRefusal CheckRequest(const EchoHelperRequest& request) {
    const Address& address = request.address;
    if (!address.isIpv4() && !address.isIpv6())
        return EchoRefusal::Family;
    // ICMPv6 cannot reach an IPv4-mapped address; a raw socket would send it out the IPv6
    // default route.
    if (!(address.unmapped() == address))
        return EchoRefusal::Address;
    if (request.payloadSize > EchoMaxPayload)
        return EchoRefusal::PayloadSize;
    // The conditional binds looser than ||: with systemTtl the TTL must be 0, otherwise 1..255.
    // TTL 0 without the flag, or 64 with it, is refused.
    if (request.systemTtl ? request.ttl != 0 : request.ttl < 1 || request.ttl > 255)
        return EchoRefusal::Ttl;
    return EchoRefusal::None;
}

void AppendRequest(std::vector<std::uint8_t>& message, const EchoHelperRequest& request) {
    const std::size_t start = message.size();
    // Zero-filled so the reserved bytes and the unused address bytes are zero; records append
    // behind earlier ones, making one message of several.
    message.resize(start + EchoRequestSize, 0);
    std::uint8_t* record = &message[start];
    record[0] = std::uint8_t(EchoRecordKind::Request);
    record[RequestFamilyAt] = std::uint8_t(request.address.family());
    record[RequestFlagsAt] = request.systemTtl ? SystemTtlFlag : 0;
    Put(record + RequestTtlAt, request.ttl);
    Put(record + RequestSequenceAt, request.sequence);
    Put(record + RequestPayloadAt, request.payloadSize);
    PutAddress(record + RequestAddressAt, request.address);
}

EchoRefusal DecodeRequest(std::span<const std::uint8_t, EchoRequestSize> record,
                          EchoHelperRequest& request, std::uint16_t& sequence) {
    // Read before any check so a Refused event can still name the refused record's sequence.
    sequence = Get<std::uint16_t>(&record[RequestSequenceAt]);
    if (record[0] != std::uint8_t(EchoRecordKind::Request))
        return EchoRefusal::Kind;
    const std::uint8_t flags = record[RequestFlagsAt];
    if ((flags & ~SystemTtlFlag) != 0 ||
        std::any_of(std::begin(RequestReserved), std::end(RequestReserved),
                    [&](std::size_t at) { return record[at] != 0; }))
        return EchoRefusal::Reserved;
    const int family = record[RequestFamilyAt];
    if (!KnownFamily(family))
        return EchoRefusal::Family;
    const std::optional<Address> address = GetAddress(&record[RequestAddressAt], family);
    if (!address)
        return EchoRefusal::Address;
    request.address = *address;
    request.systemTtl = (flags & SystemTtlFlag) != 0;
    request.ttl = Get<std::uint16_t>(&record[RequestTtlAt]);
    request.sequence = sequence;
    request.payloadSize = Get<std::uint16_t>(&record[RequestPayloadAt]);
    // The checks above only cover what decoding needs; payload size, TTL and an IPv4-mapped
    // address are left to CheckRequest.
    return CheckRequest(request);
}

std::size_t RecordCount(std::span<const std::uint8_t> message, std::size_t recordSize) {
    // A 96-byte message of 32-byte records gives 3; 100 bytes, 0 bytes or 65 records give 0.
    const std::size_t count = message.size() / recordSize;
    if (message.size() % recordSize != 0 || count < 1 || count > EchoMaxRecords)
        return 0;
    return count;
}

void AppendEvent(std::vector<std::uint8_t>& message, const EchoEvent& event) {
    const std::size_t start = message.size();
    message.resize(start + EchoEventSize, 0);
    std::uint8_t* record = &message[start];
    record[0] = std::uint8_t(event.kind);
    record[EventFamilyAt] = std::uint8_t(event.family);
    record[EventTypeAt] = event.type;
    record[EventCodeAt] = event.code;
    record[EventTtlAt] = event.ttl;
    Put(record + EventSequenceAt, event.sequence);
    Put(record + EventDataSizeAt, event.dataSize);
    Put(record + EventErrorAt, event.error);
    // An address of another family than the event's stays out: the reader could not place it.
    if (event.source.family() == event.family)
        PutAddress(record + EventSourceAt, event.source);
    if (event.destination.family() == event.family)
        PutAddress(record + EventDestinationAt, event.destination);
    Put(record + EventSentAt, event.sentNs);
    Put(record + EventReceivedAt, event.receivedNs);
}

bool DecodeEvent(std::span<const std::uint8_t, EchoEventSize> record, EchoEvent& event) {
    const std::uint8_t kind = record[0];
    // Only Reply through Refused are events; a Hello or Request kind here is rejected.
    if (kind < std::uint8_t(EchoRecordKind::Reply) || kind > std::uint8_t(EchoRecordKind::Refused))
        return false;
    const int family = record[EventFamilyAt];
    // AF_UNSPEC is allowed only for Refused, the event for a message refused as a whole, which has
    // no family.
    if (!KnownFamily(family) &&
        !(family == AF_UNSPEC && kind == std::uint8_t(EchoRecordKind::Refused)))
        return false;
    // Both addresses must fit the family, so an IPv4 event with non-zero bytes past the first four
    // is rejected.
    const std::optional<Address> source = GetAddress(&record[EventSourceAt], family);
    const std::optional<Address> destination = GetAddress(&record[EventDestinationAt], family);
    if (!source || !destination)
        return false;
    event.kind = EchoRecordKind(kind);
    event.family = family;
    event.type = record[EventTypeAt];
    event.code = record[EventCodeAt];
    event.ttl = record[EventTtlAt];
    event.sequence = Get<std::uint16_t>(&record[EventSequenceAt]);
    event.dataSize = Get<std::uint16_t>(&record[EventDataSizeAt]);
    event.error = Get<std::int32_t>(&record[EventErrorAt]);
    event.source = *source;
    event.destination = *destination;
    event.sentNs = Get<std::int64_t>(&record[EventSentAt]);
    event.receivedNs = Get<std::int64_t>(&record[EventReceivedAt]);
    return true;
}

bool SpinUntilReadable(int fd) {
    timespec start{};
    // The monotonic clock keeps a change of wall time from stretching or cutting the wait.
    clock_gettime(CLOCK_MONOTONIC, &start);
    for (;;) {
        // A zero time-out makes poll return at once, so the loop keeps the processor busy; poll
        // also counts POLLHUP and POLLERR, so a closed or failed peer ends the wait too.
        pollfd readable{fd, POLLIN, 0};
        if (::poll(&readable, 1, 0) > 0)
            return true;
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        // The seconds term absorbs a negative nanosecond difference: from 5.999990000 s to
        // 6.000045000 s gives 1,000,000 minus 999,945, which is 55 microseconds, at least 50, so
        // the wait ends.
        const long long spent =
            (now.tv_sec - start.tv_sec) * 1'000'000LL + (now.tv_nsec - start.tv_nsec) / 1000;
        if (spent >= EchoSpinMicroseconds)
            return false;
    }
}

}  // namespace sondrel::net
