/*
 * Appends to the file named by the report variable what a plugin loaded into this process can see
 * and do: its capability lines, whether it may open a raw ICMP socket, and which raw sockets other
 * than netlink ones are already open. WriteReport does nothing when the variable is unset or
 * empty; otherwise it calls the three helpers in turn, and each returns text instead of failing.
 */
#include "probe_report.h"

#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace sondrel::probe {

namespace {

std::string CapabilityLines() {
    std::ifstream status("/proc/self/status");
    std::string lines, line;
    while (std::getline(status, line)) {
        // rfind with position 0 matches only at the start, so this is a prefix test for each of
        // the three capability lines.
        if (line.rfind("CapPrm:", 0) == 0 || line.rfind("CapEff:", 0) == 0 ||
            line.rfind("CapAmb:", 0) == 0)
            lines += line + "\n";
    }
    return lines;
}

std::string RawSocketAttempt() {
    // The socket is closed at once; only whether it opened is reported.
    const int fd = ::socket(AF_INET, SOCK_RAW, IPPROTO_ICMP);
    if (fd < 0)
        return std::string("refused ") + std::strerror(errno);
    ::close(fd);
    return "opened";
}

// Netlink sockets are SOCK_RAW too, but reach no network: libraries open them freely.
std::string RawDescriptors() {
    std::string found;
    DIR* folder = ::opendir("/proc/self/fd");
    if (folder == nullptr)
        return "unreadable";
    while (const dirent* entry = ::readdir(folder)) {
        const int fd = std::atoi(entry->d_name);
        int type = 0, domain = 0;
        socklen_t length = sizeof type;
        // Dot entries and the descriptor of this directory stream are skipped, and so is any
        // descriptor that is not a socket, because getsockopt fails on it.
        if (entry->d_name[0] == '.' || fd == ::dirfd(folder) ||
            ::getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &length) != 0 || type != SOCK_RAW)
            continue;
        length = sizeof domain;
        ::getsockopt(fd, SOL_SOCKET, SO_DOMAIN, &domain, &length);
        // Should the SO_DOMAIN query fail, domain stays 0 and is reported as such.
        if (domain != AF_NETLINK)
            found += " " + std::to_string(fd) + ":" + std::to_string(domain);
    }
    ::closedir(folder);
    return found;
}

}  // namespace

void WriteReport(const char* kind) {
    const char* path = std::getenv(ReportVariable);
    if (path == nullptr || *path == '\0')
        return;
    // Append mode lets each plugin loaded into the same process add its own block.
    std::ofstream report(path, std::ios::app);
    report << "Probe: " << kind << "\n"
           << CapabilityLines() << "RawSocket: " << RawSocketAttempt() << "\n"
           << "RawDescriptors:" << RawDescriptors() << "\n";
}

}  // namespace sondrel::probe
