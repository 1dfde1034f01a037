#pragma once

#include <QString>
#include <QTimer>
#include <QtGlobal>
#include <ctime>
#include <memory>
#include <vector>

#include "engine/echo.h"
#include "net/icmp_socket.h"

class QSocketNotifier;

namespace sondrel {

// The echo layer on Linux: ICMP echo requests through a datagram ICMP socket (allowed when
// net.ipv4.ping_group_range covers the user's group) or a raw ICMP socket (root or
// CAP_NET_RAW), and beside it an ICMPv6 socket of the same choice for IPv6 addresses. The two
// sockets serve every probe between open() and close(); replies and ICMP errors arrive through
// one socket notifier per socket, time-outs through one timer, so send() never blocks. Many
// probes of both families may be in flight; each is matched by identifier, sequence and
// address, the sequence numbers being shared by both sockets.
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
    enum class SocketKind { Auto, Datagram, Raw };

    // Auto tries the datagram socket first and falls back to the raw one.
    explicit IcmpEcho(SocketKind kind = SocketKind::Auto);
    ~IcmpEcho() override;
    IcmpEcho(const IcmpEcho&) = delete;
    IcmpEcho& operator=(const IcmpEcho&) = delete;

    QString open() override;
    void close() override;
    void send(const EchoRequest& request, Done done) override;

    // Datagram or Raw while open, Auto while closed: the IPv4 socket's kind.
    SocketKind openKind() const { return v4_.kind; }
    // The same for the IPv6 socket; Auto also when it could not be opened.
    SocketKind openKind6() const { return v6_.kind; }
    // The errno that kept the IPv6 socket shut at the last open(); 0 when it opened.
    int ipv6OpenError() const { return ipv6OpenError_; }
    // Identifier carried by this object's echo requests (the bound port on a datagram socket).
    quint16 identifier() const { return v4_.ident; }
    quint16 identifier6() const { return v6_.ident; }
    int inFlight() const { return int(probes_.size() - freeSlots_.size()); }

    // The one message shown when no ICMP socket can be opened; names the binary to setcap.
    static QString noPrivilegeMessage(SocketKind kind, int datagramErrno, int rawErrno);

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
    // One socket of one family, with its notifier.
    struct Channel {
        net::IcmpSocket socket;
        std::unique_ptr<QSocketNotifier> notifier;
        SocketKind kind = SocketKind::Auto;
        quint16 ident = 0;
    };
    bool openChannel(Channel& channel, int family, int& datagramErrno, int& rawErrno);
    int openSocket(Channel& channel, int family, SocketKind kind);
    void closeChannel(Channel& channel);
    int allocateProbe(const net::Address& address, int timeoutMs, Done& done);
    void release(int slot);
    bool transmit(Channel& channel, Probe& probe, int payloadSize, int ttl, int* error);
    void failLater(const net::Address& address, qint32 status, Done done);
    void deliverDeferred();
    void complete(int slot, const EchoReply& reply);
    void answer(int slot, EchoReply reply, const timespec& at);
    int findProbe(quint16 sequence, const net::Address& address) const;

    void readPending(Channel& channel);
    bool readOne(Channel& channel, net::IcmpSocket::Queue queue);
    void handleReply(const net::IcmpMessage& in);
    void handleError(const Channel& channel, const net::IcmpMessage& in);

    void armTimer();
    void expire();

    SocketKind wanted_;
    Channel v4_;
    Channel v6_;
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
