/*
 * Runs the program in console mode with --chart through the ProgramRun sandbox, checks the
 * pictures it writes, and tests the option's parser. Pictures go to the temporary folder `out`.
 * Runs that need replies call requireEcho() first, and the headless runs take away the display, so
 * the program must draw offscreen by itself.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtEndian>

#include "app/cli/exports.h"
#include "support/file_size_limit.h"
#include "support/program_sandbox.h"

namespace sondrel {
namespace {

// The program's console run drawing its chart offscreen; probes go to loopback only.
class ConsoleChartRun : public testing::ProgramRun {
  protected:
    QString file(const QString& name) const { return out.filePath(name); }
    // An empty array when the file cannot be opened, so later checks fail rather than crash.
    static QByteArray bytes(const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Without a display: the program must draw offscreen by itself.
    Result runHeadless(const QStringList& arguments) {
        return run(arguments, false, environmentWithoutDisplay());
    }

    QTemporaryDir out;
};

TEST_F(ConsoleChartRun, ThePngAndTheSvgOfARunHoldItsTargetAndAxes) {
    requireEcho();
    const Result png =
        runHeadless({"--console", "127.0.0.1;10;32;500;5;1", "--chart", file("run.PNG")});
    ASSERT_EQ(png.exitCode, 0) << png.err.toStdString();
    const QByteArray image = bytes(file("run.PNG"));
    // The standard eight-byte PNG signature. The IHDR chunk's big-endian width and height follow
    // at bytes 16 and 20: 1200 by 700.
    ASSERT_TRUE(image.startsWith("\x89PNG\r\n\x1a\n"));
    EXPECT_EQ(qFromBigEndian<quint32>(image.constData() + 16), 1200u);
    EXPECT_EQ(qFromBigEndian<quint32>(image.constData() + 20), 700u);
    EXPECT_GT(image.size(), 5000);  // lines, labels and legend: far more than a blank page

    const Result svg =
        runHeadless({"--console", "127.0.0.1;10;32;500;5;1", "--chart", file("run.svg")});
    ASSERT_EQ(svg.exitCode, 0) << svg.err.toStdString();
    const QString text = QString::fromUtf8(bytes(file("run.svg")));
    EXPECT_TRUE(text.startsWith(QStringLiteral("<?xml"))) << text.left(80).toStdString();
    // Each text is preceded by ">" so it matches element content rather than an attribute. The
    // trailing "<" shows the loss label ends there.
    for (const QString& shown : {QStringLiteral("127.0.0.1  丢失 0.0%<"),
                                 QStringLiteral("往返时间 (毫秒)"), QStringLiteral("时间")})
        EXPECT_TRUE(text.contains(QStringLiteral(">") + shown)) << shown.toStdString();
    // Loopback round trips of tens of µs fill the height: the axis counts in µs steps.
    EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral(">\\d+\\.\\d{2,3}<"))))
        << text.toStdString();
}

TEST_F(ConsoleChartRun, WithAReportTheChartIsTheReports) {
    requireEcho();
    // With a report grouped by size, the chart draws the report, loss rate against buffer size,
    // and the JSON output gains a chart record.
    const Result r = runHeadless({"--console", "127.0.0.1;10;32;500;3;1", "--report", file("r.txt"),
                                  "--group-by", "size", "--chart", file("r.svg"), "--json"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QString text = QString::fromUtf8(bytes(file("r.svg")));
    EXPECT_TRUE(text.contains(QStringLiteral(">丢失率 (%)")));
    EXPECT_TRUE(text.contains(QStringLiteral(">缓冲大小 (字节)")));
    EXPECT_TRUE(text.contains(QStringLiteral(">127.0.0.1<")));
    EXPECT_TRUE(text.contains(QStringLiteral(">丢失率<")));
    EXPECT_TRUE(r.out.join('\n').contains(QStringLiteral("\"type\":\"chart\"")))
        << r.out.join('\n').toStdString();
}

TEST_F(ConsoleChartRun, AChartThatCannotBeWrittenGivesStatusTwo) {
    // Refused before any probe: a folder that does not exist, an ending that is no picture.
    for (const QString& path : {file("none/run.png"), file("run.jpg")}) {
        const Result r = run({"--console", "127.0.0.1;10;32;500;1;1", "--chart", path});
        EXPECT_EQ(r.exitCode, 2) << path.toStdString();
        EXPECT_TRUE(r.err.contains(QStringLiteral("--chart"))) << r.err.toStdString();
        EXPECT_TRUE(r.out.isEmpty());
    }
    // A trace run with --chart is refused too.
    EXPECT_EQ(run({"--trace", "127.0.0.1;1;;100;0", "--chart", file("t.png")}).exitCode, 2);
    // A disk too full for the picture after the run.
    requireEcho();
    Result full;
    {
        // The 400-byte limit lasts only for this scope. The picture cannot be written, so the run
        // ends with status 2, the error names the file, and no partial file is left behind.
        testing::FileSizeLimit limit(400);
        ASSERT_TRUE(limit.active());
        full = run({"--console", "127.0.0.1;10;32;500;3;1", "--chart", file("run.png")});
    }
    EXPECT_EQ(full.exitCode, 2) << full.err.toStdString();
    EXPECT_TRUE(full.err.contains(file("run.png"))) << full.err.toStdString();
    EXPECT_FALSE(QFile::exists(file("run.png")));
}

TEST(ConsoleChartOptions, TheChartIsReadOnceAndMustBeAPicture) {
    QTemporaryDir dir;
    ConsoleExports read;
    QString reason;
    // The option is read once. A second --chart is refused as given twice, and so is a folder
    // path. ConsoleChartAsked looks for the option itself, not the word "chart" inside a value.
    ASSERT_TRUE(ParseConsoleExports({"--chart", dir.filePath("a.svg")}, &read, &reason));
    EXPECT_EQ(read.chartPath, dir.filePath("a.svg"));
    EXPECT_TRUE(read.any());
    EXPECT_FALSE(ParseConsoleExports(
        {"--chart", dir.filePath("a.svg"), "--chart", dir.filePath("b.png")}, &read, &reason));
    EXPECT_TRUE(reason.contains(QStringLiteral("given twice")));
    EXPECT_FALSE(ParseConsoleExports({"--chart", dir.path()}, &read, &reason));
    EXPECT_TRUE(ConsoleChartAsked({"--export", "x.txt", "--chart", "y.png"}));
    EXPECT_FALSE(ConsoleChartAsked({"--export", "chart.txt"}));
}

}  // namespace
}  // namespace sondrel
