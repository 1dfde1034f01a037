#pragma once

// The name look-ups of tracert: the target (an address of either family or a host name), the
// hosts of a loose source route (IPv4 only), and the reverse names of the hops.

#include <cstdint>
#include <optional>
#include <string>

#include "net/address.h"

namespace sondrel::tracert {

// Where a trace goes.
struct TraceTarget {
    net::Address address;
    bool typedAddress = false;  // the text was an address, not a name
    std::string shown;          // the address as the header shows it (ShownAddress)
};

// The target text: an IPv4 address in any form inet_aton takes ("10.1" too), an IPv6 literal
// with an optional zone ("fe80::1%eth0"), else a host name, which gives its first IPv4 address
// or, when it has none, its first IPv6 address. A text with ':' is always taken as an IPv6
// literal, never looked up as a name; an IPv4-mapped one (::ffff:10.0.0.1) is the IPv4 address it
// names, traced over IPv4. Nothing when the text does not resolve.
std::optional<TraceTarget> ResolveTarget(const std::string& text);

// A host of the loose source route: an IPv4 address (an IPv4-mapped IPv6 one too) or the first
// IPv4 address of a name, in host byte order. Nothing when it does not resolve to one.
std::optional<std::uint32_t> ResolveRouteHost(const std::string& text);

// True when the text is an IPv6 literal (a zone allowed) of an address that is not IPv4-mapped.
bool IsIpv6Literal(const std::string& text);

// The text of an address as this program shows it: canonical, and for an IPv6 address the
// zone as it was typed ("fe80::1%2" stays "%2") when `typed` had one.
std::string ShownAddress(const net::Address& address, const std::string& typed = {});

// The name of an address from the system's reverse look-up; empty when it has none.
std::string ReverseName(const net::Address& address);

}  // namespace sondrel::tracert
