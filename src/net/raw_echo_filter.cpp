#include "net/raw_echo_filter.h"

#include <linux/filter.h>
#include <netinet/icmp6.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <span>

#include "net/icmp_packet.h"

namespace sondrel::net {

namespace {

constexpr int IcmpFilterOption = 1;  // ICMP_FILTER of <linux/icmp.h>, which clashes with netinet

constexpr sock_filter Statement(std::uint16_t code, std::uint32_t k) {
    return sock_filter{code, 0, 0, k};
}

constexpr sock_filter Jump(std::uint16_t code, std::uint32_t k, std::uint8_t yes, std::uint8_t no) {
    return sock_filter{code, yes, no, k};
}

bool attach(int fd, std::span<sock_filter> code) {
    const sock_fprog program{std::uint16_t(code.size()), code.data()};
    return ::setsockopt(fd, SOL_SOCKET, SO_ATTACH_FILTER, &program, sizeof program) == 0;
}

}  // namespace

bool FilterRawEchoSocket(int fd, std::uint16_t identifier) {
    const std::uint32_t wanted = 1u << IcmpType::EchoReply | 1u << IcmpType::Unreachable |
                                 1u << IcmpType::SourceQuench | 1u << IcmpType::TimeExceeded |
                                 1u << IcmpType::ParameterProblem;
    const std::uint32_t blocked = ~wanted;
    ::setsockopt(fd, SOL_RAW, IcmpFilterOption, &blocked, sizeof blocked);
    // The packet starts with its IP header: X = its length, then the ICMP type at X and the
    // identifier at X + 4. Errors pass (the type filter above keeps only those that can quote
    // a request); an echo reply passes only with our identifier.
    sock_filter code[] = {
        Statement(BPF_LDX | BPF_B | BPF_MSH, 0),
        Statement(BPF_LD | BPF_B | BPF_IND, 0),
        Jump(BPF_JMP | BPF_JEQ | BPF_K, IcmpType::EchoReply, 0, 3),
        Statement(BPF_LD | BPF_H | BPF_IND, 4),
        Jump(BPF_JMP | BPF_JEQ | BPF_K, identifier, 1, 0),
        Statement(BPF_RET | BPF_K, 0),
        Statement(BPF_RET | BPF_K, 0xFFFFFFFFu),
    };
    return attach(fd, code);
}

bool FilterRawEcho6Socket(int fd, std::uint16_t identifier) {
    icmp6_filter types;
    ICMP6_FILTER_SETBLOCKALL(&types);
    for (const std::uint8_t type :
         {Icmp6Type::EchoReply, Icmp6Type::Unreachable, Icmp6Type::PacketTooBig,
          Icmp6Type::TimeExceeded, Icmp6Type::ParameterProblem})
        ICMP6_FILTER_SETPASS(type, &types);
    ::setsockopt(fd, IPPROTO_ICMPV6, ICMP6_FILTER, &types, sizeof types);
    // No IP header comes before the ICMPv6 message: the type is at 0, the identifier at 4.
    sock_filter code[] = {
        Statement(BPF_LD | BPF_B | BPF_ABS, 0),
        Jump(BPF_JMP | BPF_JEQ | BPF_K, Icmp6Type::EchoReply, 0, 3),
        Statement(BPF_LD | BPF_H | BPF_ABS, 4),
        Jump(BPF_JMP | BPF_JEQ | BPF_K, identifier, 1, 0),
        Statement(BPF_RET | BPF_K, 0),
        Statement(BPF_RET | BPF_K, 0xFFFFFFFFu),
    };
    return attach(fd, code);
}

}  // namespace sondrel::net
