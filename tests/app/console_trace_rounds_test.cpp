/*
 * Runs the built program with --trace and --rounds against the IPv4 loopback and checks its exit
 * status and output. requireTracert skips a test when TracertProgramPathIn finds no executable
 * tracert, then calls requireEcho. Because a skip inside a helper only leaves the helper, each
 * test checks IsSkipped itself. firstRow finds the hop table after the target line and heading,
 * then splits its first data row into columns.
 */
#include <gtest/gtest.h>
#include <signal.h>

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include "support/program_sandbox.h"
#include "trace/tracert_path.h"

namespace sondrel {
namespace {

// Repeated traces of the loopback by the real program, in its sandbox.
class ConsoleTraceRounds : public testing::ProgramRun {
  protected:
    void requireTracert() {
        if (!QFileInfo(TracertProgramPathIn(SONDREL_BINARY_DIR "/src", BuildOutputFolder()))
                 .isExecutable())
            GTEST_SKIP() << "no tracert built";
        // Reached only when tracert exists, because GTEST_SKIP returns from this helper.
        requireEcho();
    }
    // The columns of the table's first row, after the target's line and the heading.
    static QStringList firstRow(const QStringList& out) {
        const qsizetype at = out.indexOf(QStringLiteral("(1） 127.0.0.1"));
        EXPECT_TRUE(at >= 0 &&
                    out.value(at + 1).simplified() ==
                        QStringLiteral("跃点 地址 丢失% 发送 最近 平均 最好 最差 标准差"))
            << out.join('\n').toStdString();
        // value() yields an empty string past the end, so short output gives a bad row that later
        // checks report, rather than an out-of-range access.
        return out.value(at + 2).simplified().split(' ');
    }
};

TEST_F(ConsoleTraceRounds, MalformedRoundsExitTwo) {
    const QStringList trace{"--trace", "127.0.0.1;5;;1000;0", "--rounds"};
    // Each list breaks one rule: zero, a negative count, trailing text, the lower-case keyword
    // (only "Continually" is accepted), --rounds given twice, and --rounds with --scan.
    for (const QStringList& arguments :
         {trace + QStringList{"0"}, trace + QStringList{"-2"}, trace + QStringList{"3x"},
          trace + QStringList{"continually"}, trace + QStringList{"1", "--rounds", "2"},
          QStringList{"--scan", "127.0.0.1", "--rounds", "2"}}) {
        const Result r = run(arguments);
        EXPECT_EQ(r.exitCode, 2) << arguments.join(' ').toStdString();
        // Empty standard output shows the refusal came before any trace started.
        EXPECT_TRUE(r.err.contains("--rounds") && r.out.isEmpty()) << r.err.toStdString();
    }
}

// Three rounds: each round's lines as one trace prints them, then the table of the one hop:
// three probes a round, none lost; with --json one "hop" object with the ms figures.
TEST_F(ConsoleTraceRounds, LoopbackRoundsEndWithTheHopTable) {
    requireTracert();
    if (IsSkipped())
        return;
    Result r = run({"--trace", "127.0.0.1;5;;1000;0", "--rounds", "3"}, true);
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.out.count(QStringLiteral("跟踪路径到1 主机.       全部完成.")), 3);
    const QStringList row = firstRow(r.out);
    ASSERT_EQ(row.size(), 9);
    // Sent 9 is 3 rounds times 3 probes; 0.0% loss means every probe was answered.
    EXPECT_EQ(row.mid(0, 4), QStringList({"1", "127.0.0.1", "0.0%", "9"}));
    EXPECT_LE(row[6].toDouble(), row[5].toDouble());  // best ≤ avg ≤ worst
    EXPECT_LE(row[5].toDouble(), row[7].toDouble());

    r = run({"--json", "--trace", "127.0.0.1;5;;1000;0", "--rounds", "3"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    QList<QJsonObject> hops;
    for (const QString& line : r.out) {
        const QJsonObject object = QJsonDocument::fromJson(line.toUtf8()).object();
        if (object.value("type") == "hop")
            hops << object;
    }
    ASSERT_EQ(hops.size(), 1) << r.out.join('\n').toStdString();
    QJsonObject hop = hops[0];
    // take() strips the timing fields, which vary per run, so the rest compares exactly; the
    // default of -1 makes a missing or non-numeric field fail.
    for (const char* ms : {"last_ms", "avg_ms", "best_ms", "worst_ms", "stdev_ms"})
        EXPECT_TRUE(hop.take(ms).toDouble(-1) >= 0) << ms;
    EXPECT_EQ(hop, QJsonDocument::fromJson(R"({"type": "hop", "target_index": 0, "target":
        "127.0.0.1", "hop": 1, "address": "127.0.0.1", "addresses": ["127.0.0.1"], "sent": 9,
        "received": 9, "loss_percent": 0})")
                       .object());
    EXPECT_EQ(r.out.last(), R"({"complete":true,"rounds":3,"targets":1,"type":"summary"})");
}

// Ctrl+C while rounds run on ("Continually"): the table of what was traced, exit status 1.
TEST_F(ConsoleTraceRounds, CtrlCStillPrintsTheTable) {
    requireTracert();
    if (IsSkipped())
        return;
    QProcess process;
    start(process, {"--trace", "127.0.0.1;5;;1000;0", "--rounds", "Continually"});
    ASSERT_TRUE(process.waitForStarted());
    QByteArray out;
    // Reads until at least two rounds report completion, or until 10 s pass with no output.
    while (out.count("全部完成") < 2 && process.waitForReadyRead(10000))
        out += process.readAllStandardOutput();
    ::kill(pid_t(process.processId()), SIGINT);
    ASSERT_TRUE(process.waitForFinished(15000));
    out += process.readAllStandardOutput();
    EXPECT_EQ(process.exitCode(), 1);
    const QStringList row = firstRow(QString::fromUtf8(out).split('\n'));
    EXPECT_EQ(row.mid(0, 3), QStringList({"1", "127.0.0.1", "0.0%"})) << out.toStdString();
    // After two whole rounds, at least 6 probes were sent, and the count must be a multiple of
    // three, e.g. 6 or 9.
    EXPECT_GE(row.value(3).toInt(), 6);
    EXPECT_EQ(row.value(3).toInt() % 3, 0);
}

}  // namespace
}  // namespace sondrel
