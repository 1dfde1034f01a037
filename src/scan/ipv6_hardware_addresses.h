#pragma once

#include <QString>
#include <functional>
#include <vector>

#include "scan/local_interface.h"
#include "scan/neighbour_table.h"
#include "scan/scan_table.h"

namespace sondrel {

// Gives the text of /sys/class/net/INTERFACE/address (read through the command runner).
using InterfaceAddressFn = std::function<QString(const QString& interfaceName)>;

// Whether the table holds an IPv6 row (one whose address has a ':').
bool HasIpv6Rows(const ScanTable& table);
// Whether the table has rows and every one of them is IPv6.
bool OnlyIpv6Rows(const ScanTable& table);

// The system's IPv6 neighbour table; empty when it cannot be read (the rows then keep what
// their reports gave).
NeighbourTable SystemIpv6Neighbours();

// Fills the empty hardware addresses of the IPv6 rows: from the neighbour table, else, for an
// address of this machine, from the address of the interface that holds it (each interface
// read once). True when the interface of such an own row gave an answer.
bool CompleteIpv6HardwareAddresses(ScanTable& table, const NeighbourTable& neighbours,
                                   const std::vector<OwnIpv6Address>& own,
                                   const InterfaceAddressFn& readInterface);

}  // namespace sondrel
