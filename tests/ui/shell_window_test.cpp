/*
 * Drives the main window through the WindowTest harness to check the help dialog, the fonts of its
 * pages, copying the shown pane to the clipboard, and where the product web page is looked for.
 * The fixture's helpers reach the help dialog by its object name, so they work only after the help
 * menu action has created it. The help tests all go through that action, while the last test calls
 * ProductWebAddressIn on a temporary folder with no window at all.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFontInfo>
#include <QLabel>
#include <QTemporaryDir>
#include <string>
#include <vector>

#include "app/product_page.h"
#include "app/ui/dialog_help.h"
#include "window_driver.h"

namespace sondrel {
namespace {

class ShellWindowTest : public testing::WindowTest {
  protected:
    // Null until the mnuHowto action has run; counter() and click() dereference it unchecked.
    DialogHelp* help() { return window->findChild<DialogHelp*>("DialogHelp"); }
    QString counter() { return help()->findChild<QLabel*>("Label1")->text(); }
    // A button of the help window (the main window has a `Command1` of its own).
    void click(const char* name) { help()->findChild<QAbstractButton*>(name)->click(); }
};

// The help window keeps its page between showings and pages only within 1 to 9.
TEST_F(ShellWindowTest, HelpOpensOnPageOneAndKeepsItsPage) {
    open();
    find<QAction>("mnuHowto")->trigger();
    ASSERT_NE(help(), nullptr);
    EXPECT_TRUE(help()->isVisible());
    EXPECT_FALSE(help()->isModal());
    EXPECT_EQ(counter(), "1 of 9");
    EXPECT_TRUE(help()->findChild<QWidget*>("PictureFirst_1")->isVisible());
    // Previous on the first page changes nothing.
    click("CommandPre");
    EXPECT_EQ(help()->page(), 1);
    // Three steps from page 1 land on page 4.
    for (int i = 0; i < 3; ++i)
        click("CommandNext");
    EXPECT_EQ(counter(), "4 of 9");
    EXPECT_TRUE(help()->findChild<QWidget*>("PictureScan_3")->isVisible());
    EXPECT_FALSE(help()->findChild<QWidget*>("PictureFirst_1")->isVisible());
    // Command1 hides the help window; Command12 on the main window shows it again, still on the
    // page it had.
    click("Command1");
    EXPECT_FALSE(help()->isVisible());
    button("Command12")->click();
    EXPECT_EQ(counter(), "4 of 9");
    // Eight steps from page 4 would pass 9, so the counter stops at the last page.
    for (int i = 0; i < 8; ++i)
        click("CommandNext");
    EXPECT_EQ(help()->page(), 9);
    EXPECT_EQ(counter(), "9 of 9");
    // The page 9 note sits inside PicturePing_2, so a pane's suffix is not its page number.
    auto* note = help()->findChild<QLabel*>("Text1_20");
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(note->text(), QStringLiteral("注： 要执行长时间测试或附表测试，"));
    EXPECT_EQ(note->parentWidget()->objectName(), "PicturePing_2");
    EXPECT_EQ(help()->findChild<QLabel*>("Text1_21")->text(),
              QStringLiteral("请禁用计算机休眠模式。"));
}

// A global rather than a capture, because qInstallMessageHandler takes a plain function pointer
// and the lambda must capture nothing.
std::vector<std::string> fontWarnings;

// Each page's heading is larger than its text, and building the pages raises no font warning.
TEST_F(ShellWindowTest, HelpHeadingsAreLargerThanTheirText) {
    open();
    fontWarnings.clear();
    // The handler is in place only around the trigger, so only messages raised while the help
    // pages are built are collected, and the previous handler comes back right after.
    const QtMessageHandler before =
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& text) {
            if (text.startsWith("QFont"))
                fontWarnings.push_back(text.toStdString());
        });
    find<QAction>("mnuHowto")->trigger();
    qInstallMessageHandler(before);
    // gtest evaluates the streamed message only on failure, so front() is never reached on an
    // empty vector.
    EXPECT_TRUE(fontWarnings.empty()) << fontWarnings.front();
    for (const char* page : {"PictureFirst_1", "PictureDatabase_8"}) {
        const QList<QLabel*> labels = help()->findChild<QWidget*>(page)->findChildren<QLabel*>();
        ASSERT_GE(labels.size(), 2);
        // The first two QLabel children of a page are taken as its heading and its text, in the
        // order findChildren returns them.
        const QFont heading = labels[0]->font();
        const QFont text = labels[1]->font();
        EXPECT_TRUE(heading.bold());
        // QFontInfo gives the resolved pixel size, so a 14 px heading over 12 px text fails and 15
        // px passes.
        EXPECT_GT(QFontInfo(heading).pixelSize(), QFontInfo(text).pixelSize() + 2) << page;
    }
}

// The picture of the shown pane at the pane's own size; no pane shown, an empty clipboard.
TEST_F(ShellWindowTest, CopyPutsTheShownPaneOnTheClipboard) {
    open();
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->setText("before");
    button("Command2")->click();
    QWidget* pane = find("Picture2");
    // Compared with contentsRect, so the pane's frame is not part of the picture.
    EXPECT_EQ(clipboard->pixmap().size(), pane->contentsRect().size());
    // After the copy the focus is back in the target box.
    EXPECT_TRUE(find("Text402")->hasFocus());
    pane->hide();
    QWidget* scanPane = find("Picture3");
    scanPane->show();
    find<QAction>("mnuCopy")->trigger();
    EXPECT_EQ(clipboard->pixmap().size(), scanPane->contentsRect().size());
    scanPane->hide();
    find<QAction>("mnuCopy")->trigger();
    EXPECT_TRUE(clipboard->pixmap().isNull());
}

// A sondrel.html beside the program folder wins; without one the address falls back to
// ../share/doc/sondrel/sondrel.html. An empty file is enough, as only its existence counts.
TEST(ProductPage, TheHelpPageBesideTheProgramElseTheInstalledOne) {
    QTemporaryDir folder;
    ASSERT_TRUE(QDir().mkpath(folder.path() + "/bin"));
    EXPECT_EQ(ProductWebAddressIn(folder.path() + "/bin").toLocalFile(),
              folder.path() + "/share/doc/sondrel/sondrel.html");
    QFile page(folder.path() + "/bin/sondrel.html");
    ASSERT_TRUE(page.open(QIODevice::WriteOnly));
    page.close();
    EXPECT_EQ(ProductWebAddressIn(folder.path() + "/bin").toLocalFile(), page.fileName());
}

}  // namespace
}  // namespace sondrel
