#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

namespace delay_responder {

using Bytes = std::vector<std::uint8_t>;

// What an echo request and its reply share: the address asked and the asker (as inet_ntop
// writes them), the identifier and the sequence number.
struct EchoKey {
    std::string target, source;
    unsigned id = 0, sequence = 0;
    bool operator<(const EchoKey& other) const {
        return std::tie(target, source, id, sequence) <
               std::tie(other.target, other.source, other.id, other.sequence);
    }
};

struct EchoPacket {
    bool request = false;
    EchoKey key;
};

// An ICMP echo request or reply (IPv4, unfragmented) or an ICMPv6 one (right behind the fixed
// header); nothing for any other packet.
std::optional<EchoPacket> ParseEcho(const std::uint8_t* data, size_t size);

// The reply to an echo request, made from the request: addresses swapped, the hop limit given,
// checksums anew. Nothing for any other packet.
std::optional<Bytes> AnswerEcho(Bytes packet, std::uint8_t hopLimit);

}  // namespace delay_responder
