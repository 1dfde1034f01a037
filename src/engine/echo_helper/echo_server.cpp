#include "engine/echo_helper/echo_server.h"

#include <poll.h>
#include <sys/socket.h>
#include <time.h>

#include <algorithm>
#include <cerrno>

#include "net/icmp_packet.h"

namespace sondrel::echo_helper {

namespace {

using net::EchoEvent;
using net::EchoRecordKind;
using net::EchoRefusal;

// Messages from the program, and answers per socket, read in one wake-up; then the other
// sockets get their turn.
constexpr int ReadsPerWakeUp = 256;
constexpr std::size_t SequenceCount = 65536;

std::int64_t Nanoseconds(const timespec& at) {
    return std::int64_t(at.tv_sec) * 1'000'000'000 + at.tv_nsec;
}

std::int64_t RealtimeNow() {
    timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    return Nanoseconds(now);
}

}  // namespace

EchoServer::EchoServer(int channel, net::IcmpSocket& socket4, net::IcmpSocket& socket6)
    : channel_(channel),
      socket4_(socket4),
      socket6_(socket6),
      packet_(net::IcmpHeaderSize + net::EchoMaxPayload, 0x20),
      sent4_(SequenceCount, 0),
      sent6_(SequenceCount, 0),
      // One byte more than the longest good message, so that a longer one shows.
      incoming_(net::EchoMaxRecords * net::EchoRequestSize + 1) {
    outgoing_.reserve(net::EchoMaxRecords * net::EchoEventSize);
}

void EchoServer::run() {
    // A socket that did not open has fd -1, which poll() passes over.
    pollfd watched[] = {
        {channel_, POLLIN, 0}, {socket4_.fd(), POLLIN, 0}, {socket6_.fd(), POLLIN, 0}};
    while (!ended_) {
        net::SpinUntilReadable(channel_);  // the next request of a flood is near
        if (::poll(watched, 3, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        Sent sent;
        if (watched[0].revents != 0 && readRequests(sent) == Intake::Ended)
            return;
        // An echo request to a near address is often answered before sendmsg returns: as
        // many answers as requests are read then, and poll() tells of the rest.
        if (watched[1].revents != 0 || sent.v4 > 0)
            readAnswers(socket4_, watched[1].revents != 0 ? ReadsPerWakeUp : sent.v4);
        if (watched[2].revents != 0 || sent.v6 > 0)
            readAnswers(socket6_, watched[2].revents != 0 ? ReadsPerWakeUp : sent.v6);
        flush();
    }
}

EchoServer::Intake EchoServer::readRequests(Sent& sent) {
    for (int i = 0; i < ReadsPerWakeUp; ++i) {
        // MSG_TRUNC: the message's own length, also when it is longer than the buffer.
        const ssize_t length =
            ::recv(channel_, incoming_.data(), incoming_.size(), MSG_DONTWAIT | MSG_TRUNC);
        if (length < 0)
            return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR ? Intake::Open
                                                                             : Intake::Ended;
        if (length == 0)
            return Intake::Ended;
        if (std::size_t(length) > incoming_.size())
            refuse(EchoRefusal::Length, 0);
        else
            serveMessage({incoming_.data(), std::size_t(length)}, sent);
        // After a message that is not full another is unlikely to wait: poll() will tell.
        if (std::size_t(length) < net::EchoMaxRecords * net::EchoRequestSize)
            break;
    }
    return Intake::Open;
}

void EchoServer::serveMessage(std::span<const std::uint8_t> message, Sent& sent) {
    const std::size_t count = net::RecordCount(message, net::EchoRequestSize);
    if (count == 0) {
        refuse(EchoRefusal::Length, 0);
        return;
    }
    for (std::size_t i = 0; i < count; ++i) {
        const auto record = message.subspan(i * net::EchoRequestSize).first<net::EchoRequestSize>();
        net::EchoHelperRequest request;
        std::uint16_t sequence = 0;
        if (const EchoRefusal refusal = net::DecodeRequest(record, request, sequence);
            refusal != EchoRefusal::None) {
            refuse(refusal, sequence);
            continue;
        }
        if (sendEcho(request))
            ++(request.address.isIpv6() ? sent.v6 : sent.v4);
    }
}

bool EchoServer::sendEcho(const net::EchoHelperRequest& request) {
    const bool ipv6 = request.address.isIpv6();
    net::IcmpSocket& socket = ipv6 ? socket6_ : socket4_;
    EchoEvent failed;
    failed.kind = EchoRecordKind::SendFailed;
    failed.family = request.address.family();
    failed.sequence = request.sequence;
    failed.destination = request.address;
    failed.error = EAFNOSUPPORT;  // that family's socket did not open
    if (socket.isOpen()) {
        const std::span<std::uint8_t> packet(packet_.data(),
                                             net::IcmpHeaderSize + request.payloadSize);
        if (ipv6)
            net::WriteEchoRequest6(packet, socket.identifier(), request.sequence);
        else
            net::WriteEchoRequest(packet, socket.identifier(), request.sequence);
        // A second try: an ICMP error of an earlier request may still be pending on the
        // socket and is reported by this send, although nothing is wrong with it.
        for (int attempt = 0; attempt < 2; ++attempt) {
            failed.sentNs = RealtimeNow();
            failed.error =
                socket.send(request.address, packet, request.systemTtl ? 0 : request.ttl);
            if (failed.error == 0) {
                (ipv6 ? sent6_ : sent4_)[request.sequence] = failed.sentNs;
                return true;
            }
        }
    }
    push(failed);
    return false;
}

void EchoServer::readAnswers(net::IcmpSocket& socket, int most) {
    if (!socket.isOpen())
        return;
    for (int i = 0; i < std::min(most, ReadsPerWakeUp); ++i) {
        net::IcmpMessage message;
        const net::IcmpSocket::Read read = socket.read(net::IcmpSocket::Queue::Normal, message);
        if (read == net::IcmpSocket::Read::Empty)
            return;
        if (read == net::IcmpSocket::Read::Message)
            answer(message, socket.family() == AF_INET6);
    }
}

// Hands on an echo reply or an error that the socket matched to our identifier, when a
// request of ours went out with that sequence number.
void EchoServer::answer(const net::IcmpMessage& message, bool ipv6) {
    const net::IcmpMatch& match = message.match;
    if (match.kind == net::IcmpKind::Other)
        return;
    const std::int64_t sentNs = (ipv6 ? sent6_ : sent4_)[match.sequence];
    if (sentNs == 0)
        return;
    EchoEvent event;
    const bool error = match.kind == net::IcmpKind::Error;
    event.kind = error ? EchoRecordKind::Error : EchoRecordKind::Reply;
    event.family = ipv6 ? AF_INET6 : AF_INET;
    event.type = match.type;
    event.code = match.code;
    event.ttl = std::uint8_t(std::clamp(match.ttl, 0, 255));
    event.sequence = match.sequence;
    event.dataSize = std::uint16_t(std::min<std::size_t>(match.dataSize, 65535));
    event.source = error ? match.offender : match.source;
    event.destination = match.destination;
    event.sentNs = sentNs;
    event.receivedNs = Nanoseconds(message.at);
    push(event);
}

void EchoServer::refuse(EchoRefusal reason, std::uint16_t sequence) {
    EchoEvent refused;
    refused.kind = EchoRecordKind::Refused;
    refused.sequence = sequence;
    refused.error = std::int32_t(reason);
    push(refused);
}

void EchoServer::push(const EchoEvent& event) {
    net::AppendEvent(outgoing_, event);
    if (outgoing_.size() >= net::EchoMaxRecords * net::EchoEventSize)
        flush();
}

// Sends the waiting events as one message. The program reads its end from its event loop, so
// waiting here for room is short; a program that has gone ends the helper.
bool EchoServer::flush() {
    if (outgoing_.empty() || ended_)
        return !ended_;
    ssize_t sent;
    do {
        sent = ::send(channel_, outgoing_.data(), outgoing_.size(), MSG_NOSIGNAL);
    } while (sent < 0 && errno == EINTR);
    outgoing_.clear();
    ended_ = sent < 0;
    return !ended_;
}

}  // namespace sondrel::echo_helper
