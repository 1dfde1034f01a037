#include "engine/icmp_echo.h"

#include <unistd.h>

#include <QRandomGenerator>
#include <QSocketNotifier>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <span>

#include "engine/echo_helper_link.h"
#include "net/address.h"
#include "net/icmp_packet.h"

namespace sondrel {

namespace {

constexpr int HeaderSize = net::IcmpHeaderSize;
// A flood to a near target answers each request before the next one is sent, so one wake-up
// can carry many probes; after this many the event loop gets its turn.
constexpr int ReadsPerWakeUp = 256;

static_assert(net::IcmpStatus::NetUnreachable == EchoStatus::NetUnreachable &&
              net::IcmpStatus::HostUnreachable == EchoStatus::HostUnreachable &&
              net::IcmpStatus::ProtocolUnreachable == EchoStatus::ProtocolUnreachable &&
              net::IcmpStatus::PortUnreachable == EchoStatus::PortUnreachable &&
              net::IcmpStatus::PacketTooBig == EchoStatus::PacketTooBig &&
              net::IcmpStatus::TtlExpiredTransit == EchoStatus::TtlExpiredTransit &&
              net::IcmpStatus::TtlExpiredReassembly == EchoStatus::TtlExpiredReassembly &&
              net::IcmpStatus::ParameterProblem == EchoStatus::ParameterProblem &&
              net::IcmpStatus::SourceQuench == EchoStatus::SourceQuench &&
              net::IcmpStatus::GeneralFailure == EchoStatus::GeneralFailure);

qint64 monotonicNs() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return qint64(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

qint64 elapsedNs(const timespec& from, const timespec& to) {
    return qint64(to.tv_sec - from.tv_sec) * 1'000'000'000 + (to.tv_nsec - from.tv_nsec);
}

}  // namespace

qint32 IcmpEcho::sendErrorStatus(int error) {
    switch (error) {
        case ENETUNREACH:
            return EchoStatus::NetUnreachable;
        case EHOSTUNREACH:
            return EchoStatus::HostUnreachable;
        case EMSGSIZE:
            return EchoStatus::PacketTooBig;
        case ENOBUFS:
        case ENOMEM:
        case EAGAIN:
            return EchoStatus::NoResources;
        default:
            return EchoStatus::GeneralFailure;
    }
}

namespace {

// Each raw-socket transport carries its own identifier; the start is random so that two
// processes are unlikely to share one.
quint16 nextRawIdentifier() {
    static std::atomic<quint32> next{QRandomGenerator::global()->generate()};
    return quint16(next.fetch_add(1));
}

}  // namespace

qint32 IcmpErrorStatus(int type, int code) {
    return net::IcmpErrorStatus(type, code);
}

IcmpEcho::IcmpEcho(SocketKind kind, QString helperProgram)
    : wanted_(kind),
      helperProgram_(std::move(helperProgram)),
      slotBySequence_(65536, -1),
      packet_(HeaderSize + MaxProbeSize, 0x20) {
    timeoutTimer_.setSingleShot(true);
    timeoutTimer_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timeoutTimer_, &QTimer::timeout, [this] { expire(); });
    deferTimer_.setSingleShot(true);
    QObject::connect(&deferTimer_, &QTimer::timeout, [this] { deliverDeferred(); });
}

IcmpEcho::~IcmpEcho() {
    v4_.notifier.reset();
    v6_.notifier.reset();
    stopHelper();
}

QString IcmpEcho::open() {
    if (v4_.isOpen())
        return {};
    helperStartError_ = 0;
    OpenErrors errors;
    if (!openChannel(v4_, AF_INET, errors)) {
        stopHelper();
        return noPrivilegeMessage(wanted_, errors.datagram, errors.raw, helperProgram_);
    }
    // The same choice for IPv6; where it fails, IPv6 probes fail one by one (see send()).
    OpenErrors errors6;
    ipv6OpenError_ = openChannel(v6_, AF_INET6, errors6) ? 0 : errors6.last;
    ++epoch_;
    return {};
}

// Datagram, then raw or the helper, as wanted; the socket's notifier once one of our own
// opened. Root borrows nothing: it opens its own raw socket. Anyone else goes through the
// helper, for IPv6 only when IPv4 already does. False when nothing opened, with the errno of
// each attempt.
bool IcmpEcho::openChannel(Channel& channel, int family, OpenErrors& errors) {
    const auto tried = [&errors](int error, int& slot) { slot = errors.last = error; };
    const bool automatic = wanted_ == SocketKind::Auto;
    if (automatic || wanted_ == SocketKind::Datagram)
        tried(openSocket(channel, family, SocketKind::Datagram), errors.datagram);
    const bool ownRaw = wanted_ == SocketKind::Raw || (automatic && ::getuid() == 0);
    const bool helper =
        wanted_ == SocketKind::Helper ||
        (automatic && !ownRaw && (family == AF_INET || v4_.kind == SocketKind::Helper));
    if (!channel.isOpen() && ownRaw)
        tried(openSocket(channel, family, SocketKind::Raw), errors.raw);
    if (!channel.isOpen() && helper)
        tried(openHelperChannel(channel, family), errors.raw);
    if (!channel.isOpen())
        return false;
    if (channel.kind == SocketKind::Helper)
        return true;  // the helper's notifier serves both families
    channel.notifier =
        std::make_unique<QSocketNotifier>(channel.socket.fd(), QSocketNotifier::Read);
    QObject::connect(channel.notifier.get(), &QSocketNotifier::activated,
                     [this, &channel] { readPending(channel); });
    return true;
}

// Returns 0, or the errno of the call that failed.
int IcmpEcho::openSocket(Channel& channel, int family, SocketKind kind) {
    net::SocketSetup setup;
    setup.family = family;
    setup.receiveBuffer = 1 << 20;
    if (kind == SocketKind::Raw) {
        setup.type = net::SocketType::Raw;
        setup.rawIdentifier = nextRawIdentifier();
    } else {
        setup.bindIdentifier = true;  // so that identifier() can tell it
    }
    const int error = channel.socket.open(setup);
    if (error == 0) {
        channel.kind = kind;
        channel.ident = channel.socket.identifier();
    }
    return error;
}

void IcmpEcho::closeChannel(Channel& channel) {
    if (channel.notifier) {
        channel.notifier->setEnabled(false);
        if (dispatching_) {
            channel.notifier.release()->deleteLater();  // we may be inside its signal
        } else {
            channel.notifier.reset();
        }
    }
    channel.socket.close();
    channel.kind = SocketKind::Auto;
    channel.ident = 0;
}

void IcmpEcho::close() {
    if (!v4_.isOpen())
        return;
    closeChannel(v4_);
    closeChannel(v6_);
    stopHelper();
    ++epoch_;
    deadlines_.clear();
    timeoutTimer_.stop();
    for (int slot = 0; slot < int(probes_.size()); ++slot) {
        Probe& probe = probes_[slot];
        if (!probe.active)
            continue;
        const net::Address address = probe.address;
        Done done = std::move(probe.done);
        release(slot);
        failLater(address, EchoStatus::TimedOut, std::move(done));
    }
}

void IcmpEcho::send(const EchoRequest& request, Done done) {
    const net::Address& address = request.address;
    const int payloadSize = request.payloadSize;
    const int timeoutMs = request.timeoutMs;
    if (!v4_.isOpen() || payloadSize < 0 || payloadSize > MaxProbeSize) {
        failLater(address, EchoStatus::GeneralFailure, std::move(done));
        return;
    }
    Channel& channel = address.isIpv6() ? v6_ : v4_;
    if (!channel.isOpen()) {  // no IPv6 on this machine
        failLater(address, EchoStatus::NetUnreachable, std::move(done));
        return;
    }
    const int slot = allocateProbe(address, std::max(timeoutMs, 0), done);
    if (slot < 0) {
        failLater(address, EchoStatus::NoResources, std::move(done));
        return;
    }
    int error = 0;
    if (!transmit(channel, probes_[slot], payloadSize, request.ttl, &error)) {
        Done owned = std::move(probes_[slot].done);
        release(slot);
        failLater(address, sendErrorStatus(error), std::move(owned));
        return;
    }
    const Probe& probe = probes_[slot];
    deadlines_.push_back(
        {monotonicNs() + qint64(probe.timeoutMs) * 1'000'000, slot, probe.generation});
    std::push_heap(deadlines_.begin(), deadlines_.end());
    armTimer();
}

// Takes a free sequence number and a slot for a new probe; -1 when 65536 are in flight.
int IcmpEcho::allocateProbe(const net::Address& address, int timeoutMs, Done& done) {
    int tries = 0;
    while (slotBySequence_[nextSequence_] >= 0) {
        if (++tries > 65535)
            return -1;
        ++nextSequence_;
    }
    const quint16 sequence = nextSequence_++;
    int slot;
    if (!freeSlots_.empty()) {
        slot = freeSlots_.back();
        freeSlots_.pop_back();
    } else {
        slot = int(probes_.size());
        probes_.emplace_back();
    }
    Probe& probe = probes_[slot];
    probe.done = std::move(done);
    probe.address = address;
    probe.timeoutMs = timeoutMs;
    probe.sequence = sequence;
    probe.active = true;
    ++probe.generation;
    slotBySequence_[sequence] = slot;
    return slot;
}

void IcmpEcho::release(int slot) {
    Probe& probe = probes_[slot];
    probe.active = false;
    probe.done = nullptr;
    slotBySequence_[probe.sequence] = -1;
    freeSlots_.push_back(slot);
}

bool IcmpEcho::transmit(Channel& channel, Probe& probe, int payloadSize, int ttl, int* error) {
    if (channel.kind == SocketKind::Helper) {
        *error = EINVAL;  // a request the helper would refuse, or a helper that has ended
        return sendThroughHelper(probe, payloadSize, ttl);
    }
    // The payload bytes after the header are 0x20 from construction on and never change.
    const std::span<quint8> packet(packet_.data(), size_t(HeaderSize + payloadSize));
    // The kernel puts its own identifier and checksum on a datagram socket, and computes
    // every ICMPv6 checksum.
    if (&channel == &v6_)
        net::WriteEchoRequest6(packet, channel.ident, probe.sequence);
    else
        net::WriteEchoRequest(packet, channel.ident, probe.sequence,
                              channel.kind == SocketKind::Raw);
    // A second try: an ICMP error of an earlier probe may still be pending on the socket and
    // is reported by the next send, although nothing is wrong with this one. The TTL goes
    // with this probe only, so probes of different TTLs can share the socket.
    for (int attempt = 0; attempt < 2; ++attempt) {
        clock_gettime(CLOCK_REALTIME, &probe.sentAt);
        *error = channel.socket.send(probe.address, packet, ttl);
        if (*error == 0)
            return true;
    }
    return false;
}

void IcmpEcho::failLater(const net::Address& address, qint32 status, Done done) {
    EchoReply reply;
    reply.address = address;
    reply.status = status;
    deferred_.emplace_back(std::move(done), reply);
    if (!deferTimer_.isActive())
        deferTimer_.start(0);
}

void IcmpEcho::deliverDeferred() {
    std::vector<std::pair<Done, EchoReply>> due;
    due.swap(deferred_);
    for (auto& [done, reply] : due)
        done(reply);
}

void IcmpEcho::complete(int slot, const EchoReply& reply) {
    Done done = std::move(probes_[slot].done);
    release(slot);
    done(reply);
}

int IcmpEcho::findProbe(quint16 sequence, const net::Address& address) const {
    const int slot = slotBySequence_[sequence];
    if (slot < 0 || !(probes_[slot].address == address))
        return -1;
    return slot;
}

// Finishes the probe in `slot` with what arrived `elapsed` nanoseconds after the request went
// out. An answer that came after the time-out counts as no answer, however late the event
// loop noticed it.
void IcmpEcho::answer(int slot, EchoReply reply, qint64 elapsed) {
    const Probe& probe = probes_[slot];
    const qint64 ns = std::max<qint64>(elapsed, 0);
    if (ns > qint64(probe.timeoutMs) * 1'000'000) {
        reply = EchoReply{};
        reply.address = probe.address;
        reply.status = EchoStatus::TimedOut;
    } else {
        reply.roundTripTime = quint32(ns / 1'000'000);
        reply.roundTripMicros = quint32(ns / 1'000);
    }
    complete(slot, reply);
}

void IcmpEcho::readPending(Channel& channel) {
    if (!channel.socket.isOpen())
        return;
    using Queue = net::IcmpSocket::Queue;
    const quint64 epoch = epoch_;
    const bool outer = !dispatching_;
    dispatching_ = true;
    for (int i = 0; i < ReadsPerWakeUp && epoch == epoch_; ++i) {
        // Once no probe is in flight nothing we wait for can be there: strays are read one
        // per wake-up, and the end of a round costs no read that finds nothing.
        if (i > 0 && inFlight() == 0)
            break;
        if (!readOne(channel, Queue::Normal))
            break;
    }
    if (channel.kind == SocketKind::Datagram) {
        for (int i = 0; i < ReadsPerWakeUp && epoch == epoch_; ++i) {
            if (!readOne(channel, Queue::Errors))
                break;
        }
    }
    if (outer)
        dispatching_ = false;
}

// Reads one message from that queue; false when nothing is waiting. A socket error the
// normal queue reports instead of a message does not end the reading.
bool IcmpEcho::readOne(Channel& channel, net::IcmpSocket::Queue queue) {
    using Read = net::IcmpSocket::Read;
    net::IcmpMessage in;
    const Read read = channel.socket.read(queue, in);
    if (read != Read::Message)
        return read == Read::PendingError && queue == net::IcmpSocket::Queue::Normal;
    if (in.match.kind == net::IcmpKind::EchoReply)
        handleReply(in);
    else if (in.match.kind == net::IcmpKind::Error)
        handleError(channel, in);
    return true;
}

// An echo reply; the socket layer already checked that it carries our identifier.
void IcmpEcho::handleReply(const net::IcmpMessage& in) {
    const net::IcmpMatch& match = in.match;
    const int slot = findProbe(match.sequence, match.source);
    if (slot < 0)
        return;
    EchoReply reply;
    reply.address = match.source;
    reply.dataSize = quint16(match.dataSize);
    reply.ttl = quint8(match.ttl);
    answer(slot, reply, elapsedNs(probes_[slot].sentAt, in.at));
}

// An ICMP error quoting one of our requests: a packet on the raw socket, an entry of the
// datagram socket's error queue (whose sender the kernel may not know).
void IcmpEcho::handleError(const Channel& channel, const net::IcmpMessage& in) {
    const net::IcmpMatch& match = in.match;
    const int slot = findProbe(match.sequence, match.destination);
    if (slot < 0)
        return;
    EchoReply reply;
    reply.address = match.offender;
    if (channel.kind == SocketKind::Datagram && match.offender.isNone())
        reply.address = probes_[slot].address;
    reply.status = match.status();
    reply.ttl = quint8(match.ttl);
    answer(slot, reply, elapsedNs(probes_[slot].sentAt, in.at));
}

// Keeps the timer armed for the earliest live deadline. Deadlines of answered probes are
// dropped from the top of the heap here; deeper ones wait until they surface.
void IcmpEcho::armTimer() {
    while (!deadlines_.empty()) {
        const Deadline& top = deadlines_.front();
        const Probe& probe = probes_[top.slot];
        if (probe.active && probe.generation == top.generation)
            break;
        std::pop_heap(deadlines_.begin(), deadlines_.end());
        deadlines_.pop_back();
    }
    if (deadlines_.empty())
        return;  // an armed timer then finds nothing to do
    const qint64 at = deadlines_.front().at;
    if (timeoutTimer_.isActive() && timerAt_ <= at)
        return;
    const qint64 left = at - monotonicNs();
    timerAt_ = at;
    timeoutTimer_.start(left <= 0 ? 0 : int((left + 999'999) / 1'000'000));
}

void IcmpEcho::expire() {
    // An answer that is already waiting is not a time-out.
    readPending(v4_);
    readPending(v6_);
    readHelper();
    const quint64 epoch = epoch_;
    const qint64 now = monotonicNs();
    while (!deadlines_.empty() && deadlines_.front().at <= now) {
        const Deadline due = deadlines_.front();
        std::pop_heap(deadlines_.begin(), deadlines_.end());
        deadlines_.pop_back();
        const Probe& probe = probes_[due.slot];
        if (!probe.active || probe.generation != due.generation)
            continue;
        EchoReply reply;
        reply.address = probe.address;
        reply.status = EchoStatus::TimedOut;
        complete(due.slot, reply);
        if (epoch != epoch_)
            return;  // closed (or reopened) by the callback
    }
    armTimer();
}

}  // namespace sondrel
