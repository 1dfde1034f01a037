#pragma once

#include <QString>
#include <vector>

#include "net/address.h"

namespace sondrel {

// The name of the interface that holds the IPv4 `address` (getifaddrs); empty when none does.
QString InterfaceHoldingAddress(const QString& address);

// One IPv6 address of this machine and the interface that holds it.
struct OwnIpv6Address {
    net::Address address;  // with the interface as its zone when it is link-local
    QString interfaceName;
};

// Every IPv6 address of this machine's interfaces but the loopback (getifaddrs), in the
// system's order.
std::vector<OwnIpv6Address> OwnIpv6Addresses();

}  // namespace sondrel
