/*
 * Runs the program in console mode against loopback with --export and --report, rebuilds the run
 * from the result logs it wrote, and checks that each written file equals what the report builders
 * produce from that rebuilt run. In ConsoleExportRun, reload() must follow run(): it fills logged,
 * records and targets, and results() then packs these for PingTextLines, PingCsvLines,
 * BuildPeriodReport and BuildSizeReport. Refused option sets must end with status 2 before any
 * probe or file is written. ParseConsoleExports is also tested directly, including whether its two
 * paths reach one file.
 */
#include "app/cli/exports.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "common/text_file.h"
#include "engine/icmp_echo.h"
#include "engine/result_log.h"
#include "engine/result_log_reload.h"
#include "report/csv_fields.h"
#include "report/ping_export.h"
#include "report/report_export.h"
#include "report/summary_report.h"
#include "support/file_size_limit.h"
#include "support/program_sandbox.h"
#include "support/qt_printers.h"

namespace sondrel {
namespace {

// Runs the real program in console mode with folders of its own and a list file it wrote;
// probes go to loopback only.
class ConsoleExportRun : public testing::ProgramRun {
  protected:
    // Every export and report path lives in the test's own temporary folder, so a run writes
    // nothing elsewhere and the folder can be checked for stray files.
    QString file(const QString& name) const { return out.filePath(name); }
    // The lines of a file; a CSV file must open with the byte-order mark, a text file must not.
    static QStringList lines(const QString& path) {
        // A file that cannot be opened yields one line that no export writes, so the comparison
        // fails with a readable difference instead of an empty list.
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            return {QStringLiteral("<missing>")};
        QByteArray bytes = f.readAll();
        // The suffix is compared without case, so size.TXT counts as text and a.Csv as CSV.
        const bool csv = path.endsWith(QStringLiteral(".csv"), Qt::CaseInsensitive);
        EXPECT_EQ(bytes.startsWith(Utf8ByteOrderMark), csv) << path.toStdString();
        if (csv)
            bytes.remove(0, Utf8ByteOrderMark.size());
        QStringList read = QString::fromUtf8(bytes).split(QStringLiteral("\r\n"));
        // Lines end with CRLF, so splitting leaves an empty element after the final line end;
        // dropping it leaves just the written lines.
        read.removeLast();  // after the last line end
        return read;
    }
    // The run the program made, rebuilt from its result logs.
    void reload() {
        // The run log gives the header, the per-probe records and the statistics; the target table
        // is read for exactly the header's target count, and an empty return from ReloadTargets
        // means it found no error.
        ASSERT_TRUE(ReadRunLog(dataFolder() + RunLogFileName, logged));
        ASSERT_TRUE(
            ReloadTargets(dataFolder() + TargetTableFileName, logged.header.targetCount, targets)
                .isEmpty());
        // The records are moved out of logged, so later code reads only logged's header, stats and
        // first probe, never logged.records.
        records.adopt(std::move(logged.records), logged.firstProbe);
    }
    RunResults results() const {
        // The repeat count is raised to at least 1, so a header holding 0 never reaches the
        // builders as zero repeats.
        return {records, logged.stats, targets, std::max(logged.header.repeatPerIP, 1)};
    }

