#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <iostream>

#include "wayland_skip.h"

namespace {

QString skip;
pid_t weston = 0;

// A headless weston on a socket of its own; HOME, the XDG folders and the runtime folder (mode
// 0700) are absolute folders of this run under `root`. The reason when it cannot start.
QString StartWeston(const QString& root) {
    const QByteArray program = QStandardPaths::findExecutable("weston").toLocal8Bit();
    if (program.isEmpty())
        return "weston is not installed (apt-get install weston)";
    for (const char* name : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_RUNTIME_DIR"}) {
        QDir(root).mkdir(name);
        qputenv(name, (root + '/' + name).toLocal8Bit());
    }
    const QString runtime = root + "/XDG_RUNTIME_DIR";
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qunsetenv("DISPLAY");
    const QByteArray socket = "sondrel-test-" + QByteArray::number(getpid());
    const pid_t parent = getpid();
    weston = fork();
    if (weston == 0) {
        // Qt ends a client that lost its compositor connection with exit(): weston goes too.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (getppid() != parent)
            _exit(0);
        const int quiet = open("/dev/null", O_WRONLY);
        dup2(quiet, 1);
        dup2(quiet, 2);
        execl(program.constData(), "weston", "--backend=headless-backend.so",
              ("--socket=" + socket).constData(), "--idle-time=0", static_cast<char*>(nullptr));
        _exit(127);
    }
    // weston makes its socket once it takes clients.
    for (int waited = 0; waited < 15000; waited += 50) {
        if (QFile::exists(runtime + '/' + socket)) {
            qputenv("WAYLAND_DISPLAY", socket);
            return {};
        }
        if (waitpid(weston, nullptr, WNOHANG) == weston) {
            weston = 0;
            break;
        }
        QThread::msleep(50);
    }
    return "weston did not come up";
}

}  // namespace

QString sondrel::testing::WaylandSkipReason() {
    return skip;
}

// The window tests under a Wayland compositor: weston starts before the application object,
// and the widgets are shown through Qt's Wayland plugin. Where weston or the plugin is
// missing, every test skips with the reason.
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (GTEST_FLAG_GET(list_tests))
        return RUN_ALL_TESTS();
    QTemporaryDir root;
    skip = StartWeston(root.path());
    // Without the plugin Qt falls back to the offscreen platform. The headless weston has no
    // seat, and Qt 6.4's text input for Wayland would follow a null seat on the first focus.
    qputenv("QT_QPA_PLATFORM", skip.isEmpty() ? "wayland;offscreen" : "offscreen");
    qputenv("QT_IM_MODULE", "none");
    int result = 0;
    {
        QApplication app(argc, argv);
        if (skip.isEmpty() && QGuiApplication::platformName() != "wayland")
            skip = "Qt's Wayland plugin is not installed (apt-get install qt6-wayland)";
        if (!skip.isEmpty())
            std::cout << "Window tests under Wayland skip: " << skip.toStdString() << std::endl;
        result = RUN_ALL_TESTS();
    }
    if (weston > 0) {
        kill(weston, SIGTERM);
        waitpid(weston, nullptr, 0);
    }
    return result;
}
