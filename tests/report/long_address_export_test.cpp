#include "engine/echo.h"
#include "report/ping_export.h"
#include "report/report_export.h"
#include "report/scan_export.h"
#include "report/summary_report.h"
#include "report_fixture.h"

namespace sondrel::testing {
namespace {

const QString Full = QStringLiteral("fd77:ffff:ffff:ffff:ffff:ffff:ffff:ffff");  // 39
const QString Longest =
    QStringLiteral("ffff:ffff:ffff:ffff:ffff:ffff:255.255.255.255%abcdefghijklmno");  // 61

// An IPv4 target beside a 61-character IPv6 one and a host name that resolved to IPv6.
void MixedTargets(RunRig& rig) {
    rig.target("127.0.0.1", "127.0.0.1", QStringLiteral("本机"));
    rig.target(Longest, Longest, "");
    rig.target(Full, "lab-host / " + Full, QStringLiteral("实验"));
    rig.probe(At(10, 0, 1), "127.0.0.1", 3, 64);
    rig.probe(At(10, 0, 2), Longest, -1, 0, 32, 11010);
    rig.probe(At(10, 0, 3), Full, 5, 63);
}

// The text export names every target and writes every reply line with the whole address; the
// IPv4 lines are those of any IPv4 run.
TEST(LongAddressExport, TheTextExportCarriesTheWholeAddresses) {
    RunRig rig;
    MixedTargets(rig);
    StampFormatter stamps = FixedStamps();
    const QStringList lines = PingTextLines(rig.run(), stamps);
    for (const QString& line :
         {QStringLiteral("侦测  本机 - 127.0.0.1:"),
          QStringLiteral("1. 2024-03-05 10:00:01   回覆 127.0.0.1  bytes=32  时间=3ms  TTL=64  ok"),
          QStringLiteral("侦测  ") + Longest + ':',
          QStringLiteral("1. 2024-03-05 10:00:02   回覆 ") + Longest +
              QStringLiteral("  bytes=32  请求超时。"),
          QStringLiteral("侦测  实验 - lab-host / ") + Full + ':',
          QStringLiteral("1. 2024-03-05 10:00:03   回覆 ") + Full +
              QStringLiteral("  bytes=32  时间=5ms  TTL=63  ok")})
        EXPECT_TRUE(lines.contains(line)) << line.toStdString();
}

// The CSV rows carry the address as one field; its colons need no quotes.
TEST(LongAddressExport, TheCsvRowsCarryTheAddressAsOneField) {
    RunRig rig;
    MixedTargets(rig);
    StampFormatter stamps = FixedStamps();
    const QStringList lines = PingCsvLines(rig.run(), stamps);
    EXPECT_TRUE(lines.contains("1.,2024,03,05,10,00,02," + Longest + QStringLiteral(",,32,,0,") +
                               EchoStatusText(EchoStatus::TimedOut)));
    EXPECT_TRUE(lines.contains("1.,2024,03,05,10,00,03,lab-host / " + Full +
                               QStringLiteral(",实验,32,5,63,ip 成功")));
}

// The summary report heads each target with its whole address.
TEST(LongAddressExport, TheSummaryReportNamesTheWholeAddress) {
    RunRig rig;
    MixedTargets(rig);
    StampFormatter stamps = FixedStamps();
    const SummaryReport report = BuildPeriodReport(rig.run(), 1, stamps);
    const QStringList lines = ReportTextLines(report, rig.targets);
    EXPECT_TRUE(lines.contains(QStringLiteral("IP: 127.0.0.1 - 本机")));
    EXPECT_TRUE(lines.contains(QStringLiteral("IP: ") + Longest + QStringLiteral(" - ")));
    EXPECT_TRUE(
        lines.contains(QStringLiteral("IP: lab-host / ") + Full + QStringLiteral(" - 实验")));
}

// The scan export, text and CSV, writes each scanned IPv6 address whole and unquoted.
TEST(LongAddressExport, TheScanExportCarriesTheWholeAddress) {
    const ScanTable table{{Full, "1", "lab-host", "00-1A-2B-3C-4D-5E", "64"},
                          {"fd77:2::9", ScanNoAnswer, "", "", ""}};
    const QStringList titles{QStringLiteral("甲"), QStringLiteral("乙")};
    const ScanExportData data{table, "2", "1", "1", titles};
    for (const ExportFormat format : {ExportFormat::Text, ExportFormat::Csv}) {
        const QStringList lines = ScanExportLines(data, "2024-03-05 10:00:00", format);
        EXPECT_TRUE(
            lines.contains("1," + Full + QStringLiteral(",1,lab-host,00-1A-2B-3C-4D-5E,64,甲")))
            << lines.join('|').toStdString();
        EXPECT_TRUE(lines.contains("1,fd77:2::9," + ScanNoAnswer + QStringLiteral(",,,,乙")))
            << lines.join('|').toStdString();
    }
}

}  // namespace
}  // namespace sondrel::testing
