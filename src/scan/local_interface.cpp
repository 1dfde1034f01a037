/*
 * Reads this machine's interface addresses with getifaddrs. InterfaceHoldingAddress maps one IPv4
 * address text to the name of the first interface that holds it, and OwnIpv6Addresses lists every
 * IPv6 address not on a loopback interface, together with its interface name. Each call takes its
 * own list and frees it before returning.
 */
#include "scan/local_interface.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

namespace sondrel {

QString InterfaceHoldingAddress(const QString& address) {
    in_addr wanted{};
    // Text that is not a dotted IPv4 address gives an empty name, and the interface list is never
    // read.
    if (::inet_pton(AF_INET, address.toLatin1().constData(), &wanted) != 1)
        return {};
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0)
        return {};
    QString name;
    // The loop stops at the first match because name is no longer empty.
    for (const ifaddrs* entry = list; entry && name.isEmpty(); entry = entry->ifa_next) {
        if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_INET)
            continue;
        const auto* held = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr);
        // Both values are in network byte order, so they are compared as they stand.
        if (held->sin_addr.s_addr == wanted.s_addr)
            name = QString::fromLocal8Bit(entry->ifa_name);
    }
    ::freeifaddrs(list);
    return name;
}

std::vector<OwnIpv6Address> OwnIpv6Addresses() {
    std::vector<OwnIpv6Address> own;
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0)
        return own;
    for (const ifaddrs* entry = list; entry; entry = entry->ifa_next) {
        // The loopback has no hardware address (as the IPv4 scan, which asks only for the
        // first address that is not the loopback's).
        if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_INET6 ||
            (entry->ifa_flags & IFF_LOOPBACK) != 0)
            continue;
        const net::Address address =
            net::Address::FromSockaddr(entry->ifa_addr, sizeof(sockaddr_in6));
        own.push_back({address, QString::fromLocal8Bit(entry->ifa_name)});
    }
    ::freeifaddrs(list);
    return own;
}

}  // namespace sondrel