    QTemporaryDir out;
    ReloadedRun logged;
    ReplyRecords records;
    ExpandedTargets targets;
};

TEST_F(ConsoleExportRun, TextExportAndCsvReportHoldTheRunAsTheWindowWouldWriteIt) {
    requireEcho();
    // The file starts with other content; the exact comparison below, which has no "old" line,
    // shows that the export replaced it.
    WriteTextFileAtomically(file("ping.txt"), {"old"}, nullptr);  // replaced
    // Three trials with two repeats per IP give six replies; --group-by 5 makes the report use
    // five-minute periods.
    const Result r = run({"--console", "127.0.0.1;10;32;500;3;2", "--export", file("ping.txt"),
                          "--report", file("report.csv"), "--group-by", "5"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    // Fifteen lines: one heading, six reply lines and eight summary lines.
    ASSERT_EQ(r.out.size(), 1 + 6 + 8);  // heading, six replies, summary
    reload();
    const QStringList text = lines(file("ping.txt"));
    StampFormatter stamps;
    EXPECT_EQ(text, PingTextLines(results(), stamps));
    // Six detail lines under the one target, numbered from 1.
    const qsizetype first = text.indexOf(QStringLiteral("侦测  127.0.0.1:")) + 2;
    ASSERT_GT(first, 1);
    // Detail lines start two lines after the heading and are numbered 1. to 6.; a line of two
    // spaces follows the sixth.
    for (int i = 0; i < 6; ++i)
        EXPECT_TRUE(text.value(first + i).startsWith(QString::number(i + 1) + ". "))
            << text.value(first + i).toStdString();
    EXPECT_EQ(text.value(first + 6), QStringLiteral("  "));

    const QStringList csv = lines(file("report.csv"));
    // The report is rebuilt with the same five-minute grouping and the same StampFormatter, so its
    // period boundaries and time stamps match the program's.
    const SummaryReport report = BuildPeriodReport(results(), 5, stamps);
    EXPECT_EQ(csv, ReportCsvLines(report, targets));
    EXPECT_EQ(csv.value(0), QStringLiteral("侦测测试报告"));
    EXPECT_EQ(csv.value(2), QStringLiteral("IP: 127.0.0.1 - "));
    // One period of five minutes holds all six replies.
    EXPECT_TRUE(csv.value(4).contains(QStringLiteral(",64,6,0,"))) << csv.value(4).toStdString();
    EXPECT_TRUE(csv.value(4).endsWith(QStringLiteral(",0.00 %  "))) << csv.value(4).toStdString();
}

TEST_F(ConsoleExportRun, CsvExportAndTextReportBySize) {
    requireEcho();
    // Two trials with one repeat; --group-by size picks the report built by packet size instead of
    // by period.
    const Result r = run({"--console", "127.0.0.1;10;32;500;2;1", "--report", file("size.TXT"),
                          "--group-by", "size", "--export", file("ping.csv")});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    reload();
    StampFormatter stamps;
    const QStringList csv = lines(file("ping.csv"));
    EXPECT_EQ(csv, PingCsvLines(results(), stamps));
    // Detail rows start with a one-digit number, a dot and a comma, so exactly two such rows means
    // one row per reply.
    EXPECT_EQ(csv.filter(QRegularExpression(QStringLiteral("^\\d\\.,"))).size(), 2);
    const QStringList text = lines(file("size.TXT"));
    EXPECT_EQ(text, ReportTextLines(BuildSizeReport(results(), stamps), targets));
    EXPECT_EQ(text.value(2), QString(123, QLatin1Char('-')));
    // The size row holds 32, then two sent and none lost, separated by tabs.
    EXPECT_TRUE(text.value(6).contains(QStringLiteral("\t32      \t64\t2\t0\t")))
        << text.value(6).toStdString();
}

// A file that cannot be written after the run: the summary stands, the reason is on stderr,
// the old file is untouched and the status is 2.
TEST_F(ConsoleExportRun, AnUnwritableFileEndsWithStatusTwo) {
    requireEcho();
    WriteTextFileAtomically(file("ping.txt"), {"old"}, nullptr);
    Result r;
    {
        // The run log (header and three lines) fits; the export does not.
        testing::FileSizeLimit limit(400);
        ASSERT_TRUE(limit.active());
        r = run({"--console", "127.0.0.1;10;32;500;3;1", "--export", file("ping.txt")});
    }
    EXPECT_EQ(r.exitCode, 2) << r.err.toStdString();
    // The console output is still complete: heading, three replies and eight summary lines.
    EXPECT_EQ(r.out.size(), 1 + 3 + 8);
    EXPECT_TRUE(r.err.contains(QStringLiteral("    exp 侦测 to txt"))) << r.err.toStdString();
    // The earlier file keeps its single line, so the failed export did not replace it.
    EXPECT_EQ(lines(file("ping.txt")), QStringList{"old"});
}

TEST_F(ConsoleExportRun, RefusedOptionsExitTwoWithUsageBeforeAnyProbe) {
    const QString text = "127.0.0.1;10;32;500;1;1";
    // The link is made to r.txt before r.txt exists, so the refusal cannot depend on the file
    // being present.
    QTemporaryDir links;  // a report file that is a link to the export file
    const QString link = links.filePath("r.csv");
    ASSERT_TRUE(QFile::link(file("r.txt"), link));
    // In turn: a zero period, a non-number, a missing period, a period without a report, an
    // unknown format, a folder that does not exist, a second export, one path for both files, a
    // link to the export file, and an unknown option.
    const QList<QStringList> refused{{"--report", file("r.txt"), "--group-by", "0"},
                                     {"--report", file("r.txt"), "--group-by", "ten"},
                                     {"--report", file("r.txt"), "--group-by"},
                                     {"--group-by", "5"},
                                     {"--export", file("r.pdf")},
                                     {"--export", file("missing/r.txt")},
                                     {"--export", file("r.txt"), "--export", file("s.txt")},
                                     {"--export", file("r.txt"), "--report", file("r.txt")},
                                     {"--export", file("r.txt"), "--report", link},
                                     {"--exports", file("r.txt")}};
    for (const QStringList& options : refused) {
        const Result r = run(QStringList{"--console", text} + options);
        EXPECT_EQ(r.exitCode, 2) << options.join(' ').toStdString();
        EXPECT_TRUE(r.err.contains("Usage: sondrel")) << options.join(' ').toStdString();
        EXPECT_TRUE(r.out.isEmpty());
    }
    // No run log and an empty output folder show that every refusal came before any probe and
    // before any file was written.
    EXPECT_FALSE(QFile::exists(dataFolder() + RunLogFileName));
    EXPECT_TRUE(QDir(out.path()).entryList(QDir::Files).isEmpty());
    // The usage text must name both options together with their argument forms.
    const Result help = run({"--help"});
    EXPECT_TRUE(help.out.join('\n').contains("--export FILE"));
    EXPECT_TRUE(help.out.join('\n').contains("--group-by MINUTES|size"));
}

TEST(ConsoleExportOptions, ReadTheFilesAndTheGrouping) {
    QTemporaryDir dir;
    // The same ConsoleExports is reused across calls; any() being false after the call with no
    // options shows that parsing keeps no path from the earlier call.
    ConsoleExports read;
    QString reason;
    ASSERT_TRUE(ParseConsoleExports({"--report", dir.filePath("a.Csv")}, &read, &reason));
    EXPECT_EQ(read.reportPath, dir.filePath("a.Csv"));
    // Without --group-by the period stays 0 and bySize stays false.
    EXPECT_EQ(read.period, 0);
    EXPECT_FALSE(read.bySize);
    ASSERT_TRUE(ParseConsoleExports(
        {"--group-by", "90", "--report", dir.filePath("a.txt"), "--export", dir.filePath("b.csv")},
        &read, &reason));
    EXPECT_EQ(read.period, 90);
    EXPECT_EQ(read.exportPath, dir.filePath("b.csv"));
    ASSERT_TRUE(ParseConsoleExports({}, &read, &reason));
    EXPECT_FALSE(read.any());
    // A folder is refused as a report path, and so are signed periods, with a plus sign or a minus
    // sign.
    EXPECT_FALSE(ParseConsoleExports({"--report", dir.path()}, &read, &reason));
    EXPECT_FALSE(ParseConsoleExports({"--report", dir.filePath("a.txt"), "--group-by", "+5"}, &read,
                                     &reason));
    EXPECT_FALSE(ParseConsoleExports({"--report", dir.filePath("a.txt"), "--group-by", "-5"}, &read,
                                     &reason));
    // reason holds the message of the last refused call, the -5 period, and that message names the
    // option first.
    EXPECT_TRUE(reason.startsWith("--group-by")) << reason.toStdString();
}

// --export and --report must name two files, however the paths reach them: a link (also one
// whose file is yet to be written), a hard link, a way round through "..".
TEST(ConsoleExportOptions, TheTwoFilesAreComparedByIdentity) {
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkdir("sub"));
    const QString ping = dir.filePath("ping.txt");
    // Each check accepts the same-file message as the only reason, so a refusal for any other
    // cause also fails the test.
    const auto parsed = [&ping](const QString& report) {
        ConsoleExports read;
        QString reason;
        const bool ok = ParseConsoleExports({"--export", ping, "--report", report}, &read, &reason);
        EXPECT_TRUE(ok || reason == "--export and --report name the same file")
            << reason.toStdString();
        return ok;
    };
    ASSERT_TRUE(QFile::link(ping, dir.filePath("dangling.csv")));
    // The link dangles while ping.txt is absent, yet it still resolves to the export path and is
    // refused.
    EXPECT_FALSE(parsed(dir.filePath("dangling.csv")));  // ping.txt does not exist yet
    EXPECT_FALSE(parsed(dir.filePath("sub/../ping.txt")));
    // A file of the same name in another folder is a different file, so it is accepted.
    EXPECT_TRUE(parsed(dir.filePath("sub/ping.txt")));

    // Once ping.txt exists, a symbolic link, a hard link made with link(2) and the formerly
    // dangling link all name it and are refused; a new name is still accepted.
    ASSERT_TRUE(WriteTextFileAtomically(ping, {"old"}, nullptr));
    ASSERT_TRUE(QFile::link(ping, dir.filePath("sub/link.csv")));
    ASSERT_EQ(::link(QFile::encodeName(ping).constData(),
                     QFile::encodeName(dir.filePath("hard.txt")).constData()),
              0);
    EXPECT_FALSE(parsed(dir.filePath("sub/link.csv")));
    EXPECT_FALSE(parsed(dir.filePath("hard.txt")));
    EXPECT_FALSE(parsed(dir.filePath("dangling.csv")));
    EXPECT_TRUE(parsed(dir.filePath("other.csv")));
}

}  // namespace
}  // namespace sondrel
