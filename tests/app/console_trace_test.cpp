#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include "app/cli/trace_command.h"
#include "engine/icmp_echo.h"
#include "support/program_sandbox.h"
#include "support/qt_printers.h"
#include "trace/trace_chart.h"
#include "trace/tracert_path.h"

namespace sondrel {
namespace {

// A record as the trace keeps it: its caption once started, then the lines read so far.
TraceRecord Record(qint32 index, const QStringList& read, bool done) {
    TraceRecord record;
    record.capacity = 39;
    record.begin(index, QStringLiteral("127.0.0.%1").arg(index + 1), 30, QString(), "t0");
    if (!read.isEmpty()) {
        record.lines = read;
        record.lineCount = qint32(read.size());
    }
    record.done = done;
    return record;
}

TEST(TraceConsoleLines, ATargetPrintsAsItIsReadAndTheNextOneOnlyOnceItIsDone) {
    TraceConsoleLines printer;
    std::vector<TraceRecord> records{Record(0, {}, false), Record(1, {"", "b1"}, false)};
    // Nothing read yet: the caption is not a line of the output.
    EXPECT_EQ(printer.take(records, false), QStringList());

    records[0] = Record(0, {"", "a1"}, false);
    EXPECT_EQ(printer.take(records, false), QStringList({"", "a1"}));
    EXPECT_EQ(printer.take(records, false), QStringList());  // never twice
    // A "完成" line changes with every read: it and what follows wait for the end.
    records[0] = Record(0, {"", "a1", "a2", "跟踪完成。 从 t0 到 t1", "x"}, false);
    EXPECT_EQ(printer.take(records, false), QStringList({"a2"}));
    EXPECT_EQ(printer.target(), 0);

    records[0] = Record(0, {"", "a1", "a2", "跟踪完成。 从 t0 到 t2", "x"}, true);
    records[1] = Record(1, {"", "b1", "b2"}, false);
    EXPECT_EQ(printer.take(records, false),
              QStringList({"跟踪完成。 从 t0 到 t2", "x", "", "b1", "b2"}));
    EXPECT_EQ(printer.target(), 1);
    records[1] = Record(1, {"", "b1", "b2", "b3"}, true);
    EXPECT_EQ(printer.take(records, false), QStringList({"b3"}));
    EXPECT_EQ(printer.target(), 2);
    EXPECT_EQ(printer.take(records, true), QStringList());
}

TEST(TraceConsoleLines, TheEndPrintsWhatEveryTargetHolds) {
    TraceConsoleLines printer;
    std::vector<TraceRecord> records{Record(0, {"", "a1", "跟踪完成。"}, false),
                                     Record(1, {}, true), Record(2, {}, false), TraceRecord{}};
    EXPECT_EQ(printer.take(records, false), QStringList({"", "a1"}));
    // Stopped: the held line of target 0, the caption of two traces without output (one ended,
    // one killed), nothing for the target never started.
    EXPECT_EQ(printer.take(records, true),
              QStringList({"跟踪完成。", records[1].line(0), records[2].line(0)}));
    EXPECT_EQ(records[1].line(0), QStringLiteral("(2） 路由跟踪127.0.0.2最多30 hops ......"));
    EXPECT_EQ(printer.take(records, true), QStringList());
}

TEST(TraceCommandLineText, FiveFieldsAndAResolveFlag) {
    TraceCommandLine parsed;
    ASSERT_TRUE(ParseTraceCommandLine(QStringLiteral("/0//2/; 30 ;10.0.0.1 10.0.0.2;;1"), &parsed));
    EXPECT_EQ(parsed.targets, "/0//2/");
    EXPECT_EQ(parsed.options.maxHops, " 30 ");  // trimmed by the option checks, as typed
    EXPECT_EQ(parsed.options.hostList, "10.0.0.1 10.0.0.2");
    EXPECT_EQ(parsed.options.timeOut, "");
    EXPECT_TRUE(parsed.options.resolveNames);
    ASSERT_TRUE(ParseTraceCommandLine("a;;;;0", &parsed));
    EXPECT_FALSE(parsed.options.resolveNames);

    for (const char* refused :
         {"", "127.0.0.1", "127.0.0.1;30;;1000", "127.0.0.1;30;;1000;1;x", "127.0.0.1;30;;1000;",
          "127.0.0.1;30;;1000;yes", "127.0.0.1;30;;1000; 1"}) {
        TraceCommandLine untouched;
        untouched.targets = "kept";
        EXPECT_FALSE(ParseTraceCommandLine(refused, &untouched)) << refused;
        EXPECT_EQ(untouched.targets, "kept") << refused;
    }
}

TEST(TracertPath, TheInstalledOneElseTheBuildTreesNeverOneInASharedBinFolder) {
    QTemporaryDir folder;
    const QString bin = folder.path() + "/bin";
    const QString libexec = folder.path() + "/libexec/sondrel";
    ASSERT_TRUE(QDir().mkpath(bin));
    ASSERT_TRUE(QDir().mkpath(libexec));
    const QString installed = libexec + "/tracert";
    const auto makeProgram = [](const QString& path) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.close();
        ASSERT_TRUE(file.setPermissions(file.permissions() | QFile::ExeOwner));
    };
    // Nothing there: the installed place, for the failure to name.
    EXPECT_EQ(TracertProgramPathIn(bin, "/nonexistent/build/src"), installed);
    // Another package's tracert in the shared bin folder is not ours.
    makeProgram(bin + "/tracert");
    EXPECT_EQ(TracertProgramPathIn(bin, "/nonexistent/build/src"), installed);
    // The build tree's own.
    EXPECT_EQ(TracertProgramPathIn(bin, bin), bin + "/tracert");
    EXPECT_EQ(TracertProgramPathIn(bin, folder.path() + "/./bin"), bin + "/tracert");
    // The installed one comes first.
    makeProgram(installed);
    EXPECT_EQ(TracertProgramPathIn(bin, bin), installed);
}

// Runs the real program with its own data and settings folders; traces go to loopback only.
class ConsoleTrace : public testing::ProgramRun {
  protected:
    QString tempFolder() const { return data.path() + "/SondrelDataBas/温度"; }
    void requireTracert() {
        const QFileInfo tracert(
            TracertProgramPathIn(SONDREL_BINARY_DIR "/src", BuildOutputFolder()));
        if (!tracert.isExecutable())
            GTEST_SKIP() << "no tracert built at " << tracert.filePath().toStdString();
        requireEcho();
    }
    // Skips where tracert cannot trace the IPv6 loopback (no ICMPv6 socket here).
    void requireIpv6Tracert() {
        const testing::ProgramOutcome tracert =
            runProgram(TracertProgramPathIn(SONDREL_BINARY_DIR "/src", BuildOutputFolder()),
                       {"-d", "-h", "1", "-w", "1000", "::1"}, 30000);
        if (!tracert.finished || tracert.exitCode != 0)
            GTEST_SKIP() << "tracert cannot trace ::1 here: " << tracert.err.toStdString();
    }
};

TEST_F(ConsoleTrace, RefusedCommandLinesAndOptionsExitTwoAndStartNothing) {
    const struct {
        const char* text;
        QString message;
    } refusals[] = {
        {"127.0.0.1;30;;1000", QStringLiteral("命令行不正确。")},
        {"127.0.0.1;30;;1000;2", QStringLiteral("命令行不正确。")},
        {"127.0.0.1;0;;1000;0", QStringLiteral("Inalid 最大跃点数。")},
        {"127.0.0.1;abc;;;0", QStringLiteral("Inalid 最大跃点数。")},
        {"127.0.0.1;;127.0.0;;0", QStringLiteral("IInalid沿主机列表释放源路由")},
        {"127.0.0.1;;;0;1", QStringLiteral("Inalid 超时值。")},
    };
    for (const auto& refusal : refusals) {
        const Result r = run({"--trace", QString::fromUtf8(refusal.text)}, true);
        EXPECT_EQ(r.exitCode, 2) << refusal.text;
        EXPECT_EQ(r.err.trimmed(), refusal.message) << refusal.text;
        EXPECT_TRUE(r.out.isEmpty()) << refusal.text;
    }
    Result r = run({"--trace"});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_TRUE(r.err.contains("--trace TEXT"));
    EXPECT_FALSE(QFileInfo::exists(tempFolder()));

    r = run({"--help"});
    EXPECT_TRUE(r.out.join('\n').contains(QStringLiteral("TARGETS;HOPS;HOSTLIST;TIMEOUT;RESOLVE")));
}

TEST_F(ConsoleTrace, ListPositionsAreRefusedOrFindNoTarget) {
    writeList({"Bg,127.0.0.2,127.0.0.3", "Aa,127.0.0.1"});
    Result r = run({"--trace", "/1/-2/;5;;500;0"}, true);
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.err.trimmed(), QStringLiteral("命令行中的列表位置无效"));
    // Only positions past the end: a start without a selection, which finds no target.
    r = run({"--trace", "/7//9/;5;;500;0"}, true);
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_TRUE(r.err.startsWith(QStringLiteral("找不到下面 IP 地址"))) << r.err.toStdString();
    EXPECT_TRUE(r.out.isEmpty());
}

