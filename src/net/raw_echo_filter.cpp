#include "net/raw_echo_filter.h"

#include <linux/filter.h>
#include <netinet/icmp6.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstddef>
#include <optional>
#include <vector>

#include "net/icmp_packet.h"

namespace sondrel::net {

namespace {

constexpr int IcmpFilterOption = 1;  // ICMP_FILTER of <linux/icmp.h>, which clashes with netinet

// A classic BPF program written with named forward jumps: the filters below branch on what an
// error quotes, and counting jump lengths by hand is where such code goes wrong.
class FilterCode {
  public:
    using Label = std::size_t;

    Label label() {
        at_.push_back(0);
        return at_.size() - 1;
    }
    void place(Label label) { at_[label] = code_.size(); }
    void op(std::uint16_t code, std::uint32_t k = 0) { code_.push_back({code, 0, 0, k}); }
    // if A == k goto `yes`, else go on, or goto `no` when given.
    void jumpIf(std::uint32_t k, Label yes, std::optional<Label> no = {}) {
        jumps_.push_back({code_.size(), yes, no});
        op(BPF_JMP | BPF_JEQ | BPF_K, k);
    }
    void jump(Label to) {
        jumps_.push_back({code_.size(), to, {}});
        op(BPF_JMP | BPF_JA);
    }

    // The end every program shares: X points at an ICMP(v6) header that is an echo reply of
    // ours or the request an error quotes; it passes with our identifier at X + 4.
    void matchIdentifier(Label here, std::uint16_t identifier) {
        const Label accept = label();
        place(here);
        op(BPF_LD | BPF_H | BPF_IND, 4);
        jumpIf(identifier, accept, drop_);
        place(accept);
        op(BPF_RET | BPF_K, 0xFFFFFFFFu);
        place(drop_);
        op(BPF_RET | BPF_K, 0);
    }
    Label dropLabel() const { return drop_; }

    // Resolves every jump and attaches the program; false (errno set) when the kernel refused.
    bool attach(int fd) {
        for (const auto& [from, yes, no] : jumps_) {
            sock_filter& s = code_[from];
            if (BPF_OP(s.code) == BPF_JA) {
                s.k = std::uint32_t(at_[yes] - from - 1);
            } else {
                s.jt = std::uint8_t(at_[yes] - from - 1);
                s.jf = no ? std::uint8_t(at_[*no] - from - 1) : 0;
            }
        }
        const sock_fprog program{std::uint16_t(code_.size()), code_.data()};
        return ::setsockopt(fd, SOL_SOCKET, SO_ATTACH_FILTER, &program, sizeof program) == 0;
    }

