#include "net/probe_socket.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace sondrel::net {

namespace {

constexpr int PayloadSize = 32;
constexpr int MaxReadsPerCall = 4096;

}  // namespace

std::vector<std::uint8_t> LooseSourceRouteOption(std::span<const std::uint32_t> hosts) {
    constexpr std::uint8_t NoOperation = 1;
    constexpr std::uint8_t LooseSourceRoute = 131;
    std::vector<std::uint8_t> option{NoOperation, LooseSourceRoute,
                                     std::uint8_t(3 + 4 * hosts.size()), 4};
    for (const std::uint32_t host : hosts) {
        for (int shift = 24; shift >= 0; shift -= 8)
            option.push_back(std::uint8_t(host >> shift));
    }
    return option;
}

bool ProbeSocket::open(bool rawOnly, std::uint8_t fill, int family) {
    if (socket_.isOpen())
        return true;
    SocketSetup setup;
    setup.family = family;
    datagramError_ = rawOnly ? EPERM : socket_.open(setup);
    if (datagramError_ == 0) {
        kind_ = Kind::Datagram;
    } else {
        setup.type = SocketType::Raw;
        setup.rawIdentifier = std::uint16_t(::getpid());
        rawError_ = socket_.open(setup);
        if (rawError_ != 0)
            return false;
        kind_ = Kind::Raw;
    }
    packet_.assign(std::size_t(IcmpHeaderSize + PayloadSize), fill);
    return true;
}

bool ProbeSocket::setOptions(std::span<const std::uint8_t> options) {
    return socket_.setIpOptions(options);
}

int ProbeSocket::send(const Address& destination, int ttl, std::uint16_t sequence,
                      timespec& sentAt) {
    // The datagram socket fills in its own identifier and the checksum; the kernel computes
    // every ICMPv6 checksum.
    if (socket_.family() == AF_INET6)
        WriteEchoRequest6(packet_, socket_.identifier(), sequence);
    else
        WriteEchoRequest(packet_, socket_.identifier(), sequence, kind_ == Kind::Raw);
    if (!socket_.setTtl(ttl))
        return errno;
    // An ICMP error for an earlier request leaves its errno pending on the datagram socket,
    // and the next send would fail with it: take it off first, and once more if one came in
    // between. A second failure is the send's own.
    for (int attempt = 0;; ++attempt) {
        socket_.takePendingError();
        ::clock_gettime(CLOCK_REALTIME, &sentAt);
        const int error = socket_.send(destination, packet_);
        if (error == 0 || attempt == 1 || kind_ != Kind::Datagram)
            return error;
    }
}

std::optional<ProbeSocket::Received> ProbeSocket::receive() {
    using Queue = IcmpSocket::Queue;
    using Read = IcmpSocket::Read;
    Received received;
    for (int reads = 0; reads < MaxReadsPerCall; ++reads) {
        if (kind_ == Kind::Datagram) {
            const Read read = socket_.read(Queue::Errors, received);
            if (read == Read::Message && received.match.kind != IcmpKind::Other)
                return received;
            if (read != Read::Empty)
                continue;
        }
        const Read read = socket_.read(Queue::Normal, received);
        if (read == Read::Message && received.match.kind != IcmpKind::Other)
            return received;
        if (read == Read::Empty)
            return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace sondrel::net