TEST_F(ConsoleTrace, LoopbackTracesPrintTheirNumberedLinesInTargetOrder) {
    requireTracert();
    Result r = run({"--trace", "127.0.0.1;5;;1000;0"}, true);
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.out.value(0), QStringLiteral("跟踪路径到1 主机 ..."));
    EXPECT_TRUE(r.out.contains(QStringLiteral("通过最多 5 个跃点(1） 跟踪到 127.0.0.1 的路由:")))
        << r.out.join('\n').toStdString();
    EXPECT_TRUE(
        r.out.value(r.out.size() - 2).startsWith(QStringLiteral("(1） 跟踪完成。      从  ")))
        << r.out.join('\n').toStdString();
    EXPECT_EQ(r.out.last(), QStringLiteral("跟踪路径到1 主机.       全部完成."));
    // The run's files are in a folder of its own.
    const QStringList runs = QDir(tempFolder()).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    ASSERT_EQ(runs.size(), 1);
    // The output and, beside it, tracert's time file.
    const QStringList files = QDir(tempFolder() + '/' + runs[0]).entryList(QDir::Files);
    ASSERT_EQ(files.size(), 2) << files.join(' ').toStdString();
    EXPECT_TRUE(files[1].startsWith("TMP") && files[1].endsWith("0.txt"));
    EXPECT_EQ(files[0], files[1].chopped(3) + "rtt");

    // Two entries of the list: the second target's lines all after the first one's.
    writeList({"Bb,127.0.0.2", "Aa,127.0.0.1"});
    r = run({"--trace", "/0//1/;3;;1000;0"}, true);
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    QList<qsizetype> starts, ends;
    for (int t = 1; t <= 2; ++t) {
        const QString mark = QStringLiteral("(%1） 跟踪").arg(t);
        qsizetype first = -1, last = -1;
        for (qsizetype i = 0; i < r.out.size(); ++i) {
            if (r.out[i].contains(mark)) {
                first = first < 0 ? i : first;
                last = i;
            }
        }
        starts << first;
        ends << last;
    }
    EXPECT_GE(starts[0], 0);
    EXPECT_LT(ends[0], starts[1]) << r.out.join('\n').toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("通过最多 3 个跃点(2） 跟踪到 127.0.0.2 的路由:")));
    EXPECT_EQ(r.out.count(QStringLiteral("通过最多 3 个跃点(1） 跟踪到 127.0.0.1 的路由:")), 1);
}

