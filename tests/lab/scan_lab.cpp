/*
 * Builds the scan segment out of network namespaces: a client with the bridge br0 and six host
 * namespaces, each joined to the bridge by a veth pair, with IPv4 and IPv6 addresses, a deaf host
 * and a client hosts file. After a successful build, a thread inside alpha's namespace answers
 * NetBIOS node-status queries on UDP port 137 until tearDown sets stop_. The constructor clears
 * leftovers first and tears down at once on a failed build. The destructor tears down otherwise.
 * Every step records its first failure in error_, which ok() reports.
 */
#include "lab/scan_lab.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QProcess>
#include <QRegularExpression>

#include "lab/netns_tools.h"

namespace sondrel::lab {

namespace {

// Lets removeStaleNamespaces recognise this lab's leftover namespaces; the last letter is one of
// those name() appends.
const QRegularExpression LabName(QStringLiteral("^sds(\\d+)_\\d+[capgdse]$"));

struct Host {
    ScanLab::Node node;
    const char* letter;
    const char* address;
    const char* address6;
};
// A host's index here names its bridge port, v0 for alpha through v5 for evil.
const Host Hosts[] = {{ScanLab::Node::Alpha, "a", ScanLab::AlphaAddress, ScanLab::AlphaAddress6},
                      {ScanLab::Node::Plain, "p", ScanLab::PlainAddress, ScanLab::PlainAddress6},
                      {ScanLab::Node::Gamma, "g", ScanLab::GammaAddress, ScanLab::GammaAddress6},
                      {ScanLab::Node::Deaf, "d", ScanLab::DeafAddress, ScanLab::DeafAddress6},
                      {ScanLab::Node::Samba, "s", ScanLab::SambaAddress, ScanLab::SambaAddress6},
                      {ScanLab::Node::Evil, "e", ScanLab::EvilAddress, ScanLab::EvilAddress6}};

// Answers node-status queries on UDP port 137 until `stop` is set.
void ServeNodeStatus(int fd, const std::atomic<bool>& stop) {
    // The same address the header publishes as AlphaNetBiosMac, not alpha's interface address.
    const std::array<std::uint8_t, 6> mac = {0x02, 0x5C, 0xA1, 0x00, 0x00, 0x0A};
    while (!stop) {
        pollfd wait{fd, POLLIN, 0};
        // The 50 ms poll timeout makes the loop recheck `stop` at least that often, which bounds
        // how long tearDown's join waits.
        if (::poll(&wait, 1, 50) <= 0)
            continue;
        char buffer[600];
        sockaddr_in from{};
        socklen_t length = sizeof from;
        const ssize_t got =
            ::recvfrom(fd, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &length);
        if (got <= 0)
            continue;
        // Packets that are not node-status queries produce an empty answer and are dropped.
        const QByteArray answer = NodeStatusAnswer(QByteArray(buffer, int(got)), "ALPHA", mac);
        if (!answer.isEmpty())
            ::sendto(fd, answer.constData(), size_t(answer.size()), 0,
                     reinterpret_cast<const sockaddr*>(&from), length);
    }
}

}  // namespace

// Refuses short requests, responses (the high bit of byte 2) and queries whose type's low byte at
// offset 47 is not 0x21.
QByteArray NodeStatusAnswer(const QByteArray& request, const QByteArray& name,
                            const std::array<std::uint8_t, 6>& mac) {
    // Header, the 34-byte encoded name, type 0x21 and class 1.
    if (request.size() < 12 + 34 + 4 || (request[2] & 0x80) != 0 || request[12 + 34 + 1] != 0x21)
        return {};
    // The answer keeps the request's first two bytes so the asker can match it to its query.
    QByteArray answer = request.left(2);
    answer += QByteArray("\x84\x00\x00\x00\x00\x01\x00\x00\x00\x00", 10);
    answer += request.mid(12, 34);
    answer += QByteArray("\x00\x21\x00\x01\x00\x00\x00\x00", 8);
    QByteArray data(1, '\x01');
    // The name is padded or cut to exactly 15 bytes, so the data is always 1 + 15 + 3 + 6 + 40 =
    // 65 bytes.
    data += name.leftJustified(15, ' ', true) + QByteArray("\x00\x04\x00", 3);
    data += QByteArray(reinterpret_cast<const char*>(mac.data()), 6);
    data += QByteArray(40, '\0');  // statistics
    // The data length goes before the data as two big-endian bytes: 65 becomes 0x00, 0x41.
    answer += char(data.size() >> 8);
    answer += char(data.size() & 0xFF);
    return answer + data;
}

// A default message is set only when build left error_ empty. The partial namespaces are removed
// at once, and the responder starts only on a complete segment.
ScanLab::ScanLab() {
    removeStaleNamespaces(LabName);
    if (!build()) {
        if (error_.isEmpty())
            error_ = QStringLiteral("could not build the scan lab");
        tearDown();
        return;
    }
    startNetBiosResponder();
}

ScanLab::~ScanLab() {
    tearDown();
}

QString ScanLab::name(Node node) const {
    // Indexed by the Node value, so the order must follow the enum: Client is "c", Alpha "a" and
    // so on.
    static const char* letters[] = {"c", "a", "p", "g", "d", "s", "e"};
    return namespaces_.name(letters[int(node)]);
}

bool ScanLab::build() {
    QStringList names{name(Node::Client)};
    for (const Host& h : Hosts)
        names << name(h.node);
    if (!namespaces_.make(names, error_))
        return false;
    for (const QString& ns : names) {
        // Done for each namespace before any address is added.
        if (!prepareIpv6(ns)) {
            error_ = QStringLiteral("could not prepare IPv6 in ") + ns;
            return false;
        }
    }
    // `nodad` skips duplicate address detection so the IPv6 addresses are usable immediately.
    QStringList client{"link set lo up", "link add br0 type bridge",
                       "addr add " + QString::fromLatin1(ClientAddress) + "/24 dev br0",
                       "addr add " + QString::fromLatin1(ClientAddress6) + "/64 dev br0 nodad",
                       "link set br0 up"};
    for (size_t i = 0; i < std::size(Hosts); ++i) {
        const QString port = QStringLiteral("v%1").arg(i);
        // The peer end, e0, is created straight inside the host's namespace.
        client << "link add " + port + " type veth peer name e0 netns " + name(Hosts[i].node)
               << "link set " + port + " master br0"
               << "link set " + port + " up";
    }
    if (!ip({"-n", name(Node::Client)}, client))
        return false;
    for (const Host& h : Hosts) {
        if (!ip({"-n", name(h.node)},
                {"link set lo up", "addr add " + QString::fromLatin1(h.address) + "/24 dev e0",
                 "addr add " + QString::fromLatin1(h.address6) + "/64 dev e0 nodad",
                 "link set e0 up"}))
            return false;
    }
    // The deaf host ignores echo requests on both families but still answers address resolution.
    // The client's ping_group_range starts open, and the tests may narrow it.
    if (!setSysctl(Node::Deaf, "net.ipv4.icmp_echo_ignore_all", "1") ||
        !setSysctl(Node::Deaf, "net.ipv6.icmp.echo_ignore_all", "1") ||
        !setSysctl(Node::Client, "net.ipv4.ping_group_range", "0 2147483647") ||
        !waitForLinks(names, error_))
        return false;
    // EvilName contains a comma, so that host's name in the hosts file carries one.
    return writeClientFiles(name(Node::Client),
                            "127.0.0.1 localhost\n10.77.41.10 alpha\n10.77.41.12 gamma\n"
                            "10.77.41.20 delta\n10.77.41.21 " +
                                QByteArray(EvilName) +
                                "\nfd77:41::10 alpha6\nfd77:41::12 gamma6\n");
}

bool ScanLab::ip(const QStringList& options, const QStringList& batch) {
    return ipBatch(options, batch, error_);
}

// The responder lives on a thread of its own inside alpha's namespace.
void ScanLab::startNetBiosResponder() {
    const QString alpha = name(Node::Alpha);
    std::atomic<int> ready{0};
    // `ready` lives on this function's stack; the thread writes it once, before serving, and the
    // wait below keeps the function from returning before then.
    responder_ = std::thread([this, alpha, &ready] {
        // The namespace is joined before the socket is made, so port 137 is bound inside alpha's
        // namespace.
        const bool entered = joinNamespace(alpha);
        const int fd = entered ? ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0) : -1;
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_port = htons(137);
        const bool bound =
            fd >= 0 && ::bind(fd, reinterpret_cast<const sockaddr*>(&at), sizeof at) == 0;
        // -1 covers a failed join, a failed socket and a failed bind alike.
        ready = bound ? 1 : -1;
        if (bound)
            ServeNodeStatus(fd, stop_);
        if (fd >= 0)
            ::close(fd);
    });
    while (ready == 0)
        ::usleep(1000);
    if (ready < 0)
        error_ = QStringLiteral("the node-status responder could not start");
}

