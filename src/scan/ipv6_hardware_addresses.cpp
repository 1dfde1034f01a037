/*
 * Fills in missing hardware addresses for IPv6 scan rows. For each row it asks the kernel's
 * neighbour table first. If that gives nothing and the address belongs to this machine, it reads
 * the owning interface's address text through the injected reader, caching each interface's text
 * so it is read once. A row counts as IPv6 only when its address text contains a ':'.
 */
#include "scan/ipv6_hardware_addresses.h"

#include <QMap>
#include <algorithm>
#include <cstring>

namespace sondrel {

namespace {

bool IsIpv6Row(const ScanRecord& record) {
    return record.Address.contains(QLatin1Char(':'));
}

// The interface of this machine that holds `address`: the same 16 bytes, on the zone's
// interface when the address names one.
QString OwnInterface(const std::vector<OwnIpv6Address>& own, const net::Address& address) {
    const in6_addr wanted = address.ipv6();
    for (const OwnIpv6Address& held : own) {
        const in6_addr bytes = held.address.ipv6();
        if (!held.address.isIpv6() || std::memcmp(&bytes, &wanted, sizeof bytes) != 0)
            continue;
        // An address without a zone matches any interface that holds the same bytes, while a zoned
        // address matches only its own interface. The first match in list order wins.
        if (address.scope() == 0 || address.scope() == held.address.scope())
            return held.interfaceName;
    }
    return {};
}

}  // namespace

NeighbourTable SystemIpv6Neighbours() {
    int error = 0;
    // The error code is dropped, and a failed read gives an empty table in which every lookup
    // misses.
    return ReadIpv6Neighbours(error).value_or(NeighbourTable());
}

bool HasIpv6Rows(const ScanTable& table) {
    return std::any_of(table.begin(), table.end(), IsIpv6Row);
}

bool OnlyIpv6Rows(const ScanTable& table) {
    return !table.empty() && std::all_of(table.begin(), table.end(), IsIpv6Row);
}

bool CompleteIpv6HardwareAddresses(ScanTable& table, const NeighbourTable& neighbours,
                                   const std::vector<OwnIpv6Address>& own,
                                   const InterfaceAddressFn& readInterface) {
    QMap<QString, QString> interfaceTexts;
    bool ownAnswered = false;
    for (ScanRecord& record : table) {
        // Rows that already carry a hardware address are left untouched.
        if (!IsIpv6Row(record) || !record.MacAddress.isEmpty())
            continue;
        const std::optional<net::Address> address =
            net::Address::Parse(record.Address.trimmed().toStdString());
        if (!address || !address->isIpv6())
            continue;
        record.MacAddress = QString::fromStdString(neighbours.macOf(*address));
        // Without a reader, the neighbour table is the only source.
        if (!record.MacAddress.isEmpty() || !readInterface)
            continue;
        const QString name = OwnInterface(own, *address);
        // The name becomes a directory under /sys/class/net, so a name containing '/' is rejected.
        if (name.isEmpty() || name.contains(QLatin1Char('/')))
            continue;
        // Empty answers are cached as well, so an interface that gave nothing is not asked again
        // for later rows.
        if (!interfaceTexts.contains(name))
            interfaceTexts.insert(name, readInterface(name));
        const QString text = interfaceTexts.value(name);
        if (text.trimmed().isEmpty())
            continue;
        // Set as soon as the interface answers, even when parsing then fails and leaves the
        // address empty.
        ownAnswered = true;
        record.MacAddress = ParseInterfaceAddress(text).value_or(QString());
    }
    return ownAnswered;
}

}  // namespace sondrel