// With --json each hop line, and no other, carries the µs of tracert's time file, whose whole
// milliseconds are those of its text ("<1 毫秒" below 1000).
TEST_F(ConsoleTrace, JsonHopLinesCarryTheMicrosecondsOfTheTimeFile) {
    requireTracert();
    if (IsSkipped())
        return;
    const Result r = run({"--json", "--trace", "127.0.0.1;3;;1000;0"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    QDirIterator file(tempFolder(), {"TMP*0.rtt"}, QDir::Files, QDirIterator::Subdirectories);
    const QList<TraceHopTimes> times = ReadTimesFile(file.hasNext() ? file.next() : QString());
    ASSERT_EQ(times.size(), 1);
    int hops = 0;
    for (const QString& line : r.out) {
        const QJsonObject object = QJsonDocument::fromJson(line.toUtf8()).object();
        const std::optional<TraceHop> hop = ReadHopLine(object.value("text").toString());
        const QJsonArray us = object.value("rtt_us").toArray();
        ASSERT_EQ(us.size(), hop ? 3 : 0) << line.toStdString();
        hops += hop ? 1 : 0;
        for (size_t k = 0; hop && k < 3; ++k) {
            ASSERT_TRUE(us[qsizetype(k)].isDouble() && hop->times[k]) << line.toStdString();
            EXPECT_EQ(us[qsizetype(k)].toInteger(), times[0].micros[k]) << line.toStdString();
            EXPECT_EQ(us[qsizetype(k)].toInteger() / 1000, *hop->times[k]) << line.toStdString();
        }
    }
    EXPECT_EQ(hops, 1);
}

// The IPv6 loopback typed in another spelling, and from a group beside an IPv4 address: each
// traced by its address, in the layout of IPv4 traces.
TEST_F(ConsoleTrace, Ipv6TargetsAreTracedTypedOrFromTheList) {
    requireTracert();
    if (!IsSkipped())
        requireIpv6Tracert();
    if (IsSkipped())
        return;
    writeList({"Bboth,::1,127.0.0.1"});
    Result r = run({"--trace", "0:0:0:0:0:0:0:1;3;;1000;0"}, true);
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.out.value(0), QStringLiteral("跟踪路径到1 主机 ..."));
    EXPECT_TRUE(r.out.contains(QStringLiteral("通过最多 3 个跃点(1） 跟踪到 ::1 的路由:")))
        << r.out.join('\n').toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("1    <1 毫秒   <1 毫秒   <1 毫秒 ::1")))
        << r.out.join('\n').toStdString();
    EXPECT_EQ(r.out.last(), QStringLiteral("跟踪路径到1 主机.       全部完成."));

    r = run({"--trace", "/0/;3;;1000;0"}, true);
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QString text = r.out.join('\n');
    const qsizetype six = text.indexOf(QStringLiteral("通过最多 3 个跃点(1） 跟踪到 ::1 的路由:"));
    const qsizetype four =
        text.indexOf(QStringLiteral("通过最多 3 个跃点(2） 跟踪到 127.0.0.1 的路由:"));
    EXPECT_GE(six, 0) << text.toStdString();
    EXPECT_GT(four, six) << text.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("1    <1 毫秒   <1 毫秒   <1 毫秒 127.0.0.1")));
    EXPECT_EQ(r.out.last(), QStringLiteral("跟踪路径到2 主机.       全部完成."));
}

