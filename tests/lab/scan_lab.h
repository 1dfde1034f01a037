#pragma once

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <array>
#include <atomic>
#include <cstdint>
#include <thread>

#include "lab/netns_tools.h"
#include "support/program_sandbox.h"

namespace sondrel::lab {

// One segment for address scans, built in network namespaces and always torn down:
//
//   client 10.77.41.2 on the bridge br0, with four hosts on the same segment:
//     alpha 10.77.41.10  answers, named in the client's hosts file, NetBIOS node status
//     10.77.41.11        answers, no name
//     gamma 10.77.41.12  answers, named, no NetBIOS service
//     10.77.41.13        answers address resolution but ignores echo requests
//     delta 10.77.41.20  answers, named; Samba's nmbd runs there when a test starts it
//     10.77.41.21        answers, its name in the hosts file "evil,00-DE-AD-BE-EF-00"
//   every other address of 10.77.41.0/24 is nobody's.
//   IPv6 the same in fd77:41::/64: client fd77:41::2, alpha fd77:41::10 ... evil fd77:41::21
//   (the deaf host answers neighbour solicitations but ignores ICMPv6 echo requests).
//
// The segment has no router: nothing leaves it. The client's programs see a hosts file naming
// alpha and gamma (alpha6 and gamma6 for their IPv6 addresses) and a resolv.conf pointing at
// 127.0.0.1, where nobody listens.
class ScanLab {
  public:
    enum class Node { Client, Alpha, Plain, Gamma, Deaf, Samba, Evil };

    static constexpr const char* ClientAddress = "10.77.41.2";
    static constexpr const char* AlphaAddress = "10.77.41.10";
    static constexpr const char* PlainAddress = "10.77.41.11";
    static constexpr const char* GammaAddress = "10.77.41.12";
    static constexpr const char* DeafAddress = "10.77.41.13";
    static constexpr const char* SambaAddress = "10.77.41.20";
    static constexpr const char* EvilAddress = "10.77.41.21";
    static constexpr const char* EvilName = "evil,00-DE-AD-BE-EF-00";
    static constexpr const char* ClientAddress6 = "fd77:41::2";
    static constexpr const char* AlphaAddress6 = "fd77:41::10";
    static constexpr const char* PlainAddress6 = "fd77:41::11";
    static constexpr const char* GammaAddress6 = "fd77:41::12";
    static constexpr const char* DeafAddress6 = "fd77:41::13";
    static constexpr const char* SambaAddress6 = "fd77:41::20";
    static constexpr const char* EvilAddress6 = "fd77:41::21";
    // What alpha's node status gives as its adapter address (not its interface's).
    static constexpr const char* AlphaNetBiosMac = "02-5C-A1-00-00-0A";

    using Result = testing::ProgramOutcome;

    ScanLab();
    ~ScanLab();
    ScanLab(const ScanLab&) = delete;
    ScanLab& operator=(const ScanLab&) = delete;

    bool ok() const { return error_.isEmpty(); }
    QString error() const { return error_; }
    QString name(Node node) const;

    // The hardware address of a node's interface on the segment, as the scan shows it.
    QString interfaceMac(Node node) const;
    bool setSysctl(Node node, const QString& key, const QString& value);
    // Empties the client's address-resolution and neighbour tables.
    void flushNeighbours();

    Result run(Node node, const QString& program, const QStringList& arguments,
               const QProcessEnvironment& environment, int timeoutMs = 30000) const;

  private:
    bool build();
    bool ip(const QStringList& options, const QStringList& batch);
    void startNetBiosResponder();
    void tearDown();

    LabNamespaces namespaces_{"sds"};
    QString error_;
    std::atomic<bool> stop_{false};
    std::thread responder_;
};

// A NetBIOS node-status answer to `request` naming `name` with the adapter address `mac`;
// empty when the request is no node-status query.
QByteArray NodeStatusAnswer(const QByteArray& request, const QByteArray& name,
                            const std::array<std::uint8_t, 6>& mac);

}  // namespace sondrel::lab
