#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include "console/terminal_launch.h"
#include "support/qt_printers.h"

namespace sondrel {
namespace {

// A stand-in terminal: writes its arguments, one a line, to args.txt beside it and, like a real
// terminal, runs what follows -e: the shell then runs the command and stays (here it exits at
// once, having no terminal to read from).
QString StandInTerminal(const QTemporaryDir& folder) {
    const QString path = folder.filePath("term");
    QFile script(path);
    script.open(QIODevice::WriteOnly);
    script.write(
        "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$(dirname "
        "\"$0\")/args.txt\"\n"
        "shift\nSHELL=/bin/true exec \"$@\" < /dev/null\n");
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

QStringList WaitForLines(const QString& path) {
    for (int i = 0; i < 200 && !QFile::exists(path); ++i)
        QThread::msleep(10);
    QThread::msleep(50);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
}

// The command reaches the shell as one argument of its own, quotes and semicolons untouched,
// and our folder comes first on its PATH.
TEST(TerminalLaunch, CommandIsOneArgumentOfTheShellWithOurFolderFirst) {
    QTemporaryDir folder;
    QProcessEnvironment env;
    env.insert("PATH", "/usr/bin:/bin");
    env.insert("TERMINAL", StandInTerminal(folder));
    env.insert("SHELL", "/bin/bash");
    env.insert("DISPLAY", ":99");
    const QString command = "echo \"$PATH\" > '" + folder.filePath("path.txt") + "'; true";
    ASSERT_EQ(RunInTerminal(command, "/opt/our folder", env), "");
    EXPECT_EQ(WaitForLines(folder.filePath("args.txt")),
              QStringList(
                  {"-e", "sh", "-c", "\"$1\" -c \"$2\"; exec \"$1\"", "sh", "/bin/bash", command}));
    EXPECT_EQ(WaitForLines(folder.filePath("path.txt")),
              QStringList{"/opt/our folder:/usr/bin:/bin"});
}

// The command runs in the user's shell: $SHELL where it names a program, else bash, else sh.
TEST(TerminalLaunch, ShellIsTheUsersElseBashElseSh) {
    QTemporaryDir folder;
    for (const char* name : {"zsh", "bash", "sh"}) {
        QFile program(folder.filePath(name));
        program.open(QIODevice::WriteOnly);
        program.setPermissions(QFile::ReadOwner | QFile::ExeOwner);
    }
    QProcessEnvironment env;
    env.insert("PATH", folder.path());
    env.insert("SHELL", folder.filePath("zsh"));
    EXPECT_EQ(ConsoleShell(env), folder.filePath("zsh"));
    env.insert("SHELL", "zsh");
    EXPECT_EQ(ConsoleShell(env), folder.filePath("zsh"));
    for (const char* gone : {"/no/such/shell", "fish", ""}) {
        env.insert("SHELL", gone);
        EXPECT_EQ(ConsoleShell(env), folder.filePath("bash")) << gone;
    }
    QFile::remove(folder.filePath("bash"));
    EXPECT_EQ(ConsoleShell(env), folder.filePath("sh"));
}

TEST(TerminalLaunch, TerminalIsLookedUpInOrderAndItsAbsenceSaysWhatToInstall) {
    QTemporaryDir folder;
    const QString xterm = folder.filePath("xterm");
    QFile::copy(StandInTerminal(folder), xterm);
    QProcessEnvironment env;
    env.insert("PATH", folder.path());
    env.insert("TERMINAL", "no-such-terminal --flag");
    EXPECT_EQ(TerminalFor("ls", env).program, xterm);
    QFile::copy(xterm, folder.filePath("x-terminal-emulator"));
    EXPECT_EQ(TerminalFor("ls", env).program, folder.filePath("x-terminal-emulator"));
    env.insert("TERMINAL", "term --title \"a b\"");
    const TerminalLaunch own = TerminalFor("ls", env);
    EXPECT_EQ(own.program, folder.filePath("term"));
    EXPECT_EQ(own.arguments.mid(0, 3), QStringList({"--title", "a b", "-e"}));

    QProcessEnvironment none;
    none.insert("PATH", QDir::tempPath() + "/nothing-here");
    const QString error = RunInTerminal("ls", "/opt", none);
    EXPECT_TRUE(error.contains("xterm")) << error.toStdString();
}

// A terminal that cannot show a window is refused with the reason, before anything starts: no
// display at all, or an X-only terminal in a Wayland session without X.
TEST(TerminalLaunch, NoDisplayForTheTerminalIsSaid) {
    QTemporaryDir folder;
    QFile::link("/usr/bin/env", folder.filePath("xterm"));  // an X-only terminal by its name
    const QString term = StandInTerminal(folder);
    struct Case {
        QString program, display, wayland;
        QString says;  // a part of the refusal; empty: none
    } cases[] = {
        {term, "", "", "没有图形显示"},
        {folder.filePath("xterm"), "", "wayland-0", "需要 X 显示"},
        {folder.filePath("xterm"), ":1", "", ""},
        {term, "", "wayland-0", ""},
    };
    for (const Case& c : cases) {
        QProcessEnvironment env;
        if (!c.display.isEmpty())
            env.insert("DISPLAY", c.display);
        if (!c.wayland.isEmpty())
            env.insert("WAYLAND_DISPLAY", c.wayland);
        const QString why = TerminalCannotShow(c.program, env);
        EXPECT_EQ(why.isEmpty(), c.says.isEmpty()) << why.toStdString();
        EXPECT_TRUE(why.contains(c.says)) << why.toStdString();
    }
    QProcessEnvironment headless;
    headless.insert("PATH", "/usr/bin:/bin");
    headless.insert("TERMINAL", term);
    EXPECT_TRUE(RunInTerminal("ls", "/opt", headless).contains("没有图形显示"));
    EXPECT_FALSE(QFile::exists(folder.filePath("args.txt"))) << "the terminal was started";
}

}  // namespace
}  // namespace sondrel
