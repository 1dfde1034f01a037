#pragma once

// What the scan worker asks the network: one echo, the host's name, its adapter address.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "net/probe_socket.h"

namespace sondrel::scan {

inline constexpr int EchoTimeoutMs = 1000;
inline constexpr int NetBiosTimeoutMs = 1000;

struct EchoAnswer {
    int milliseconds = 0;  // round trip, rounded down
    int ttl = 0;
};

// The address of the worker's address field: an IPv6 literal (with an optional zone) when the
// text has a ':', else an IPv4 address as inet_aton reads it. Nothing for anything else.
std::optional<net::Address> WorkerAddress(const std::string& text);

// One echo request of 32 "A" bytes to `address` over a socket of its family, answered within
// the time out by an echo reply; an ICMP error or silence is no answer.
std::optional<EchoAnswer> ScanEcho(net::ProbeSocket& socket, const net::Address& address,
                                   std::uint16_t sequence);

// The name the resolver gives for `address` (getnameinfo, either family), or the empty text.
std::string ReverseHostName(const net::Address& address);

// The adapter address the host gives in a NetBIOS node-status answer, or the empty text (also
// when the answer's unit id names no adapter).
std::string NetBiosMacAddress(std::uint32_t address, std::uint16_t port = 137);

// The steps of one worker, each on the worker's one address.
struct ProbeSteps {
    std::function<std::optional<EchoAnswer>(std::uint16_t sequence)> echo;
    std::function<std::string()> reverseName;
    std::function<std::string()> netBiosMac;
};

// The report of row `row` for `address`: an echo, a second one when the first gets no answer;
// for an answer the reverse name and, when there is a name and the address is IPv4, the
// NetBIOS adapter address (NetBIOS runs over IPv4 only).
std::string ProbeReport(const net::Address& address, const std::string& row,
                        const ProbeSteps& steps);

}  // namespace sondrel::scan