// Without tracert (a copy of the program with none beside it nor installed): the target says
// why, the title says the run failed, the exit status is 1.
TEST_F(ConsoleTrace, AMissingTracertIsAFailureThatSaysWhy) {
    QTemporaryDir install;
    const QString copy = install.path() + "/bin/sondrel";
    ASSERT_TRUE(QDir().mkpath(install.path() + "/bin"));
    ASSERT_TRUE(QFile::copy(program(), copy));
    ASSERT_FALSE(
        QFileInfo::exists(TracertProgramPathIn(install.path() + "/bin", BuildOutputFolder())));
    const testing::ProgramOutcome traced = runProgram(copy, {"--trace", "127.0.0.1;5;;1000;0"});
    ASSERT_TRUE(traced.finished);
    const QStringList out = QString::fromUtf8(traced.out).split('\n');
    EXPECT_EQ(traced.exitCode, 1);
    EXPECT_EQ(out.value(1), QStringLiteral("(1） 路由跟踪127.0.0.1最多5 hops ......"));
    EXPECT_TRUE(out.value(2).startsWith(QStringLiteral("tracert 未能启动: ")))
        << out.join('\n').toStdString();
    EXPECT_EQ(out.value(3), QStringLiteral("跟踪路径到1 主机.       1 失败."));
}

