/*
 * Runs a private Xvfb server and points this process's DISPLAY, HOME and XDG folders at it and at
 * a temporary folder tree. Any problem is recorded as a skip reason. The server pid, display name,
 * skip reason and folder tree are shared in file-scope variables: start fills them in and stop
 * kills the server and deletes the folders. The click helpers send real input through xdotool,
 * then run the Qt event loop so the X events that follow reach the widgets before the call
 * returns.
 */
#include "x_display.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QEventLoop>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>
#include <memory>
#include <string>

namespace sondrel::testing {

namespace {

// Pid of the forked server. 0 means none is running, and stop only kills when it is positive.
pid_t server = 0;
QString displayName;
QString skip;
// Owns the temporary tree; resetting it deletes the folders.
std::unique_ptr<QTemporaryDir> folders;

// Starts Xvfb with -displayfd: the server picks a free display and writes its number to the
// pipe once it accepts clients. Returns the number, or -1.
int StartServer(const QString& program) {
    int fds[2];
    if (pipe(fds) != 0)
        return -1;
    // The child inherits the write end, and its descriptor number goes on Xvfb's command line so
    // the server writes the display number there.
    const std::string displayFd = std::to_string(fds[1]);
    const QByteArray path = program.toLocal8Bit();
    server = fork();
    if (server == 0) {
        close(fds[0]);
        const int quiet = open("/dev/null", O_WRONLY);
        dup2(quiet, 1);
        dup2(quiet, 2);
        execl(path.constData(), "Xvfb", "-displayfd", displayFd.c_str(), "-screen", "0",
              "1920x1200x24", "-nolisten", "tcp", static_cast<char*>(nullptr));
        // Reached only when execl fails. _exit leaves the parent's atexit handlers and buffers
        // alone.
        _exit(127);
    }
    // The parent closes its write end so read sees end-of-file if the server dies without writing,
    // which ends the loop.
    close(fds[1]);
    std::string number;
    pollfd wait{fds[0], POLLIN, 0};
    char c = 0;
    // Reads one byte at a time, waiting up to 15 s for each, until the newline. For example, "1\n"
    // yields "1".
    while (server > 0 && poll(&wait, 1, 15000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n')
        number += c;
    close(fds[0]);
    return number.empty() ? -1 : std::stoi(number);
}

}  // namespace

QString XDisplay::start() {
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    if (xvfb.isEmpty())
        return skip = QStringLiteral("Xvfb is not installed (apt-get install xvfb)");
    if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
        return skip = QStringLiteral("xdotool is not installed (apt-get install xdotool)");
    const int number = StartServer(xvfb);
    if (number < 0) {
        // Kills a server that was forked but reported no number.
        stop();
        return skip = QStringLiteral("Xvfb did not come up");
    }
    displayName = QStringLiteral(":%1").arg(number);
    folders = std::make_unique<QTemporaryDir>();
    const QString root = folders->path();
    for (const char* sub : {"home", "data", "config", "runtime"})
        QDir(root).mkdir(QString::fromLatin1(sub));
    // The runtime folder must be owner-only, as the XDG runtime directory rule requires.
    QFile::setPermissions(root + QStringLiteral("/runtime"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("DISPLAY", displayName.toLocal8Bit());
    qputenv("HOME", (root + QStringLiteral("/home")).toLocal8Bit());
    qputenv("XDG_DATA_HOME", (root + QStringLiteral("/data")).toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (root + QStringLiteral("/config")).toLocal8Bit());
    qputenv("XDG_RUNTIME_DIR", (root + QStringLiteral("/runtime")).toLocal8Bit());
    qunsetenv("WAYLAND_DISPLAY");
    return {};
}

void XDisplay::stop() {
    if (server > 0) {
        kill(server, SIGTERM);
        // Reaps the child so no zombie is left behind.
        waitpid(server, nullptr, 0);
        server = 0;
    }
    folders.reset();
}

QString XDisplay::skipReason() {
    return skip;
}

QString XDisplay::name() {
    return displayName;
}

QString XDisplay::home() {
    return folders ? folders->path() + QStringLiteral("/home") : QString();
}

bool Xdotool(const QStringList& arguments) {
    QProcess tool;
    tool.start(QStringLiteral("xdotool"), arguments);
    // False on the 10 s timeout, a crash or a nonzero exit code.
    return tool.waitForFinished(10000) && tool.exitStatus() == QProcess::NormalExit &&
           tool.exitCode() == 0;
}

bool ClickThroughX(const QPoint& global) {
    const bool done =
        Xdotool({QStringLiteral("mousemove"), QString::number(global.x()),
                 QString::number(global.y()), QStringLiteral("click"), QStringLiteral("1")});
    HandleEventsFor(300);
    return done;
}

bool ClickThroughX(QWidget* widget) {
    return ClickThroughX(widget->mapToGlobal(widget->rect().center()));
}

void HandleEventsFor(int ms) {
    QEventLoop loop;
    // The timer is parented to the loop and quits it after ms.
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

}  // namespace sondrel::testing
