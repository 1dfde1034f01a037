#pragma once

#include <cstdint>

namespace sondrel::net {

// A raw ICMP socket receives a copy of every ICMP message that reaches the host, the echo
// replies of every other ping on the machine included. This lets through only the echo replies
// that carry `identifier` and the errors that can quote one of our requests, so a flood by
// another program can neither fill our receive buffer nor cost us a read per stray reply.
// Returns false, with errno set, when the kernel refused the filter; the socket then still
// works, with the strays sorted out by the reader.
bool FilterRawEchoSocket(int fd, std::uint16_t identifier);

// The same for a raw ICMPv6 socket: echo replies with `identifier`, destination unreachable,
// packet too big, time exceeded and parameter problem. Everything else of ICMPv6 (neighbour
// discovery, router advertisements, other pings) stays out.
bool FilterRawEcho6Socket(int fd, std::uint16_t identifier);

}  // namespace sondrel::net
