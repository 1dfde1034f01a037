#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QStandardPaths>

#include "fake_file_dialogs.h"
#include "report/csv_fields.h"
#include "report/ping_export.h"
#include "report/report_export.h"
#include "report/scan_export.h"
#include "report/summary_report.h"
#include "report/trace_export.h"
#include "report_fixture.h"
#include "support/recording_prompts.h"

namespace sondrel::testing {
namespace {

using Rows = QList<QStringList>;

const QString CalcCsv = QStringLiteral("csv:Text - txt - csv (StarCalc):44,34,76,1");

// The rows of a CSV file as Python's csv module (an RFC 4180 reader) reads them, a leading
// byte-order mark dropped. Empty when Python is missing (`ok` false).
Rows ReadCsvRows(const QString& path, bool* ok) {
    QProcess python;
    python.start(QStringLiteral("python3"),
                 {QStringLiteral("-c"),
                  QStringLiteral("import csv, json, sys\n"
                                 "with open(sys.argv[1], newline='', "
                                 "encoding='utf-8-sig') as f:\n"
                                 "    print(json.dumps(list(csv.reader(f))))"),
                  path});
    *ok = python.waitForStarted() && python.waitForFinished(60000) && python.exitCode() == 0;
    Rows rows;
    for (const QJsonValue row : QJsonDocument::fromJson(python.readAllStandardOutput()).array()) {
        QStringList fields;
        for (const QJsonValue field : row.toArray())
            fields << field.toString();
        rows << fields;
    }
    return rows;
}

// LibreOffice Calc converts the CSV files as its import dialog would with `options` (the CSV
// filter's tokens) into `format` files in `out`. False, with a test failure, when it fails;
// the test is skipped where LibreOffice is missing.
bool ConvertWithCalc(const QStringList& files, const QString& options, const QString& format,
                     const QString& out) {
    const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    if (soffice.isEmpty()) {
        [] {
            GTEST_SKIP() << "LibreOffice (soffice) is not installed: apt-get install "
                            "libreoffice-calc-nogui";
        }();
        return false;
    }
    QTemporaryDir home;
    QProcess calc;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home.path());
    calc.setProcessEnvironment(env);
    calc.start(
        soffice,
        QStringList{QStringLiteral("-env:UserInstallation=file://") + home.path() + "/profile",
                    QStringLiteral("--headless"), "--infilter=CSV:" + options,
                    QStringLiteral("--convert-to"), format, QStringLiteral("--outdir"), out} +
            files);
    EXPECT_TRUE(calc.waitForFinished(180000));
    EXPECT_EQ(calc.exitCode(), 0) << calc.readAllStandardError().toStdString();
    return calc.exitCode() == 0;
}

QByteArray FileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A field holding a quote, a comma or a line break is quoted with its quotes doubled; any
// other field is left as it is.
TEST(CsvFields, QuotedOnlyWhereTheyNeedIt) {
    EXPECT_EQ(CsvField(QStringLiteral("本机 (a)")), QStringLiteral("本机 (a)"));
    EXPECT_EQ(CsvField(QString()), QString());
    EXPECT_EQ(CsvField(QStringLiteral("\"甲\"")), QStringLiteral("\"\"\"甲\"\"\""));
    EXPECT_EQ(CsvField(QStringLiteral("10:00:01, +03")), QStringLiteral("\"10:00:01, +03\""));
    EXPECT_EQ(CsvField(QStringLiteral("a\r\nb")), QStringLiteral("\"a\r\nb\""));
    EXPECT_EQ(CsvRow({"1", "a,b", "", "c"}), QStringLiteral("1,\"a,b\",,c"));
}

// A field a spreadsheet could take for a formula gets a leading "'" before it is quoted; a
// plain number, negative ones included, stays the number it is.
TEST(CsvFields, AFieldThatCouldBeAFormulaStaysText) {
    const QList<std::pair<QString, QString>> cases{
        {"=1+1", "'=1+1"},
        {"+1", "'+1"},
        {"-1+2", "'-1+2"},
        {"@SUM(A1)", "'@SUM(A1)"},
        {"\t=1", "'\t=1"},
        {"\r=1", "\"'\r=1\""},
        {"=HYPERLINK(\"x\";\"y\")", "\"'=HYPERLINK(\"\"x\"\";\"\"y\"\")\""},
        {"------", "'------"},
        {"-", "'-"},
        {"-1", "-1"},
        {"-12.50", "-12.50"},
        {"-1.", "'-1."},
        {"1=1", "1=1"},
        {"(=3*3)", "(=3*3)"},
    };
    for (const auto& [text, field] : cases)
        EXPECT_EQ(CsvField(text), field) << text.toStdString();
}

// The CSV exports of a run whose title begins with a quote and holds a comma, and a report in
// a locale whose long time format holds a comma (be_BY): an RFC 4180 reader finds the texts
// whole and every row with its number of fields. The files open with the byte-order mark.
class CsvExportTest : public ::testing::Test {
  protected:
    void SetUp() override {
        rig.target("127.0.0.1", "127.0.0.1", Title);
        rig.target("127.0.0.2", "localhost / 127.0.0.2", "");
        rig.probe(At(10, 0, 1), "127.0.0.1", 3, 64);
        rig.probe(At(10, 0, 2), "127.0.0.2", -1, 0, 32, 11010);
        rig.probe(At(10, 7, 3), "127.0.0.1", 0, 64);
        rig.probe(At(10, 7, 4), "127.0.0.2", 5, 63);
    }
    QString exportPing() {
        dialogs.format = ExportFormat::Csv;
        dialogs.savePath = dir.filePath(QStringLiteral("ping.csv"));
        ExportPingResults(frame, rig.run(), ExportFormat::Csv);
        return dialogs.savePath;
    }
    QString exportReport() {
        StampFormatter belarusian{QLocale(QStringLiteral("be_BY"))};
        report = BuildPeriodReport(rig.run(), 5, belarusian);
        dialogs.savePath = dir.filePath(QStringLiteral("report.csv"));
        ExportReport(frame, &report, rig.targets, true, QString(), ExportFormat::Csv);
        return dialogs.savePath;
    }

