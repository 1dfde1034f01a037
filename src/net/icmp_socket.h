#pragma once

// The one place ICMP and ICMPv6 sockets are opened, set up and read: the window's echo layer
// drives it from its event loop, tracert and the scan worker through ProbeSocket.
//
// A datagram ("ping") socket is allowed when net.ipv4.ping_group_range covers the user's
// group (for IPv6 too); the kernel then owns the identifier, hands over the ICMP message
// alone, and puts ICMP errors on the error queue. A raw socket needs root or CAP_NET_RAW,
// sees every ICMP packet of the machine (with its IP header for IPv4; an ICMPv6 one without
// it), and gets errors as ICMP packets quoting the request. Both read the arrival TTL (hop
// limit) and the kernel's receive time with each message.

#include <time.h>

#include <cstdint>
#include <span>
#include <vector>

#include "net/address.h"
#include "net/icmp_packet.h"

namespace sondrel::net {

enum class SocketType { Datagram, Raw };

struct SocketSetup {
    int family = AF_INET;  // AF_INET (ICMP) or AF_INET6 (ICMPv6)
    SocketType type = SocketType::Datagram;
    bool nonBlocking = true;
    int receiveBuffer = 1 << 18;  // SO_RCVBUF
    // Datagram: bind at once so that the kernel picks the identifier and identifier() can
    // tell it; otherwise the first send binds and identifier() stays 0.
    bool bindIdentifier = false;
    std::uint16_t rawIdentifier = 0;  // raw: the identifier our requests carry
};

// One message read from the socket. `match.kind` is Other when it is not an answer to one of
// our requests (echo replies and errors of the socket's queue, our identifier on a raw one).
struct IcmpMessage {
    IcmpMatch match;
    timespec at{};  // when the kernel received it (CLOCK_REALTIME)
};

class IcmpSocket {
  public:
    enum class Queue { Normal, Errors };
    enum class Read {
        Message,       // one message read into the IcmpMessage
        Empty,         // nothing waiting
        PendingError,  // a socket error (left by an ICMP error) was reported instead
    };

    IcmpSocket() = default;
    ~IcmpSocket() { close(); }
    IcmpSocket(const IcmpSocket&) = delete;
    IcmpSocket& operator=(const IcmpSocket&) = delete;

    // Opens and sets up the socket. Returns 0, or the errno of the call that failed (the
    // socket then stays closed).
    int open(const SocketSetup& setup);
    void close();
    bool isOpen() const { return fd_ >= 0; }
    int fd() const { return fd_; }
    SocketType type() const { return setup_.type; }
    int family() const { return setup_.family; }
    // The identifier of our requests: the raw one, or the datagram socket's bound "port".
    std::uint16_t identifier() const { return identifier_; }

    // The TTL (hop limit) of every following send (0 leaves it); false (errno set) when
    // refused.
    bool setTtl(int ttl);
    // The IPv4 options of every following send; false (errno set) when refused, and always
    // on an ICMPv6 socket.
    bool setIpOptions(std::span<const std::uint8_t> options);
    // Sends one packet to `to`. A `ttl` other than 0 goes with this packet only. Returns 0 or
    // the errno.
    int send(const Address& to, std::span<const std::uint8_t> packet, int ttl = 0);
    // Clears a socket error an ICMP error left pending, which the next send would return.
    void takePendingError();

    // Reads one message from that queue without waiting.
    Read read(Queue queue, IcmpMessage& message);

  private:
    IcmpMatch parse(Queue queue, std::span<const std::uint8_t> bytes,
                    std::span<const std::uint8_t> extendedError, int ttl) const;

    int fd_ = -1;
    SocketSetup setup_;
    std::uint16_t identifier_ = 0;
    std::vector<std::uint8_t> buffer_;  // one incoming message
    Address from_;
};

}  // namespace sondrel::net
