#pragma once

#include <QDateTime>
#include <QString>
#include <array>

#include "engine/echo.h"
#include "engine/reply_record.h"
#include "engine/run_statistics.h"

namespace sondrel {

// What one finished probe leaves behind for the display and the log.
struct ProbeResult {
    qint32 index = 0;  // index of the record it filled
    ReplyLine line;    // the live display row
    QString statusText;
};

// Records the probes of a run one after another: counts each, fills the next reply record from
// `when`, the address as probed, the size and the reply, updates the statistics and builds the
// live reply line. The caller moves the record index on after logging the record.
//
// Probes of one second to one target with the same size and outcome share their texts: a
// text is built only when its parts change, so a flood of probes builds almost none.
class ProbeRecorder {
  public:
    ProbeResult record(ReplyRecords& records, RunStatistics& stats, const QString& address,
                       qint32 probeSize, const EchoReply& reply, const QDateTime& when);

  private:
    // Each returns true when it changed the texts it keeps.
    bool takeStamp(const QDateTime& when);
    bool takeAddress(const QString& address);
    bool takeOutcome(qint32 probeSize, const EchoReply& reply);

    QDateTime when_;
    ReplyRecord stamp_;  // the date and time fields of `when_`
    QString stampText_;  // "MM/dd HH:mm:ss"
    QString address_;
    std::array<char, ReplyRecord::AddressRoom> addressField_{};
    QString prefix_;  // stamp, "   回覆 ", address

    bool haveOutcome_ = false;
    qint32 size_ = 0;
    qint32 status_ = 0;
    qint32 time_ = 0;  // as the record stores it
    qint32 ttl_ = 0;
    bool success_ = false;
    QString statusText_;
    QString tail_;    // "bytes=" and what follows, as the last reply line has it
    QString detail_;  // the display row's detail
    QString lastReplyLine_;
};

// One probe recorded on its own (no texts shared with other probes).
ProbeResult RecordProbe(ReplyRecords& records, RunStatistics& stats, const QString& address,
                        qint32 probeSize, const EchoReply& reply, const QDateTime& when);

}  // namespace sondrel
