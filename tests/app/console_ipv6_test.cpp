// IPv6 on loopback through the real program: a console run to ::1, and one group that holds
// ::1 and 127.0.0.1, with its result logs and its exports. Probes go to loopback only.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "engine/result_log.h"
#include "report/csv_fields.h"
#include "support/program_sandbox.h"

namespace sondrel {
namespace {

class ConsoleIpv6 : public testing::ProgramRun {
  protected:
    // GTEST_SKIP inside requireEcho only leaves that helper, so IsSkipped is checked again
    // afterwards and SetUp returns before reading the interface list.
    void SetUp() override {
        ProgramRun::SetUp();
        if (!IsSkipped())
            requireEcho();
        if (IsSkipped())
            return;
        // The kernel's IPv6 address list is searched for the loopback entry; without it every test
        // here is skipped rather than failed.
        QFile interfaces(QStringLiteral("/proc/net/if_inet6"));
        if (!interfaces.open(QIODevice::ReadOnly) ||
            !interfaces.readAll().contains("00000000000000000000000000000001"))
            GTEST_SKIP() << "this machine has no IPv6 loopback address (::1)";
    }
    QByteArray dataFile(const QString& name) const { return file(name); }
    // The address, size, time, TTL and status fields of every run log line.
    QStringList loggedProbes() const {
        QStringList out;
        const QList<QByteArray> lines = dataFile(RunLogFileName).split('\n');
        for (qsizetype i = 1; i < lines.size(); ++i)
            if (!lines[i].isEmpty())
                out << QString::fromLatin1(lines[i]).section(',', 6).trimmed();
        return out;
    }
    // A byte-order mark is removed when present but is not required. The empty element after the
    // final CRLF is kept, which the contains() checks do not mind.
    static QStringList fileLines(const QString& path) {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            return {QStringLiteral("<missing>")};
        QByteArray bytes = f.readAll();
        if (bytes.startsWith(Utf8ByteOrderMark))
            bytes.remove(0, Utf8ByteOrderMark.size());
        return QString::fromUtf8(bytes).split(QStringLiteral("\r\n"));
    }
};

TEST_F(ConsoleIpv6, LoopbackAnswersWithItsHopLimitAndTheLogKeepsTheAddress) {
    const Result r = run({"--console", "::1;10;32;500;3;1"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    // Three trials and one repeat: one heading, three replies and eight summary lines.
    ASSERT_EQ(r.out.size(), 1 + 3 + 8) << r.out.join('\n').toStdString();
    EXPECT_EQ(r.out[0], QStringLiteral("侦测测试32 字节数据:            1  IP "));
    const QRegularExpression reply(QStringLiteral(
        R"(^[123]\. \d\d/\d\d \d\d:\d\d:\d\d   回覆 ::1  bytes=32  时间(<1|=\d+)ms  TTL=64  ok$)"));
    for (int i = 1; i <= 3; ++i)
        EXPECT_TRUE(reply.match(r.out[i]).hasMatch()) << r.out[i].toStdString();
    EXPECT_EQ(r.out.mid(4, 3), QStringList({QStringLiteral("发送\t3"), QStringLiteral("收到\t3"),
                                            QStringLiteral("丢失\t0")}));
    // Each logged probe keeps the address as ::1, with size 32, any whole time, hop limit 64 and
    // status 0.
    const QRegularExpression logged(QStringLiteral(R"(^::1,32,\d+,64,0$)"));
    const QStringList probes = loggedProbes();
    ASSERT_EQ(probes.size(), 3);
    for (const QString& probe : probes)
        EXPECT_TRUE(logged.match(probe).hasMatch()) << probe.toStdString();
    // The target table holds the address with an empty title.
    EXPECT_EQ(dataFile(TargetTableFileName), "::1,\r\n");
}

// A typed literal in another spelling is probed and shown in its one canonical form.
TEST_F(ConsoleIpv6, ATypedLiteralIsShownCanonically) {
    // Zero groups written out, plus a leading-zero group, must reach the same address and be shown
    // as ::1.
    const Result r = run({"--console", "0:0:0:0:0:0:0:0001;10;32;500;1;1"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.value(1).contains(QStringLiteral("   回覆 ::1  bytes=32")))
        << r.out.value(1).toStdString();
}

// An IPv4-mapped address names an IPv4 host, which only ICMP reaches: it is probed over IPv4.
TEST_F(ConsoleIpv6, AnIpv4MappedAddressIsProbedOverIpv4) {
    const Result r = run({"--console", "::ffff:127.0.0.1;10;32;500;1;1"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.value(1).contains(QStringLiteral("   回覆 ::ffff:127.0.0.1  bytes=32")))
        << r.out.value(1).toStdString();
    // The reply comes back over IPv4 with TTL 64, while the line shows the address as typed.
    EXPECT_TRUE(r.out.value(1).endsWith(QStringLiteral("TTL=64  ok")));
}

TEST_F(ConsoleIpv6, OneGroupOfBothFamiliesRunsLogsAndExportsEveryProbe) {
    // The words in parentheses become the targets' titles, as the target table below shows; /0/
    // selects this one group.
    writeList({"B两族,::1 (six),127.0.0.1 (four)"});
    QTemporaryDir out;
    const QString text = out.filePath("ping.txt");
    const QString report = out.filePath("report.csv");
    const Result r = run({"--console", "/0/;10;32;500;2;1", "--export", text, "--report", report,
                          "--group-by", "5"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.out.value(0), QStringLiteral("侦测测试32 字节数据:            2  IP "));
    // Rounds visit the targets in list order: ::1, 127.0.0.1, ::1, 127.0.0.1.
    for (int i = 0; i < 4; ++i) {
        const QString address = i % 2 == 0 ? QStringLiteral("::1") : QStringLiteral("127.0.0.1");
        EXPECT_TRUE(r.out.value(i + 1).contains(QStringLiteral("回覆 ") + address + "  bytes=32"))
            << r.out.value(i + 1).toStdString();
        EXPECT_TRUE(r.out.value(i + 1).endsWith(QStringLiteral("TTL=64  ok")));
    }
    const QStringList probes = loggedProbes();
    // Two trials over two targets give four log lines, in the same order as the screen.
    ASSERT_EQ(probes.size(), 4);
    EXPECT_TRUE(probes[0].startsWith(QStringLiteral("::1,32,")));
    EXPECT_TRUE(probes[1].startsWith(QStringLiteral("127.0.0.1,32,")));
    EXPECT_EQ(dataFile(TargetTableFileName), "::1,six\r\n127.0.0.1,four\r\n");

    // Both the text export and the CSV report list each target by its title and address.
    const QStringList exported = fileLines(text);
    EXPECT_TRUE(exported.contains(QStringLiteral("侦测  six - ::1:")))
        << exported.join('\n').toStdString();
    EXPECT_TRUE(exported.contains(QStringLiteral("侦测  four - 127.0.0.1:")));
    const QStringList reported = fileLines(report);
    EXPECT_TRUE(reported.contains(QStringLiteral("IP: ::1 - six")))
        << reported.join('\n').toStdString();
    EXPECT_TRUE(reported.contains(QStringLiteral("IP: 127.0.0.1 - four")));
}

}  // namespace
}  // namespace sondrel
