/*
 * Drives each export through ExportFrame with recorded prompts and fake file dialogs, then checks
 * what the dialogs were asked, what was written, which messages appeared and what the next dialog
 * starts in. The fixture keeps the last export folder in a member that the frame reads and stores
 * through two closures, so a test can seed it and check it. Further tests cover the scan export's
 * text against a golden file and the choice of the dialogs' start folder.
 */
#include "report/export_frame.h"

#include <sys/stat.h>
#include <QStandardPaths>

#include "fake_file_dialogs.h"
#include "report/csv_fields.h"
#include "report/list_copies.h"
#include "report/ping_export.h"
#include "report/result_exports.h"
#include "report/scan_export.h"
#include "report/trace_export.h"
#include "report_fixture.h"
#include "support/recording_prompts.h"

namespace sondrel::testing {
namespace {

class ExportFrameTest : public ::testing::Test {
  protected:
    // A file that cannot be opened reads as "<missing>", so it never matches expected content, not
    // even empty content.
    QByteArray read(const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }

    QTemporaryDir dir;
    QString folder;  // LastExportFolder
    RecordingPrompts prompts;
    FakeFileDialogs dialogs;
    // The third argument is the getter and setter of the last export folder, both bound to
    // `folder`.
    ExportFrame frame{
        prompts, dialogs, {[this] { return folder; }, [this](const QString& f) { folder = f; }}};
    RunRig rig;
};

TEST_F(ExportFrameTest, APingExportAsksWritesAndReports) {
    ThreeTargets(rig);
    // The path comes back padded with spaces and a CRLF, yet the file lands at dir/ping.txt, so
    // the export trims what the dialog returns.
    dialogs.savePath = QStringLiteral("  ") + dir.filePath(QStringLiteral("ping.txt")) + "\r\n";
    ExportPingResults(frame, rig.run(), ExportFormat::Text);
    // The dialog's arguments are recorded four per call: caption, start folder, suggested name and
    // extension; the second export's folder and extension are therefore at 5 and 7.
    EXPECT_EQ(dialogs.asked,
              (QStringList{QStringLiteral("侦测 测试结果将导出到此文件"), DesktopFolder(),
                           QStringLiteral("侦测_测试_日志_03051000"), "txt"}));
    StampFormatter system;
    EXPECT_EQ(read(dir.filePath("ping.txt")), Written(PingTextLines(rig.run(), system)));
    // The folder of the saved file is kept with a trailing slash and becomes the next dialog's
    // start folder.
    EXPECT_EQ(folder, dir.path() + "/");
    ASSERT_EQ(prompts.shown.size(), 1);
    EXPECT_EQ(prompts.shown[0].text,
              QStringLiteral("侦测 测试结果已导出到文件：\r\n\r\n") + dir.filePath("ping.txt"));
    EXPECT_EQ(prompts.shown[0].title, QStringLiteral("保存文件"));
    // The next dialog opens in the folder of the last one.
    ExportPingResults(frame, rig.run(), ExportFormat::Csv);
    EXPECT_EQ(dialogs.asked.at(5), dir.path() + "/");
    EXPECT_EQ(dialogs.asked.at(7), "csv");
}

TEST_F(ExportFrameTest, NoRecordsNoDialog) {
    rig.target("127.0.0.1", "127.0.0.1", "");
    // A target with no probe records has nothing to export: an information prompt appears and no
    // dialog opens.
    ExportPingResults(frame, rig.run(), ExportFormat::Csv);
    EXPECT_TRUE(dialogs.asked.isEmpty());
    EXPECT_EQ(prompts.texts(), QStringList{NoExportDataMessage});
    EXPECT_EQ(prompts.shown[0].icon, MessageIcon::Information);
}

TEST_F(ExportFrameTest, AnExistingFileIsReplacedOnlyAfterYes) {
    ThreeTargets(rig);
    const QString path = dir.filePath(QStringLiteral("ping.csv"));
    WriteTextFileAtomically(path, {"old"}, nullptr);
    dialogs.savePath = path;
    // Declining the overwrite question leaves the old file; WriteTextFileAtomically ends its lines
    // with CRLF.
    prompts.answer = false;
    ExportPingResults(frame, rig.run(), ExportFormat::Csv);
    EXPECT_EQ(read(path), "old\r\n");
    ASSERT_EQ(prompts.shown.size(), 1);
    EXPECT_EQ(prompts.shown[0].text, OverwriteQuestion);
    EXPECT_EQ(prompts.shown[0].title, QStringLiteral("信息"));
    prompts.answer = true;
    ExportPingResults(frame, rig.run(), ExportFormat::Csv);
    // After yes the file is rewritten as CSV, beginning with the byte-order mark and the header
    // text.
    EXPECT_TRUE(read(path).startsWith(Utf8ByteOrderMark + QStringLiteral("侦测测试，").toUtf8()));
}

// Files another user planted with mode 0666 in a shared folder: the export and the list copy
// replace them with files of a new file's mode (0666 less the umask 022), never the planted one.
TEST_F(ExportFrameTest, AReplacedFileNeverLendsItsModeToTheExport) {
    ThreeTargets(rig);
    const auto plant = [this](const QString& name) {
        const QString path = dir.filePath(name);
        WriteTextFileAtomically(path, {"planted"}, nullptr);
        EXPECT_EQ(::chmod(QFile::encodeName(path).constData(), 0666), 0);
        return path;
    };
    const auto mode = [](const QString& path) {
        struct stat info {};
        EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
        return info.st_mode & 07777;
    };
    const QString list = dir.filePath(QStringLiteral("list.txt"));
    WriteTextFileAtomically(list, {"A本机,127.0.0.1"}, nullptr);
    ListCopies copies(frame, {list, {}}, {list, {}}, [] { return QDateTime(); });
    prompts.answer = true;  // replace the planted file
    // With umask 022 a new file gets 0666 & ~022 = 0644; the planted files are chmodded to 0666
    // after their creation, so keeping one would show here as 0666.
    const mode_t saved = ::umask(022);
    const QStringList written{plant("ping.csv"), plant("ping.txt"), plant("copy.txt")};
    dialogs.savePath = written[0];
    ExportPingResults(frame, rig.run(), ExportFormat::Csv);
    dialogs.savePath = written[1];
    ExportPingResults(frame, rig.run(), ExportFormat::Text);
    dialogs.savePath = written[2];
    // The list copy goes through the same frame and dialogs, so it saves to written[2] and answers
    // the overwrite question with the same yes.
    copies.ExportTargetList();
    ::umask(saved);
    for (const QString& path : written) {
        EXPECT_NE(read(path), "planted\r\n") << path.toStdString();
        EXPECT_EQ(mode(path), 0644u) << path.toStdString();
    }
}

TEST_F(ExportFrameTest, AFailedWriteKeepsTheOldFileAndNamesTheExport) {
    // Root ignores a folder's write permission, so the write would not fail.
    if (::geteuid() == 0)
        GTEST_SKIP() << "root writes into read-only folders";
    ThreeTargets(rig);
    const QString sub = dir.filePath(QStringLiteral("locked"));
    QDir().mkpath(sub);
    const QString path = sub + QStringLiteral("/ping.txt");
    WriteTextFileAtomically(path, {"old"}, nullptr);
    ::chmod(QFile::encodeName(sub).constData(), 0555);
    dialogs.savePath = path;
    prompts.answer = true;
    ExportPingResults(frame, rig.run(), ExportFormat::Text);
    ::chmod(QFile::encodeName(sub).constData(), 0755);
    EXPECT_EQ(read(path), "old\r\n");
    // The first prompt is the overwrite question, the second the failure message ending with the
    // export's name.
    ASSERT_EQ(prompts.shown.size(), 2);
    EXPECT_TRUE(prompts.shown[1].text.endsWith(QStringLiteral("    exp 侦测 to txt")));
}

// Root may write anywhere: a path whose folder is a file fails for everybody.
TEST_F(ExportFrameTest, AWriteIntoAMissingFolderFailsWithTheReason) {
    ThreeTargets(rig);
    dialogs.savePath = dir.filePath(QStringLiteral("no/such/folder/ping.csv"));
    ExportPingResults(frame, rig.run(), ExportFormat::Csv);
    ASSERT_EQ(prompts.shown.size(), 1);
    EXPECT_TRUE(prompts.shown[0].text.endsWith(QStringLiteral("    exp 侦测 to csv")));
    // Longer than the suffix: the reason for the failure comes before it.
    EXPECT_GT(prompts.shown[0].text.size(), QStringLiteral("    exp 侦测 to csv").size());
    EXPECT_EQ(prompts.shown[0].icon, MessageIcon::None);
}

TEST_F(ExportFrameTest, CancelledDialogsWriteNothingAndSayNothing) {
    ThreeTargets(rig);
    // No save path is set, so the dialog counts as cancelled: nothing is written and no prompt is
    // shown.
    ExportPingResults(frame, rig.run(), ExportFormat::Text);
    EXPECT_TRUE(prompts.shown.isEmpty());
    ResultExports exports(frame);
    int runs = 0;
    exports.setExporter(ExportSource::Ping, [&runs](ExportFormat) { ++runs; });
    // A reset format stands for a cancelled format choice, so the ping exporter is not run.
    dialogs.format.reset();
    exports.ExportResults(ExportSource::Ping);
    dialogs.format = ExportFormat::Csv;
    exports.ExportResults(ExportSource::Scan);  // no exporter yet: nothing happens
    EXPECT_EQ(runs, 0);
    exports.ExportResults(ExportSource::Ping);
    EXPECT_EQ(runs, 1);
}

TEST_F(ExportFrameTest, TheTraceExportMatchesTheGoldenFileAndWaitsForTheEnd) {
    std::vector<TraceRecord> records(2);
    records[0].startTime = QStringLiteral("2024/03/05 10:00:01");
    records[0].lineCount = 2;
    records[0].lines =
        QStringList{QStringLiteral("(1） 路由跟踪127.0.0.1最多30 hops"),
                    QStringLiteral("  1    <1 毫秒    <1 毫秒    <1 毫秒  127.0.0.1"),
                    QStringLiteral("跟踪完成。"), QStringLiteral("beyond the count")};
    records[1].lineCount = 1;
    records[1].lines = QStringList{QStringLiteral("(2） 路由跟踪127.0.0.2最多30 hops"),
                                   QStringLiteral("请求超时。")};
    EXPECT_EQ(Written(TraceExportLines(records)), Golden("trace.txt"));
    // With false the export stops at the no-data message and opens no dialog.
    ExportTraceResults(frame, records, false, ExportFormat::Text);
    EXPECT_EQ(prompts.texts(), QStringList{NoTraceDataMessage});
    dialogs.savePath = dir.filePath(QStringLiteral("trace.csv"));
    ExportTraceResults(frame, records, true, ExportFormat::Csv);
    // The suggested name is taken from the first record's start time.
    EXPECT_EQ(dialogs.asked.at(2), QStringLiteral("追踪_日志_2024030510000"));
    // The CSV file holds the same lines after the byte-order mark.
    EXPECT_EQ(read(dialogs.savePath), Utf8ByteOrderMark + Golden("trace.txt"));
}

TEST_F(ExportFrameTest, OpenResultFileUsesTheDesktopHandler) {
    folder = dir.path() + "/";
    // No open path is set, so the dialog counts as cancelled and nothing is opened.
    frame.OpenResultFile();
    EXPECT_TRUE(dialogs.opened.isEmpty());
    dialogs.openPath = dir.filePath(QStringLiteral("a.csv"));
    // The handler's error is shown as a prompt, followed by three spaces.
    dialogs.openError = QStringLiteral("没有应用程序");
    frame.OpenResultFile();
    EXPECT_EQ(dialogs.opened, QStringList{dir.filePath("a.csv")});
    EXPECT_EQ(prompts.texts(), QStringList{QStringLiteral("没有应用程序   ")});
    // FolderOfPath keeps everything up to and including the last slash, so a folder path comes
    // back unchanged.
    EXPECT_EQ(FolderOfPath(QStringLiteral("/a/b/c.txt")), QStringLiteral("/a/b/"));
    EXPECT_EQ(FolderOfPath(QStringLiteral("/a/b/")), QStringLiteral("/a/b/"));
}

}  // namespace
}  // namespace sondrel::testing

