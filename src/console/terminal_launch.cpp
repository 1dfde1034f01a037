/*
 * Builds and starts a terminal window that runs a command in the user's shell and then leaves that
 * shell open. RunInTerminal puts the program folder first on PATH, asks TerminalFor for the
 * terminal and its arguments, checks TerminalCannotShow against the display variables, and starts
 * the terminal detached. TerminalFor tries $TERMINAL, x-terminal-emulator and xterm in that order,
 * resolving each through FindOnPath, and ConsoleShell picks the shell handed to the stay-open
 * script. Every variable is read from the environment passed in, not from this process's own.
 */
#include "console/terminal_launch.h"

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

namespace sondrel {

namespace {

// Has the user's shell ($1) run the command ($2) as its own script, then stays as that shell.
// Nothing of the command is pasted into this script, and the command meets the shell the user
// types into, with its built-ins (help, cd, ...) and its own syntax.
const QString StayOpenScript = QStringLiteral("\"$1\" -c \"$2\"; exec \"$1\"");

QString FindOnPath(const QString& name, const QProcessEnvironment& environment) {
    // Searches the given environment's PATH, so the folder that RunInTerminal puts in front is
    // seen by the lookup.
    const QStringList folders = environment.value(QStringLiteral("PATH")).split(QLatin1Char(':'));
    return QStandardPaths::findExecutable(name, folders);
}

// Terminals that draw only on an X display: under Wayland they need XWayland's DISPLAY.
bool NeedsX(const QString& program) {
    // Only file names are compared, first of the path as given and then of its resolved target, so
    // a link such as /usr/bin/x-terminal-emulator that reaches xterm still counts as X-only.
    static const QStringList xOnly = {QStringLiteral("xterm"),
                                      QStringLiteral("uxterm"),
                                      QStringLiteral("lxterm"),
                                      QStringLiteral("rxvt"),
                                      QStringLiteral("urxvt"),
                                      QStringLiteral("rxvt-unicode"),
                                      QStringLiteral("aterm"),
                                      QStringLiteral("st"),
                                      QStringLiteral("koi8rxterm"),
                                      QStringLiteral("eterm"),
                                      QStringLiteral("xfce4-terminal.wrapper")};
    // x-terminal-emulator is a link to the terminal the system chose.
    return xOnly.contains(QFileInfo(program).fileName()) ||
           xOnly.contains(QFileInfo(QFileInfo(program).canonicalFilePath()).fileName());
}

}  // namespace

QString TerminalCannotShow(const QString& program, const QProcessEnvironment& environment) {
    const bool x = !environment.value(QStringLiteral("DISPLAY")).isEmpty();
    const bool wayland = !environment.value(QStringLiteral("WAYLAND_DISPLAY")).isEmpty();
    if (!x && !wayland)
        return QStringLiteral(
            "无法打开控制台窗口：没有图形显示（DISPLAY 和 WAYLAND_DISPLAY 都未设置）。");
    // With only Wayland present, terminals not on the list are allowed; only the listed X-only
    // ones are refused without DISPLAY.
    if (!x && NeedsX(program))
        return QStringLiteral(
                   "无法打开控制台窗口：终端程序 %1 需要 X 显示，而 DISPLAY 未设置。"
                   "请在 TERMINAL 中指定一个 Wayland 终端（例如 foot 或 gnome-terminal），"
                   "或启用 XWayland。")
            .arg(program);
    return {};
}

QString ConsoleShell(const QProcessEnvironment& environment) {
    const QString own = environment.value(QStringLiteral("SHELL"));
    // An absolute $SHELL is used only when it is an executable file, and a bare name is looked up
    // on PATH. An absolute path that fails the check is not searched but falls through to bash and
    // sh.
    if (own.startsWith(QLatin1Char('/'))) {
        const QFileInfo program(own);
        if (program.isFile() && program.isExecutable())
            return own;
    } else if (!own.isEmpty() && !FindOnPath(own, environment).isEmpty()) {
        return FindOnPath(own, environment);
    }
    for (const char* name : {"bash", "sh"}) {
        const QString found = FindOnPath(QString::fromLatin1(name), environment);
        if (!found.isEmpty())
            return found;
    }
    // Returned without checking that the file exists, so the script is always given some shell.
    return QStringLiteral("/bin/sh");
}

TerminalLaunch TerminalFor(const QString& command, const QProcessEnvironment& environment) {
    QStringList candidates;
    const QStringList chosen =
        QProcess::splitCommand(environment.value(QStringLiteral("TERMINAL")));
    if (!chosen.isEmpty())
        candidates << chosen.first();
    candidates << QStringLiteral("x-terminal-emulator") << QStringLiteral("xterm");
    for (const QString& name : candidates) {
        const QString program = FindOnPath(name, environment);
        if (program.isEmpty())
            continue;
        // Options from $TERMINAL go only with the candidate taken from it; x-terminal-emulator and
        // xterm as fallbacks get none.
        QStringList arguments = name == chosen.value(0) ? chosen.mid(1) : QStringList();
        // The terminal runs sh -c with the script, "sh" as $0, the shell as $1 and the command as
        // $2, so the command text travels as data and is never spliced into the script.
        arguments << QStringLiteral("-e") << QStringLiteral("sh") << QStringLiteral("-c")
                  << StayOpenScript << QStringLiteral("sh") << ConsoleShell(environment) << command;
        return {program, arguments};
    }
    // An empty program tells the caller that no candidate was found on PATH.
    return {};
}

QString RunInTerminal(const QString& command, const QString& programFolder,
                      QProcessEnvironment environment) {
    const QString path = environment.value(QStringLiteral("PATH"));
    // With no PATH at all, the folder becomes the whole PATH rather than being followed by an
    // empty entry.
    environment.insert(QStringLiteral("PATH"),
                       path.isEmpty() ? programFolder : programFolder + QLatin1Char(':') + path);
    // The lookup uses the amended environment, which is also the one the terminal is given, so the
    // command inside it finds the program folder first too.
    const TerminalLaunch launch = TerminalFor(command, environment);
    if (launch.program.isEmpty())
        return QStringLiteral(
            "找不到终端程序（$TERMINAL、x-terminal-emulator 或 xterm）。"
            "请安装 xterm（sudo apt-get install xterm）或设置 TERMINAL。");
    if (const QString cannot = TerminalCannotShow(launch.program, environment); !cannot.isEmpty())
        return cannot;
    QProcess process;
    process.setProgram(launch.program);
    process.setArguments(launch.arguments);
    process.setProcessEnvironment(environment);
    // Started detached: the window outlives this call and the QProcess object, nothing waits for
    // it, and only a failure to start is reported.
    if (!process.startDetached())
        return process.errorString();
    return {};
}

}  // namespace sondrel
