#pragma once

// One host address as the socket calls take it: a sockaddr_in or sockaddr_in6 with its length,
// kept small (32 bytes) because a run holds one per target. An IPv6 address may carry a zone (the
// interface of a link-local address).

#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace sondrel::net {

// The longest text() of an address: 45 characters of IPv6, '%' and a 15-character zone.
constexpr int MaxAddressTextLength = 61;

// A hardware (Ethernet) address as the scan shows it: "00-1A-2B-3C-4D-5E".
std::string HardwareAddressText(std::span<const std::uint8_t, 6> bytes);

class Address {
  public:
    Address() = default;  // no address: family AF_UNSPEC, empty text

    // An IPv4 address from its host-byte-order number.
    static Address Ipv4(std::uint32_t host);
    // An IPv6 address from its 16 bytes and zone (interface index, 0 for none).
    static Address Ipv6(const in6_addr& bytes, std::uint32_t scope = 0);
    // A numeric address: dotted IPv4 ("10.77.0.1", four decimal parts only) or an IPv6
    // literal with an optional zone ("fe80::1%eth0"). Nothing for any other text, host names
    // included; nothing resolves a name here.
    static std::optional<Address> Parse(std::string_view text);
    // A copy of what a socket call returned; no address when the family is unknown or the
    // length too short for it.
    static Address FromSockaddr(const sockaddr* address, socklen_t length);

    int family() const { return storage_.any.sa_family; }
    bool isIpv4() const { return family() == AF_INET; }
    bool isIpv6() const { return family() == AF_INET6; }
    bool isNone() const { return family() == AF_UNSPEC; }
    // The IPv4 address in host byte order; 0 for any other family.
    std::uint32_t ipv4() const;
    // The IPv6 address; all zeros for any other family.
    in6_addr ipv6() const;
    std::uint32_t scope() const;  // IPv6 zone index; 0 without one
    // An IPv4-mapped IPv6 address (::ffff:a.b.c.d) as the IPv4 address it names; any other
    // address as it is. ICMPv6 cannot reach such an address: it is probed over IPv4.
    Address unmapped() const;
    // The usual text form ("10.77.0.1", "fd77:2::10", "fe80::1%eth0"); empty when there is
    // no address.
    std::string text() const;

    const sockaddr* data() const { return &storage_.any; }
    socklen_t length() const { return length_; }

    // For a call that writes the address (recvfrom, getsockname): the storage and its full
    // size; the caller then sets the length the call reported with setLength().
    sockaddr* storage() { return &storage_.any; }
    static constexpr socklen_t Capacity = sizeof(sockaddr_in6);
    void setLength(socklen_t length) { length_ = length; }

    // Same family, same address and, for IPv6, same zone; ports and flow labels are not
    // compared (a reply's sender carries whatever the socket put there).
    bool operator==(const Address& other) const;

  private:
    union Storage {
        sockaddr any;
        sockaddr_in ipv4;
        sockaddr_in6 ipv6;
    };
    Storage storage_{};
    socklen_t length_ = 0;
};

}  // namespace sondrel::net
