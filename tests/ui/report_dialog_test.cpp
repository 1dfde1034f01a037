#include <QAction>
#include <QComboBox>
#include <QFontDatabase>
#include <QLineEdit>
#include <QListWidget>
#include <QPrinter>
#include <QProcess>
#include <QRadioButton>

#include "app/ui/export_commands.h"
#include "app/ui/main_menu.h"
#include "engine/ping_test.h"
#include "report/fake_file_dialogs.h"
#include "report/report_export.h"
#include "report/report_fixture.h"
#include "report/ui/dialog_rpt.h"
#include "window_driver.h"

namespace sondrel {
namespace {

using testing::ClickOn;
using testing::FakeFileDialogs;
using testing::SendKey;
using testing::TypeKeys;
using testing::WhenModal;

// DialogRpt in the main window, after ping tests to loopback whose dialogs the test answers.
class ReportDialogTest : public testing::WindowTest {
  protected:
    void SetUp() override {
        open();
        commands = window->findChild<ExportCommands*>();
        ASSERT_NE(commands, nullptr);
        commands->setFileDialogs(&files);
        window->parameters().setText(ParameterBox::Times, "2");
    }
    void pingTest(const QString& target) {
        find<QLineEdit>(QStringLiteral("TextPing"))->clear();
        typeTarget(target);
        testing::PressReturn(find(QStringLiteral("TextPing")));
        clock.runUntilIdle();
        ASSERT_FALSE(window->runState().activityBusy());
        prompts.clear();
    }
    // Opens the dialog from the menu and runs `act` in it while it is shown.
    void inDialog(const std::function<void(DialogRpt*)>& act) {
        WhenModal([&act](QDialog* shown) {
            act(qobject_cast<DialogRpt*>(shown));
            shown->reject();
        });
        window->findChild<MainMenu*>()->action(QStringLiteral("mnuReport"))->trigger();
    }
    static void press(DialogRpt* dialog, const char* name) {
        ClickOn(dialog->findChild<QAbstractButton*>(QString::fromLatin1(name)));
    }

