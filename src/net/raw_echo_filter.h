#pragma once

#include <cstdint>

namespace sondrel::net {

// A raw ICMP socket receives a copy of every ICMP message that reaches the host, the echo
// replies of every other ping and the errors of every other traceroute on the machine included.
// This lets through only the echo replies that carry `identifier` and the ICMP errors that
// quote an echo request carrying it, so a flood or a trace by another program can neither fill
// our receive buffer nor cost us a read per stray message.
// Returns false, with errno set, when the kernel refused the filter; the socket then still
// works, with the strays sorted out by the reader.
bool FilterRawEchoSocket(int fd, std::uint16_t identifier);

// The same for a raw ICMPv6 socket: echo replies with `identifier`, and destination
// unreachable, packet too big, time exceeded and parameter problem when they quote an echo
// request with `identifier`. Everything else of ICMPv6 (neighbour discovery, router
// advertisements, other pings and traces) stays out.
bool FilterRawEcho6Socket(int fd, std::uint16_t identifier);

}  // namespace sondrel::net
