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
        requireEcho();
    }
    // The table rows of the output: the heading's index, or -1.
    static qsizetype heading(const QStringList& out) {
        for (qsizetype i = 0; i < out.size(); ++i) {
            if (out[i].simplified() ==
                QStringLiteral("跃点 地址 丢失% 发送 最近 平均 最好 最差 标准差"))
                return i;
        }
        return -1;
    }
};

TEST_F(ConsoleTraceRounds, MalformedRoundsExitTwo) {
    const QStringList trace{"--trace", "127.0.0.1;5;;1000;0", "--rounds"};
    for (const QStringList& arguments :
         {trace + QStringList{"0"}, trace + QStringList{"-2"}, trace + QStringList{"3x"},
          trace + QStringList{"continually"}, trace + QStringList{"1", "--rounds", "2"},
          QStringList{"--scan", "127.0.0.1", "--rounds", "2"}}) {
        const Result r = run(arguments);
        EXPECT_EQ(r.exitCode, 2) << arguments.join(' ').toStdString();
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
    const qsizetype at = heading(r.out);
    ASSERT_GT(at, 0) << r.out.join('\n').toStdString();
    EXPECT_EQ(r.out.value(at - 1), QStringLiteral("(1） 127.0.0.1"));
    const QStringList row = r.out.value(at + 1).simplified().split(' ');
    ASSERT_EQ(row.size(), 9) << r.out.value(at + 1).toStdString();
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
    for (const char* ms : {"last_ms", "avg_ms", "best_ms", "worst_ms", "stdev_ms"})
        EXPECT_TRUE(hop.take(ms).toDouble(-1) >= 0) << ms;
    EXPECT_EQ(hop, QJsonObject({{"type", "hop"},
                                {"target_index", 0},
                                {"target", "127.0.0.1"},
                                {"hop", 1},
                                {"address", "127.0.0.1"},
                                {"addresses", QJsonArray({"127.0.0.1"})},
                                {"sent", 9},
                                {"received", 9},
                                {"loss_percent", 0}}));
    EXPECT_EQ(
        QJsonDocument::fromJson(r.out.last().toUtf8()).object(),
        QJsonObject({{"type", "summary"}, {"targets", 1}, {"complete", true}, {"rounds", 3}}));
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
    while (out.count("全部完成") < 2 && process.waitForReadyRead(10000))
        out += process.readAllStandardOutput();
    ::kill(pid_t(process.processId()), SIGINT);
    ASSERT_TRUE(process.waitForFinished(15000));
    out += process.readAllStandardOutput();
    EXPECT_EQ(process.exitCode(), 1);
    const QStringList lines = QString::fromUtf8(out).split('\n', Qt::SkipEmptyParts);
    const qsizetype at = heading(lines);
    ASSERT_GT(at, 0) << out.toStdString();
    const QStringList row = lines.value(at + 1).simplified().split(' ');
    EXPECT_EQ(row.mid(0, 3), QStringList({"1", "127.0.0.1", "0.0%"})) << out.toStdString();
    EXPECT_GE(row.value(3).toInt(), 6);
    EXPECT_EQ(row.value(3).toInt() % 3, 0);
}

}  // namespace
}  // namespace sondrel