    static inline const QString Title = QStringLiteral("\"引号\" 标题, 逗号");
    static inline const QStringList PingHeader{"号",
                                               "年",
                                               "月",
                                               "日",
                                               "小时",
                                               "分钟",
                                               "秒",
                                               "IP",
                                               "主机",
                                               "发送缓冲大小 （字节）",
                                               "时间 （毫秒）",
                                               "TTL",
                                               "状态"};
    QTemporaryDir dir;
    RunRig rig;
    SummaryReport report;
    RecordingPrompts prompts;
    FakeFileDialogs dialogs;
    ExportFrame frame{prompts, dialogs, {}};
};

TEST_F(CsvExportTest, AnRfc4180ReaderFindsTheFieldsWhole) {
    const QString ping = exportPing();
    const QString reported = exportReport();
    EXPECT_TRUE(
        FileBytes(ping).startsWith(Utf8ByteOrderMark + QStringLiteral("侦测测试，").toUtf8()));
    EXPECT_TRUE(FileBytes(reported).startsWith(Utf8ByteOrderMark + QByteArray("\xe4\xbe\xa6")));
    bool ok = false;
    const Rows pingRows = ReadCsvRows(ping, &ok);
    if (!ok)
        GTEST_SKIP() << "python3 is not installed: no RFC 4180 reader";
    const qsizetype header = pingRows.indexOf(PingHeader);
    ASSERT_GT(header, 0);
    EXPECT_EQ(pingRows.at(header + 1).size(), 13);
    EXPECT_EQ(pingRows.at(header + 1).at(8), Title);
    EXPECT_EQ(pingRows.at(header + 2).at(8), Title);
    EXPECT_EQ(pingRows.at(header + 4).at(7), QStringLiteral("localhost / 127.0.0.2"));

    const Rows reportRows = ReadCsvRows(reported, &ok);
    ASSERT_GE(reportRows.size(), 5);
    EXPECT_EQ(reportRows.at(2), QStringList{QStringLiteral("IP: 127.0.0.1 - ") + Title});
    const ReportGroup& first = report.targets.at(0).at(0);
    ASSERT_TRUE(first.fromDateTime.contains(QLatin1Char(','))) << first.fromDateTime.toStdString();
    EXPECT_EQ(reportRows.at(4), (QStringList{first.fromDateTime, first.toDateTime, "64", "1", "0",
                                             "3", first.lossRateText}));
    for (const QStringList& row : reportRows)
        EXPECT_TRUE(row.size() <= 1 || row.size() == 7) << row.join('|').toStdString();
}

// The scan export's CSV file quotes a host name with a comma; its text file stays as it was.
TEST_F(CsvExportTest, TheScanExportQuotesOnlyInItsCsvFile) {
    const ScanTable table{{"127.0.0.1", "1", "a,b", "00-1A-2B-3C-4D-5E", "64"}};
    const QStringList titles{Title};
    const ScanExportData data{table, "1", "1", "0", titles};
    const QStringList text = ScanExportLines(data, "2024-03-05 10:00:00");
    EXPECT_TRUE(text.contains(QStringLiteral("1,127.0.0.1,1,a,b,00-1A-2B-3C-4D-5E,64,") + Title));
    dialogs.format = ExportFormat::Csv;
    dialogs.savePath = dir.filePath(QStringLiteral("scan.csv"));
    ExportScanResults(frame, data, ExportFormat::Csv, At(9, 7, 0));
    ASSERT_TRUE(FileBytes(dialogs.savePath).startsWith(Utf8ByteOrderMark));
    bool ok = false;
    const Rows rows = ReadCsvRows(dialogs.savePath, &ok);
    if (!ok)
        GTEST_SKIP() << "python3 is not installed: no RFC 4180 reader";
    EXPECT_TRUE(
        rows.contains(QStringList{"1", "127.0.0.1", "1", "a,b", "00-1A-2B-3C-4D-5E", "64", Title}));
}

// LibreOffice Calc imports the CSV exports as UTF-8, as its import dialog offers, and reads
// back the Chinese header and the titles; no stray mark is left in the first cell.
TEST_F(CsvExportTest, LibreOfficeReadsTheChineseTexts) {
    const QString ping = exportPing();
    const QString reported = exportReport();
    QTemporaryDir home;
    if (!ConvertWithCalc({ping, reported}, QStringLiteral("44,34,76,1"), CalcCsv,
                         home.filePath(QStringLiteral("out"))))
        return;
    bool ok = false;
    const Rows pingRows = ReadCsvRows(home.filePath(QStringLiteral("out/ping.csv")), &ok);
    if (!ok)
        GTEST_SKIP() << "python3 is not installed: no RFC 4180 reader";
    ASSERT_FALSE(pingRows.isEmpty());
    EXPECT_TRUE(pingRows.at(0).at(0).startsWith(QStringLiteral("侦测测试，")))
        << pingRows.at(0).at(0).toStdString();
    const qsizetype header = pingRows.indexOf(PingHeader);
    ASSERT_GT(header, 0);
    EXPECT_EQ(pingRows.at(header + 1).value(8), Title);
    const Rows reportRows = ReadCsvRows(home.filePath(QStringLiteral("out/report.csv")), &ok);
    ASSERT_GE(reportRows.size(), 3);
    EXPECT_EQ(reportRows.at(0).value(0), QStringLiteral("侦测测试报告"));
    EXPECT_EQ(reportRows.at(1).value(0), QStringLiteral("检测时间从"));
    EXPECT_EQ(reportRows.at(2).value(0), QStringLiteral("IP: 127.0.0.1 - ") + Title);
}

// IPv6 addresses in the CSV export: LibreOffice Calc reads each as one text cell, exactly as
// written, however many colons it has and with its zone.
TEST_F(CsvExportTest, LibreOfficeReadsAnIpv6AddressAsOneCell) {
    const QStringList addresses{"fd77:ffff:ffff:ffff:ffff:ffff:ffff:ffff", "fe80::1%eth0",
                                "fd77:1::2", "::1"};
    rig = RunRig();
    for (const QString& address : addresses) {
        rig.target(address, address, Title);
        rig.probe(At(11, 0, 0), address, 2, 64);
    }
    const QString ping = exportPing();
    QTemporaryDir home;
    if (!ConvertWithCalc({ping}, QStringLiteral("44,34,76,1"), CalcCsv,
                         home.filePath(QStringLiteral("out"))))
        return;
    bool ok = false;
    const Rows rows = ReadCsvRows(home.filePath(QStringLiteral("out/ping.csv")), &ok);
    if (!ok)
        GTEST_SKIP() << "python3 is not installed: no RFC 4180 reader";
    QStringList read;  // the IP cell of every reply row (Calc reads "1." as the number 1)
    for (const QStringList& row : rows)
        if (row.size() == 13 && row.at(1) == QStringLiteral("2024"))
            read << row.at(7);
    EXPECT_EQ(read, addresses);
}

// Titles, a group member's label and names that a spreadsheet would take for formulas, in every
// CSV export (ping, report, scan, trace): LibreOffice, evaluating formulas as its import dialog
// offers, finds no formula cell in any of them and shows each text as written.
TEST_F(CsvExportTest, LibreOfficeFindsNoFormulaInAnyExport) {
    const QStringList hostile{"=1+1", "=HYPERLINK(\"http://x.invalid/?q\";\"click\")", "+2+2",
                              "-3+3", "@SUM(4)"};
    rig = RunRig();
    ExpandTargetEntry(rig.targets, QStringLiteral("B组,127.0.0.9 (=3*3)"), {});
    rig.probe(At(11, 0, 0), "127.0.0.9", 2, 64);
    for (const QString& title : hostile) {
        rig.target("127.0.0.1", title + " / 127.0.0.1", title);
        rig.probe(At(11, 0, 1), "127.0.0.1", 2, 64);
    }
    ASSERT_EQ(rig.targets.targetTitle().first(), QStringLiteral("=3*3"));
    const ScanTable table{{"127.0.0.1", "1", hostile[1], "", "64"},
                          {"127.0.0.2", "无效", "", "", ""}};
    const ScanExportData data{table, "2", "1", "1", hostile};
    std::vector<TraceRecord> traces(1);
    traces[0].lines = QStringList{"=1+1"} + hostile;
    traces[0].lineCount = qint32(hostile.size());
    dialogs.format = ExportFormat::Csv;
    QStringList files{exportPing(), exportReport()};
    dialogs.savePath = files.emplace_back(dir.filePath(QStringLiteral("scan.csv")));
    ExportScanResults(frame, data, ExportFormat::Csv, At(9, 7, 0));
    dialogs.savePath = files.emplace_back(dir.filePath(QStringLiteral("trace.csv")));
    ExportTraceResults(frame, traces, true, ExportFormat::Csv);

    QTemporaryDir out;
    // The thirteenth token asks Calc to evaluate formulas.
    if (!ConvertWithCalc(files, QStringLiteral("44,34,76,1,,0,false,true,false,false,false,,true"),
                         QStringLiteral("fods"), out.path()))
        return;
    // The report puts the titles after "IP: ", never at a cell's start.
    for (const QString name : {"ping", "report", "scan", "trace"}) {
        const QString sheet = QString::fromUtf8(FileBytes(out.filePath(name + ".fods")));
        ASSERT_FALSE(sheet.isEmpty()) << name.toStdString();
        EXPECT_FALSE(sheet.contains(QStringLiteral("table:formula="))) << name.toStdString();
        EXPECT_EQ(sheet.contains(QStringLiteral(">'=1+1<")) ||
                      sheet.contains(QStringLiteral(">&apos;=1+1<")),
                  name != QStringLiteral("report"))
            << name.toStdString();
    }
}

}  // namespace
}  // namespace sondrel::testing
