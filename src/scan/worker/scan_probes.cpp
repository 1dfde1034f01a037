/*
 * Runs the worker's network steps: an ICMP echo with its round trip, a reverse name lookup, and a
 * NetBIOS node-status exchange over UDP, each with a deadline fixed at sending. ProbeReport orders
 * them through the ProbeSteps functions and passes the results to the report formatters.
 */
#include "scan/worker/scan_probes.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <random>

#include "scan/worker/netbios_status.h"
#include "scan/worker/scan_report.h"

namespace sondrel::scan {

namespace {

using SteadyClock = std::chrono::steady_clock;

// Clamped at 0, so once the deadline has passed, poll only checks and returns at once.
int MillisecondsLeft(SteadyClock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now());
    return left.count() > 0 ? int(left.count()) : 0;
}

int ElapsedMs(const timespec& from, const timespec& to) {
    // From 5.900 s to 6.150 s: 1,000,000,000 − 750,000,000 = 250,000,000 ns, so 250 ms; a negative
    // span gives 0.
    const long long ns = (to.tv_sec - from.tv_sec) * 1'000'000'000LL + (to.tv_nsec - from.tv_nsec);
    return ns > 0 ? int(ns / 1'000'000) : 0;
}

bool WaitReadable(int fd, SteadyClock::time_point deadline) {
    pollfd wanted{fd, POLLIN, 0};
    // An interrupted poll is retried with the time still left; a timeout or any other error means
    // not readable.
    for (;;) {
        const int ready = ::poll(&wanted, 1, MillisecondsLeft(deadline));
        if (ready > 0)
            return true;
        if (ready == 0 || errno != EINTR)
            return false;
    }
}

}  // namespace

std::optional<net::Address> WorkerAddress(const std::string& text) {
    // A ':' decides the family, so a failed IPv6 parse is never retried as IPv4; inet_aton gives
    // network order, which ntohl turns to host order.
    if (text.find(':') != std::string::npos) {
        std::optional<net::Address> address = net::Address::Parse(text);
        if (!address || !address->isIpv6())
            return std::nullopt;
        return address->unmapped();
    }
    in_addr parsed{};
    if (::inet_aton(text.c_str(), &parsed) == 0)
        return std::nullopt;
    return net::Address::Ipv4(ntohl(parsed.s_addr));
}

std::optional<EchoAnswer> ScanEcho(net::ProbeSocket& socket, const net::Address& to,
                                   std::uint16_t sequence) {
    timespec sentAt{};
    if (socket.send(to, 0, sequence, sentAt) != 0)
        return std::nullopt;
    // The deadline is fixed from the send, so unrelated packets never stretch the wait.
    const auto deadline = SteadyClock::now() + std::chrono::milliseconds(EchoTimeoutMs);
    while (WaitReadable(socket.fd(), deadline)) {
        // Drains every queued packet before waiting again; other sequence numbers are skipped, and
        // an ICMP error about this destination ends at once with no answer.
        while (const auto received = socket.receive()) {
            const net::IcmpMatch& match = received->match;
            if (match.sequence != sequence)
                continue;
            if (match.kind == net::IcmpKind::Error && match.destination == to)
                return std::nullopt;
            if (match.kind == net::IcmpKind::EchoReply && match.source == to)
                return EchoAnswer{ElapsedMs(sentAt, received->at), match.ttl > 0 ? match.ttl : 0};
        }
    }
    return std::nullopt;
}

std::string ReverseHostName(const net::Address& address) {
    if (address.isNone())
        return {};
    char name[NI_MAXHOST] = {};
    // NI_NAMEREQD makes getnameinfo fail rather than return the numeric address, so an empty
    // result means no name.
    if (::getnameinfo(address.data(), address.length(), name, sizeof name, nullptr, 0,
                      NI_NAMEREQD) != 0)
        return {};
    return name;
}

std::string NetBiosMacAddress(std::uint32_t address, std::uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return {};
    // A random 16-bit transaction id lets the parser reject answers to other requests.
    std::random_device entropy;
    const auto transaction = std::uint16_t(entropy());
    const std::vector<std::uint8_t> request = BuildNodeStatusRequest(transaction);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(address);
    std::string mac;
    if (::sendto(fd, request.data(), request.size(), 0, reinterpret_cast<const sockaddr*>(&to),
                 sizeof to) >= 0) {
        const auto deadline = SteadyClock::now() + std::chrono::milliseconds(NetBiosTimeoutMs);
        std::uint8_t buffer[1500];
        bool answered = false;
        // The socket is non-blocking, so recvfrom never waits; packets from other addresses are
        // skipped, and the first answer that parses ends the loop, even one naming no adapter.
        while (!answered && WaitReadable(fd, deadline)) {
            sockaddr_in from{};
            socklen_t fromLength = sizeof from;
            const ssize_t length = ::recvfrom(fd, buffer, sizeof buffer, 0,
                                              reinterpret_cast<sockaddr*>(&from), &fromLength);
            if (length < 0 && errno != EAGAIN && errno != EINTR)
                break;  // refused: nothing listens on the port
            if (length <= 0 || from.sin_addr.s_addr != to.sin_addr.s_addr)
                continue;
            const auto unit = ParseNodeStatusAnswer({buffer, std::size_t(length)}, transaction);
            answered = unit.has_value();
            // A unit id that names no adapter is no answer: the row stays empty, and the
            // address-resolution table fills it after the scan.
            if (unit && NamesAnAdapter(*unit))
                mac = FormatMacAddress(*unit);
        }
    }
    ::close(fd);
    return mac;
}

std::string ProbeReport(const net::Address& address, const std::string& row,
                        const ProbeSteps& steps) {
    // Sequence 1, then 2 on silence; the name lookup runs only after an answer, and NetBIOS only
    // when a name was found.
    std::optional<EchoAnswer> answer = steps.echo(1);
    if (!answer)
        answer = steps.echo(2);
    if (!answer)
        return NoAnswerReport(row);
    const std::string name = steps.reverseName();
    const bool netBios = !name.empty() && address.isIpv4();
    const std::string mac = netBios ? steps.netBiosMac() : std::string();
    return AnswerReport(row, answer->milliseconds, answer->ttl, name, mac);
}

}  // namespace sondrel::scan
