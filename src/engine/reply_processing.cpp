/*
 * Turns each finished probe into a stored record, updated run statistics and the live reply texts,
 * keeping the texts of the previous probe so they can be reused. record() calls takeStamp,
 * takeAddress and takeOutcome in that order; each compares its input with what it kept and
 * rebuilds its own text only when that input changed. The prefix and the last reply line are
 * rebuilt only when one of their parts changed. The record index is read here but not advanced.
 */
#include "engine/reply_processing.h"

#include <QStringBuilder>
#include <algorithm>
#include <limits>

namespace sondrel {

bool ProbeRecorder::takeStamp(const QDateTime& when) {
    // A null stampText_ means nothing has been stamped yet, so the first probe always builds a
    // stamp, even when `when` equals the default when_.
    if (!stampText_.isNull() && when == when_)
        return false;
    when_ = when;
    stamp_.setStamp(when);
    stampText_ = RecordStamp(stamp_);
    return true;
}

bool ProbeRecorder::takeAddress(const QString& address) {
    if (!address_.isNull() && address == address_)
        return false;
    address_ = address;
    ReplyRecord filled;
    filled.setAddress(address);
    // Filling a scratch record applies the same padding and cutting rules as a stored record, so
    // the cached field can be copied into each record unchanged.
    addressField_ = filled.address;
    return true;
}

bool ProbeRecorder::takeOutcome(qint32 probeSize, const EchoReply& reply) {
    // Only status 0 has a text with "成功" in it: the one kind of success.
    const bool success = reply.status == status_ && haveOutcome_
                             ? success_
                             : EchoStatusText(reply.status).contains(QStringLiteral("成功"));
    // The unsigned round trip is capped at the largest qint32 before the cast, so a huge value
    // cannot turn negative.
    const qint32 rtt = qint32(std::min<quint32>(reply.roundTripTime, 0x7fffffff));
    // A failure stores time -1 and TTL 0, so failures with the same size and status compare equal
    // below and share one text.
    const qint32 time = success ? std::max(rtt, 0) : -1;
    const qint32 ttl = success ? reply.ttl : 0;
    // Example: two 32-byte replies of 4 ms with TTL 64 return false here, and tail_ and detail_
    // stay as built.
    if (haveOutcome_ && probeSize == size_ && reply.status == status_ && time == time_ &&
        ttl == ttl_)
        return false;
    haveOutcome_ = true;
    size_ = probeSize;
    status_ = reply.status;
    time_ = time;
    ttl_ = ttl;
    success_ = success;
    statusText_ = EchoStatusText(reply.status);
    const QString bytes = QStringLiteral("bytes=") % QString::number(probeSize);
    if (success) {
        const QString timeText =
            time > 0 ? QLatin1Char('=') + QString::number(time) : QStringLiteral("<1");
        tail_ = bytes % QStringLiteral("  时间") % timeText % QStringLiteral("ms  TTL=") %
                QString::number(ttl);
        detail_ = tail_ % QStringLiteral("  ok");
    } else {
        tail_ = bytes % QStringLiteral("  ") % statusText_;
        detail_ = tail_;
    }
    return true;
}

ProbeResult ProbeRecorder::record(ReplyRecords& records, RunStatistics& stats,
                                  const QString& address, qint32 probeSize, const EchoReply& reply,
                                  const QDateTime& when) {
    ProbeResult result;
    result.index = records.index();
    stats.sentCount += 1;

    const bool newStamp = takeStamp(when);
    const bool newAddress = takeAddress(address);
    const bool newPrefix = newStamp || newAddress;
    if (newPrefix)
        prefix_ = stampText_ % QStringLiteral("   回覆 ") % address_;
    if (takeOutcome(probeSize, reply) || newPrefix) {
        lastReplyLine_ = prefix_ % QStringLiteral(":  ") % tail_;
        // Pads with spaces or cuts so the line is exactly 100 characters.
        lastReplyLine_.resize(100, QLatin1Char(' '));
    }

    ReplyRecord& record = records.beginProbe();
    record.year = stamp_.year;
    record.month = stamp_.month;
    record.day = stamp_.day;
    record.hour = stamp_.hour;
    record.minute = stamp_.minute;
    record.second = stamp_.second;
    record.address = addressField_;
    record.size = qint16(probeSize);
    record.status = reply.status;
    record.time = time_;
    record.ttl = qint16(ttl_);
    // The microseconds are capped at the largest qint32; any failure stores -1.
    record.micros =
        success_
            ? qint32(std::min(reply.roundTripMicros, quint32(std::numeric_limits<qint32>::max())))
            : -1;
    if (success_) {
        // The statistics get the stored millisecond time, so a reply under one millisecond counts
        // as 0.
        stats.addSuccess(record.time, record.ttl);
    } else {
        stats.addLoss();
    }
    stats.lastReplyLine = lastReplyLine_;
    result.line = {prefix_, detail_};
    result.statusText = statusText_;
    return result;
}

ProbeResult RecordProbe(ReplyRecords& records, RunStatistics& stats, const QString& address,
                        qint32 probeSize, const EchoReply& reply, const QDateTime& when) {
    // A fresh recorder has no cached texts, so every text is built for this one probe.
    return ProbeRecorder().record(records, stats, address, probeSize, reply, when);
}

}  // namespace sondrel
