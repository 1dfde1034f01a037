#pragma once

// One host address as the socket calls take it: a sockaddr_storage with its length. Only
// IPv4 is made today; the storage has room for an IPv6 address too.

#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdint>
#include <string>

namespace sondrel::net {

class Address {
  public:
    Address() = default;  // no address: family AF_UNSPEC, empty text

    // An IPv4 address from its host-byte-order number.
    static Address Ipv4(std::uint32_t host);
    // A copy of what a socket call returned; no address when the family is unknown or the
    // length too short for it.
    static Address FromSockaddr(const sockaddr* address, socklen_t length);

    int family() const { return storage_.ss_family; }
    bool isIpv4() const { return family() == AF_INET; }
    // The IPv4 address in host byte order; 0 for any other family.
    std::uint32_t ipv4() const;
    // The usual text form ("10.77.0.1"); empty when there is no address.
    std::string text() const;

    const sockaddr* data() const { return reinterpret_cast<const sockaddr*>(&storage_); }
    socklen_t length() const { return length_; }

    // For a call that writes the address (recvfrom, getsockname): the storage and its full
    // size; the caller then sets the length the call reported with setLength().
    sockaddr* storage() { return reinterpret_cast<sockaddr*>(&storage_); }
    static constexpr socklen_t Capacity = sizeof(sockaddr_storage);
    void setLength(socklen_t length) { length_ = length; }

    bool operator==(const Address& other) const;

  private:
    sockaddr_storage storage_{};
    socklen_t length_ = 0;
};

}  // namespace sondrel::net
