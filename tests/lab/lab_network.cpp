/*
 * Builds and removes the four-namespace lab and moves threads or child programs into it. The
 * constructor checks that a lab can be made, clears leftovers of dead runs, then build() makes the
 * namespaces, prepares IPv6, sets hop limits, links and addresses them, sets sysctls, waits for
 * the links, shrinks host B's IPv6 MTU and writes the client's /etc files; a build that fails part
 * way is removed again at once. enter() and leave() share originalNs_, the thread's own namespace,
 * which leave() restores and closes. The other helpers pass a namespace name, built from a role
 * letter, to the netns_tools functions.
 */
#include "lab/lab_network.h"

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <QFile>
#include <QRegularExpression>
#include <QStandardPaths>
#include <thread>

#include "lab/netns_tools.h"

namespace sondrel::lab {

namespace {

// Names of this program's labs: "sdl<pid>_<n><role>".
const QRegularExpression LabName(QStringLiteral("^sdl(\\d+)_\\d+[crab]$"));

// Gives the letter that ends each node's namespace name, the same letters LabName's [crab]
// accepts; "?" only for a value outside the enum.
const char* roleLetter(LabNetwork::Node node) {
    switch (node) {
        case LabNetwork::Node::Client:
            return "c";
        case LabNetwork::Node::Router:
            return "r";
        case LabNetwork::Node::HostA:
            return "a";
        case LabNetwork::Node::HostB:
            return "b";
    }
    return "?";
}

// Order in which every namespace gets the same setting.
constexpr LabNetwork::Node AllNodes[] = {LabNetwork::Node::Client, LabNetwork::Node::Router,
                                         LabNetwork::Node::HostA, LabNetwork::Node::HostB};

}  // namespace

bool LabNetwork::available() {
    if (geteuid() != 0 || QStandardPaths::findExecutable(QStringLiteral("ip")).isEmpty())
        return false;
    bool works = false;
    // unshare runs on a short-lived thread, so only that thread moves into a new network namespace
    // and then ends; the caller's namespace is untouched. Success shows the kernel lets this
    // process make namespaces.
    std::thread([&works] { works = ::unshare(CLONE_NEWNET) == 0; }).join();
    return works;
}

void LabNetwork::removeStale() {
    removeStaleNamespaces(LabName);
}

LabNetwork::LabNetwork() {
    // Without the rights no namespace is made and SkipReason becomes the error, so ok() is false
    // and tests can skip.
    if (!available()) {
        error_ = QString::fromLatin1(SkipReason);
        return;
    }
    removeStale();
    if (!build())
        tearDown();
}

LabNetwork::~LabNetwork() {
    tearDown();
}

QString LabNetwork::name(Node node) const {
    return namespaces_.name(roleLetter(node));
}

bool LabNetwork::build() {
    const QString c = name(Node::Client), r = name(Node::Router);
    const QString a = name(Node::HostA), b = name(Node::HostB);
    if (!namespaces_.make({c, r, a, b}, error_))
        return false;
    // IPv6 is prepared in every namespace before any interface exists.
    for (Node node : AllNodes) {
        if (!prepareIpv6(name(node))) {
            error_ = QStringLiteral("could not prepare IPv6 in ") + name(node);
            return false;
        }
    }
    // Hop limits are taken from "default" when an interface is made: host B's must be set now.
    for (const char* key : {"net.ipv6.conf.all.hop_limit", "net.ipv6.conf.default.hop_limit"}) {
        // Sets both "all" and "default", host A to 64 and host B to 128, before link() creates the
        // veth ends, so the new interfaces take these values.
        if (!setSysctl(Node::HostA, key, "64") || !setSysctl(Node::HostB, key, "128"))
            return false;
    }
    // Order matters: setSysctls() writes keys for interface r2, which exist only after link(), and
    // the MTUs are set after the links are up so the coming up does not reset them.
    return link() && setSysctls() && waitForLinks({c, r, a, b}, error_) &&
           // Only now: the link's coming up resets its IPv6 MTU to the link's own.
           setSysctl(Node::Router, "net.ipv6.conf.r3.mtu", QString::number(SmallMtu6)) &&
           setSysctl(Node::HostB, "net.ipv6.conf.b0.mtu", QString::number(SmallMtu6)) &&
           writeClientFiles();
}

bool LabNetwork::link() {
    const QString r = name(Node::Router);
    // Veth pairs are made in the client and the router with the other end moved straight into the
    // neighbour namespace, so the router's r1, a0 and b0 exist only after the earlier batches;
    // nodad makes IPv6 addresses usable at once.
    return ip({QStringLiteral("-n"), name(Node::Client)},
              {"link set lo up", "link add c0 type veth peer name r1 netns " + r,
               "addr add 10.77.11.2/24 dev c0", "addr add fd77:1::2/64 dev c0 nodad",
               "link set c0 up", "route add default via 10.77.11.1",
               "route add fd77::/16 via fd77:1::1"}) &&
           ip({QStringLiteral("-n"), r},
              {"link set lo up", "link add r2 type veth peer name a0 netns " + name(Node::HostA),
               "link add r3 type veth peer name b0 netns " + name(Node::HostB),
               "addr add 10.77.11.1/24 dev r1", "addr add 10.77.12.1/24 dev r2",
               "addr add 10.77.13.1/24 dev r3", "addr add fd77:1::1/64 dev r1 nodad",
               "addr add fd77:2::1/64 dev r2 nodad", "addr add fd77:3::1/64 dev r3 nodad",
               "link set r1 up", "link set r2 up", "link set r3 up"}) &&
           ip({QStringLiteral("-n"), name(Node::HostA)},
              {"link set lo up", "addr add 10.77.12.10/24 dev a0",
               "addr add fd77:2::10/64 dev a0 nodad", "link set a0 up",
               "route add default via 10.77.12.1", "route add fd77::/16 via fd77:2::1"}) &&
           ip({QStringLiteral("-n"), name(Node::HostB)},
              {"link set lo up", "addr add 10.77.13.10/24 dev b0",
               "addr add fd77:3::10/64 dev b0 nodad", "link set b0 up",
               "route add default via 10.77.13.1", "route add fd77::/16 via fd77:3::1"});
}

bool LabNetwork::setSysctls() {
    // The && chain stops at the first failure, so no later sysctl is written once one fails.
    bool set =
        setSysctl(Node::Router, QStringLiteral("net.ipv4.ip_forward"), QStringLiteral("1")) &&
        setSysctl(Node::Router, "net.ipv6.conf.all.forwarding", "1");
    for (Node node : AllNodes) {
        set = set &&
              setSysctl(node, QStringLiteral("net.ipv4.icmp_ratelimit"), QStringLiteral("0")) &&
              setSysctl(node, QStringLiteral("net.ipv4.icmp_ratemask"), QStringLiteral("0"));
    }
    // A ping_group_range of "0 2147483647" lets every group on the client open ICMP datagram
    // sockets.
    set =
        set &&
        setSysctl(Node::HostB, QStringLiteral("net.ipv4.ip_default_ttl"), QStringLiteral("128")) &&
        setSysctl(Node::Client, QStringLiteral("net.ipv4.ping_group_range"),
                  QStringLiteral("0 2147483647")) &&
        // Address resolution for the silent addresses gives up after 3 x 300 ms, not 3 s.
        setSysctl(Node::Router, QStringLiteral("net.ipv4.neigh.r2.retrans_time_ms"),
                  QStringLiteral("300")) &&
        setSysctl(Node::Router, "net.ipv6.neigh.r2.retrans_time_ms", "300");
    // One message covers any failure in the chain.
    if (!set)
        error_ = QStringLiteral("could not set the lab's sysctls");
    return set;
}

bool LabNetwork::ip(const QStringList& options, const QStringList& batch) {
    return ipBatch(options, batch, error_);
}

// What `ip netns exec` shows the client's programs instead of the machine's own files.
bool LabNetwork::writeClientFiles() {
    // twohomes lists host B before host A and dualhome lists host A's IPv6 address before its IPv4
    // one, so a resolver taking the first entry gets host B and the IPv6 address.
    const bool ok = sondrel::lab::writeClientFiles(
        name(Node::Client),
        "127.0.0.1 localhost\n10.77.11.1 router\n10.77.12.10 hosta\n10.77.13.10 hostb\n"
        "10.77.13.10 twohomes\n10.77.12.10 twohomes\nfd77:1::1 router6\nfd77:2::10 hosta6\n"
        "fd77:3::10 hostb6\nfd77:2::10 dualhome\n10.77.12.10 dualhome\n");
    if (!ok)
        error_ = QStringLiteral("could not write ") + etcNetnsFolder(name(Node::Client));
    return ok;
}

void LabNetwork::tearDown() {
    // The thread goes back to its own namespace before the lab's namespaces are removed.
    leave();
    namespaces_.remove();
}

bool LabNetwork::enter(Node node) {
    if (!namespaces_.made())
        return false;
    const int fd =
        ::open(QFile::encodeName(netnsPath(name(node))).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    // Saved only on the first enter, so entering another node without leave() still returns to the
    // thread's original namespace.
    if (originalNs_ < 0)
        originalNs_ = ::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
    const bool ok = ::setns(fd, CLONE_NEWNET) == 0;
    ::close(fd);
    return ok;
}

// Does nothing when never entered; afterwards originalNs_ is -1 so the next enter saves the
// namespace afresh.
void LabNetwork::leave() {
    if (originalNs_ < 0)
        return;
    ::setns(originalNs_, CLONE_NEWNET);
    ::close(originalNs_);
    originalNs_ = -1;
}

LabNetwork::Result LabNetwork::run(Node node, const QString& program, const QStringList& arguments,
                                   int timeoutMs, const QProcessEnvironment& environment) const {
    // The program is run through ip netns exec so it sees that namespace's /etc/netns files.
    return testing::RunCommand(QStringList{"ip", "netns", "exec", name(node), program} + arguments,
                               environment, timeoutMs);
}

void LabNetwork::forgetPathMtu() {
    // Replaces the client's fd77::/16 route with the same one; a failure only shows in error_.
    ip({QStringLiteral("-n"), name(Node::Client)}, {"route replace fd77::/16 via fd77:1::1"});
}

std::unique_ptr<SysctlOverride> LabNetwork::shutDatagramSockets() {
    // "1 0" is an empty range, start above end, so no group may open datagram ICMP sockets while
    // the override lives.
    return std::make_unique<SysctlOverride>(
        name(Node::Client), QStringLiteral("net.ipv4.ping_group_range"), QStringLiteral("1 0"));
}

bool LabNetwork::setSysctl(Node node, const QString& key, const QString& value) {
    return writeSysctl(name(node), key, value);
}

QString LabNetwork::sysctl(Node node, const QString& key) const {
    return readSysctl(name(node), key);
}

}  // namespace sondrel::lab
