#pragma once

#include <QString>
#include <QTimer>
#include <QtGlobal>
#include <ctime>
#include <memory>
#include <vector>

#include "engine/echo.h"
#include "net/echo_helper_protocol.h"
#include "net/icmp_socket.h"

class QSocketNotifier;

namespace sondrel {

class EchoHelperLink;

// The echo layer on Linux: ICMP echo requests through a datagram ICMP socket (allowed when
// net.ipv4.ping_group_range covers the user's group), a raw ICMP socket (root), or the raw
// sockets of the echo helper (sondrel-echo, the one program of the ping test that may be
// granted CAP_NET_RAW), and beside it an ICMPv6 channel of the same choice for IPv6 addresses.
// The two channels serve every probe between open() and close(); replies and ICMP errors
// arrive through socket notifiers, time-outs through one timer, so send() never blocks. Many
// probes of both families may be in flight; each is matched by identifier, sequence and
// address, the sequence numbers being shared by both channels. Through the helper the round
// trip is measured there, between its send and the kernel's receive time.
//
// Auto opens, in this order: the datagram socket; the raw socket when the real user is root;
// the installed helper (libexec/sondrel/sondrel-echo beside the program's bin folder, only
// while no user but root can change it), when its hello says its raw sockets opened.
//
// open() fails only when the IPv4 socket cannot open. Without an IPv6 socket (a kernel
// without IPv6) IPv4 works as ever and every IPv6 probe ends with 11002 (the IPv6 network
// cannot be reached from here).
//
// `done` runs exactly once per probe from the event loop, never inside send(). close() ends
// the probes still in flight with 11010 (delivered from the event loop); destroying the
// object drops them silently. Do not destroy the object from inside `done`.
class IcmpEcho final : public EchoTransport {
  public:
    // Auto chooses as above; the others open that channel alone.
    enum class SocketKind { Auto, Datagram, Raw, Helper };

    // `helperProgram` replaces the installed helper, for tests: it is started as it is,
    // without the checks of the installed one (the helper still makes its own).
    explicit IcmpEcho(SocketKind kind = SocketKind::Auto, QString helperProgram = {});
    ~IcmpEcho() override;
    IcmpEcho(const IcmpEcho&) = delete;
    IcmpEcho& operator=(const IcmpEcho&) = delete;

    QString open() override;
    void close() override;
    void send(const EchoRequest& request, Done done) override;

    // Datagram, Raw or Helper while open, Auto while closed: the IPv4 channel's kind.
    SocketKind openKind() const { return v4_.kind; }
    // The same for the IPv6 socket; Auto also when it could not be opened.
    SocketKind openKind6() const { return v6_.kind; }
    // The errno that kept the IPv6 socket shut at the last open(); 0 when it opened.
    int ipv6OpenError() const { return ipv6OpenError_; }
    // Identifier carried by this object's echo requests (the bound port on a datagram socket).
    quint16 identifier() const { return v4_.ident; }
    quint16 identifier6() const { return v6_.ident; }
    int inFlight() const { return int(probes_.size() - freeSlots_.size()); }
    // The helper's process while it serves this object; 0 otherwise.
    qint64 helperProcessId() const;

    // The one message shown when no ICMP socket can be opened: the sysctl first, then the
    // setcap of `helperPath` (by default the installed helper's, installedHelperPath()).
    static QString noPrivilegeMessage(SocketKind kind, int datagramErrno, int rawErrno,
                                      const QString& helperPath = {});
    // Where this program's echo helper is installed (canonical where the folder exists).
    static QString installedHelperPath();

  private:
    struct Probe {
        Done done;
        timespec sentAt{};  // CLOCK_REALTIME, taken right before sendto
        net::Address address;
        qint32 timeoutMs = 0;
        quint32 generation = 0;
        quint16 sequence = 0;
        bool active = false;
    };
    struct Deadline {
        qint64 at;  // CLOCK_MONOTONIC nanoseconds
        int slot;
        quint32 generation;
        bool operator<(const Deadline& o) const { return at > o.at; }  // min-heap
    };
    // One family's channel: its own socket with its notifier, or the helper's socket.
    struct Channel {
        net::IcmpSocket socket;
        std::unique_ptr<QSocketNotifier> notifier;
        SocketKind kind = SocketKind::Auto;
        quint16 ident = 0;
        bool isOpen() const { return kind != SocketKind::Auto; }
    };
    // The errno of each way tried to open a channel; 0 where it was not tried.
    struct OpenErrors {
        int datagram = 0;
        int raw = 0;  // of the raw socket, here or in the helper
        int last = 0;
    };
    bool openChannel(Channel& channel, int family, OpenErrors& errors);
    int openSocket(Channel& channel, int family, SocketKind kind);
    void closeChannel(Channel& channel);
    int allocateProbe(const net::Address& address, int timeoutMs, Done& done);
    void release(int slot);
    bool transmit(Channel& channel, Probe& probe, int payloadSize, int ttl, int* error);
    void failLater(const net::Address& address, qint32 status, Done done);
    void deliverDeferred();
    void complete(int slot, const EchoReply& reply);
    void answer(int slot, EchoReply reply, qint64 elapsed);
    static qint32 sendErrorStatus(int error);
    int findProbe(quint16 sequence, const net::Address& address) const;

    void readPending(Channel& channel);
    bool readOne(Channel& channel, net::IcmpSocket::Queue queue);
    void handleReply(const net::IcmpMessage& in);
    void handleError(const Channel& channel, const net::IcmpMessage& in);

    // The helper's channels (icmp_echo_helper.cpp).
    int openHelperChannel(Channel& channel, int family);
    int startHelper();
    QString helperProgramToStart(int* error) const;
    void stopHelper();
    bool sendThroughHelper(const Probe& probe, int payloadSize, int ttl);
    void flushHelper();
    void readHelper();
    void handleHelperEvent(const net::EchoEvent& event);

    void armTimer();
    void expire();

    SocketKind wanted_;
    QString helperProgram_;
    Channel v4_;
    Channel v6_;
    std::unique_ptr<EchoHelperLink> helper_;
    std::unique_ptr<QSocketNotifier> helperReadable_;
    std::unique_ptr<QSocketNotifier> helperWritable_;
    int helperStartError_ = 0;  // why the helper did not start at this open(); 0 if it did
    int ipv6OpenError_ = 0;
    quint16 nextSequence_ = 0;
    quint64 epoch_ = 0;  // changes on open and close, so handlers notice what `done` did
    bool dispatching_ = false;
    QTimer timeoutTimer_;
    qint64 timerAt_ = 0;
    QTimer deferTimer_;

    std::vector<Probe> probes_;
    std::vector<int> freeSlots_;
    std::vector<qint32> slotBySequence_;  // 65536 entries, -1 when the sequence is free
    std::vector<Deadline> deadlines_;     // heap, stale entries dropped lazily
    std::vector<std::pair<Done, EchoReply>> deferred_;

    std::vector<quint8> packet_;  // outgoing header + payload of 0x20 bytes
};

// Maps an ICMP error (type, code) to its echo status code (see net::IcmpErrorStatus).
qint32 IcmpErrorStatus(int type, int code);

}  // namespace sondrel
