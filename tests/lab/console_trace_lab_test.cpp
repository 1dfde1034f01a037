// The program's console route trace (`sondrel --trace`) run inside the client of the lab with
// two routers: how many tracert processes run at once, the stop, and the reload of the output
// files at the next start. Every target is a black-holed address behind the routers, so the
// traces take their time-outs and never leave the lab.
#include <gtest/gtest.h>
#include <signal.h>

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>
#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <set>

#include "lab/lab_fixture.h"
#include "lab/tracert_lab.h"
#include "support/fake_clock.h"
#include "support/fake_echo.h"
#include "support/fake_process_runner.h"
#include "support/program_sandbox.h"
#include "support/recording_prompts.h"
#include "trace/trace_chart.h"
#include "trace/trace_run.h"

namespace sondrel::lab {
namespace {

const QString Sondrel = QStringLiteral(SONDREL_BINARY_DIR "/src/sondrel");
const QString Tracert = QStringLiteral(SONDREL_BINARY_DIR "/src/tracert");

// Black-holed by far: gate and core answer, every hop after them times out.
QString silentAddress(int n) {
    return QStringLiteral("10.77.38.%1").arg(n);
}

// A process as /proc shows it.
struct ProcessInfo {
    QString name;
    char state = '?';
    qint64 parent = 0;
};

std::optional<ProcessInfo> readProcess(qint64 pid) {
    QFile file(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray stat = file.readAll();
    // "pid (name) state ppid ...": the name may hold spaces and parentheses.
    const qsizetype open = stat.indexOf('('), close = stat.lastIndexOf(')');
    if (open < 0 || close < open)
        return std::nullopt;
    const QList<QByteArray> rest = stat.mid(close + 2).split(' ');
    if (rest.size() < 2 || rest[0].isEmpty())
        return std::nullopt;
    return ProcessInfo{QString::fromUtf8(stat.mid(open + 1, close - open - 1)), rest[0].at(0),
                       rest[1].toLongLong()};
}

// The tracert children of `parent` (unreaped ones too), each with its last argument, the
// target; empty when it could no longer be read.
std::map<qint64, QString> tracertChildren(qint64 parent) {
    std::map<qint64, QString> children;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString& entry : entries) {
        bool number = false;
        const qint64 pid = entry.toLongLong(&number);
        if (!number)
            continue;
        const std::optional<ProcessInfo> info = readProcess(pid);
        if (!info || info->parent != parent || info->name != QLatin1String("tracert"))
            continue;
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
        QString target;
        if (cmdline.open(QIODevice::ReadOnly)) {
            const QList<QByteArray> arguments = cmdline.readAll().split('\0');
            for (const QByteArray& argument : arguments)
                target = argument.isEmpty() ? target : QString::fromUtf8(argument);
        }
        children[pid] = target;
    }
    return children;
}

// True when the process is gone or only waits to be reaped.
bool endedProcess(qint64 pid) {
    const std::optional<ProcessInfo> info = readProcess(pid);
    return !info || info->state == 'Z';
}

class ConsoleTraceLab : public LabFixture<::testing::Test, TracertLab> {
  protected:
    void SetUp() override {
        LabFixture::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        for (const QString& binary : {Sondrel, Tracert})
            ASSERT_TRUE(QFileInfo(binary).isExecutable()) << binary.toStdString() << " missing";
        sandbox.useNamespace(lab().name(TracertLab::Node::Client));
    }
    // A test that failed half-way: the program's own stop kills its traces, a kill does not.
    void TearDown() override {
        if (program.state() == QProcess::NotRunning)
            return;
        program.terminate();
        if (!program.waitForFinished(TraceStopWaitMs + 3000)) {
            program.kill();
            program.waitForFinished(5000);
        }
    }

