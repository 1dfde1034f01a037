#include <gtest/gtest.h>

#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "console/terminal_launch.h"
#include "support/qt_printers.h"
#include "x_display.h"

namespace sondrel {
namespace {

// Runs `command` in a real xterm on the test display as the console panel does and returns what
// the command wrote to `marker` (the command closes its window by ending the shell that xterm
// started).
QString RunInXterm(const QString& command, const QString& marker, const QString& shell) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("TERMINAL", QStandardPaths::findExecutable("xterm"));
    env.insert("SHELL", shell);
    EXPECT_EQ(RunInTerminal(command + "; kill -HUP $PPID", "/nonexistent", env), "");
    testing::HandleEventsUntil([&] { return QFile(marker).size() > 0; }, 15000);
    testing::HandleEventsFor(200);
    QFile file(marker);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

class ConsoleXtermTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!testing::XDisplay::skipReason().isEmpty())
            GTEST_SKIP() << testing::XDisplay::skipReason().toStdString();
        if (QStandardPaths::findExecutable("xterm").isEmpty())
            GTEST_SKIP() << "xterm is not installed (apt-get install xterm)";
        if (QStandardPaths::findExecutable("bash").isEmpty())
            GTEST_SKIP() << "bash is not installed";
    }
    QTemporaryDir folder;
};

// The preset "help" is a built-in of the user's shell, not a program: the console window runs
// the command in that shell, also when /bin/sh is a shell without it (dash).
TEST_F(ConsoleXtermTest, HelpPresetRunsInTheUsersShell) {
    const QString marker = folder.filePath("help.txt");
    const QString out = RunInXterm("help cd > '" + marker + "' 2>&1", marker,
                                   QStandardPaths::findExecutable("bash"));
    EXPECT_TRUE(out.startsWith("cd: cd ")) << out.toStdString();
}

// A $SHELL that names no program leaves bash to run the command, with our folder first on its
// PATH.
TEST_F(ConsoleXtermTest, MissingShellFallsBackToBash) {
    const QString marker = folder.filePath("shell.txt");
    const QString out = RunInXterm("echo \"$BASH_VERSION:${PATH%%:*}\" > '" + marker + "'", marker,
                                   "/no/such/shell");
    EXPECT_FALSE(out.startsWith(":")) << out.toStdString();
    EXPECT_TRUE(out.trimmed().endsWith(":/nonexistent")) << out.toStdString();
}

}  // namespace
}  // namespace sondrel
