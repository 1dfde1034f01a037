#include "net/address.h"

#include <arpa/inet.h>

#include <cstring>

namespace sondrel::net {

Address Address::Ipv4(std::uint32_t host) {
    Address address;
    auto* in = reinterpret_cast<sockaddr_in*>(&address.storage_);
    in->sin_family = AF_INET;
    in->sin_addr.s_addr = htonl(host);
    address.length_ = sizeof(sockaddr_in);
    return address;
}

Address Address::FromSockaddr(const sockaddr* address, socklen_t length) {
    Address copy;
    if (address == nullptr || length > Capacity)
        return copy;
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
    return ntohl(reinterpret_cast<const sockaddr_in*>(&storage_)->sin_addr.s_addr);
}

std::string Address::text() const {
    char text[INET6_ADDRSTRLEN] = {};
    const void* raw = nullptr;
    if (family() == AF_INET)
        raw = &reinterpret_cast<const sockaddr_in*>(&storage_)->sin_addr;
    else if (family() == AF_INET6)
        raw = &reinterpret_cast<const sockaddr_in6*>(&storage_)->sin6_addr;
    if (raw == nullptr || ::inet_ntop(family(), raw, text, sizeof text) == nullptr)
        return {};
    return text;
}

bool Address::operator==(const Address& other) const {
    return length_ == other.length_ && std::memcmp(&storage_, &other.storage_, length_) == 0;
}

}  // namespace sondrel::net