QString ScanLab::interfaceMac(Node node) const {
    QProcess ip;
    ip.start(QStringLiteral("ip"),
             {"-n", name(node), "-br", "link", "show", node == Node::Client ? "br0" : "e0"});
    ip.waitForFinished(5000);
    const QString text = QString::fromLatin1(ip.readAllStandardOutput());
    static const QRegularExpression mac(QStringLiteral("([0-9a-f]{2}(:[0-9a-f]{2}){5})"));
    // The first six-octet lowercase match is turned into the scan's form, 02:5c:a1:00:00:0a
    // becoming 02-5C-A1-00-00-0A; with no match the result is empty.
    return mac.match(text).captured(1).toUpper().replace(':', '-');
}

bool ScanLab::setSysctl(Node node, const QString& key, const QString& value) {
    return writeSysctl(name(node), key, value);
}

void ScanLab::flushNeighbours() {
    // Both the IPv4 address-resolution table and the IPv6 neighbour table are flushed; a failure
    // lands in error_.
    ip({"-n", name(Node::Client)}, {"neigh flush all"});
    ip({"-n", name(Node::Client), "-6"}, {"neigh flush all"});
}

ScanLab::Result ScanLab::run(Node node, const QString& program, const QStringList& arguments,
                             const QProcessEnvironment& environment, int timeoutMs) const {
    // The program runs inside the node's namespace through `ip netns exec`.
    return testing::RunCommand(QStringList{"ip", "netns", "exec", name(node), program} + arguments,
                               environment, timeoutMs);
}

void ScanLab::tearDown() {
    // stop_ is set first so the responder leaves its poll loop, and it is joined before its
    // namespace is removed.
    stop_ = true;
    if (responder_.joinable())
        responder_.join();
    namespaces_.remove();
}

}  // namespace sondrel::lab
