#include "net/icmp_socket.h"

#include "net/raw_echo_filter.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace sondrel::net {

namespace {

constexpr std::size_t ReceiveSize = 65536;

void setOption(int fd, int level, int name, int value) {
    ::setsockopt(fd, level, name, &value, sizeof value);
}

// Binding to "port" 0 makes the kernel pick the datagram socket's identifier now. Returns it,
// or -1 with errno set.
int bindIdentifier(int fd, int family) {
    Address local = family == AF_INET6 ? Address::Ipv6(in6addr_any) : Address::Ipv4(0);
    socklen_t length = local.length();
    if (::bind(fd, local.data(), local.length()) < 0 ||
        ::getsockname(fd, local.storage(), &length) < 0)
        return -1;
    // The port sits at the same place in both families' socket addresses.
    return ntohs(reinterpret_cast<const sockaddr_in*>(local.data())->sin_port);
}

// IPv4 requests go out without DF, so the stack fragments big ones. IPv6 routers never
// fragment: the first request bigger than the path MTU comes back as "packet too big" (and
// the kernel learns the smaller MTU), later ones are fragmented here, as an IPv4 host would.
void setUpIpv4(int fd, const SocketSetup& setup) {
    setOption(fd, SOL_IP, IP_MTU_DISCOVER, IP_PMTUDISC_DONT);
    if (setup.type == SocketType::Raw) {
        // Only our echo replies and the errors that can quote a request; the TTL comes from
        // the IP header.
        FilterRawEchoSocket(fd, setup.rawIdentifier);
    } else {
        setOption(fd, SOL_IP, IP_RECVERR, 1);
        setOption(fd, SOL_IP, IP_RECVTTL, 1);
    }
}

void setUpIpv6(int fd, const SocketSetup& setup) {
    setOption(fd, SOL_IPV6, IPV6_MTU_DISCOVER, IPV6_PMTUDISC_WANT);
    // Raw ICMPv6 sockets get no IPv6 header: the hop limit comes as a control message on both.
    setOption(fd, SOL_IPV6, IPV6_RECVHOPLIMIT, 1);
    if (setup.type == SocketType::Raw)
        FilterRawEcho6Socket(fd, setup.rawIdentifier);
    else
        setOption(fd, SOL_IPV6, IPV6_RECVERR, 1);
}

}  // namespace

int IcmpSocket::open(const SocketSetup& setup) {
    close();
    const bool ipv6 = setup.family == AF_INET6;
    if (setup.family != AF_INET && !ipv6)
        return EAFNOSUPPORT;
    const int type = (setup.type == SocketType::Raw ? SOCK_RAW : SOCK_DGRAM) | SOCK_CLOEXEC |
                     (setup.nonBlocking ? SOCK_NONBLOCK : 0);
    const int fd = ::socket(setup.family, type, ipv6 ? int(IPPROTO_ICMPV6) : int(IPPROTO_ICMP));
    if (fd < 0)
        return errno;
    setOption(fd, SOL_SOCKET, SO_TIMESTAMPNS, 1);
    setOption(fd, SOL_SOCKET, SO_RCVBUF, setup.receiveBuffer);
    if (ipv6)
        setUpIpv6(fd, setup);
    else
        setUpIpv4(fd, setup);
    int identifier = setup.rawIdentifier;
    if (setup.type == SocketType::Datagram) {
        identifier = setup.bindIdentifier ? bindIdentifier(fd, setup.family) : 0;
        if (identifier < 0) {
            const int error = errno;
            ::close(fd);
            return error;
        }
    }
    fd_ = fd;
    setup_ = setup;
    identifier_ = std::uint16_t(identifier);
    buffer_.resize(ReceiveSize);
    return 0;
}

void IcmpSocket::close() {
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    identifier_ = 0;
}

bool IcmpSocket::setTtl(int ttl) {
    return setup_.family == AF_INET6 ? SetSocketHopLimit(fd_, ttl) : SetSocketTtl(fd_, ttl);
}

bool IcmpSocket::setIpOptions(std::span<const std::uint8_t> options) {
    if (setup_.family == AF_INET6) {
        errno = ENOPROTOOPT;  // IPv4 options only
        return false;
    }
    return ::setsockopt(fd_, SOL_IP, IP_OPTIONS, options.data(), socklen_t(options.size())) == 0;
}

