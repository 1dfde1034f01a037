#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "engine/reply_processing.h"
#include "engine/result_log.h"
#include "engine/result_log_reload.h"

namespace sondrel {
namespace {

const QDateTime When(QDate(2010, 5, 3), QTime(14, 22, 7));
const QString Full = QStringLiteral("fd77:ffff:ffff:ffff:ffff:ffff:ffff:ffff");  // 39
const QString Longest =
    QStringLiteral("ffff:ffff:ffff:ffff:ffff:ffff:255.255.255.255%abcdefghijklmno");  // 61

ReplyRecord Record(const QString& address, qint32 time = 3) {
    ReplyRecord r;
    r.setStamp(When);
    r.setAddress(address);
    r.size = 32;
    r.time = time;
    r.ttl = time == -1 ? 0 : 64;
    r.status = time == -1 ? 11010 : 0;
    return r;
}

// An IPv4 text keeps its padded 15 characters, cut there when longer; an IPv6 text is kept
// whole up to 61 characters, short ones padded to 15 like the rest.
TEST(LongAddress, TheFieldPadsIpv4AndKeepsIpv6Whole) {
    ASSERT_EQ(Full.size(), 39);
    ASSERT_EQ(Longest.size(), 61);
    EXPECT_EQ(Record("192.168.0.1").addressText(), QStringLiteral("192.168.0.1    "));
    EXPECT_EQ(Record("192.168.100.100.7").addressText(), QStringLiteral("192.168.100.100"));
    EXPECT_EQ(Record("::1").addressText(), QStringLiteral("::1            "));
    EXPECT_EQ(Record(Full).addressText(), Full);
    EXPECT_EQ(Record(Longest).addressText(), Longest);
    EXPECT_EQ(Record(Longest + "xyz").addressText(), Longest);
    EXPECT_EQ(ReplyRecord().addressText(), QString());

    // A shorter text written over a longer one leaves nothing of it behind.
    ReplyRecord r = Record(Longest);
    r.setAddress(QStringLiteral("fd77:1::2"));
    EXPECT_EQ(r.addressText(), QStringLiteral("fd77:1::2      "));
    r.setAddress(QStringLiteral("10.77.0.1"));
    EXPECT_EQ(r.addressText(), QStringLiteral("10.77.0.1      "));
}

// The reply line and the run log line carry the whole IPv6 text, and the log line reads back
// to the same record; IPv4 lines stay as they were.
TEST(LongAddress, ReplyAndLogLinesCarryTheWholeAddress) {
    EXPECT_EQ(RunLogLine(Record("192.168.0.1")),
              QByteArray("2010,05,03,14,22,07,192.168.0.1,32,3,64,0\r\n"));
    for (const QString& address : {QStringLiteral("::1"), Full, Longest}) {
        const ReplyRecord r = Record(address, -1);
        EXPECT_EQ(ReplyLineFromRecord(r).prefix,
                  QStringLiteral("05/03 14:22:07   回覆 ") + address);
        const QByteArray line = RunLogLine(r);
        EXPECT_EQ(line, "2010,05,03,14,22,07," + address.toLatin1() + ",32,-1,0,11010\r\n");
        const auto back = ParseRunLogLine(line.chopped(2));
        ASSERT_TRUE(back.has_value()) << line.toStdString();
        EXPECT_EQ(back->address, r.address);
        EXPECT_EQ(RunLogLine(*back), line);
    }
    // The longest line there can be fits the line buffer.
    ReplyRecord widest = Record(Longest, -2147483647 - 1);
    widest.size = -32768;
    widest.ttl = -32768;
    widest.status = -2147483647 - 1;
    EXPECT_EQ(RunLogLine(widest).size(), 121);
}

// Probes that take turns between an IPv6 and an IPv4 target each get their own address: the
// texts the recorder shares between probes follow every change.
TEST(LongAddress, TheRecorderFollowsEveryChangeOfAddress) {
    ReplyRecords records;
    RunStatistics stats;
    stats.reset();
    ProbeRecorder recorder;
    const EchoReply reply{{}, EchoStatus::Success, 2, 32, 64};
    const QStringList addresses{Longest, "10.77.0.1", Full, "10.77.0.1", Longest};
    for (const QString& address : addresses) {
        const ProbeResult r = recorder.record(records, stats, address, 32, reply, When);
        EXPECT_EQ(r.line.prefix, QStringLiteral("05/03 14:22:07   回覆 ") + address);
        EXPECT_TRUE(stats.lastReplyLine.startsWith(r.line.prefix + QStringLiteral(":  bytes=")));
        records.endProbe();
    }
    for (qint32 i = 0; i < addresses.size(); ++i)
        EXPECT_EQ(records.at(i).addressText().trimmed(), addresses[i]) << i;
}

class LongAddressLogs : public ::testing::Test {
  protected:
    QString folder() const { return dir.path() + "/"; }
    QByteArray fileBytes(const QString& name) const {
        QFile f(folder() + name);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
    QTemporaryDir dir;
};

// A run of IPv4 and IPv6 targets: the run log and the target table hold the texts whole, and
// the reload gives back the same records, statistics and target texts.
TEST_F(LongAddressLogs, ARunWithIpv6TargetsReloadsAsItWasWritten) {
    const QStringList show{"10.77.0.1", Longest, "lab-host / " + Full, "::1"};
    const QStringList title{QStringLiteral("甲"), "", QStringLiteral("乙"), ""};
    const QStringList probed{"10.77.0.1", Longest, Full, "::1"};
    std::vector<ReplyRecord> written;
    {
        ResultLog log;
        ASSERT_TRUE(log.create(folder(), {4, 1, 1}, show, title).isEmpty());
        for (int i = 0; i < 4; ++i) {
            written.push_back(Record(probed[i], i == 2 ? -1 : i));
            ASSERT_TRUE(log.append(written.back()).isEmpty());
        }
        ASSERT_TRUE(log.close().isEmpty());
    }
    const QByteArray logBytes = fileBytes(RunLogFileName);
    EXPECT_TRUE(logBytes.startsWith("4,1,1\r\n2010,05,03,14,22,07,10.77.0.1,32,0,64,0\r\n"));
    EXPECT_TRUE(logBytes.contains("," + Longest.toLatin1() + ",32,1,64,0\r\n"));

    ReloadedRun run;
    ASSERT_TRUE(ReadRunLog(folder() + RunLogFileName, run));
    ASSERT_EQ(run.records.size(), written.size());
    for (size_t i = 0; i < written.size(); ++i) {
        EXPECT_EQ(run.records[i].address, written[i].address) << i;
        EXPECT_EQ(RunLogLine(run.records[i]), RunLogLine(written[i])) << i;
    }
    EXPECT_EQ(run.stats.sentCount, 4);
    EXPECT_EQ(run.stats.lostCount, 1);

    QStringList shown, titles;
    ASSERT_TRUE(ReloadTargetTable(folder() + TargetTableFileName, 4, shown, titles).isEmpty());
    EXPECT_EQ(shown, show);
    EXPECT_EQ(titles, title);
}

}  // namespace
}  // namespace sondrel
