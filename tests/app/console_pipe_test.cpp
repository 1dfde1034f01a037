/*
 * Runs the program with stdout as a pipe read by the test, the way a script would use it. It
 * checks that each reply line is written while the program waits for the next round, and that
 * SIGKILL leaves only whole lines. Bad options and console parameters must be refused with status
 * 2 before any display or probe is needed. The JSON output of console, trace and scan runs is
 * checked field by field. ConsoleWriteEnd, ReplyObject and JsonText are also tested directly with
 * fixed inputs.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTimeZone>
#include <algorithm>
#include <cmath>
#include <csignal>

#include "app/cli/output_writer.h"
#include "support/program_sandbox.h"
#include "support/qt_printers.h"
#include "trace/tracert_path.h"

namespace sondrel {
namespace {

// The program as a script meets it: stdout a pipe, read by the test.
class ConsolePipe : public testing::ProgramRun {
  protected:
    // Reads stdout until it holds `lines` lines or the program has ended.
    static QByteArray readLines(QProcess& process, int lines) {
        // Returns once the count is reached, the program stops running, or 10 s pass without new
        // output, so a stalled program cannot hang the test.
        QByteArray out;
        while (out.count('\n') < lines && process.state() == QProcess::Running &&
               process.waitForReadyRead(10000))
            out += process.readAllStandardOutput();
        return out;
    }
    static QJsonObject object(const QString& line) {
        // A line that is not a JSON object is reported with the parser's error, and the empty
        // object returned then fails the field checks.
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(line.toUtf8(), &error);
        EXPECT_TRUE(document.isObject())
            << line.toStdString() << ": " << error.errorString().toStdString();
        return document.object();
    }
};

const QRegularExpression ReplyLine(QStringLiteral(
    R"(^\d+\. \d\d/\d\d \d\d:\d\d:\d\d   回覆 127\.0\.0\.1  bytes=32  时间(<1|=\d+)ms  TTL=64  ok$)"));

// A reply line is out while the program waits for the next round, not once 4 KB have built up;
// a kill leaves only whole lines behind.
TEST_F(ConsolePipe, EveryReplyLineArrivesAtOnceAndAKillLeavesWholeLines) {
    requireEcho();
    QProcess slow;
    // A 60000 ms interval puts the second round a minute away.
    start(slow, {"--console", "127.0.0.1;60000;32;500;Continually;1"});
    ASSERT_TRUE(slow.waitForStarted());
    // The first two lines are the heading and the first reply.
    const QStringList first = QString::fromUtf8(readLines(slow, 2)).split('\n');
    // The next round is a minute away: the line came before it, from a program still running.
    EXPECT_EQ(slow.state(), QProcess::Running);
    ASSERT_GE(first.size(), 2);
    EXPECT_TRUE(ReplyLine.match(first[1]).hasMatch()) << first[1].toStdString();
    slow.kill();
    slow.waitForFinished();

    QProcess fast;
    // A 1 ms interval with 20 repeats per IP makes lines fast enough to cut the run mid-stream.
    start(fast, {"--console", "127.0.0.1;1;32;500;Continually;20"});
    ASSERT_TRUE(fast.waitForStarted());
    QByteArray out = readLines(fast, 400);
    ::kill(pid_t(fast.processId()), SIGKILL);
    ASSERT_TRUE(fast.waitForFinished());
    out += fast.readAllStandardOutput();
    ASSERT_TRUE(out.endsWith('\n'));
    const QStringList lines = QString::fromUtf8(out).split('\n', Qt::SkipEmptyParts);
    ASSERT_GE(lines.size(), 400);
    // Every line from index 1 must be whole and numbered with its own index, so no line was lost,
    // merged or cut.
    for (qsizetype i = 1; i < lines.size(); ++i) {
        ASSERT_TRUE(ReplyLine.match(lines[i]).hasMatch()) << lines[i].toStdString();
        ASSERT_TRUE(lines[i].startsWith(QString::number(i) + ". ")) << lines[i].toStdString();
    }
}

// Unknown options and missing values are refused before anything needs a display.
TEST_F(ConsolePipe, OptionsAreReadWithoutADisplay) {
    // Each call runs without a display in its environment, with a 30 s limit, and stdout is split
    // on LF.
    const auto runBare = [this](const QStringList& arguments) {
        const testing::ProgramOutcome o =
            runProgram(program(), arguments, 30000, environmentWithoutDisplay());
        EXPECT_TRUE(o.finished);
        return Result{o.exitCode, QString::fromUtf8(o.out).split('\n'), QString::fromUtf8(o.err)};
    };
    Result r = runBare({"-h"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(r.out.value(0).startsWith("Usage: sondrel")) << r.out.value(0).toStdString();
    // An unknown option, --export with nothing after it, and --json without a mode are each
    // refused with one error line followed by the usage.
    const QList<std::pair<QStringList, QString>> refused{
        {{"--bogus"}, "sondrel: Unknown option 'bogus'."},
        {{"127.0.0.1;10;32;500;1;1", "--export"}, "sondrel: Missing value after '--export'."},
        {{"--json", "127.0.0.1;10;32;500;1;1"},
         "sondrel: --json needs --console, --trace or --scan"},
    };
    for (const auto& [arguments, line] : refused) {
        r = runBare(arguments);
        EXPECT_EQ(r.exitCode, 2) << arguments.join(' ').toStdString();
        EXPECT_EQ(r.err.section('\n', 0, 0), line);
        EXPECT_TRUE(r.err.section('\n', 1, 1).startsWith("Usage: sondrel")) << r.err.toStdString();
        // Splitting empty output on LF gives one empty element, so this checks that stdout stayed
        // empty.
        EXPECT_EQ(r.out, QStringList{""});
    }
}

// Without an operator to correct it, a refused parameter ends the console run after its
// message, before any probe.
TEST_F(ConsolePipe, ARefusedParameterEndsTheRunWithStatusTwo) {
    // Each case breaks one field: size, interval, timeout, trial count; a non-number in the
    // interval field gives a message that begins with the text typed.
    const QList<std::pair<QString, QString>> refused{
        {"127.0.0.1;10;abc;500;2;1", QStringLiteral("Inalid 缓冲大小值。")},
        {"127.0.0.1;0;32;500;2;1", QStringLiteral("Inalid 测试时间间隔。")},
        {"127.0.0.1;10;32;-5;2;1", QStringLiteral("Inalid 超时值。")},
        {"127.0.0.1;10;32;500;many;1", QStringLiteral("Inalid 试验次数。")},
        {QStringLiteral("127.0.0.1;高级;32;500;2;1"), QStringLiteral("高级: ")},
    };
    for (const auto& [text, message] : refused) {
        const Result r = run({"--console", text});
        EXPECT_EQ(r.exitCode, 2) << text.toStdString();
        EXPECT_TRUE(r.err.startsWith(message)) << r.err.toStdString();
        // The error output is one line: the message, with no usage after it.
        EXPECT_EQ(r.err.count('\n'), 1) << r.err.toStdString();
        EXPECT_TRUE(r.out.isEmpty()) << text.toStdString();
    }
    // No log exists, so no case recorded a probe.
    EXPECT_FALSE(QFile::exists(dataFolder() + "Quibbet_DB3.txt"));
}

TEST_F(ConsolePipe, JsonRepliesSummaryAndFiles) {
    requireEcho();
    const QString file = data.filePath("run.csv");
    // Seven lines: start, three replies, the run summary, one target summary and the export
    // result.
    const Result r = run({"--json", "--console", "127.0.0.1;10;32;500;3;1", "--export", file});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    ASSERT_EQ(r.out.size(), 1 + 3 + 1 + 1 + 1) << r.out.join('\n').toStdString();
    EXPECT_EQ(object(r.out[0])["type"], "start");
    EXPECT_EQ(object(r.out[0])["targets"], 1);
    for (int i = 1; i <= 3; ++i) {
        const QJsonObject reply = object(r.out[i]);
        EXPECT_EQ(reply["type"], "reply");
        EXPECT_EQ(reply["number"], i);
        EXPECT_TRUE(QDateTime::fromString(reply["time"].toString(), Qt::ISODateWithMs).isValid())
            << reply["time"].toString().toStdString();
        EXPECT_EQ(reply["target"], "127.0.0.1");
        EXPECT_EQ(reply["title"], "");
        EXPECT_EQ(reply["size"], 32);
        // The whole milliseconds shown are those of the microseconds measured.
        ASSERT_TRUE(reply["rtt_us"].isDouble()) << r.out[i].toStdString();
        // rtt_ms is rtt_us divided by 1000 with the remainder dropped.
        EXPECT_EQ(reply["rtt_ms"].toInteger(), reply["rtt_us"].toInteger() / 1000);
        EXPECT_EQ(reply["ttl"], 64);
        EXPECT_EQ(reply["status"], 0);
        EXPECT_EQ(reply["status_text"], EchoStatusText(0));
    }
    const QJsonObject summary = object(r.out[4]);
    EXPECT_EQ(summary["type"], "summary");
    EXPECT_EQ(summary["sent"], 3);
    EXPECT_EQ(summary["received"], 3);
    EXPECT_EQ(summary["loss_percent"], 0);
    EXPECT_GE(summary["min_ms"].toInt(), 1);
    EXPECT_EQ(summary["avg_ttl"], 64);
    EXPECT_EQ(object(r.out[5])["type"], "target_summary");
    const QJsonObject written = object(r.out[6]);
    EXPECT_EQ(written["type"], "export");
    EXPECT_EQ(written["file"], file);
    // The format follows the file's .csv suffix.
    EXPECT_EQ(written["format"], "csv");
    EXPECT_EQ(written["written"], true);
    EXPECT_TRUE(QFile::exists(file));
}

// Two targets, 20 replies 50 ms apart: reply times to the millisecond, and per target the
// figures of its own replies, which add up to the run's.
TEST_F(ConsolePipe, JsonMicrosecondsPerTargetAndMillisecondTimes) {
    requireEcho();
    writeList({"ALoop,127.0.0.1", "ALoop2,127.0.0.2"});
    // /0/1/ selects both entries; rounds are 50 ms apart with 10 trials each, giving 20 replies.
    const Result r = run({"--json", "--console", "/0/1/;50;32;500;10;1"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    QMap<QString, QList<double>> rtts;
    QSet<int> milliseconds;
    QList<QJsonObject> targets;
    QJsonObject summary;
    for (const QString& line : r.out) {
        const QJsonObject o = object(line);
        if (o["type"] == "reply") {
            rtts[o["target"].toString()].append(o["rtt_us"].toDouble());
            milliseconds.insert(
                QDateTime::fromString(o["time"].toString(), Qt::ISODateWithMs).time().msec());
        } else if (o["type"] == "target_summary") {
            targets.append(o);
        } else if (o["type"] == "summary") {
            summary = o;
        }
    }
    // At least five distinct millisecond parts among 20 reply times show that times are kept to
    // the millisecond, not rounded to the second.
    EXPECT_GE(milliseconds.size(), 5);
    ASSERT_EQ(targets.size(), 2) << r.out.join('\n').toStdString();
    double jitters = 0, lowest = 1e12;
    for (const QJsonObject& target : targets) {
        const QList<double> series = rtts.value(target["target"].toString());
        ASSERT_EQ(series.size(), 10) << target["target"].toString().toStdString();
        double steps = 0, sum = 0;
        for (qsizetype i = 1; i < series.size(); ++i)
            steps += std::abs(series[i] - series[i - 1]);
        for (const double rtt : series)
            sum += rtt;
        // Jitter is the mean absolute step between consecutive RTTs, so 10 replies give 9 steps;
        // for example, 100, 150 and 120 µs give (50 + 30) / 2 = 40.
        EXPECT_NEAR(target["jitter_us"].toDouble(), steps / 9, 0.1);
        EXPECT_NEAR(target["avg_us"].toDouble(), sum / 10, 0.1);
        EXPECT_EQ(target["min_us"].toDouble(), *std::min_element(series.begin(), series.end()));
        EXPECT_EQ(target["sent"], 10);
        EXPECT_EQ(target["received"], 10);
        jitters += target["jitter_us"].toDouble();
        lowest = std::min(lowest, target["min_us"].toDouble());
    }
    // The list entry ALoop appears with the title Loop.
    EXPECT_EQ(targets[0]["title"], "Loop");
    EXPECT_EQ(summary["sent"], 20);
    // The run's minimum is the lowest target minimum, and its jitter is the mean of the two
    // targets' jitters, within 0.11 µs.
    EXPECT_EQ(summary["min_us"].toDouble(), lowest);
    EXPECT_NEAR(summary["jitter_us"].toDouble(), jitters / 2, 0.11);
    EXPECT_TRUE(summary["stddev_us"].isDouble());
}

TEST_F(ConsolePipe, JsonOfProbesNeverSent) {
    // 10.0.0.300 is no address: nothing is sent, and the reply has no times.
    const Result r = run({"--console", "10.0.0.300;10;32;500;1;1", "--json"});
    EXPECT_EQ(r.exitCode, 1) << r.err.toStdString();
    const QJsonObject reply = object(r.out.value(1));
    // Status -1 marks a probe never sent; rtt and ttl are null rather than zero.
    EXPECT_EQ(reply["status"], -1);
    EXPECT_EQ(reply["status_text"], EchoStatusText(-1));
    EXPECT_TRUE(reply["rtt_us"].isNull() && reply["rtt_ms"].isNull() && reply["ttl"].isNull());
    // With one probe the summary is at index 2; loss is 100 % and min_ms is null, not 0.
    const QJsonObject summary = object(r.out.value(2));
    EXPECT_EQ(summary["lost"], 1);
    EXPECT_EQ(summary["loss_percent"], 100);
    EXPECT_TRUE(summary["min_ms"].isNull());
}

TEST_F(ConsolePipe, JsonOfTraceAndScan) {
    requireEcho();
    Result r;
    // The trace part runs only when the tracert helper has been built; otherwise it records a
    // failure, and the scan part below still runs.
    if (QFileInfo(TracertProgramPathIn(SONDREL_BINARY_DIR "/src", BuildOutputFolder()))
            .isExecutable()) {
        r = run({"--trace", "127.0.0.1;3;;1000;0", "--json"});
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
        EXPECT_EQ(object(r.out.first())["type"], "title");
        const QJsonObject line = object(r.out.value(1));
        EXPECT_EQ(line["type"], "line");
        EXPECT_EQ(line["target_index"], 0);
        EXPECT_EQ(line["target"], "127.0.0.1");
        const QJsonObject end = object(r.out.last());
        EXPECT_EQ(end["type"], "summary");
        EXPECT_EQ(end["complete"], true);
    } else {
        ADD_FAILURE() << "no tracert built: the trace's JSON is not checked";
    }
    // Scanning one address gives one host line and a summary; here the host's ttl is a string, not
    // a number.
    r = run({"--json", "--scan", "127.0.0.1"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    ASSERT_EQ(r.out.size(), 2) << r.out.join('\n').toStdString();
    const QJsonObject host = object(r.out[0]);
    EXPECT_EQ(host["type"], "host");
    EXPECT_EQ(host["address"], "127.0.0.1");
    EXPECT_EQ(host["ttl"], "64");
    const QJsonObject summary = object(r.out[1]);
    EXPECT_EQ(summary["total"], 1);
    EXPECT_EQ(summary["active"], 1);
}

TEST(ConsoleOutputWrites, EndAtALineEndWithinThePipesAtomicSize) {
    const QByteArray held = "aaaa\nbb\ncccccccccc\nd\n";
    // The buffer holds lines ending at 5, 8, 19 and 21. From 0 with a limit of 100, all 21 bytes
    // go; with a limit of 8, the first two lines fit exactly; with 7, only the first line, 5
    // bytes, fits.
    EXPECT_EQ(ConsoleWriteEnd(held, 0, 100), held.size());
    EXPECT_EQ(ConsoleWriteEnd(held, 0, 8), 8);    // "aaaa\nbb\n" fits exactly
    EXPECT_EQ(ConsoleWriteEnd(held, 0, 7), 5);    // "bb\n" would not
    // A line longer than the limit, the 11 bytes from 8 to 19, is written whole and alone rather
    // than split.
    EXPECT_EQ(ConsoleWriteEnd(held, 8, 4), 19);   // a longer line goes whole, alone
    EXPECT_EQ(ConsoleWriteEnd(held, 19, 4), 21);  // the rest fits
    // Starting at 10, inside the long line, the write runs to that line's end at 19, even past the
    // limit.
    EXPECT_EQ(ConsoleWriteEnd(held, 10, 4), 19);  // after a partial write: to its line end
}

TEST(ConsoleJson, ReplyTimesFromTheEchoLayer) {
    ReplyRecord record;
    record.size = 64;
    record.time = 0;  // shown as "<1"
    record.ttl = 128;
    EchoReply reply;
    reply.roundTripMicros = 412;
    // A fixed offset of 3600 s gives the +01:00 suffix, and the 250 ms appear in the time text.
    const QDateTime at(QDate(2026, 3, 1), QTime(9, 5, 7, 250), QTimeZone(3600));
    const QJsonObject o = ReplyObject(7, at, "10.0.0.1", "a\x1b[2Jb", record, reply);
    EXPECT_EQ(o["time"], "2026-03-01T09:05:07.250+01:00");
    EXPECT_EQ(o["rtt_us"], 412);
    // 412 µs gives 0 whole milliseconds, taken from the echo layer's microseconds and not from the
    // record.
    EXPECT_EQ(o["rtt_ms"], 0);
    EXPECT_EQ(o["ttl"], 128);
    EXPECT_EQ(o["title"], QStringLiteral("a\x1b[2Jb"));  // JSON escaping alone carries it
}

// Every character of a text value, control characters of C0 and C1, DEL and the line and
// paragraph separators included, comes back from a JSON reader as it was; a name's bytes that
// were not UTF-8 stay the "\xNN" text they were made. The line itself holds no raw line break.
TEST(ConsoleJson, EveryCharacterRoundTripsThroughAJsonReader) {
    // The backslash sequences are literal text that stands for bytes which were not UTF-8. The
    // loop then adds every code point from 0 to 0x9F, covering all C0 and C1 controls and DEL.
    QString text = QStringLiteral("回覆 inv\\xFF\\xFEutf \u2028\u2029");
    for (char16_t c = 0; c < 0xA0; ++c)
        text += QChar(c);
    const QJsonObject o = ReplyObject(1, QDateTime::currentDateTime(), JsonText(text),
                                      JsonText(text), ReplyRecord(), EchoReply());
    const QByteArray line = QJsonDocument(o).toJson(QJsonDocument::Compact);
    // Compact output escapes control characters, so the line can go to a line-based stream as it
    // is.
    EXPECT_FALSE(line.contains('\n') || line.contains('\r') || line.contains('\x1b'));
    QJsonParseError error;
    const QJsonObject read = QJsonDocument::fromJson(line, &error).object();
    ASSERT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
    // Both the target and the title fields read back equal to the input text.
    EXPECT_EQ(read["target"].toString(), text);
    EXPECT_EQ(read["title"].toString(), text);
}

}  // namespace
}  // namespace sondrel