    // The list file of this test's own data folder: one group entry of the targets.
    void writeGroup(const QStringList& addresses) {
        sandbox.writeList({"BLab," + addresses.join(',')});
    }
    QString tempFolder() const { return sandbox.dataFolder() + "温度"; }
    // The output files of every run in "温度" (each run has a folder of its own), by name.
    QStringList outputFiles() const {
        QStringList files;
        QDirIterator it(tempFolder(), {QStringLiteral("TMP*.txt")}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            files << it.next();
        std::sort(files.begin(), files.end(), [](const QString& a, const QString& b) {
            return QFileInfo(a).fileName() < QFileInfo(b).fileName();
        });
        return files;
    }

    // Starts `sondrel --trace TEXT` in the client; `ip netns exec` becomes the program, so the
    // process id is the program's.
    void start(const QString& text) { start(program, text); }
    void start(QProcess& process, const QString& text) {
        ASSERT_TRUE(sandbox.start(process, {"--trace", text}, Sondrel));
    }
    // Waits for the end; the output lines, or nothing when it did not end in time.
    std::optional<QStringList> finish(int timeoutMs) { return finish(program, timeoutMs); }
    static std::optional<QStringList> finish(QProcess& process, int timeoutMs) {
        if (process.state() != QProcess::NotRunning)
            process.waitForFinished(timeoutMs);
        if (process.state() != QProcess::NotRunning || process.exitStatus() != QProcess::NormalExit)
            return std::nullopt;
        QStringList lines = QString::fromUtf8(process.readAllStandardOutput()).split('\n');
        if (!lines.isEmpty() && lines.last().isEmpty())
            lines.removeLast();
        return lines;
    }
    QString err() { return QString::fromUtf8(program.readAllStandardError()); }

    testing::ProgramSandbox sandbox;
    QProcess program;
};

// The lines one finished trace of at most `maxHops` prints: the header block, one line per node
// that answered (from hop 1 on), the time-outs up to hop `lastHop`, the dated closing line.
void expectTraceLines(const QStringList& lines, int number, const QString& target, int maxHops,
                      const QStringList& nodes, int lastHop) {
    const QString where = QStringLiteral("target %1").arg(number);
    ASSERT_EQ(lines.size(), 3 + lastHop + 2) << where.toStdString();
    EXPECT_EQ(lines.mid(0, 3),
              QStringList({QString(),
                           QStringLiteral("通过最多 %1 个跃点(%2） 跟踪到 %3 的路由:")
                               .arg(maxHops)
                               .arg(number)
                               .arg(target),
                           QString()}));
    for (qsizetype i = 0; i < nodes.size(); ++i) {
        const QString node = QRegularExpression::escape(nodes[i]);
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^%1 .* %2$").arg(i + 1).arg(node))
                        .match(lines[3 + i])
                        .hasMatch())
            << lines[3 + i].toStdString();
    }
    for (int hop = int(nodes.size()) + 1; hop <= lastHop; ++hop)
        EXPECT_TRUE(QRegularExpression(QStringLiteral(R"(^%1 +\* +\* +\* +请求超时。$)").arg(hop))
                        .match(lines[2 + hop])
                        .hasMatch())
            << lines[2 + hop].toStdString();
    EXPECT_EQ(lines[3 + lastHop], QString());
    EXPECT_TRUE(
        lines[4 + lastHop].startsWith(QStringLiteral("(%1） 跟踪完成。      从  ").arg(number)))
        << lines[4 + lastHop].toStdString();
}

// A silent trace: gate and core answer, then the time-outs.
void expectSilentTrace(const QStringList& lines, int number, const QString& target, int hops) {
    expectTraceLines(lines, number, target, hops,
                     {TracertLab::GateAddress, TracertLab::CoreAddress}, hops);
}

// 100 targets: 64 traces start at once, each of the rest only when an earlier one has ended,
// and every target's lines come out in one block, in target order.
TEST_F(ConsoleTraceLab, AHundredTargetsRunAtMostSixtyFourAtOnceAndPrintInOrder) {
    constexpr int Count = 100, Hops = 5;
    QStringList targets;
    for (int n = 1; n <= Count; ++n)
        targets << silentAddress(n);
    writeGroup(targets);
    // Each trace lasts a time-out and a half poll past it, so its end never meets a poll.
    ASSERT_NO_FATAL_FAILURE(start(QStringLiteral("/0/;%1;;1500;0").arg(Hops)));
    const qint64 pid = program.processId();

    struct Seen {
        QString target;
        int first = 0;  // sample numbers
        int last = 0;
    };
    std::map<qint64, Seen> seen;
    int samples = 0;
    size_t peak = 0;
    QElapsedTimer clock;
    clock.start();
    while (!program.waitForFinished(10) && clock.elapsed() < 30000) {
        const std::map<qint64, QString> now = tracertChildren(pid);
        ++samples;
        peak = std::max(peak, now.size());
        for (const auto& [child, target] : now) {
            auto [it, added] = seen.try_emplace(child, Seen{target, samples, samples});
            it->second.last = samples;
            if (it->second.target.isEmpty())
                it->second.target = target;
        }
    }
    const std::optional<QStringList> out = finish(1000);
    ASSERT_TRUE(out) << "no end within 30 s";
    EXPECT_EQ(program.exitCode(), 0) << err().toStdString();

    EXPECT_EQ(peak, size_t(TraceRunLimit));
    ASSERT_EQ(seen.size(), size_t(Count));
    // Which target each started trace had, and how many traces had ended when it was first
    // seen: none for the first 64, at least one more for each later one.
    std::set<QString> traced;
    for (const auto& [child, one] : seen) {
        const qsizetype index = targets.indexOf(one.target);
        ASSERT_GE(index, 0) << one.target.toStdString();
        traced.insert(one.target);
        qsizetype endedBefore = 0;
        for (const auto& [other, earlier] : seen)
            endedBefore += earlier.last < one.first ? 1 : 0;
        EXPECT_GE(endedBefore, index - TraceRunLimit + 1)
            << "target " << index << " started with " << endedBefore << " traces ended";
        if (index < TraceRunLimit) {
            EXPECT_EQ(endedBefore, 0) << "target " << index << " was not in the first wave";
        }
    }
    EXPECT_EQ(traced.size(), size_t(Count));
    EXPECT_EQ(outputFiles().size(), Count);

    constexpr int PerTarget = 3 + Hops + 2;
    ASSERT_EQ(out->size(), 1 + Count * PerTarget + 1) << out->join('\n').toStdString();
    EXPECT_EQ(out->first(), QStringLiteral("跟踪路径到100 主机 ..."));
    for (int n = 1; n <= Count; ++n)
        expectSilentTrace(out->mid(1 + (n - 1) * PerTarget, PerTarget), n, targets[n - 1], Hops);
    EXPECT_EQ(out->last(), QStringLiteral("跟踪路径到100 主机.       全部完成."));
}

// A stop while two traces wait for long time-outs: both process groups are killed at once, the
// program exits 1 after the stop's wait, and the output files keep what was written.
TEST_F(ConsoleTraceLab, StopKillsTheRunningTracesAndKeepsTheirOutput) {
    const QStringList targets = {silentAddress(201), silentAddress(202)};
    writeGroup(targets);
    ASSERT_NO_FATAL_FAILURE(start(QStringLiteral("/0/;6;;20000;0")));
    const qint64 pid = program.processId();

    // Running: both traces started and each has written its first two hops.
    std::map<qint64, QString> children;
    QStringList files;
    const auto bothWrote = [&] {
        files.clear();
        for (const QString& path : outputFiles()) {
            QFile file(path);
            if (file.open(QIODevice::ReadOnly))
                files << QString::fromUtf8(file.readAll());
        }
        return files.size() == 2 && files[0].contains("10.77.32.2") &&
               files[1].contains("10.77.32.2");
    };
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 10000 && program.state() == QProcess::Running) {
        if (const auto now = tracertChildren(pid); now.size() == 2)
            children = now;
        if (children.size() == 2 && bothWrote())
            break;
        program.waitForFinished(50);
    }
    ASSERT_EQ(children.size(), 2u);
    ASSERT_TRUE(bothWrote()) << files.join("\n----\n").toStdString();
    EXPECT_EQ(std::set<QString>({children.begin()->second, children.rbegin()->second}),
              std::set<QString>(targets.begin(), targets.end()));