    QTemporaryDir out;
    FakeFileDialogs files;
    ExportCommands* commands = nullptr;
};

// A report built for one run is not written, nor printed, under the names of the next run.
TEST_F(ReportDialogTest, ANewRunDiscardsTheBuiltReport) {
    pingTest(QStringLiteral("127.0.0.1"));
    files.savePath = out.filePath(QStringLiteral("first.txt"));
    inDialog([](DialogRpt* dialog) {
        press(dialog, "CommandBUild");
        press(dialog, "CommandExport");
    });
    ASSERT_TRUE(QFile::exists(files.savePath));
    prompts.clear();

    pingTest(QStringLiteral("127.0.0.2"));
    files.savePath = out.filePath(QStringLiteral("stale.txt"));
    bool printerAsked = false;
    commands->reportDialog()->setPrinterChooser([&printerAsked](QPrinter&) {
        printerAsked = true;
        return false;
    });
    inDialog([](DialogRpt* dialog) {
        press(dialog, "CommandExport");
        press(dialog, "CommandPrint");
    });
    const QString notBuilt = NoReportBuiltError + QStringLiteral("    ");
    EXPECT_EQ(prompts.texts(), (QStringList{notBuilt, notBuilt}));
    EXPECT_FALSE(QFile::exists(files.savePath));
    EXPECT_FALSE(printerAsked);

    // Built again, the report is the new run's.
    prompts.clear();
    inDialog([](DialogRpt* dialog) {
        press(dialog, "CommandBUild");
        press(dialog, "CommandExport");
    });
    ASSERT_TRUE(QFile::exists(files.savePath));
    const QStringList written = ReadTextLines(files.savePath);
    EXPECT_TRUE(written.contains(QStringLiteral("IP: 127.0.0.2 - ")))
        << written.join('\n').toStdString();
    EXPECT_FALSE(written.contains(QStringLiteral("IP: 127.0.0.1 - ")));
}

// The period box takes typed text as it is and is put right only when the typing is over: when
// the focus leaves it, or at a build.
TEST_F(ReportDialogTest, ThePeriodBoxIsSettledWhenTheTypingIsOver) {
    pingTest(QStringLiteral("127.0.0.1"));
    QStringList seen;
    inDialog([&seen](DialogRpt* dialog) {
        QApplication::setActiveWindow(dialog);  // focus moves only in the active window
        auto* combo = dialog->findChild<QComboBox*>(QStringLiteral("ComboGroupBy"));
        QLineEdit* box = combo->lineEdit();
        box->setFocus(Qt::MouseFocusReason);
        box->selectAll();
        SendKey(box, Qt::Key_Backspace, QStringLiteral("\b"));
        TypeKeys(box, QStringLiteral("5"));
        seen << box->text();  // "5", not "15"
        box->selectAll();
        TypeKeys(box, QStringLiteral("30"));
        seen << box->text();
        box->selectAll();
        TypeKeys(box, QStringLiteral("-5"));
        seen << box->text();
        dialog->findChild<QListWidget*>(QStringLiteral("List1_0"))->setFocus(Qt::TabFocusReason);
        seen << box->text();  // the focus left: a period below 1 becomes 1
        box->setFocus(Qt::MouseFocusReason);
        box->selectAll();
        TypeKeys(box, QStringLiteral("0"));
        seen << box->text();
        press(dialog, "CommandBUild");
        seen << box->text() << QString::number(combo->count());
    });
    EXPECT_EQ(seen, (QStringList{"5", "30", "-5", "1", "0", "1", "68"}));
    ASSERT_TRUE(commands->reportDialog()->report().has_value());
    EXPECT_EQ(commands->reportDialog()->report()->targets.at(0).size(), 1u);
}

// After the records wrapped the report is built from the minutes, over every probe of the run,
// and a period under a minute is refused.
TEST_F(ReportDialogTest, AfterTheRecordsWrappedTheReportCoversTheWholeRun) {
    window->parameters().setText(ParameterBox::Times, "101");
    window->parameters().setText(ParameterBox::RepIP, "1000");
    pingTest(QStringLiteral("127.0.0.1"));
    ASSERT_GT(window->pingTest().records().firstProbe(), 0);
    QStringList rows;
    inDialog([&rows](DialogRpt* dialog) {
        QApplication::setActiveWindow(dialog);  // activation sets the period box
        QLineEdit* box = dialog->findChild<QComboBox*>(QStringLiteral("ComboGroupBy"))->lineEdit();
        box->setText(QStringLiteral("0.5"));
        press(dialog, "CommandBUild");
        box->setText(QStringLiteral("1"));
        press(dialog, "CommandBUild");
        for (int i = 0; i < 3; ++i)
            rows << dialog->findChild<QListWidget*>(QStringLiteral("List1_0"))->item(i)->text();
    });
    EXPECT_EQ(prompts.texts(), QStringList{MinuteFloorMessage});
    EXPECT_EQ(rows.first(), WholeRunReportNote);
    qint64 sent = 0;
    for (const ReportGroup& g : commands->reportDialog()->report()->targets.at(0))
        sent += g.sent;
    EXPECT_EQ(sent, 101000);
}

// The printed report's text layer reads back as the characters printed: the CJK faces draw
// some ideographs with the glyphs of the Kangxi radicals (U+2F00 on), which a PDF maps back to
// the radicals unless the face has none.
TEST(ReportPrint, ThePdfTextIsTheTextPrinted) {
    if (!QFontDatabase::hasFamily(QStringLiteral("Droid Sans Fallback")))
        GTEST_SKIP() << "no CJK face without radicals: apt-get install fonts-droid-fallback";
    QTemporaryDir dir;
    testing::RecordingPrompts prompts;
    FakeFileDialogs files;
    ExportFrame frame(prompts, files, {});
    testing::RunRig rig;
    const QString title = QStringLiteral("一日大小人工");
    rig.target("127.0.0.1", "127.0.0.1", title);
    rig.probe(testing::At(10, 0, 1), "127.0.0.1", 3, 64, 32);
    rig.probe(testing::At(10, 0, 2), "127.0.0.1", 4, 64, 64);
    DialogRpt dialog({[&rig] { return rig.run(); }, frame});
    dialog.findChild<QRadioButton*>(QStringLiteral("Option1_1"))->setChecked(true);
    dialog.BuildReport();
    QPrinter printer;
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(dir.filePath(QStringLiteral("report.pdf")));
    dialog.printOn(printer);
    ASSERT_TRUE(prompts.shown.isEmpty()) << prompts.texts().join('|').toStdString();

    QProcess text;
    text.start(QStringLiteral("pdftotext"),
               {QStringLiteral("-layout"), printer.outputFileName(), QStringLiteral("-")});
    if (!text.waitForStarted())
        GTEST_SKIP() << "pdftotext is not installed";
    ASSERT_TRUE(text.waitForFinished(30000));
    const QString read = QString::fromUtf8(text.readAllStandardOutput());
    for (const QString& shown : {QStringLiteral("日期 时间"), QStringLiteral("缓冲大小"),
                                 QStringLiteral("IP: 127.0.0.1 - ") + title})
        EXPECT_TRUE(read.contains(shown)) << shown.toStdString() << "\n" << read.toStdString();
    for (QChar c : read)
        EXPECT_FALSE(c.unicode() >= 0x2E80 && c.unicode() <= 0x2FDF)
            << "radical U+" << QString::number(c.unicode(), 16).toStdString();
}

}  // namespace
}  // namespace sondrel
