#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include "lab/netns_tools.h"

namespace sondrel::lab {

// A path of two routers for route traces, built in network namespaces and always torn down:
//
//   client .31.2 ── .31.1 gate .32.1 ── .32.2 core .33.1 ── .33.10 far
//                                               .34.1 ── .34.10 hidden   (all in 10.77/16)
//   and for IPv6 the same numbers in fd77:31::/64, fd77:32::/64 ... ("client fd77:31::2").
//
// gate sends 10.77.33/24, .38/24 and .39/24 on to core and knows nothing of 10.77.34/24: the
// hidden host is reached only through a source route via core. core sends 10.77.38/24 on to
// far, which drops it silently (a black hole), and has no route for 10.77.39/24: "net
// unreachable". Addresses on far's link that nobody has get "host unreachable" from core once
// its address resolution gives up (3 x 100 ms). IPv6 takes the same paths (fd77:38::/64 the
// black hole, fd77:39::/64 "no route" at core, fd77:34::/64 unknown to gate, addresses on
// far's link that nobody has "address unreachable" from core); the client's only IPv6 route
// is fd77::/16 to gate. Every node accepts source routes and sends ICMP errors without rate
// limit, except one the namespaces cannot lift: the IPv4 "no route" errors (net unreachable)
// are held by the machine-wide net.ipv4.route.error_cost and error_burst to a burst of 5,
// then one a second, per router and sender. The client's programs see a hosts file naming
// gate, core, far and hidden (and gate6, core6, far6, hidden6 with their IPv6 addresses),
// and a resolv.conf pointing at 127.0.0.1, where nobody listens.
//
// Needs root and `ip netns`; names carry the process id ("sdt<pid>_<n><role>"), and
// leftovers of killed runs are removed first.
class TracertLab {
  public:
    enum class Node { Client, Gate, Core, Far, Hidden };

    static constexpr const char* GateAddress = "10.77.31.1";
    static constexpr const char* CoreAddress = "10.77.32.2";  // as the client sees it
    static constexpr const char* FarAddress = "10.77.33.10";
    static constexpr const char* HiddenAddress = "10.77.34.10";
    static constexpr const char* SilentAddress = "10.77.38.1";
    static constexpr const char* NetUnreachableAddress = "10.77.39.1";
    static constexpr const char* GateAddress6 = "fd77:31::1";
    static constexpr const char* CoreAddress6 = "fd77:32::2";
    static constexpr const char* FarAddress6 = "fd77:33::10";
    static constexpr const char* HiddenAddress6 = "fd77:34::10";
    static constexpr const char* SilentAddress6 = "fd77:38::1";
    static constexpr const char* NetUnreachableAddress6 = "fd77:39::1";
    // On far's link, but nobody has it; new on every call (10.77.33.100 and up), so that no
    // state core keeps about an earlier one changes the outcome.
    QString freshUnansweredAddress() {
        return QStringLiteral("10.77.33.%1").arg(100 + unansweredUsed_++);
    }
    QString freshUnansweredAddress6() {
        return QStringLiteral("fd77:33::%1").arg(0x100 + unansweredUsed_++, 0, 16);
    }

    TracertLab();
    ~TracertLab();
    TracertLab(const TracertLab&) = delete;
    TracertLab& operator=(const TracertLab&) = delete;

    bool ok() const { return error_.isEmpty(); }
    QString error() const { return error_; }
    QString name(Node node) const;

    bool setSysctl(Node node, const QString& key, const QString& value);

    struct Line {
        QString text;
        qint64 atMs = 0;  // when it arrived, from the start of the program
    };
    struct Result {
        bool finished = false;  // false: could not start, or killed after the time-out
        int exitCode = -1;
        QByteArray out;
        QByteArray err;
        QList<Line> lines;  // stdout, line by line as it came
        qint64 elapsedMs = 0;
    };
    // Runs `command` (program and arguments) inside the client namespace and records when
    // each line of its output arrived.
    Result runInClient(const QStringList& command, int timeoutMs = 30000) const;

  private:
    bool build();
    bool link();
    bool setSysctls();
    bool ip(const QStringList& options, const QStringList& batch);
    void tearDown();

    LabNamespaces namespaces_{"sdt"};
    QString error_;
    int unansweredUsed_ = 0;
};

}  // namespace sondrel::lab