  private:
    struct PendingJump {
        std::size_t from;
        Label yes;
        std::optional<Label> no;
    };
    std::vector<sock_filter> code_;
    std::vector<PendingJump> jumps_;
    std::vector<std::size_t> at_;
    Label drop_ = label();
};

// A = the byte at X + `at`, then X += `length`; A is kept through scratch memory 0.
void StepHeader(FilterCode& f, std::uint32_t at, std::uint32_t length) {
    f.op(BPF_LD | BPF_B | BPF_IND, at);
    f.op(BPF_ST, 0);
    f.op(BPF_MISC | BPF_TXA);
    f.op(BPF_ALU | BPF_ADD | BPF_K, length);
    f.op(BPF_MISC | BPF_TAX);
    f.op(BPF_LD | BPF_MEM, 0);
}

}  // namespace

bool FilterRawEchoSocket(int fd, std::uint16_t identifier) {
    const std::uint32_t wanted = 1u << IcmpType::EchoReply | 1u << IcmpType::Unreachable |
                                 1u << IcmpType::SourceQuench | 1u << IcmpType::TimeExceeded |
                                 1u << IcmpType::ParameterProblem;
    const std::uint32_t blocked = ~wanted;
    ::setsockopt(fd, SOL_RAW, IcmpFilterOption, &blocked, sizeof blocked);
    // The packet starts with its IP header: X = its length, the ICMP type at X. An echo reply
    // passes with our identifier. An error (the type filter above keeps only those that can
    // quote a request) passes only when it quotes an ICMP echo request of ours: after its 8
    // bytes comes the quoted IP header (its length in its first byte, the protocol at 9),
    // then the request's ICMP header.
    FilterCode f;
    const auto error = f.label();
    const auto icmp = f.label();
    const auto ours = f.label();
    f.op(BPF_LDX | BPF_B | BPF_MSH, 0);
    f.op(BPF_LD | BPF_B | BPF_IND, 0);
    f.jumpIf(IcmpType::EchoReply, ours, error);
    f.place(error);
    f.op(BPF_LD | BPF_B | BPF_IND, 8 + 9);
    f.jumpIf(IPPROTO_ICMP, icmp, f.dropLabel());
    f.place(icmp);
    f.op(BPF_LD | BPF_B | BPF_IND, 8);
    f.op(BPF_ALU | BPF_AND | BPF_K, 0x0F);
    f.op(BPF_ALU | BPF_LSH | BPF_K, 2);
    f.op(BPF_ALU | BPF_ADD | BPF_X);
    f.op(BPF_ALU | BPF_ADD | BPF_K, 8);
    f.op(BPF_MISC | BPF_TAX);
    f.op(BPF_LD | BPF_B | BPF_IND, 0);
    f.jumpIf(IcmpType::EchoRequest, ours, f.dropLabel());
    f.matchIdentifier(ours, identifier);
    return f.attach(fd);
}

bool FilterRawEcho6Socket(int fd, std::uint16_t identifier) {
    icmp6_filter types;
    ICMP6_FILTER_SETBLOCKALL(&types);
    for (const std::uint8_t type :
         {Icmp6Type::EchoReply, Icmp6Type::Unreachable, Icmp6Type::PacketTooBig,
          Icmp6Type::TimeExceeded, Icmp6Type::ParameterProblem})
        ICMP6_FILTER_SETPASS(type, &types);
    ::setsockopt(fd, IPPROTO_ICMPV6, ICMP6_FILTER, &types, sizeof types);
    // No IP header comes before the ICMPv6 message: the type is at 0, an echo reply's
    // identifier at 4. An error quotes, after its 8 bytes, the request's IPv6 header (40
    // bytes, the next header's number at 6), the extension headers a request of ours can carry
    // (a fragment header, or options and routing headers: at most three in all), then the
    // request's ICMPv6 header. X steps from header to header, A holding the next one's number.
    FilterCode f;
    const auto ours = f.label();
    const auto request = f.label();
    f.op(BPF_LDX | BPF_IMM, 0);
    f.op(BPF_LD | BPF_B | BPF_ABS, 0);
    f.jumpIf(Icmp6Type::EchoReply, ours);
    f.op(BPF_LDX | BPF_IMM, 8 + 40);
    f.op(BPF_LD | BPF_B | BPF_ABS, 8 + 6);
    for (int header = 0; header < 3; ++header) {
        const auto fragment = f.label();
        const auto options = f.label();
        const auto next = f.label();
        f.jumpIf(IPPROTO_ICMPV6, request);
        f.jumpIf(IPPROTO_FRAGMENT, fragment);
        f.jumpIf(IPPROTO_HOPOPTS, options);
        f.jumpIf(IPPROTO_ROUTING, options);
        f.jumpIf(IPPROTO_DSTOPTS, options, f.dropLabel());
        f.place(fragment);
        StepHeader(f, 0, 8);
        f.jump(next);
        // Options and routing headers: the length in 8-byte units after the first 8 at X + 1.
        f.place(options);
        f.op(BPF_LD | BPF_B | BPF_IND, 0);
        f.op(BPF_ST, 0);
        f.op(BPF_LD | BPF_B | BPF_IND, 1);
        f.op(BPF_ALU | BPF_ADD | BPF_K, 1);
        f.op(BPF_ALU | BPF_LSH | BPF_K, 3);
        f.op(BPF_ALU | BPF_ADD | BPF_X);
        f.op(BPF_MISC | BPF_TAX);
        f.op(BPF_LD | BPF_MEM, 0);
        f.place(next);
    }
    f.jumpIf(IPPROTO_ICMPV6, request, f.dropLabel());
    f.place(request);
    f.op(BPF_LD | BPF_B | BPF_IND, 0);
    f.jumpIf(Icmp6Type::EchoRequest, ours, f.dropLabel());
    f.matchIdentifier(ours, identifier);
    return f.attach(fd);
}

}  // namespace sondrel::net
