/*
 * Converts between text, socket structures and the Address value: Parse turns a numeric literal
 * into an Address, text() turns one back, and FromSockaddr copies what a socket call filled in.
 * Each factory writes into the zeroed union and sets the length to the size of the family's
 * structure, so ports, flow labels and padding stay zero unless copied from a socket. The
 * accessors read by family and give zero values for any other family, which lets operator==
 * compare through them.
 */
#include "net/address.h"

#include <arpa/inet.h>
#include <netdb.h>

#include <cstring>

namespace sondrel::net {

namespace {

// IPv6 only through getaddrinfo: it alone reads a zone ("%eth0" or "%2").
std::optional<Address> ParseIpv6(const std::string& text) {
    // AI_NUMERICHOST keeps getaddrinfo from any name lookup, so a host name fails here as Parse
    // promises.
    addrinfo hints{};
    hints.ai_family = AF_INET6;
    hints.ai_flags = AI_NUMERICHOST;
    addrinfo* found = nullptr;
    if (::getaddrinfo(text.c_str(), nullptr, &hints, &found) != 0 || found == nullptr)
        return std::nullopt;
    // The address is copied out before the list is freed; a result too short for sockaddr_in6
    // comes back empty and fails the family check below.
    const Address address = Address::FromSockaddr(found->ai_addr, found->ai_addrlen);
    ::freeaddrinfo(found);
    if (!address.isIpv6())
        return std::nullopt;
    return address;
}

}  // namespace

std::string HardwareAddressText(std::span<const std::uint8_t, 6> bytes) {
    // Each byte becomes two upper-case hex digits, high nibble first, joined by '-': byte 0x1A
    // gives "1A".
    static constexpr char Digits[] = "0123456789ABCDEF";
    std::string text;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i > 0)
            text += '-';
        text += Digits[bytes[i] >> 4];
        text += Digits[bytes[i] & 0x0F];
    }
    return text;
}

Address Address::Ipv4(std::uint32_t host) {
    Address address;
    address.storage_.ipv4.sin_family = AF_INET;
    // Kept in network order inside sin_addr; ipv4() turns it back to host order.
    address.storage_.ipv4.sin_addr.s_addr = htonl(host);
    address.length_ = sizeof(sockaddr_in);
    return address;
}

Address Address::Ipv6(const in6_addr& bytes, std::uint32_t scope) {
    Address address;
    address.storage_.ipv6.sin6_family = AF_INET6;
    address.storage_.ipv6.sin6_addr = bytes;
    address.storage_.ipv6.sin6_scope_id = scope;
    address.length_ = sizeof(sockaddr_in6);
    return address;
}

std::optional<Address> Address::Parse(std::string_view text) {
    const std::string copy(text);
    if (copy.empty() || copy.find('\0') != std::string::npos)
        return std::nullopt;
    // A colon means IPv6; dotted IPv4 text never has one.
    if (copy.find(':') != std::string::npos)
        return ParseIpv6(copy);
    in_addr ipv4{};
    if (::inet_pton(AF_INET, copy.c_str(), &ipv4) != 1)
        return std::nullopt;
    return Ipv4(ntohl(ipv4.s_addr));
}

Address Address::FromSockaddr(const sockaddr* address, socklen_t length) {
    Address copy;
    if (address == nullptr)
        return copy;
    // The length must cover the whole structure before anything is copied; longer input is cut to
    // that structure's size, and any other family leaves the copy empty.
    if (address->sa_family == AF_INET && length >= socklen_t(sizeof(sockaddr_in))) {
        std::memcpy(&copy.storage_, address, sizeof(sockaddr_in));
        copy.length_ = sizeof(sockaddr_in);
    } else if (address->sa_family == AF_INET6 && length >= socklen_t(sizeof(sockaddr_in6))) {
        std::memcpy(&copy.storage_, address, sizeof(sockaddr_in6));
        copy.length_ = sizeof(sockaddr_in6);
    }
    return copy;
}

std::uint32_t Address::ipv4() const {
    if (!isIpv4() || length_ < socklen_t(sizeof(sockaddr_in)))
        return 0;
    return ntohl(storage_.ipv4.sin_addr.s_addr);
}

in6_addr Address::ipv6() const {
    return isIpv6() ? storage_.ipv6.sin6_addr : in6_addr{};
}

std::uint32_t Address::scope() const {
    return isIpv6() ? storage_.ipv6.sin6_scope_id : 0;
}

Address Address::unmapped() const {
    if (!isIpv6() || !IN6_IS_ADDR_V4MAPPED(&storage_.ipv6.sin6_addr))
        return *this;
    const std::uint8_t* bytes = storage_.ipv6.sin6_addr.s6_addr;
    return Ipv4(std::uint32_t(bytes[12]) << 24 | std::uint32_t(bytes[13]) << 16 |
                std::uint32_t(bytes[14]) << 8 | bytes[15]);
}

std::string Address::text() const {
    if (isIpv6()) {
        // getnameinfo writes the zone as the interface's name where it has one.
        char text[NI_MAXHOST] = {};
        // NI_NUMERICHOST keeps the host part numeric; a failure gives the same empty text as no
        // address.
        if (::getnameinfo(data(), length_, text, sizeof text, nullptr, 0, NI_NUMERICHOST) != 0)
            return {};
        return text;
    }
    char text[INET_ADDRSTRLEN] = {};
    if (!isIpv4())
        return {};
    if (::inet_ntop(AF_INET, &storage_.ipv4.sin_addr, text, sizeof text) == nullptr)
        return {};
    return text;
}

bool Address::operator==(const Address& other) const {
    if (family() != other.family())
        return false;
    // Both sides are IPv4 here, so comparing the host-order numbers compares the addresses; ports
    // are never read.
    if (isIpv4())
        return ipv4() == other.ipv4();
    if (isIpv6()) {
        const in6_addr a = ipv6();
        const in6_addr b = other.ipv6();
        return std::memcmp(&a, &b, sizeof a) == 0 && scope() == other.scope();
    }
    return true;  // two empty addresses
}

}  // namespace sondrel::net
