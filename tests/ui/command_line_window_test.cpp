/*
 * Drives the main window with a semicolon-separated argument text of six fields (a target or list
 * positions, then one value per parameter box) and checks which boxes get set, which prompts
 * appear and how many probes the echo double records. Each test calls open() with the argument,
 * then ApplyCommandLine, then runs the test clock until idle so every queued probe is sent and the
 * run ends. The builder test closes the loop: the command built by the dialog is split by a real
 * shell, and the resulting argument is fed to a fresh window, which must set the same boxes and
 * probe the same target.
 */
#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>

#include "app/command_line.h"
#include "app/ui/dialog_command_line.h"
#include "common/run_state.h"
#include "window_driver.h"

namespace sondrel {
namespace {

using testing::ClickOn;
using testing::WindowTest;

// After the target the fields follow the order of boxes(); the fourth value 4 and the last value 2
// give the eight probes counted below.
const QString Valid = QStringLiteral("10.0.0.9;1000 毫秒;64  字节;900 毫秒;4;2");

class CommandLineWindow : public WindowTest {
  protected:
    // Returns the box's shown text, so comparisons include unit suffixes such as " 毫秒".
    QString box(ParameterBox which) const { return window->parameters().text(which); }
    // Kept in the same order as the argument's fields after the target, which lets the builder
    // test compare against the target plus boxes().join(';').
    QStringList boxes() const {
        return {box(ParameterBox::Interval), box(ParameterBox::Size), box(ParameterBox::TimeOut),
                box(ParameterBox::Times), box(ParameterBox::RepIP)};
    }
    // The argument text a shell hands the program for the built command.
    static QString argumentOf(const QString& built) {
        QProcess shell;
        // "set --" makes the shell split the built command by its own quoting rules; $1 is then
        // the program and $2 the single argument the program would receive. A failed start or an
        // empty output yields an empty string.
        shell.start("sh", {"-c", "set -- " + built + "\nprintf '%s' \"$2\""});
        shell.waitForFinished();
        return QString::fromUtf8(shell.readAllStandardOutput());
    }
};

TEST_F(CommandLineWindow, SixFieldsSetTheBoxesAndStartTheTest) {
    // open() only records the argument; nothing is set or started until ApplyCommandLine is
    // called.
    open(Valid);
    window->ApplyCommandLine();
    EXPECT_EQ(boxes(), QStringList({QStringLiteral("1000 毫秒"), QStringLiteral("64  字节"),
                                    QStringLiteral("900 毫秒"), "4", "2"}));
    EXPECT_EQ(find<QLineEdit>("TextPing")->text(), "10.0.0.9");
    EXPECT_TRUE(window->runState().activityBusy());
    clock.runUntilIdle();
    EXPECT_EQ(echo.sent.size(), 8);  // four rounds of two probes
    EXPECT_EQ(echo.sent[0].size, 64);
    EXPECT_EQ(echo.sent[0].timeout, 900);
    EXPECT_FALSE(window->runState().activityBusy());
    EXPECT_TRUE(prompts.shown.isEmpty()) << prompts.texts().join("|").toStdString();
    // The argument text is applied once.
    window->ApplyCommandLine();
    clock.runUntilIdle();
    EXPECT_EQ(echo.sent.size(), 8);
}

TEST_F(CommandLineWindow, NothingOrOneFieldIsIgnored) {
    // Empty text and a lone target are both too short to be an argument: no prompt, boxes
    // unchanged, target box left empty.
    for (const QString& text : {QString(), QStringLiteral("10.0.0.9")}) {
        open(text);
        const QStringList before = boxes();
        window->ApplyCommandLine();
        EXPECT_EQ(boxes(), before);
        EXPECT_FALSE(window->runState().activityBusy());
        EXPECT_EQ(find<QLineEdit>("TextPing")->text(), "");
    }
    EXPECT_TRUE(prompts.shown.isEmpty());
}

TEST_F(CommandLineWindow, WrongFieldCountIsIncorrectAndChangesNothing) {
    // Five fields instead of six: one critical prompt, and no box changes.
    open(QStringLiteral("10.0.0.9;1000 毫秒;64  字节;900 毫秒;4"));
    const QStringList before = boxes();
    window->ApplyCommandLine();
    ASSERT_EQ(prompts.shown.size(), 1);
    EXPECT_EQ(prompts.shown[0].text, QStringLiteral("命令行不正确。"));
    EXPECT_EQ(prompts.shown[0].icon, MessageIcon::Critical);
    EXPECT_EQ(boxes(), before);
    EXPECT_FALSE(window->runState().activityBusy());
}

TEST_F(CommandLineWindow, BadParametersShowTheirMessagesAndTheStartChecksDecide) {
    // A bad interval is reported and replaced by the default; the test still starts.
    open(QStringLiteral("10.0.0.9;abc;32  字节;500 毫秒;4;1"));
    // Only the interval is refused: its prompt comes first, the box falls back to 600 ms, and the
    // later fields still apply, so four rounds of one probe go out.
    window->ApplyCommandLine();
    EXPECT_EQ(prompts.texts(), QStringList({QStringLiteral("Inalid 测试时间间隔。")}));
    EXPECT_EQ(box(ParameterBox::Interval), QStringLiteral("600 毫秒"));
    EXPECT_EQ(box(ParameterBox::Times), "4");  // the later boxes are still set
    clock.runUntilIdle();
    EXPECT_EQ(echo.sent.size(), 4);

    // A number of tests the start check refuses: reported while set and at the start.
    prompts.clear();
    echo.sent.clear();
    open(QStringLiteral("10.0.0.9;1000 毫秒;32  字节;500 毫秒;0;1"));
    // A times value of 0 is reported once when the box is set and again by the start check, so the
    // same prompt appears twice and nothing is probed.
    window->ApplyCommandLine();
    EXPECT_EQ(prompts.texts(), QStringList({QStringLiteral("Inalid 试验次数。"),
                                            QStringLiteral("Inalid 试验次数。")}));
    clock.runUntilIdle();
    EXPECT_TRUE(echo.sent.isEmpty());
    EXPECT_FALSE(window->runState().activityBusy());
}

TEST_F(CommandLineWindow, NegativeListPositionIsALoadErrorAndNothingStarts) {
    // The first field here holds list positions between slashes; a negative one fails the load,
    // the message ends with the load tag, and nothing starts.
    open(QStringLiteral("/1/-2/;1000 毫秒;32  字节;500 毫秒;4;1"));
    window->ApplyCommandLine();
    ASSERT_EQ(prompts.shown.size(), 1);
    EXPECT_TRUE(prompts.shown[0].text.endsWith(QStringLiteral("   窗口_加载")));
    EXPECT_EQ(prompts.shown[0].icon, MessageIcon::Critical);
    EXPECT_FALSE(window->runState().activityBusy());
    EXPECT_TRUE(echo.sent.isEmpty());
}

// A target holding a control character: the six-field argument is refused before the manual
// box shows it, and a start from the manual box (typed or pasted) is refused with the invalid
// item message. Nothing is probed.
TEST_F(CommandLineWindow, ATargetWithAControlCharacterIsRefusedAndNothingIsProbed) {
    // The newline inside the first field makes the whole argument refused before the target box is
    // filled, so that box stays empty.
    open(QStringLiteral("::1\nFAKE 回覆 10.77.9.9;1000 毫秒;32  字节;500 毫秒;1;1"));
    window->ApplyCommandLine();
    EXPECT_EQ(find<QLineEdit>("TextPing")->text(), "");
    for (const QString& target : {QStringLiteral("127.0.0.1\r"), QStringLiteral("127.0.0.1\x1b[2J"),
                                  QStringLiteral("localhost\u0085")}) {
        find<QLineEdit>("TextPing")->setText(target);
        testing::PressReturn(find(QStringLiteral("TextPing")));
        clock.runUntilIdle();
    }
    // Each control character shows as "_" in the prompts; of "\x1b[2J" only the escape byte is
    // replaced. Only the first message carries the load tag, since the other three come from
    // starts in the manual box.
    EXPECT_EQ(prompts.texts(),
              QStringList({QStringLiteral(" IP 项无效'::1_FAKE 回覆 10.77.9.9'.      窗口_加载"),
                           QStringLiteral(" IP 项无效'127.0.0.1_'.   "),
                           QStringLiteral(" IP 项无效'127.0.0.1_[2J'.   "),
                           QStringLiteral(" IP 项无效'localhost_'.   ")}));
    EXPECT_TRUE(echo.sent.isEmpty());
    EXPECT_FALSE(window->runState().activityBusy());
}

TEST_F(CommandLineWindow, ListPositionsWithoutAListStartWithTheManualBox) {
    // No list is written, so positions 0 and 2 select nothing and the run probes the text already
    // typed in the manual box.
    open(QStringLiteral("/0//2/;1000 毫秒;32  字节;500 毫秒;4;1"));
    find<QLineEdit>("TextPing")->setText("10.0.0.3");
    window->ApplyCommandLine();
    clock.runUntilIdle();
    EXPECT_EQ(echo.sentAddresses(), QStringList({"10.0.0.3", "10.0.0.3", "10.0.0.3", "10.0.0.3"}));
}

// Entries chosen on the command line show in the summary as entries clicked in the list do.
TEST_F(CommandLineWindow, ListPositionsShowInTheSelectionSummary) {
    // Positions 1 and 2 pick the second and third entries, so positions count from zero; the box
    // shows the selection count and CheckReset is ticked as for a click in the list.
    writeList({"ALoopA,127.0.0.1", "ALoopB,127.0.0.2", "ALoopC,127.0.0.3"});
    open(QStringLiteral("/1/2/;1000 毫秒;32  字节;500 毫秒;1;1"));
    window->ApplyCommandLine();
    EXPECT_EQ(find<QLineEdit>("TextPing")->text(), QStringLiteral("己选定2项目"));
    EXPECT_TRUE(find<QAbstractButton>("CheckReset")->isChecked());
    clock.runUntilIdle();
    EXPECT_EQ(echo.sentAddresses(), QStringList({"127.0.0.2", "127.0.0.3"}));
}

TEST_F(CommandLineWindow, BuilderNeedsATarget) {
    open();
    // A target of spaces only counts as none: the builder prompts and no dialog is created.
    find<QLineEdit>("TextPing")->setText("   ");
    find<QAction>("mnuBuildCmdLine")->trigger();
    ASSERT_EQ(prompts.shown.size(), 1);
    EXPECT_EQ(prompts.shown[0].text, QStringLiteral("首先请选择或输入 IP 地址。"));
    EXPECT_EQ(prompts.shown[0].icon, MessageIcon::Critical);
    EXPECT_EQ(window->findChild<DialogCommandLine*>(), nullptr);
}

TEST_F(CommandLineWindow, BuiltCommandCopiesTheEditedTextAndStartsTheSameTest) {
    open();
    typeTarget(" 10.0.0.5 ");
    window->parameters().setText(ParameterBox::Times, "4");
    QString copied;
    bool stayedOpen = false;
    // trigger() blocks while the dialog is modal, so the checks run inside WhenModal: OK copies
    // the edited text and leaves the dialog open, Command1 closes it.
    testing::WhenModal([&](QDialog* dialog) {
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral(" Command Line Builder"));
        auto* text1 = dialog->findChild<QPlainTextEdit*>("Text1");
        text1->moveCursor(QTextCursor::End);
        testing::TypeKeys(text1, " #");
        ClickOn(dialog->findChild<QAbstractButton*>("OKButton"));
        copied = QGuiApplication::clipboard()->text();
        stayedOpen = dialog->isVisible();
        ClickOn(dialog->findChild<QAbstractButton*>("Command1"));
    });
    find<QAction>("mnuBuildCmdLine")->trigger();
    const QString built = window->builtCommandLine();
    EXPECT_EQ(copied, built + " #");
    EXPECT_TRUE(stayedOpen);
    EXPECT_FALSE(window->findChild<DialogCommandLine*>()->isVisible());
    const QString argument = argumentOf(built);
    EXPECT_EQ(argument, "10.0.0.5;" + boxes().join(';'));

    // Started as is, the built command sets the same boxes and tests the same target.
    const QStringList texts = boxes();
    // Dropping the first window makes open() build a new one whose boxes come only from the
    // argument.
    window.reset();
    open(argument);
    window->ApplyCommandLine();
    EXPECT_EQ(boxes(), texts);
    clock.runUntilIdle();
    EXPECT_EQ(echo.sentAddresses(), QStringList({"10.0.0.5", "10.0.0.5", "10.0.0.5", "10.0.0.5"}));
    EXPECT_TRUE(prompts.shown.isEmpty()) << prompts.texts().join("|").toStdString();
}

}  // namespace
}  // namespace sondrel