namespace sondrel {
namespace {

// One answering and two silent rows: each under its own heading, numbered from 1, with the
// title of its position; an empty table only says so.
TEST(ScanExport, AnsweringAndSilentRowsMatchTheGoldenFile) {
    using testing::At;
    using testing::Golden;
    using testing::Written;
    // ScanNoAnswer marks a silent row; the three rows give one answering and two silent counts.
    const ScanTable table{{"127.0.0.1", ScanNoAnswer, "", "", ""},
                          {"127.0.0.2", "1", "alpha", "00-1A-2B-3C-4D-5E", "64"},
                          {"127.0.0.3", ScanNoAnswer, "", "", ""}};
    const QStringList titles{"", "Lab (a)", "Lab (c)"};
    const ScanExportData data{table, "3", "1", "2", titles};
    EXPECT_EQ(Written(ScanExportLines(data, "2024-03-05 10:00:00")), Golden("scan.txt"));
    // The short stamp is the two-digit year, month, day, hour and minute, with no separators.
    EXPECT_EQ(ShortTimeStamp(At(9, 7, 0)), "2403050907");

    testing::RecordingPrompts prompts;
    testing::FakeFileDialogs dialogs;
    // This frame's folder closures ignore the folder: the export never gets as far as a dialog.
    ExportFrame frame(prompts, dialogs, {[] { return QString(); }, [](const QString&) {}});
    const ScanTable empty;
    // An empty table shows the no-scan-data message before any dialog.
    ExportScanResults(frame, {empty, "", "", "", titles}, ExportFormat::Text, At(9, 7, 0));
    EXPECT_EQ(prompts.texts(), QStringList{NoScanDataMessage});
    EXPECT_TRUE(dialogs.asked.isEmpty());
}

}  // namespace
}  // namespace sondrel

