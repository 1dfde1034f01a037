#pragma once

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <memory>

#include "lab/netns_tools.h"
#include "support/program_sandbox.h"

namespace sondrel::lab {

// A small network of Linux network namespaces, built by a test and always torn down:
//
//   client 10.77.11.2 ── 10.77.11.1 router 10.77.12.1 ── 10.77.12.10 host A (TTL 64)
//                                          10.77.13.1 ── 10.77.13.10 host B (TTL 128)
//   client fd77:1::2  ── fd77:1::1  router fd77:2::1 ── fd77:2::10  host A (hop limit 64)
//                                          fd77:3::1 ── fd77:3::10  host B (hop limit 128)
//                                                       IPv6 MTU 1280 on both ends
//
// The client's default route (IPv4) and its route for fd77::/16 (IPv6) lead to the router,
// the router forwards both and knows only its three links, so nothing ever leaves the lab:
// the client has no IPv6 route for any other address. ICMP and ICMPv6 error rate limits are
// off, and addresses are usable at once (no duplicate address detection). Host B's link
// carries IPv4 at 1500 bytes but IPv6 at 1280 only: an IPv6 probe bigger than that gets
// "packet too big" from the router (once: the client then keeps the smaller path MTU, until
// forgetPathMtu()). Inside the client every group may open ICMP and ICMPv6 datagram sockets
// (shutDatagramSockets() leaves only the raw ones), and programs started with run() see the
// client's own /etc/hosts (hosta, hostb, router, twohomes; hosta6, hostb6, router6 with IPv6
// addresses only; dualhome with host A's IPv6 address listed before its IPv4 one) and a
// resolv.conf that points at 127.0.0.1, where nobody listens: no name query can leave the
// machine.
//
// Needs root and `ip netns`. Namespace names carry the process id ("sdl<pid>c", ...), so
// labs of parallel test processes never meet; leftovers of killed runs are removed first.
//
//   LabNetwork lab;                       // builds; check ok() / error()
//   lab.enterClient();                    // this thread now lives in the client
//   echo.open();                          // sockets opened here stay in the client
//   lab.leave();
//   auto r = lab.run(LabNetwork::Node::Client, "/path/to/sondrel", {"--console", "..."});
class LabNetwork {
  public:
    enum class Node { Client, Router, HostA, HostB };

    static constexpr const char* SkipReason = "needs root and network namespaces (ip netns)";
    static constexpr const char* ClientAddress = "10.77.11.2";
    static constexpr const char* RouterAddress = "10.77.11.1";  // as the client sees it
    static constexpr const char* HostAAddress = "10.77.12.10";
    static constexpr const char* HostBAddress = "10.77.13.10";
    // On host A's link, but nobody has it: the router's address resolution fails (in about
    // a second) and it answers "host unreachable".
    static constexpr const char* SilentAddress = "10.77.12.99";
    // Another address on host A's link that nobody has, new on every call (10.77.12.100 and
    // up), so that the router's state about earlier probes cannot change the outcome.
    QString freshSilentAddress() { return QStringLiteral("10.77.12.%1").arg(100 + silentUsed_++); }
    // A network the router has no route to: "net unreachable" at once.
    static constexpr const char* UnroutedAddress = "10.77.19.1";

    // The same for IPv6. The silent ones get "address unreachable" from the router after
    // 3 x 300 ms; the unrouted network "no route" at once.
    static constexpr const char* ClientAddress6 = "fd77:1::2";
    static constexpr const char* RouterAddress6 = "fd77:1::1";
    static constexpr const char* HostAAddress6 = "fd77:2::10";
    static constexpr const char* HostBAddress6 = "fd77:3::10";
    static constexpr const char* SilentAddress6 = "fd77:2::99";
    QString freshSilentAddress6() {
        return QStringLiteral("fd77:2::%1").arg(0x100 + silentUsed_++, 0, 16);
    }
    static constexpr const char* UnroutedAddress6 = "fd77:9::1";
    // The IPv6 MTU of host B's link.
    static constexpr int SmallMtu6 = 1280;

    using Result = testing::ProgramOutcome;

    // True when this process may build a lab (root, `ip` present, namespaces work).
    static bool available();
    // Removes namespaces and /etc/netns folders of labs whose process has gone.
    static void removeStale();

    LabNetwork();
    ~LabNetwork();
    LabNetwork(const LabNetwork&) = delete;
    LabNetwork& operator=(const LabNetwork&) = delete;

    bool ok() const { return error_.isEmpty(); }
    QString error() const { return error_; }
    QString name(Node node) const;

    // Moves the calling thread into a namespace and back (one thread at a time). Sockets
    // created in between belong to that namespace for their whole life.
    bool enterClient() { return enter(Node::Client); }
    bool enter(Node node);
    void leave();

    // Runs a program inside a namespace (`ip netns exec`), waits for it, returns its exit
    // code and output. The environment defaults to this process's.
    Result run(
        Node node, const QString& program, const QStringList& arguments, int timeoutMs = 30000,
        const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment()) const;
    Result runInClient(const QString& program, const QStringList& arguments,
                       int timeoutMs = 30000) const {
        return run(Node::Client, program, arguments, timeoutMs);
    }

    // Drops what the client learnt from "packet too big" answers.
    void forgetPathMtu();
    // Only the raw ICMP sockets open in the client while the result lives.
    //   const auto shut = lab.shutDatagramSockets();
    std::unique_ptr<SysctlOverride> shutDatagramSockets();

    // Reads or writes a sysctl ("net.ipv4.ip_default_ttl") of one namespace.
    bool setSysctl(Node node, const QString& key, const QString& value);
    QString sysctl(Node node, const QString& key) const;

  private:
    bool build();
    bool link();
    bool setSysctls();
    bool ip(const QStringList& options, const QStringList& batch);
    bool writeClientFiles();
    void tearDown();

    LabNamespaces namespaces_{"sdl"};
    QString error_;
    int originalNs_ = -1;
    int silentUsed_ = 0;
};

// Keeps the calling thread in one namespace of the lab (the client by default) for a scope.
class InsideLab {
  public:
    explicit InsideLab(LabNetwork& lab, LabNetwork::Node node = LabNetwork::Node::Client)
        : lab_(lab), entered_(lab.enter(node)) {}
    ~InsideLab() {
        if (entered_)
            lab_.leave();
    }
    InsideLab(const InsideLab&) = delete;
    InsideLab& operator=(const InsideLab&) = delete;
    bool entered() const { return entered_; }

  private:
    LabNetwork& lab_;
    bool entered_;
};

}  // namespace sondrel::lab