    QElapsedTimer stop;
    stop.start();
    ASSERT_EQ(::kill(pid_t(pid), SIGINT), 0);
    const std::optional<QStringList> out = finish(10000);
    ASSERT_TRUE(out) << "no end within 10 s of the stop";
    EXPECT_EQ(program.exitCode(), 1) << err().toStdString();
    EXPECT_GE(stop.elapsed(), TraceStopWaitMs - 100);
    EXPECT_LT(stop.elapsed(), TraceStopWaitMs + 3000);
    // Killed, not left to run on: gone once the system has reaped what the program left.
    for (const auto& [child, target] : children) {
        QElapsedTimer reaped;
        reaped.start();
        while (!endedProcess(child) && reaped.elapsed() < 2000)
            QThread::msleep(20);
        EXPECT_TRUE(endedProcess(child)) << "tracert " << child << " still runs";
    }

    // The files as they were at the kill: the routers, no end.
    QStringList after = files;
    ASSERT_TRUE(bothWrote());
    EXPECT_EQ(files, after);
    for (const QString& file : files)
        EXPECT_FALSE(file.contains(QStringLiteral("跟踪完成"))) << file.toStdString();
    // What was read is printed for both targets in order, then the stop.
    ASSERT_GE(out->size(), 2);
    EXPECT_EQ(out->first(), QStringLiteral("跟踪路径到2 主机 ..."));
    EXPECT_EQ(out->last(), QStringLiteral("跟踪路径到2 主机.       停止."));
    const qsizetype first =
        out->indexOf(QStringLiteral("通过最多 6 个跃点(1） 跟踪到 %1 的路由:").arg(targets[0]));
    const qsizetype second =
        out->indexOf(QStringLiteral("通过最多 6 个跃点(2） 跟踪到 %1 的路由:").arg(targets[1]));
    EXPECT_GT(first, 0) << out->join('\n').toStdString();
    EXPECT_GT(second, first) << out->join('\n').toStdString();
    EXPECT_FALSE(out->join('\n').contains(QStringLiteral("跟踪完成")));
}

// Two instances on one data folder: the start of the second leaves the run of the first alone,
// which goes on to its end; each run's files stay in a folder of its own.
TEST_F(ConsoleTraceLab, ASecondInstanceLeavesTheRunOfTheFirstAlone) {
    const QStringList targets = {silentAddress(220), silentAddress(221)};
    writeGroup(targets);
    // The silent hops take their time-outs: the first run lasts a few seconds.
    ASSERT_NO_FATAL_FAILURE(start(QStringLiteral("/0/;5;;2500;0")));
    const auto routersWritten = [this] {
        const QStringList files = outputFiles();
        QFile file(files.value(0));
        return files.size() == 2 && file.open(QIODevice::ReadOnly) &&
               file.readAll().contains("10.77.32.2");
    };
    QElapsedTimer clock;
    clock.start();
    while (!routersWritten() && clock.elapsed() < 10000 && program.state() == QProcess::Running)
        program.waitForFinished(50);
    ASSERT_TRUE(routersWritten());

    QProcess second;
    ASSERT_NO_FATAL_FAILURE(start(second, silentAddress(222) + QStringLiteral(";3;;300;0")));
    const std::optional<QStringList> secondOut = finish(second, 20000);
    ASSERT_TRUE(secondOut) << "the second instance did not end";
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(program.state(), QProcess::Running) << "the first run ended too soon to tell";

    const std::optional<QStringList> out = finish(30000);
    ASSERT_TRUE(out) << "the first instance did not end";
    EXPECT_EQ(program.exitCode(), 0) << err().toStdString();
    const QString text = out->join('\n');
    for (int n = 1; n <= 2; ++n)
        EXPECT_TRUE(text.contains(QStringLiteral("(%1） 跟踪完成。      从  ").arg(n)))
            << text.toStdString();
    EXPECT_EQ(out->last(), QStringLiteral("跟踪路径到2 主机.       全部完成."));
    const QStringList files = outputFiles();
    ASSERT_EQ(files.size(), 3) << files.join(' ').toStdString();
    std::map<QString, int> perFolder;
    for (const QString& file : files)
        ++perFolder[QFileInfo(file).path()];
    EXPECT_EQ(perFolder.size(), 2u);  // two targets in one, one in the other
}

// The next start shows the last run again from its files: the same lines as were printed,
// only the closing lines without the times they were dated with.
TEST_F(ConsoleTraceLab, TheOutputFilesReloadAsThePrintedLines) {
    const QStringList targets = {TracertLab::FarAddress, TracertLab::CoreAddress,
                                 silentAddress(210)};
    writeGroup(targets);
    ASSERT_NO_FATAL_FAILURE(start(QStringLiteral("/0/;4;;300;0")));
    const std::optional<QStringList> out = finish(20000);
    ASSERT_TRUE(out);
    ASSERT_EQ(program.exitCode(), 0) << err().toStdString();
    ASSERT_GE(out->size(), 2);
    QStringList printed = out->mid(1, out->size() - 2);
    for (QString& line : printed)
        line = line.section(QStringLiteral("      从  "), 0, 0);

    // The file of the first target is the base and "0.txt".
    const QStringList files = outputFiles();
    ASSERT_EQ(files.size(), targets.size()) << files.join(' ').toStdString();
    const QStringList first = files.filter(QRegularExpression(R"(/TMP\d+0\.txt$)"));
    ASSERT_EQ(first.size(), 1) << files.join(' ').toStdString();
    const QString base = first[0].chopped(5);

    testing::FakeClock clock;
    testing::FakeProcessRunner runner{clock};
    testing::RecordingPrompts prompts;
    testing::FakeResolver resolver;
    RunState state;
    TraceRun run({runner, clock, prompts, resolver}, state, sandbox.data.path() + "/SondrelDataBas",
                 Tracert);
    // Beside the output of the trace to the far host, its time file names both routers and the
    // host; the reload reads the output alone, in whole milliseconds.
    const QList<TraceHopTimes> times = ReadTimesFile(base + "0.rtt");
    ASSERT_EQ(times.size(), 3);
    EXPECT_EQ(QStringList({times[0].node, times[1].node, times[2].node}),
              QStringList({TracertLab::GateAddress, TracertLab::CoreAddress, targets[0]}));
    ASSERT_TRUE(run.ReloadPreviousTrace(base, targets.size()));
    QStringList reloaded;
    for (const TraceRecord& record : run.records())
        reloaded += record.lines.mid(0, record.lineCount);
    EXPECT_EQ(reloaded, printed);
    for (const TraceHop& hop : TraceHops(run.records()[0]))
        EXPECT_EQ(hop.micros, (std::array<std::optional<qint64>, 3>{})) << hop.hop;
    EXPECT_TRUE(reloaded.contains(QStringLiteral("(3） 跟踪完成。")));
    EXPECT_EQ(run.titleLine(), QStringLiteral("跟踪路径到3 hosts."));
}

// IPv6 targets beside an IPv4 one in a group: each traced through the routers of its family,
// in target order, the silent one to its hop limit.
TEST_F(ConsoleTraceLab, Ipv6TargetsTraceBesideIpv4Ones) {
    const QStringList targets = {TracertLab::FarAddress6, TracertLab::FarAddress,
                                 QStringLiteral("fd77:38::5")};
    writeGroup(targets);
    ASSERT_NO_FATAL_FAILURE(start(QStringLiteral("/0/;4;;400;0")));
    const std::optional<QStringList> out = finish(20000);
    ASSERT_TRUE(out) << "no end within 20 s";
    EXPECT_EQ(program.exitCode(), 0) << err().toStdString();
    const QStringList lines = *out;
    ASSERT_GE(lines.size(), 2);
    EXPECT_EQ(lines.first(), QStringLiteral("跟踪路径到3 主机 ..."));
    EXPECT_EQ(lines.last(), QStringLiteral("跟踪路径到3 主机.       全部完成."));
    // The reached targets end at hop 3, the silent one runs to hop 4.
    ASSERT_EQ(lines.size(), 1 + (3 + 3 + 2) * 2 + (3 + 4 + 2) + 1)
        << lines.join('\n').toStdString();
    expectTraceLines(lines.mid(1, 8), 1, targets[0], 4,
                     {TracertLab::GateAddress6, TracertLab::CoreAddress6, targets[0]}, 3);
    expectTraceLines(lines.mid(9, 8), 2, targets[1], 4,
                     {TracertLab::GateAddress, TracertLab::CoreAddress, targets[1]}, 3);
    expectTraceLines(lines.mid(17, 9), 3, targets[2], 4,
                     {TracertLab::GateAddress6, TracertLab::CoreAddress6}, 4);
}

// A typed name that has only an IPv6 address: the trace goes to that address, and the hops
// are named from the lab's hosts file.
TEST_F(ConsoleTraceLab, ANameWithOnlyAnIpv6AddressIsTracedThere) {
    writeGroup({QStringLiteral("127.0.0.1")});
    ASSERT_NO_FATAL_FAILURE(start(QStringLiteral("far6;5;;1000;1")));
    const std::optional<QStringList> out = finish(20000);
    ASSERT_TRUE(out) << "no end within 20 s";
    EXPECT_EQ(program.exitCode(), 0) << err().toStdString();
    ASSERT_EQ(out->size(), 1 + 3 + 3 + 2 + 1) << out->join('\n').toStdString();
    expectTraceLines(out->mid(1, 8), 1, TracertLab::FarAddress6, 5,
                     {"gate6 [fd77:31::1]", "core6 [fd77:32::2]", "far6 [fd77:33::10]"}, 3);
}

}  // namespace
}  // namespace sondrel::lab