int IcmpSocket::send(const Address& to, std::span<const std::uint8_t> packet, int ttl) {
    // A raw ICMPv6 socket would route an IPv4-mapped destination out through the IPv6 default
    // route: such an address is never sent to here (callers probe it over IPv4).
    if (to.isIpv6() && !(to.unmapped() == to))
        return EAFNOSUPPORT;
    iovec data{const_cast<std::uint8_t*>(packet.data()), packet.size()};
    msghdr message{};
    message.msg_name = const_cast<sockaddr*>(to.data());
    message.msg_namelen = to.length();
    message.msg_iov = &data;
    message.msg_iovlen = 1;
    TtlControl control;
    if (setup_.family == AF_INET6)
        AttachHopLimit(message, control, ttl);
    else
        AttachTtl(message, control, ttl);
    return ::sendmsg(fd_, &message, 0) >= 0 ? 0 : errno;
}

void IcmpSocket::takePendingError() {
    int pending = 0;
    socklen_t length = sizeof pending;
    ::getsockopt(fd_, SOL_SOCKET, SO_ERROR, &pending, &length);
}

IcmpSocket::Read IcmpSocket::read(Queue queue, IcmpMessage& message) {
    iovec data{buffer_.data(), buffer_.size()};
    alignas(cmsghdr) unsigned char control[512];
    msghdr header{};
    header.msg_name = from_.storage();
    header.msg_namelen = Address::Capacity;
    header.msg_iov = &data;
    header.msg_iovlen = 1;
    header.msg_control = control;
    header.msg_controllen = sizeof control;
    const int flags = MSG_DONTWAIT | (queue == Queue::Errors ? MSG_ERRQUEUE : 0);
    const ssize_t length = ::recvmsg(fd_, &header, flags);
    if (length < 0)
        return errno == EAGAIN || errno == EWOULDBLOCK ? Read::Empty : Read::PendingError;
    from_.setLength(header.msg_namelen);
    bool stamped = false;
    int ttl = -1;
    std::span<const std::uint8_t> extendedError;
    for (cmsghdr* c = CMSG_FIRSTHDR(&header); c; c = CMSG_NXTHDR(&header, c)) {
        if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_TIMESTAMPNS &&
            c->cmsg_len >= CMSG_LEN(sizeof(timespec))) {
            std::memcpy(&message.at, CMSG_DATA(c), sizeof(timespec));
            stamped = true;
        } else if (c->cmsg_level == SOL_IP && c->cmsg_type == IP_TTL &&
                   c->cmsg_len >= CMSG_LEN(sizeof(int))) {
            std::memcpy(&ttl, CMSG_DATA(c), sizeof ttl);
        } else if (c->cmsg_level == SOL_IPV6 && c->cmsg_type == IPV6_HOPLIMIT &&
                   c->cmsg_len >= CMSG_LEN(sizeof(int))) {
            std::memcpy(&ttl, CMSG_DATA(c), sizeof ttl);
        } else if ((c->cmsg_level == SOL_IP && c->cmsg_type == IP_RECVERR) ||
                   (c->cmsg_level == SOL_IPV6 && c->cmsg_type == IPV6_RECVERR)) {
            extendedError = {CMSG_DATA(c), std::size_t(c->cmsg_len - CMSG_LEN(0))};
        }
    }
    if (!stamped)
        ::clock_gettime(CLOCK_REALTIME, &message.at);
    message.match = parse(queue, {buffer_.data(), std::size_t(length)}, extendedError, ttl);
    return Read::Message;
}

IcmpMatch IcmpSocket::parse(Queue queue, std::span<const std::uint8_t> bytes,
                            std::span<const std::uint8_t> extendedError, int ttl) const {
    IcmpMatch match;
    if (setup_.type == SocketType::Raw) {
        match = setup_.family == AF_INET6 ? ParseRawIcmp6Packet(bytes, from_, ttl)
                                          : ParseRawPacket(bytes);
        if (match.identifier != identifier_)
            match.kind = IcmpKind::Other;
    } else if (queue == Queue::Errors) {
        // The address is where the quoted request was going.
        match = ParseErrorQueueEntry(extendedError, bytes, from_, ttl);
        if (match.kind != IcmpKind::Error)
            match.kind = IcmpKind::Other;
    } else {
        match = ParseDatagramReply(bytes, from_, ttl);
        if (match.kind != IcmpKind::EchoReply)
            match.kind = IcmpKind::Other;
    }
    return match;
}

}  // namespace sondrel::net