namespace sondrel {
namespace {

// The dialogs start on the desktop, or in the home folder when there is no desktop folder
// (a file dialog would fall back to the current folder instead).
TEST(ExportFolders, TheDesktopOrElseTheHomeFolder) {
    QTemporaryDir home;
    // HOME and XDG_CONFIG_HOME are saved here and put back at the end, so the change stays inside
    // this test.
    const QByteArray savedHome = qgetenv("HOME");
    const QByteArray savedConfig = qgetenv("XDG_CONFIG_HOME");
    qputenv("HOME", home.path().toUtf8());
    // The config folder does not exist, so no user-dirs file can name a desktop folder.
    qputenv("XDG_CONFIG_HOME", (home.path() + "/config").toUtf8());  // no user-dirs file
    // With no Desktop folder in the new home, the home folder itself is used, with a trailing
    // slash.
    EXPECT_EQ(DesktopFolder(), home.path() + "/");
    ASSERT_TRUE(QDir(home.path()).mkdir("Desktop"));
    EXPECT_EQ(DesktopFolder(), home.path() + "/Desktop/");
    qputenv("HOME", savedHome);
    if (savedConfig.isNull())
        qunsetenv("XDG_CONFIG_HOME");
    else
        qputenv("XDG_CONFIG_HOME", savedConfig);
}

}  // namespace
}  // namespace sondrel
