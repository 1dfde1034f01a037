/*
 * RunCommand runs a command list to its end. ProgramSandbox builds each run's command line:
 * unshare, or ip netns exec, around an optional sh -c preamble. It also builds an environment that
 * points the XDG folders and HOME into its own temporary folders. command() is the one place where
 * namespace, user, preparation lines and mount choice are combined, and start() and runProgram()
 * both go through it. ProgramRun skips where namespaces cannot be made and splits stdout into
 * lines.
 */
#include "support/program_sandbox.h"

#include <QDir>
#include <QFile>

#include "engine/icmp_echo.h"

namespace sondrel::testing {

ProgramOutcome RunCommand(const QStringList& command, const QProcessEnvironment& environment,
                          int timeoutMs) {
    ProgramOutcome outcome;
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(command.value(0), command.mid(1));
    // When the process cannot start, the outcome stays unfinished with exit code -1 and no output.
    if (!process.waitForStarted(10000))
        return outcome;
    // Closing stdin lets a program that reads it see end of file instead of waiting.
    process.closeWriteChannel();
    if (!process.waitForFinished(timeoutMs)) {
        // After a time-out the process is killed and `finished` stays false. The extra wait lets
        // the kill take effect before the output written so far is read.
        process.kill();
        process.waitForFinished(5000);
    } else {
        // A crash counts as not finished, with exit code -1.
        outcome.finished = process.exitStatus() == QProcess::NormalExit;
        outcome.exitCode = outcome.finished ? process.exitCode() : -1;
    }
    outcome.out = process.readAllStandardOutput();
    outcome.err = process.readAllStandardError();
    return outcome;
}

bool ProgramSandbox::namespacesWork() {
    // Probed once per process: `unshare -n true` exits 0 only where this process may create a
    // network namespace.
    static const bool works =
        QProcess::execute(QStringLiteral("unshare"),
                          {QStringLiteral("-n"), QStringLiteral("true")}) == 0;
    return works;
}

ProgramSandbox::ProgramSandbox(const QStringList& list) {
    // Failures here are recorded, but construction goes on.
    EXPECT_TRUE(data.isValid() && runtime.isValid());
    EXPECT_TRUE(QDir().mkpath(dataFolder()) && QDir().mkpath(data.path() + "/home"));
    // The runtime folder is made owner-only (0700).
    QFile::setPermissions(runtime.path(),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    writeList(list);
    // Each new namespace created by command() is given this range. If the file cannot be read, the
    // range stays empty.
    QFile range(QStringLiteral("/proc/sys/net/ipv4/ping_group_range"));
    if (range.open(QIODevice::ReadOnly))
        pingGroupRange_ = QString::fromLatin1(range.readAll()).simplified();
}

void ProgramSandbox::prepareInside(const QStringList& lines, bool ownMounts) {
    inside_ = lines;
    ownMounts_ = ownMounts;
}

QProcessEnvironment ProgramSandbox::environment() const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_DATA_HOME"), data.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), data.path() + "/config");
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    env.insert(QStringLiteral("HOME"), data.path() + "/home");
    return env;
}

QProcessEnvironment ProgramSandbox::environmentWithoutDisplay() const {
    QProcessEnvironment env = environment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(QLatin1String(name));
    return env;
}

void ProgramSandbox::writeList(const QStringList& lines) const {
    QFile list(dataFolder() + QStringLiteral("Quibbet_DB1.txt"));
    ASSERT_TRUE(list.open(QIODevice::WriteOnly));
    list.write((lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n \r\n")).toUtf8());
}

QByteArray ProgramSandbox::file(const QString& name) const {
    QFile f(dataFolder() + name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

QStringList ProgramSandbox::command(const QString& executable, const QStringList& arguments) const {
    // The run gets its own network namespace only when neither a lab namespace nor the host
    // network was chosen. Loopback is then brought up and the range is written, each line exiting
    // with 97 on failure.
    const bool own = namespace_.isEmpty() && !hostNetwork_;
    QStringList lines;
    if (own)
        lines << QStringLiteral("ip link set lo up || exit 97")
              << QStringLiteral("echo '%1' > /proc/sys/net/ipv4/ping_group_range || exit 97")
                     .arg(pingGroupRange_);
    lines += inside_;
    QStringList run = QStringList{executable} + arguments;
    // The shell is used only when there are lines to run or a user to switch to. The final exec
    // replaces it with the program: the executable and arguments follow the script as $0 and "$@",
    // so they need no quoting. For example: sh -c "…\nexec \"$0\" \"$@\"" /path/sondrel --flag.
    if (!lines.isEmpty() || user_) {
        const QString as =
            user_ ? QStringLiteral("setpriv --reuid=%1 --regid=%1 --clear-groups -- ").arg(*user_)
                  : QString();
        lines << QStringLiteral("exec ") + as + QStringLiteral("\"$0\" \"$@\"");
        run = QStringList{QStringLiteral("sh"), QStringLiteral("-c"), lines.join('\n')} + run;
    }
    // A lab namespace returns here, before any unshare options are built.
    if (!namespace_.isEmpty())
        return QStringList{QStringLiteral("ip"), QStringLiteral("netns"), QStringLiteral("exec"),
                           namespace_} +
               run;
    QStringList unshare{QStringLiteral("unshare")};
    if (own)
        unshare << QStringLiteral("--net");
    if (ownMounts_)
        unshare << QStringLiteral("--mount") << QStringLiteral("--propagation")
                << QStringLiteral("private");
    // With neither --net nor --mount, as for host network without own mounts, the command is run
    // directly.
    return unshare.size() > 1 ? unshare + run : run;
}

bool ProgramSandbox::start(QProcess& process, const QStringList& arguments,
                           const QString& executable) const {
    // An environment the caller already set on the process is kept.
    if (process.processEnvironment().isEmpty())
        process.setProcessEnvironment(environment());
    const QStringList line = command(executable, arguments);
    process.start(line.first(), line.mid(1));
    const bool started = process.waitForStarted(10000);
    EXPECT_TRUE(started) << line.join(' ').toStdString();
    process.closeWriteChannel();
    return started;
}

ProgramOutcome ProgramSandbox::runProgram(const QString& executable, const QStringList& arguments,
                                          int timeoutMs, const QProcessEnvironment& env) const {
    return RunCommand(command(executable, arguments), env.isEmpty() ? environment() : env,
                      timeoutMs);
}

void ProgramRun::SetUp() {
    if (!namespacesWork())
        GTEST_SKIP() << "the program runs only in a network namespace of its own: needs root "
                        "and unshare (util-linux)";
}

ProgramRun::Result ProgramRun::run(const QStringList& arguments, bool keepEmptyLines,
                                   const QProcessEnvironment& env) {
    // Each run has 60 s before it is killed.
    const ProgramOutcome outcome = runProgram(program(), arguments, 60000, env);
    EXPECT_TRUE(outcome.finished) << arguments.join(' ').toStdString() << ": "
                                  << outcome.err.toStdString();
    Result r;
    r.exitCode = outcome.exitCode;
    r.out = QString::fromUtf8(outcome.out)
                .split('\n', keepEmptyLines ? Qt::KeepEmptyParts : Qt::SkipEmptyParts);
    // With empty lines kept, the final newline of stdout leaves a trailing empty part, which is
    // dropped: "a\n\nb\n" gives "a", "", "b".
    if (keepEmptyLines && !r.out.isEmpty() && r.out.last().isEmpty())
        r.out.removeLast();
    r.err = QString::fromUtf8(outcome.err);
    return r;
}

void ProgramRun::requireEcho() {
    // A non-empty text from open() is the reason ICMP cannot be sent here.
    IcmpEcho echo;
    const QString refused = echo.open();
    echo.close();
    if (!refused.isEmpty())
        GTEST_SKIP() << "cannot send ICMP here: " << refused.toStdString();
}

}  // namespace sondrel::testing
