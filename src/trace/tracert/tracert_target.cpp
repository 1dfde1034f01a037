/*
 * Turns typed text into the addresses tracert works with: the target of either family, IPv4
 * source-route hosts, the text shown for an address and a hop's reverse name. ResolveTarget and
 * ResolveRouteHost both try a text with ':' as an IPv6 literal, then any IPv4 form inet_aton
 * accepts, and only then a getaddrinfo name look-up, so a literal never reaches the resolver.
 * ipv6Text turns IPv4-mapped literals into plain IPv4 addresses before either caller sees them.
 */
#include "trace/tracert/tracert_target.h"

#include <arpa/inet.h>
#include <netdb.h>

namespace sondrel::tracert {

namespace {

// The first address of that family the name has; none when it has none.
net::Address lookUp(const std::string& name, int family) {
    addrinfo hints{};
    hints.ai_family = family;
    // SOCK_DGRAM keeps getaddrinfo from listing each address once per socket type; the port is
    // never used.
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(name.c_str(), nullptr, &hints, &found) != 0 || !found)
        return {};
    net::Address address;
    // Stops at the first entry of the asked family; a list without one leaves the result none.
    for (const addrinfo* a = found; a && address.isNone(); a = a->ai_next) {
        if (a->ai_family == family)
            address = net::Address::FromSockaddr(a->ai_addr, a->ai_addrlen);
    }
    ::freeaddrinfo(found);
    return address;
}

std::optional<std::uint32_t> ipv4Text(const std::string& text) {
    in_addr parsed{};
    if (::inet_aton(text.c_str(), &parsed) == 0)
        return std::nullopt;
    return ntohl(parsed.s_addr);
}

// An IPv6 literal; an IPv4-mapped one (::ffff:a.b.c.d) as the IPv4 address it names. Such an
// address is never sent to over IPv6: the system routes it like any other IPv6 address, out
// through the default route, where no host has it.
std::optional<net::Address> ipv6Text(const std::string& text) {
    const std::optional<net::Address> parsed = net::Address::Parse(text);
    if (!parsed || !parsed->isIpv6())
        return std::nullopt;
    const in6_addr bytes = parsed->ipv6();
    if (!IN6_IS_ADDR_V4MAPPED(&bytes))
        return parsed;
    std::uint32_t ipv4 = 0;
    for (int i = 12; i < 16; ++i)
        ipv4 = (ipv4 << 8) | bytes.s6_addr[i];
    return net::Address::Ipv4(ipv4);
}

}  // namespace

bool IsIpv6Literal(const std::string& text) {
    const std::optional<net::Address> parsed = ipv6Text(text);
    // A mapped literal comes back from ipv6Text as IPv4, so it gives false here, like a text that
    // does not parse.
    return parsed && parsed->isIpv6();
}

std::optional<TraceTarget> ResolveTarget(const std::string& text) {
    TraceTarget target;
    // Any ':' commits the text to the IPv6 path, and a failed parse ends the look-up instead of
    // falling back to a name.
    if (text.find(':') != std::string::npos) {
        const std::optional<net::Address> parsed = ipv6Text(text);
        if (!parsed)
            return std::nullopt;
        target.address = *parsed;
        target.typedAddress = true;
    } else if (const std::optional<std::uint32_t> ipv4 = ipv4Text(text)) {
        target.address = net::Address::Ipv4(*ipv4);
        target.typedAddress = true;
    } else {
        // IPv6 is asked for only when the name has no IPv4 address.
        target.address = lookUp(text, AF_INET);
        if (target.address.isNone())
            target.address = lookUp(text, AF_INET6);
        if (target.address.isNone())
            return std::nullopt;
    }
    // Only a typed address passes its text on, so a zone the user wrote can survive in the header.
    target.shown = ShownAddress(target.address, target.typedAddress ? text : std::string());
    return target;
}

std::optional<std::uint32_t> ResolveRouteHost(const std::string& text) {
    if (text.find(':') != std::string::npos) {
        const std::optional<net::Address> parsed = ipv6Text(text);
        if (!parsed || !parsed->isIpv4())
            return std::nullopt;
        return parsed->ipv4();
    }
    if (const std::optional<std::uint32_t> ipv4 = ipv4Text(text))
        return ipv4;
    const net::Address found = lookUp(text, AF_INET);
    if (found.isNone())
        return std::nullopt;
    return found.ipv4();
}

std::string ShownAddress(const net::Address& address, const std::string& typed) {
    std::string text = address.text();
    const std::size_t zone = typed.find('%');
    if (!address.isIpv6() || zone == std::string::npos)
        return text;
    return text.substr(0, text.find('%')) + typed.substr(zone);
}

std::string ReverseName(const net::Address& address) {
    if (address.isNone())
        return {};
    char name[NI_MAXHOST];
    // NI_NAMEREQD makes getnameinfo fail instead of returning the numeric form, so an address
    // without a name gives an empty string.
    if (::getnameinfo(address.data(), address.length(), name, sizeof name, nullptr, 0,
                      NI_NAMEREQD) != 0)
        return {};
    return name;
}

}  // namespace sondrel::tracert
