/*
 * Reads the kernel's IPv6 neighbour table over a NETLINK_ROUTE socket. ReadIpv6Neighbours opens
 * the socket with a two-second receive timeout. DumpNeighbours sends the request built by
 * NeighbourDumpRequest and passes each received datagram to ParseNeighbourMessages. That function
 * gathers the entries, the end flag and any kernel error in one NeighbourDump that lasts across
 * datagrams. ParseNeighbour walks the attributes of one message. NeighbourTable then indexes the
 * entries by their 16 address bytes and keeps duplicates, so one address seen on several
 * interfaces can still be told apart by zone.
 */
#include "scan/neighbour_table.h"

#include <linux/neighbour.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "net/address.h"

namespace sondrel {

namespace {

constexpr std::size_t HeaderBytes = sizeof(nlmsghdr);  // 16
constexpr std::size_t NdmsgBytes = sizeof(ndmsg);      // 12
constexpr std::size_t AttributeHeaderBytes = sizeof(rtattr);
// An entry counts when its state has any of these bits set.
constexpr std::uint16_t KnownStates =
    NUD_REACHABLE | NUD_STALE | NUD_DELAY | NUD_PROBE | NUD_PERMANENT;
// A table of tens of thousands of entries fits many times over; a kernel that kept sending
// would not hold the finish of a scan for ever.
constexpr int MaxDatagrams = 4096;

// Copies with memcpy, so a value at an unaligned offset in the byte buffer is read without
// alignment faults. Callers must check that at + sizeof(T) lies within bytes.
template <typename T>
T Read(std::span<const std::uint8_t> bytes, std::size_t at) {
    T value{};
    std::memcpy(&value, bytes.data() + at, sizeof value);
    return value;
}

// Rounds up to netlink's 4-byte alignment, so 12 stays 12 and 13 becomes 16.
std::size_t Aligned(std::size_t length) {
    return (length + 3) & ~std::size_t(3);
}

// One RTM_NEWNEIGH message body (ndmsg and its attributes); nothing unless it names a known
// six-byte hardware address for an IPv6 address.
std::optional<Neighbour> ParseNeighbour(std::span<const std::uint8_t> body) {
    // The first byte of the body is ndm_family.
    if (body.size() < NdmsgBytes || body[0] != AF_INET6)
        return std::nullopt;
    const auto state = Read<std::uint16_t>(body, offsetof(ndmsg, ndm_state));
    if ((state & KnownStates) == 0)
        return std::nullopt;
    Neighbour entry;
    entry.interfaceIndex = Read<std::int32_t>(body, offsetof(ndmsg, ndm_ifindex));
    bool hasAddress = false;
    // The attributes start after the ndmsg rounded up to 4 bytes, and the loop bound keeps each
    // attribute header read inside the body.
    for (std::size_t at = Aligned(NdmsgBytes); at + AttributeHeaderBytes <= body.size();) {
        const auto length = Read<std::uint16_t>(body, at);
        const auto type = Read<std::uint16_t>(body, at + 2);
        // A length shorter than an attribute header, or one that runs past the body, ends the walk
        // and keeps whatever was read so far.
        if (length < AttributeHeaderBytes || at + length > body.size())
            break;
        const auto data = body.subspan(at + AttributeHeaderBytes, length - AttributeHeaderBytes);
        if (type == NDA_DST && data.size() == sizeof(in6_addr)) {
            std::memcpy(&entry.address, data.data(), data.size());
            hasAddress = true;
        } else if (type == NDA_LLADDR && data.size() == 6 &&
                   std::any_of(data.begin(), data.end(), [](std::uint8_t b) { return b != 0; })) {
            entry.mac = net::HardwareAddressText(data.first<6>());
        }
        // Advances by the padded length, so an attribute of length 10 moves on by 12.
        at += Aligned(length);
    }
    if (!hasAddress || entry.mac.empty())
        return std::nullopt;
    return entry;
}

}  // namespace

std::vector<std::uint8_t> NeighbourDumpRequest(std::uint32_t sequence) {
    nlmsghdr header{};
    // The request is a header followed by an ndmsg with only its family set, and NLM_F_DUMP asks
    // for the whole table.
    header.nlmsg_len = std::uint32_t(HeaderBytes + NdmsgBytes);
    header.nlmsg_type = RTM_GETNEIGH;
    header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    header.nlmsg_seq = sequence;
    ndmsg body{};
    body.ndm_family = AF_INET6;
    std::vector<std::uint8_t> request(header.nlmsg_len, 0);
    std::memcpy(request.data(), &header, HeaderBytes);
    std::memcpy(request.data() + HeaderBytes, &body, NdmsgBytes);
    return request;
}

void ParseNeighbourMessages(std::span<const std::uint8_t> datagram, std::uint32_t sequence,
                            NeighbourDump& dump) {
    for (std::size_t at = 0; at + HeaderBytes <= datagram.size();) {
        const auto header = Read<nlmsghdr>(datagram, at);
        // A message cut short stops the rest of the datagram; the loop bound keeps the header read
        // in range.
        if (header.nlmsg_len < HeaderBytes || at + header.nlmsg_len > datagram.size())
            return;
        const auto body = datagram.subspan(at + HeaderBytes, header.nlmsg_len - HeaderBytes);
        // Advances before the sequence check, so a skipped message still moves the position on.
        at += Aligned(header.nlmsg_len);
        if (header.nlmsg_seq != sequence)
            continue;
        if (header.nlmsg_type == NLMSG_DONE) {
            dump.done = true;
        } else if (header.nlmsg_type == NLMSG_ERROR) {
            // An error message's body begins with a negative errno, and a body too short to hold
            // one counts as -EPROTO. A code of 0 is an acknowledgement and changes nothing.
            const int code = body.size() >= sizeof(int) ? Read<int>(body, 0) : -EPROTO;
            if (code != 0) {
                // Stored as a positive value, so -EPERM becomes EPERM.
                dump.error = -code;
                dump.done = true;
            }
        } else if (header.nlmsg_type == RTM_NEWNEIGH) {
            if (std::optional<Neighbour> entry = ParseNeighbour(body))
                dump.entries.push_back(std::move(*entry));
        }
    }
}

NeighbourTable::NeighbourTable(const std::vector<Neighbour>& entries) {
    for (const Neighbour& entry : entries) {
        std::array<std::uint8_t, 16> key{};
        std::memcpy(key.data(), &entry.address, key.size());
        // The multimap keeps every entry for an address, one for each interface it was seen on.
        entries_.emplace(key, entry);
    }
}

std::string NeighbourTable::macOf(const net::Address& address) const {
    if (!address.isIpv6())
        return {};
    const in6_addr bytes = address.ipv6();
    std::array<std::uint8_t, 16> key{};
    std::memcpy(key.data(), &bytes, key.size());
    const auto [first, last] = entries_.equal_range(key);
    for (auto it = first; it != last; ++it) {
        const Neighbour& entry = it->second;
        // The zone is compared as an interface index, and an address without a zone takes the
        // first entry in insertion order.
        if (address.scope() == 0 || std::uint32_t(entry.interfaceIndex) == address.scope())
            return entry.mac;
    }
    return {};
}

namespace {

// Sends the request and reads the answer until the dump ends.
bool DumpNeighbours(int fd, NeighbourDump& dump) {
    // Derived from the process id, so only answers to this request are counted.
    const std::uint32_t sequence = std::uint32_t(::getpid()) ^ 0x5CA6u;
    const std::vector<std::uint8_t> request = NeighbourDumpRequest(sequence);
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    if (::sendto(fd, request.data(), request.size(), 0, reinterpret_cast<sockaddr*>(&kernel),
                 sizeof kernel) < 0)
        return false;
    std::vector<std::uint8_t> buffer(32768);
    // Stops when the dump's end or an error has been seen, or after MaxDatagrams datagrams.
    for (int datagrams = 0; !dump.done && datagrams < MaxDatagrams; ++datagrams) {
        sockaddr_nl from{};
        socklen_t fromLength = sizeof from;
        const ssize_t got = ::recvfrom(fd, buffer.data(), buffer.size(), 0,
                                       reinterpret_cast<sockaddr*>(&from), &fromLength);
        if (got < 0 && errno == EINTR)
            continue;
        // Any other failure ends the read, including the EAGAIN that the two-second receive
        // timeout produces.
        if (got < 0)
            return false;
        if (from.nl_pid != 0)
            continue;  // only the kernel answers a dump
        ParseNeighbourMessages({buffer.data(), std::size_t(got)}, sequence, dump);
    }
    // Sets errno so that hitting the cap without seeing the end is reported as a timeout.
    if (!dump.done)
        errno = ETIMEDOUT;
    return dump.done && dump.error == 0;
}

}  // namespace

std::optional<NeighbourTable> ReadIpv6Neighbours(int& error) {
    const int fd = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE);
    if (fd < 0) {
        error = errno;
        return std::nullopt;
    }
    // A kernel that does not answer must not hold the finish of the scan.
    timeval limit{2, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    NeighbourDump dump;
    const bool ok = DumpNeighbours(fd, dump);
    // Prefers the kernel's own error, and reads errno before close can change it.
    error = ok ? 0 : (dump.error != 0 ? dump.error : errno);
    ::close(fd);
    if (!ok)
        return std::nullopt;
    return NeighbourTable(dump.entries);
}

}  // namespace sondrel
