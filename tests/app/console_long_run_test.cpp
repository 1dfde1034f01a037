#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "engine/result_log.h"
#include "engine/result_log_reload.h"
#include "engine/run_chart.h"
#include "report/summary_report.h"
#include "support/program_sandbox.h"

namespace sondrel {
namespace {

class ConsoleLongRun : public testing::ProgramRun {};

// 150,000 probes to loopback, half as many again as the records hold: the report still covers
// every probe, and says that it was built from the minutes.
TEST_F(ConsoleLongRun, TheReportOfARunLongerThanItsRecordsCoversEveryProbe) {
    requireEcho();
    QTemporaryDir out;
    const QString path = out.filePath(QStringLiteral("report.txt"));
    const testing::ProgramOutcome r = runProgram(
        program(), {"--console", "127.0.0.1;1;32;500;150;1000", "--report", path}, 600000);
    ASSERT_TRUE(r.finished);
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(file(RunLogFileName).count('\n'), 150001);
    QFile report(path);
    ASSERT_TRUE(report.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(report.readAll()).split(QStringLiteral("\r\n"));
    ASSERT_GT(lines.size(), 4);
    EXPECT_EQ(lines[0], WholeRunReportNote);
    qint64 sent = 0;
    for (qsizetype i = 3; i < lines.size(); ++i)
        if (const QStringList fields = lines[i].split(QLatin1Char('\t')); fields.size() > 2)
            sent += fields[1].toLongLong();
    EXPECT_EQ(sent, 150000);

    // The run's chart, as the program draws it for --chart, spans the run from the log's first
    // probe to its last, and its legend counts every probe.
    ReloadedRun logged;
    ASSERT_TRUE(ReadRunLog(dataFolder() + RunLogFileName, logged));
    ReplyRecords records;
    records.adopt(std::move(logged.records), logged.firstProbe);
    ExpandedTargets targets;
    targets.items << ExpandedTarget{
        QStringLiteral("127.0.0.1"), QStringLiteral("127.0.0.1"), {}, {}};
    const RunChartData chart = BuildRunChart(
        {records, logged.stats, targets, logged.header.repeatPerIP, &logged.minutes}, 1200);
    const QList<QByteArray> log = file(RunLogFileName).trimmed().split('\n');
    const auto second = [](double ms) { return QDateTime::fromMSecsSinceEpoch(qint64(ms)); };
    EXPECT_EQ(second(chart.xMin), ParseRunLogLine(log.at(1).trimmed())->dateTime());
    EXPECT_EQ(second(chart.xMax).toSecsSinceEpoch(),
              ParseRunLogLine(log.last().trimmed())->dateTime().toSecsSinceEpoch());
    ASSERT_EQ(chart.series.size(), 1);
    EXPECT_EQ(chart.series[0].sent, 150000);
}

}  // namespace
}  // namespace sondrel
