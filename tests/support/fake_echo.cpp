/*
 * FakeEcho records every probe and answers it through the fake clock. The reply is the next
 * scripted one if any is left, otherwise the one set for the address, otherwise a success after
 * defaultRtt. FakeResolver returns dotted literals unchanged and looks other names up in its
 * table.
 */
#include "support/fake_echo.h"

#include "targets/target_expansion.h"

namespace sondrel::testing {

static QString textOf(const net::Address& address) {
    return QString::fromStdString(address.text());
}

void FakeEcho::send(const EchoRequest& request, Done done) {
    const net::Address& address = request.address;
    const int payloadSize = request.payloadSize;
    const int timeoutMs = request.timeoutMs;
    sent.append({textOf(address), payloadSize, timeoutMs, clock_.monotonicMs()});
    EchoReply reply;
    if (!script.isEmpty()) {
        reply = script.takeFirst();
    } else {
        reply = replies_.value(textOf(address),
                               EchoReply{address, EchoStatus::Success, defaultRtt, 0, 64});
    }
    // The address and data size always come from the request, so scripted replies need not set
    // them.
    reply.address = address;
    reply.dataSize = quint16(payloadSize);
    // A time-out is delivered after the request's timeoutMs, for example 1000 ms, whatever rtt the
    // reply holds. inFlight counts the callbacks that have not run yet.
    const qint64 delay =
        reply.status == EchoStatus::TimedOut ? timeoutMs : qint64(reply.roundTripTime);
    ++inFlight;
    clock_.schedule(delay, [this, reply, done = std::move(done)] {
        --inFlight;
        done(reply);
    });
}

void FakeEcho::setReply(const QString& address, qint32 status, quint32 rtt, quint8 ttl) {
    const net::Address a = ProbeAddress(address).value_or(net::Address());
    replies_.insert(textOf(a), EchoReply{a, status, rtt, 0, ttl});
}

QStringList FakeEcho::sentAddresses() const {
    QStringList out;
    for (const Sent& s : sent)
        out << s.address;
    return out;
}

QString FakeResolver::hostNameToAddress(const QString& name) {
    asked << name;
    // Only a text that InetAddr accepts and that has exactly three dots comes back as it is. Any
    // other name goes to the table, and an unknown one gives an empty string.
    if (InetAddr(name) && name.count(QLatin1Char('.')) == 3)
        return name;
    return names.value(name);
}

}  // namespace sondrel::testing