// The data folder on a full file system: tracert cannot write a line, says so by its exit
// status, and the run fails instead of showing an empty trace as complete. The file system is a
// small tmpfs mounted in a mount namespace of the test's own, so nothing outside sees it.
TEST_F(ConsoleTrace, AFullDiskFailsTheTraceInsteadOfCompletingIt) {
    requireTracert();
    if (::geteuid() != 0)
        GTEST_SKIP() << "mounting a full tmpfs as the data folder needs root";
    constexpr int NoMount = 97;
    prepareInside({QStringLiteral("mount -t tmpfs -o size=64k tmpfs \"$XDG_DATA_HOME\" || exit %1")
                       .arg(NoMount),
                   "mkdir -p \"$XDG_DATA_HOME/SondrelDataBas\"",
                   "printf 'Aa,127.0.0.1\\r\\n \\r\\n' > "
                   "\"$XDG_DATA_HOME/SondrelDataBas/Quibbet_DB1.txt\"",
                   "dd if=/dev/zero of=\"$XDG_DATA_HOME/filler\" bs=4096 2>/dev/null"},
                  true);
    const testing::ProgramOutcome traced =
        runProgram(program(), {"--trace", "127.0.0.1;5;;1000;0"});
    const QString err = QString::fromUtf8(traced.err);
    if (traced.exitCode == NoMount)
        GTEST_SKIP() << "no tmpfs could be mounted here: " << err.toStdString();
    ASSERT_TRUE(traced.finished) << err.toStdString();
    const QStringList out = QString::fromUtf8(traced.out).split('\n');
    EXPECT_EQ(traced.exitCode, 1) << err.toStdString();
    EXPECT_EQ(out.value(1), QStringLiteral("(1） 路由跟踪127.0.0.1最多5 hops ......"))
        << out.join('\n').toStdString();
    EXPECT_EQ(out.value(2),
              QStringLiteral("tracert 失败，退出代码 3：无法写入输出文件（磁盘已满？）。"));
    EXPECT_EQ(out.value(3), QStringLiteral("跟踪路径到1 主机.       1 失败."));
}

// Repeated traces (--rounds): the columns of the table's first row, after the target's line
// and the heading.
QStringList firstRow(const QStringList& out) {
    const qsizetype at = out.indexOf(QStringLiteral("(1） 127.0.0.1"));
    EXPECT_TRUE(at >= 0 && out.value(at + 1).simplified() ==
                               QStringLiteral("跃点 地址 丢失% 发送 最近 平均 最好 最差 标准差"))
        << out.join('\n').toStdString();
    return out.value(at + 2).simplified().split(' ');
}

TEST_F(ConsoleTrace, MalformedRoundsExitTwo) {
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
TEST_F(ConsoleTrace, LoopbackRoundsEndWithTheHopTable) {
    requireTracert();
    if (IsSkipped())
        return;
    Result r = run({"--trace", "127.0.0.1;5;;1000;0", "--rounds", "3"}, true);
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.out.count(QStringLiteral("跟踪路径到1 主机.       全部完成.")), 3);
    const QStringList row = firstRow(r.out);
    ASSERT_EQ(row.size(), 9);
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
    EXPECT_EQ(hop, QJsonDocument::fromJson(R"({"type": "hop", "target_index": 0, "target":
        "127.0.0.1", "hop": 1, "address": "127.0.0.1", "addresses": ["127.0.0.1"], "sent": 9,
        "received": 9, "loss_percent": 0})")
                       .object());
    EXPECT_EQ(r.out.last(), R"({"complete":true,"rounds":3,"targets":1,"type":"summary"})");
}

// Ctrl+C while rounds run on ("Continually"): the table of what was traced, exit status 1.
TEST_F(ConsoleTrace, CtrlCStillPrintsTheTable) {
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
    const QStringList row = firstRow(QString::fromUtf8(out).split('\n'));
    EXPECT_EQ(row.mid(0, 3), QStringList({"1", "127.0.0.1", "0.0%"})) << out.toStdString();
    EXPECT_GE(row.value(3).toInt(), 6);
    EXPECT_EQ(row.value(3).toInt() % 3, 0);
}

}  // namespace
}  // namespace sondrel
