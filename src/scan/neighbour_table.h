#pragma once

// The kernel's IPv6 neighbour table, read over a netlink route socket (RTM_GETNEIGH): which
// hardware address answers for which IPv6 address. The IPv6 counterpart of /proc/net/arp,
// read without a child process. No Qt here.

#include <netinet/in.h>

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "net/address.h"

namespace sondrel {

// One entry that names a hardware address.
struct Neighbour {
    in6_addr address{};
    int interfaceIndex = 0;
    std::string mac;  // "00-1A-2B-3C-4D-5E"
};

// What the datagrams of one dump have given so far.
struct NeighbourDump {
    std::vector<Neighbour> entries;
    bool done = false;  // the end of the dump was seen
    int error = 0;      // the errno the kernel answered with, 0 for none
};

// The request for a dump of the IPv6 neighbour table with that sequence number.
std::vector<std::uint8_t> NeighbourDumpRequest(std::uint32_t sequence);

// Reads the netlink messages of one received datagram into `dump`. Only messages of our
// sequence number count. An entry counts when its state says the hardware address is known
// (reachable, stale, delay, probe, permanent) and that address has six bytes, not all zero;
// incomplete and failed entries give nothing. A message cut short ends the datagram.
void ParseNeighbourMessages(std::span<const std::uint8_t> datagram, std::uint32_t sequence,
                            NeighbourDump& dump);

// The IPv6 addresses the kernel knows hardware addresses for, by address.
class NeighbourTable {
  public:
    NeighbourTable() = default;
    explicit NeighbourTable(const std::vector<Neighbour>& entries);

    // The hardware address of `address`: an entry with the same 16 bytes, and on the zone's
    // interface when the address has a zone. Empty when there is none or `address` is no
    // IPv6 address.
    std::string macOf(const net::Address& address) const;
    bool empty() const { return entries_.empty(); }

  private:
    std::multimap<std::array<std::uint8_t, 16>, Neighbour> entries_;
};

// The kernel's IPv6 neighbour table of this process's network namespace; nothing, with
// `error` set to the errno, when the netlink socket cannot be opened or read.
std::optional<NeighbourTable> ReadIpv6Neighbours(int& error);

}  // namespace sondrel
