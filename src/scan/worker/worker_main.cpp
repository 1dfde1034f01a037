// Kestrune: the scan worker. One process per scanned address (IPv4 or IPv6): it pings the
// address (twice when the first echo gets no answer), looks up the name of an answering host
// and, when there is one and the address is IPv4, the adapter address from the host's NetBIOS
// node status, then sends one report to the main program's datagram socket and ends. A failure
// prints its description on stderr and sends nothing. The installed copy may hold the right to
// send raw packets from its own file: it opens its socket first and then drops every capability.

#include <arpa/inet.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "net/installed_helpers.h"
#include "net/parent_death.h"
#include "net/privilege.h"
#include "net/probe_socket.h"
#include "net/scan_report_protocol.h"
#include "scan/worker/scan_probes.h"
#include "scan/worker/scan_report.h"

namespace {

using namespace sondrel;

int Fail(const std::string& description) {
    std::fprintf(stderr, "Kestrune: %s\n", description.c_str());
    return 1;
}

std::string ReportDirectory() {
    if (const char* given = std::getenv(net::ScanReportDirectoryVariable); given && *given)
        return given;
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime)
        return std::string(runtime) + "/" + net::ScanReportRuntimeFolder;
    return {};
}

// Sends the report; the description of the failure, or the empty text.
std::string SendScanReport(const std::string& endpoint, const std::string& text,
                           std::uint32_t scan) {
    const std::string directory = ReportDirectory();
    if (directory.empty())
        return "no report folder: neither " + std::string(net::ScanReportDirectoryVariable) +
               " nor XDG_RUNTIME_DIR is set";
    sockaddr_un to{};
    to.sun_family = AF_UNIX;
    const std::string path = net::ScanReportSocketPath(directory, endpoint);
    if (path.size() >= sizeof to.sun_path)
        return "the report socket path is too long: " + path;
    std::memcpy(to.sun_path, path.c_str(), path.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return std::string("socket: ") + std::strerror(errno);
    // A receiver whose queue is full holds the send; one that has gone away must not hold it
    // for ever.
    timeval limit{10, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    const std::vector<std::uint8_t> datagram = net::EncodeScanReport(text, scan);
    const ssize_t sent = ::sendto(fd, datagram.data(), datagram.size(), 0,
                                  reinterpret_cast<const sockaddr*>(&to), sizeof to);
    const int error = errno;
    ::close(fd);
    if (sent < 0)
        return "cannot send the report to " + path + ": " + std::strerror(error);
    return {};
}

// Why no ICMP socket opens, and how to give the right to the installed worker.
std::string NoSocketText(const net::ProbeSocket& socket) {
    std::string grant;
    for (const std::string& path : net::HelperGrantPaths(net::ScanWorkerName))
        grant += (grant.empty() ? "\"sudo setcap cap_net_raw+ep "
                                : " or \"sudo setcap cap_net_raw+ep ") +
                 path + "\"";
    return std::string("cannot open an ICMP socket (datagram: ") +
           std::strerror(socket.datagramError()) + ", raw: " + std::strerror(socket.rawError()) +
           "); allow ping sockets with the sysctl net.ipv4.ping_group_range or grant the "
           "installed worker the right: " +
           grant;
}

}  // namespace

int main(int argc, char** argv) {
    // A scan of a killed program goes with it.
    net::EndWithParent();
    std::string why;
    const bool mayUsePrivilege = net::MayUsePrivilege(&why);
    std::string line;
    for (int i = 1; i < argc; ++i)
        line += (i > 1 ? " " : "") + std::string(argv[i]);
    std::string error;
    const auto arguments = scan::ParseWorkerArguments(line, error);
    const std::optional<net::Address> address =
        arguments ? scan::WorkerAddress(arguments->address) : std::nullopt;
    net::ProbeSocket socket;
    const bool opened = mayUsePrivilege && address && socket.open(false, 'A', address->family());
    // Every name look-up, file and report comes after this.
    if (const int dropped = net::DropAllCapabilities(); dropped != 0)
        return Fail(std::string("cannot drop its capabilities: ") + std::strerror(dropped));
    if (!mayUsePrivilege)
        return Fail(why);
    if (!arguments)
        return Fail(error);
    if (!address) {
        const bool ipv6 = arguments->address.find(':') != std::string::npos;
        return Fail(std::string(ipv6 ? "not an IPv6 address: " : "not an IPv4 address: ") +
                    arguments->address);
    }
    if (!opened)
        return Fail(NoSocketText(socket));
    const scan::ProbeSteps steps{[&socket, &address](std::uint16_t sequence) {
                                     return scan::ScanEcho(socket, *address, sequence);
                                 },
                                 [&address] { return scan::ReverseHostName(*address); },
                                 [&address] { return scan::NetBiosMacAddress(address->ipv4()); }};
    const std::string report = scan::ProbeReport(*address, arguments->row, steps);
    if (const std::string failed = SendScanReport(arguments->endpoint, report, arguments->scan);
        !failed.empty())
        return Fail(failed);
    return 0;
}
