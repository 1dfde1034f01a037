// The tracert program itself where its output goes nowhere: every write is checked.
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QProcess>

#include "support/program_sandbox.h"
#include "trace/trace_chart.h"
#include "trace/trace_lines.h"
#include "trace/tracert/tracert_args.h"

namespace sondrel {
namespace {

const QString Tracert = QStringLiteral(SONDREL_BINARY_DIR "/src/tracert");

// Runs tracert with its output (stdout and stderr) going to `device`; its exit status.
int RunInto(const QString& device, const QStringList& arguments) {
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.setStandardOutputFile(device, QIODevice::Append);
    const testing::ProgramSandbox sandbox;
    sandbox.start(process, arguments, Tracert);
    EXPECT_TRUE(process.waitForFinished(30000));
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

// A full disk, as /dev/full is: the first line fails, the program stops there with the status
// that the trace takes for "could not write" instead of running on and exiting 0.
TEST(TracertProgram, AnOutputThatCannotBeWrittenEndsItWithStatusThree) {
    if (!QFileInfo(Tracert).isExecutable())
        GTEST_SKIP() << "no tracert built at " << Tracert.toStdString();
    EXPECT_EQ(tracert::WriteFailedStatus, TracertWriteFailedStatus);
    // Nothing is sent: the blank line before the header is the first write.
    EXPECT_EQ(RunInto("/dev/full", {"-d", "-h", "1", "-w", "100", "127.0.0.1"}),
              TracertWriteFailedStatus);
    EXPECT_EQ(RunInto("/dev/full", {"--help"}), TracertWriteFailedStatus);
    EXPECT_EQ(RunInto("/dev/null", {"--help"}), 0);
}

struct TracertRun {
    int status = -1;
    QString out;
    QString err;
};

TracertRun RunTracert(const QStringList& arguments) {
    const testing::ProgramOutcome outcome =
        testing::ProgramSandbox().runProgram(Tracert, arguments, 30000);
    return {outcome.exitCode, QString::fromUtf8(outcome.out), QString::fromUtf8(outcome.err)};
}

// Loose source routes are an IPv4 option: an IPv6 target or host is a bad command line, found
// before any socket opens or any name of the list is looked up.
TEST(TracertProgram, SourceRoutesAreRefusedForIpv6) {
    if (!QFileInfo(Tracert).isExecutable())
        GTEST_SKIP() << "no tracert built at " << Tracert.toStdString();
    const QList<QStringList> refused = {{"-j", "10.0.0.1", "::1"},
                                        {"-j", "no.such.name.invalid", "-d", "fe80::1%lo"},
                                        {"-j", "10.0.0.1", "fd77::1", "127.0.0.1"},
                                        {"-j", "10.0.0.1,fd77::1", "-w", "100", "127.0.0.1"}};
    for (const QStringList& arguments : refused) {
        const TracertRun run = RunTracert(arguments);
        const std::string shown = arguments.join(' ').toStdString();
        EXPECT_EQ(run.status, 2) << shown;
        EXPECT_TRUE(run.err.contains("IPv4")) << shown << ": " << run.err.toStdString();
        EXPECT_TRUE(run.err.contains(QString::fromStdString(tracert::UsageLine()))) << shown;
        EXPECT_EQ(run.out, QString()) << shown;
    }
    EXPECT_TRUE(RunTracert(refused[0]).err.contains(QStringLiteral("目标 ::1 是 IPv6 地址")));
    EXPECT_TRUE(
        RunTracert(refused[2]).err.contains(QStringLiteral("主机列表中的 fd77::1 是 IPv6 地址")));
}

// A bad IPv6 text does not resolve, as a bad dotted one does not.
TEST(TracertProgram, ABadIpv6TextIsAnUnresolvedTarget) {
    if (!QFileInfo(Tracert).isExecutable())
        GTEST_SKIP() << "no tracert built at " << Tracert.toStdString();
    const TracertRun run = RunTracert({"-d", "fd77::1::2"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, QStringLiteral("无法解析目标系统名称 fd77::1::2。\n"));
}

// The IPv6 loopback: one hop, the target itself, in the layout of IPv4 traces.
TEST(TracertProgram, TracesTheIpv6Loopback) {
    if (!QFileInfo(Tracert).isExecutable())
        GTEST_SKIP() << "no tracert built at " << Tracert.toStdString();
    const TracertRun run = RunTracert({"-d", "-h", "3", "-w", "2000", "::1"});
    if (run.status == 2 && run.err.contains(QStringLiteral("无法打开 ICMP")))
        GTEST_SKIP() << "no ICMPv6 socket here: " << run.err.toStdString();
    ASSERT_EQ(run.status, 0) << run.err.toStdString();
    EXPECT_EQ(run.out, QStringLiteral("\n通过最多 3 个跃点跟踪到 ::1 的路由:\n\n"
                                      "  1    <1 毫秒   <1 毫秒   <1 毫秒 ::1\n\n跟踪完成。\n"));
}

// With -u each trace appends one time line per hop whose µs give the printed milliseconds; the
// printed output is as without -u. A time file that cannot be opened stops before any line.
TEST(TracertProgram, TheTimeFileHoldsTheMicrosecondsOfThePrintedLines) {
    if (!QFileInfo(Tracert).isExecutable())
        GTEST_SKIP() << "no tracert built at " << Tracert.toStdString();
    const testing::ProgramSandbox sandbox;
    const QString times = sandbox.data.path() + "/t.rtt";
    const QStringList plain = {"-d", "-h", "3", "-w", "2000", "127.0.0.1"};
    const QByteArray printed = sandbox.runProgram(Tracert, plain).out;
    for (int round = 1; round <= 2; ++round) {
        const testing::ProgramOutcome timed =
            sandbox.runProgram(Tracert, QStringList{"-u", times} + plain);
        ASSERT_EQ(timed.exitCode, 0) << timed.err.toStdString();
        EXPECT_EQ(timed.out, printed);
        QFile file(times);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QList<TraceHopTimes> lines = ReadTimesLines(file.readAll());
        const std::optional<TraceHop> hop = ReadHopLine(QString::fromUtf8(printed).split('\n')[3]);
        ASSERT_TRUE(hop && lines.size() == round) << printed.toStdString();
        EXPECT_EQ(lines.last().node, "127.0.0.1");
        for (size_t k = 0; k < 3; ++k) {
            ASSERT_TRUE(lines.last().micros[k] && hop->times[k]) << k;
            EXPECT_EQ(*lines.last().micros[k] / 1000, *hop->times[k]);
            EXPECT_EQ(lines.last().from[k], "127.0.0.1");
        }
    }
    const testing::ProgramOutcome refused =
        sandbox.runProgram(Tracert, {"-u", sandbox.data.filePath("missing/x.rtt"), "127.0.0.1"});
    EXPECT_EQ(refused.exitCode, TracertWriteFailedStatus);
    EXPECT_EQ(refused.out, QByteArray());
    EXPECT_TRUE(refused.err.contains("missing/x.rtt")) << refused.err.toStdString();
}

}  // namespace
}  // namespace sondrel
