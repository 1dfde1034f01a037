/*
 * Recognises ICMP and ICMPv6 echo packets given as whole IP packets and turns a request into its
 * reply. layout() finds the family, where the ICMP header starts, the packet's length by its own
 * header (never past the buffer) and where the two addresses sit. ParseEcho checks the ICMP type
 * and code on that layout and builds a key that a request and its reply share. AnswerEcho parses
 * again, then edits the same buffer in place: it trims the packet, swaps the addresses, sets the
 * hop limit and reply type and recomputes the checksums.
 */
#include "echo_packets.h"

#include <arpa/inet.h>

#include <algorithm>

namespace delay_responder {

namespace {

constexpr std::uint8_t Icmp = 1, Icmp6 = 58;
constexpr std::uint8_t EchoRequest = 8, EchoReply = 0, EchoRequest6 = 128, EchoReply6 = 129;

unsigned get16(const std::uint8_t* at) {
    return unsigned(at[0]) << 8 | at[1];
}

void put16(std::uint8_t* at, unsigned value) {
    at[0] = std::uint8_t(value >> 8);
    at[1] = std::uint8_t(value);
}

// The Internet checksum's running sum over big-endian 16-bit words.
std::uint32_t addWords(const std::uint8_t* data, size_t length, std::uint32_t sum = 0) {
    for (size_t i = 0; i + 1 < length; i += 2)
        sum += get16(data + i);
    // A trailing odd byte counts as the high half of a zero-padded word: a lone 0xAB adds 0xAB00.
    if (length % 2 != 0)
        sum += unsigned(data[length - 1]) << 8;
    return sum;
}

unsigned checksum(std::uint32_t sum) {
    // Carries are folded back into the low 16 bits until none remain, then the sum is
    // complemented; 0x1fffe folds to 0xffff and gives 0.
    while (sum >> 16 != 0)
        sum = (sum & 0xffff) + (sum >> 16);
    return ~sum & 0xffff;
}

std::string addressText(int family, const std::uint8_t* address) {
    // Zeroed so that a failing inet_ntop leaves an empty string.
    char text[INET6_ADDRSTRLEN] = {};
    inet_ntop(family, address, text, sizeof text);
    return text;
}

// Where the ICMP header starts and how long the packet is by its own header; 0 for a packet
// that is no ICMP or ICMPv6 echo.
struct Layout {
    int family = 0;
    size_t icmp = 0, length = 0, addresses = 0, addressSize = 0;
};

Layout layout(const std::uint8_t* p, size_t size) {
    Layout l;
    if (size >= 20 && p[0] >> 4 == 4) {
        // The ICMP offset is the header length field times four (0x45 gives 20), the total length
        // is capped at `size`, and the source address is at byte 12 with the destination right
        // after it.
        l = {AF_INET, (p[0] & 0x0fu) * 4u, std::min<size_t>(size, get16(p + 2)), 12, 4};
        // Masking with 0x3fff keeps the more-fragments flag and the fragment offset, so any
        // fragment is refused, as is a header-length field below five.
        if (p[9] != Icmp || (get16(p + 6) & 0x3fff) != 0 || l.icmp < 20)
            return {};
    } else if (size >= 40 && p[0] >> 4 == 6) {
        // Only ICMPv6 directly behind the 40-byte fixed header is taken; extension headers make
        // the next-header byte differ and the packet is refused.
        l = {AF_INET6, 40, std::min<size_t>(size, 40 + get16(p + 4)), 8, 16};
        if (p[6] != Icmp6)
            return {};
    }
    // Eight bytes of ICMP header (type, code, checksum, identifier, sequence) must fit in the
    // length. This also rejects packets matching neither family, whose empty layout has length 0.
    return l.length >= l.icmp + 8 ? l : Layout{};
}

}  // namespace

std::optional<EchoPacket> ParseEcho(const std::uint8_t* data, size_t size) {
    const Layout l = layout(data, size);
    if (l.family == 0 || data[l.icmp + 1] != 0)
        return std::nullopt;
    const std::uint8_t type = data[l.icmp];
    const bool v4 = l.family == AF_INET;
    const bool request = type == (v4 ? EchoRequest : EchoRequest6);
    if (!request && type != (v4 ? EchoReply : EchoReply6))
        return std::nullopt;
    const std::string from = addressText(l.family, data + l.addresses);
    const std::string to = addressText(l.family, data + l.addresses + l.addressSize);
    // The target is the destination of a request but the source of a reply, so the two map to the
    // same EchoKey.
    return EchoPacket{request,
                      {request ? to : from, request ? from : to, get16(data + l.icmp + 4),
                       get16(data + l.icmp + 6)}};
}

std::optional<Bytes> AnswerEcho(Bytes packet, std::uint8_t hopLimit) {
    const std::optional<EchoPacket> echo = ParseEcho(packet.data(), packet.size());
    if (!echo || !echo->request)
        return std::nullopt;
    const Layout l = layout(packet.data(), packet.size());
    // Drops anything past the header's own length. Because that length was capped at the buffer
    // size, this only ever shrinks the packet.
    packet.resize(l.length);
    const auto addresses = packet.begin() + long(l.addresses);
    // The source and destination are adjacent, so swapping the two equal halves exchanges them.
    std::swap_ranges(addresses, addresses + long(l.addressSize), addresses + long(l.addressSize));
    std::uint8_t* icmp = packet.data() + l.icmp;
    // The checksum field must be zero while the sum is taken.
    put16(icmp + 2, 0);
    const size_t icmpLength = l.length - l.icmp;
    if (l.family == AF_INET) {
        packet[8] = hopLimit;
        icmp[0] = EchoReply;
        put16(icmp + 2, checksum(addWords(icmp, icmpLength)));
        // The IPv4 header checksum is cleared and recomputed over the header alone, after the TTL
        // and addresses have changed.
        put16(&packet[10], 0);
        put16(&packet[10], checksum(addWords(packet.data(), l.icmp)));
    } else {
        packet[7] = hopLimit;
        icmp[0] = EchoReply6;
        // The pseudo-header: both addresses, the upper-layer length and the next header.
        const std::uint32_t pseudo = addWords(&packet[8], 32) + std::uint32_t(icmpLength >> 16) +
                                     std::uint32_t(icmpLength & 0xffff) + Icmp6;
        // The pseudo-header sum is the starting value, so the ICMPv6 checksum covers the addresses
        // and the length as well.
        put16(icmp + 2, checksum(addWords(icmp, icmpLength, pseudo)));
    }
    return packet;
}

}  // namespace delay_responder
