/*
 * Builds and runs the two-router lab declared in tracert_lab.h. The constructor records a skip
 * reason when the lab network is unavailable; otherwise it first clears namespaces left by killed
 * runs and then calls build. build creates the five namespaces, prepares IPv6 in each, wires veths
 * and routes with `ip` batches, sets sysctls, waits for the links and writes the client's hosts
 * file. Any failure leaves its reason in error_ and tears everything down, and the destructor
 * tears down again. runInClient runs a command through `ip netns exec` in the client namespace and
 * stamps each stdout line with its arrival time.
 */
#include "lab/tracert_lab.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>

#include "lab/lab_network.h"
#include "lab/netns_tools.h"

namespace sondrel::lab {

namespace {

// Matches this lab's namespace names, e.g. "sdt4123_0g", so removeStaleNamespaces can find
// leftovers; the trailing class must hold every letter roleLetter returns.
const QRegularExpression LabName(QStringLiteral("^sdt(\\d+)_\\d+[cgrfh]$"));

constexpr TracertLab::Node AllNodes[] = {TracertLab::Node::Client, TracertLab::Node::Gate,
                                         TracertLab::Node::Core, TracertLab::Node::Far,
                                         TracertLab::Node::Hidden};

// Core gets "r" because "c" already belongs to the client; each letter must stay inside LabName's
// [cgrfh] or stale namespaces of that role would never be removed.
const char* roleLetter(TracertLab::Node node) {
    switch (node) {
        case TracertLab::Node::Client:
            return "c";
        case TracertLab::Node::Gate:
            return "g";
        case TracertLab::Node::Core:
            return "r";
        case TracertLab::Node::Far:
            return "f";
        case TracertLab::Node::Hidden:
            return "h";
    }
    return "?";
}

}  // namespace

// Without the lab network, error_ holds the skip reason, so ok() is false and no namespace is
// touched.
TracertLab::TracertLab() {
    if (!LabNetwork::available()) {
        error_ = QString::fromLatin1(LabNetwork::SkipReason);
        return;
    }
    removeStaleNamespaces(LabName);
    // A partial build is removed at once; error_ keeps the reason of the failed step.
    if (!build())
        tearDown();
}

TracertLab::~TracertLab() {
    tearDown();
}

QString TracertLab::name(Node node) const {
    return namespaces_.name(roleLetter(node));
}

// The steps run in order: link needs all namespaces because each veth peer is created straight
// into its neighbour, and the per-interface sysctls need the interfaces to exist.
bool TracertLab::build() {
    const QStringList all = {name(Node::Client), name(Node::Gate), name(Node::Core),
                             name(Node::Far), name(Node::Hidden)};
    if (!namespaces_.make(all, error_))
        return false;
    for (const QString& ns : all) {
        if (!prepareIpv6(ns)) {
            error_ = QStringLiteral("could not prepare IPv6 in ") + ns;
            return false;
        }
    }
    if (!link() || !setSysctls() || !waitForLinks(all, error_))
        return false;
    // Gives the client's programs names such as far and far6 without any resolver answering.
    const bool written = writeClientFiles(
        name(Node::Client),
        "127.0.0.1 localhost\n10.77.31.1 gate\n10.77.32.2 core\n10.77.33.10 far\n"
        "10.77.34.10 hidden\nfd77:31::1 gate6\nfd77:32::2 core6\nfd77:33::10 far6\n"
        "fd77:34::10 hidden6\n");
    if (!written)
        error_ = QStringLiteral("could not write ") + etcNetnsFolder(name(Node::Client));
    return written;
}

// Each batch configures the peer end the previous batch created (g1 from client, r1 from gate, f0
// and h0 from core), so the order matters; && stops at the first failing batch. "nodad" skips
// duplicate address detection so the IPv6 addresses are usable immediately.
bool TracertLab::link() {
    const QString g = name(Node::Gate), r = name(Node::Core);
    return ip({QStringLiteral("-n"), name(Node::Client)},
              {"link set lo up", "link add c0 type veth peer name g1 netns " + g,
               "addr add 10.77.31.2/24 dev c0", "addr add fd77:31::2/64 dev c0 nodad",
               "link set c0 up", "route add default via 10.77.31.1",
               "route add fd77::/16 via fd77:31::1"}) &&
           ip({QStringLiteral("-n"), g},
              {"link set lo up", "link add g2 type veth peer name r1 netns " + r,
               "addr add 10.77.31.1/24 dev g1", "addr add 10.77.32.1/24 dev g2",
               "addr add fd77:31::1/64 dev g1 nodad", "addr add fd77:32::1/64 dev g2 nodad",
               "link set g1 up", "link set g2 up", "route add 10.77.33.0/24 via 10.77.32.2",
               "route add 10.77.38.0/24 via 10.77.32.2", "route add 10.77.39.0/24 via 10.77.32.2",
               "route add fd77:33::/64 via fd77:32::2", "route add fd77:38::/64 via fd77:32::2",
               "route add fd77:39::/64 via fd77:32::2"}) &&
           ip({QStringLiteral("-n"), r},
              {"link set lo up", "link add r3 type veth peer name f0 netns " + name(Node::Far),
               "link add r4 type veth peer name h0 netns " + name(Node::Hidden),
               "addr add 10.77.32.2/24 dev r1", "addr add 10.77.33.1/24 dev r3",
               "addr add 10.77.34.1/24 dev r4", "addr add fd77:32::2/64 dev r1 nodad",
               "addr add fd77:33::1/64 dev r3 nodad", "addr add fd77:34::1/64 dev r4 nodad",
               "link set r1 up", "link set r3 up", "link set r4 up",
               "route add 10.77.31.0/24 via 10.77.32.1", "route add 10.77.38.0/24 via 10.77.33.10",
               "route add fd77:31::/64 via fd77:32::1",
               "route add fd77:38::/64 via fd77:33::10"}) &&
           ip({QStringLiteral("-n"), name(Node::Far)},
              {"link set lo up", "addr add 10.77.33.10/24 dev f0",
               "addr add fd77:33::10/64 dev f0 nodad", "link set f0 up",
               "route add default via 10.77.33.1", "route add blackhole 10.77.38.0/24",
               "route add fd77::/16 via fd77:33::1", "route add blackhole fd77:38::/64"}) &&
           ip({QStringLiteral("-n"), name(Node::Hidden)},
              {"link set lo up", "addr add 10.77.34.10/24 dev h0",
               "addr add fd77:34::10/64 dev h0 nodad", "link set h0 up",
               "route add default via 10.77.34.1", "route add fd77::/16 via fd77:34::1"});
}

// The 100 ms retransmit time on r3 makes core's address resolution on far's link give up quickly,
// which sets how long the "host unreachable" cases take.
bool TracertLab::setSysctls() {
    const QStringList interfaces = {"all", "default", "lo", "c0", "g1", "g2",
                                    "r1",  "r3",      "r4", "f0", "h0"};
    // The && chain means that once one write fails, the later writes in the chain are not tried
    // and the lab reports failure.
    bool set = setSysctl(Node::Core, "net.ipv4.neigh.r3.retrans_time_ms", "100") &&
               setSysctl(Node::Core, "net.ipv6.neigh.r3.retrans_time_ms", "100");
    for (Node router : {Node::Gate, Node::Core, Node::Far}) {
        set = set && setSysctl(router, "net.ipv4.ip_forward", "1") &&
              setSysctl(router, "net.ipv6.conf.all.forwarding", "1");
    }
    for (Node node : AllNodes) {
        set = set && setSysctl(node, "net.ipv4.icmp_ratelimit", "0") &&
              setSysctl(node, "net.ipv4.icmp_ratemask", "0");
        // Namespaces start with the machine's own values: set what the paths rely on. Each
        // node has only some of the interfaces; the others are simply not there.
        for (const QString& interface : interfaces) {
            // These results are not added to `set`, because on every node most of these interfaces
            // are missing and their keys return false.
            const QString conf = QStringLiteral("net.ipv4.conf.") + interface;
            setSysctl(node, conf + ".accept_source_route", "1");
            setSysctl(node, conf + ".rp_filter", "0");
        }
    }
    if (!set)
        error_ = QStringLiteral("could not set the lab's sysctls");
    return set;
}

// Failures of the batch are written into error_.
bool TracertLab::ip(const QStringList& options, const QStringList& batch) {
    return ipBatch(options, batch, error_);
}

void TracertLab::tearDown() {
    namespaces_.remove();
}

// A missing key (an interface of another node) is false.
bool TracertLab::setSysctl(Node node, const QString& key, const QString& value) {
    return writeSysctl(name(node), key, value);
}

// An empty command returns the default Result: finished false, exitCode -1.
TracertLab::Result TracertLab::runInClient(const QStringList& command, int timeoutMs) const {
    Result result;
    if (command.isEmpty())
        return result;
    QProcess process;
    QElapsedTimer clock;
    clock.start();
    process.start(
        QStringLiteral("ip"),
        QStringList{QStringLiteral("netns"), QStringLiteral("exec"), name(Node::Client)} + command);
    if (!process.waitForStarted(10000))
        return result;
    process.closeWriteChannel();
    QByteArray pending;
    // Partial lines stay in `pending` until their newline arrives: with "1 a\n2 b" buffered, "1 a"
    // is recorded and "2 b" waits.
    auto takeLines = [&] {
        const QByteArray chunk = process.readAllStandardOutput();
        result.out += chunk;
        pending += chunk;
        for (qsizetype end; (end = pending.indexOf('\n')) >= 0; pending.remove(0, end + 1))
            result.lines.append({QString::fromUtf8(pending.left(end)), clock.elapsed()});
    };
    // Polls in 20 ms steps, so each line's atMs is accurate to about that much.
    while (process.state() != QProcess::NotRunning && clock.elapsed() < timeoutMs) {
        process.waitForReadyRead(20);
        takeLines();
    }
    // On time-out the process is killed and finished stays false.
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished(5000);
    } else {
        // A crash counts as not finished, and exitCode is then -1.
        result.finished = process.exitStatus() == QProcess::NormalExit;
        result.exitCode = result.finished ? process.exitCode() : -1;
    }
    // Collects output that arrived after the last poll; a final unterminated piece becomes the
    // last line.
    takeLines();
    result.elapsedMs = clock.elapsed();
    if (!pending.isEmpty())
        result.lines.append({QString::fromUtf8(pending), result.elapsedMs});
    result.err = process.readAllStandardError();
    return result;
}

}  // namespace sondrel::lab
