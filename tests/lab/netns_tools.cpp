/*
 * Helpers the lab builders share to make, enter and remove network namespaces: most work is done
 * by running `ip` over a batch of commands fed on its standard input, and anything that must
 * happen inside a namespace (sysctls, the `setns` call) runs on a short-lived thread that joins
 * it, so the caller's own thread never changes namespace. LabNamespaces records every name it asks
 * for, and remove() or the destructor deletes them together with their /etc/netns folders.
 * SysctlOverride reads a value, writes its own, and writes the old one back when it goes.
 */
#include "lab/netns_tools.h"

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <unistd.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QThread>
#include <atomic>
#include <cerrno>
#include <thread>

namespace sondrel::lab {

namespace {

const QString NetnsFolder = QStringLiteral("/run/netns");
const QString EtcNetns = QStringLiteral("/etc/netns");

// Under /proc/sys: that file belongs to the namespace of whoever opens it.
QString sysctlPath(const QString& key) {
    // The copy is needed because replace() changes the string it is called on;
    // "net.ipv4.ip_default_ttl" becomes "/proc/sys/net/ipv4/ip_default_ttl".
    return QStringLiteral("/proc/sys/") + QString(key).replace(QLatin1Char('.'), QLatin1Char('/'));
}

}  // namespace

LabNamespaces::LabNamespaces(const char* kind) {
    // The counter gives labs within one process distinct prefixes: with pid 4321 the first is
    // "<kind>4321_0" and the next "<kind>4321_1".
    static std::atomic<int> labs{0};
    prefix_ = QStringLiteral("%1%2_%3").arg(QLatin1String(kind)).arg(getpid()).arg(labs++);
}

bool LabNamespaces::make(const QStringList& names, QString& error) {
    // Names are recorded before `ip` runs, so a batch that fails halfway still leaves every name
    // for remove(), whose `-force` delete passes over the ones never made.
    made_ += names;
    QStringList add;
    for (const QString& name : names)
        add << QStringLiteral("netns add ") + name;
    // Without `-force`, `ip` stops at the first command that fails and exits non-zero.
    return ipBatch({}, add, error);
}

void LabNamespaces::remove() {
    if (!made_.isEmpty())
        deleteNamespaces(made_);
    // Cleared so that a second call, such as the destructor's after an explicit remove(), does
    // nothing.
    made_.clear();
}

QString netnsPath(const QString& name) {
    return NetnsFolder + QLatin1Char('/') + name;
}

QString etcNetnsFolder(const QString& name) {
    return EtcNetns + QLatin1Char('/') + name;
}

bool writeText(const QString& path, const QByteArray& text) {
    QFile file(path);
    // Truncate keeps a shorter text from leaving the tail of a longer old one; true only when
    // every byte was written.
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(text) == text.size();
}

void deleteNamespaces(const QStringList& names) {
    QStringList batch;
    for (const QString& name : names) {
        batch << QStringLiteral("netns del ") + name;
        QDir(etcNetnsFolder(name)).removeRecursively();
    }
    QProcess ip;
    // `-force` keeps the batch going past a namespace that is already gone, so one missing name
    // does not leave the others behind.
    ip.start(QStringLiteral("ip"),
             {QStringLiteral("-force"), QStringLiteral("-batch"), QStringLiteral("-")});
    ip.write(batch.join(QLatin1Char('\n')).toUtf8() + '\n');
    ip.closeWriteChannel();
    ip.waitForFinished(10000);
    QDir().rmdir(EtcNetns);  // only when no other lab (or anything else) uses it
}

void removeStaleNamespaces(const QRegularExpression& labName) {
    QStringList stale;
    const QStringList names = QDir(NetnsFolder).entryList(QDir::Files | QDir::System);
    for (const QString& name : names) {
        const QRegularExpressionMatch match = labName.match(name);
        // Signal 0 only checks for the process; only ESRCH (no such process) marks the namespaces
        // stale, so EPERM from a living process of another user keeps them.
        if (match.hasMatch() && ::kill(pid_t(match.captured(1).toInt()), 0) != 0 && errno == ESRCH)
            stale << name;
    }
    if (!stale.isEmpty())
        deleteNamespaces(stale);
}

bool ipBatch(const QStringList& options, const QStringList& batch, QString& error) {
    QProcess process;
    process.start(QStringLiteral("ip"),
                  options + QStringList{QStringLiteral("-batch"), QStringLiteral("-")});
    process.write(batch.join(QLatin1Char('\n')).toUtf8() + '\n');
    // Closing the write channel gives `ip` the end of its input; until then it would wait for more
    // commands.
    process.closeWriteChannel();
    // A timeout after 20 s, a crash or a non-zero exit all fall through to the error below.
    if (process.waitForFinished(20000) && process.exitStatus() == QProcess::NormalExit &&
        process.exitCode() == 0)
        return true;
    error = QStringLiteral("ip %1 failed: %2")
                .arg(options.join(QLatin1Char(' ')),
                     QString::fromLocal8Bit(process.readAllStandardError()).trimmed());
    return false;
}

bool writeClientFiles(const QString& name, const QByteArray& hosts) {
    const QString folder = etcNetnsFolder(name);
    // The chain stops at the first step that fails, leaving later files unwritten.
    return QDir().mkpath(folder) && writeText(folder + QStringLiteral("/hosts"), hosts) &&
           writeText(folder + QStringLiteral("/resolv.conf"), "nameserver 127.0.0.1\n") &&
           // No resolver daemon that would ask from outside the lab.
           writeText(folder + QStringLiteral("/nsswitch.conf"),
                     "passwd: files\ngroup: files\nshadow: files\nhosts: files dns\n");
}

bool joinNamespace(const QString& name) {
    // O_CLOEXEC keeps the descriptor out of programs started while it is open.
    const int fd = ::open(QFile::encodeName(netnsPath(name)).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    // CLONE_NEWNET moves only the calling thread; the descriptor can be closed at once because the
    // thread now holds the namespace.
    const bool joined = ::setns(fd, CLONE_NEWNET) == 0;
    ::close(fd);
    return joined;
}

bool onThreadIn(const QString& name, const std::function<bool()>& work) {
    bool ok = false;
    // join() ends the thread before `ok` is read, so the lambda's write is seen.
    std::thread([&] { ok = joinNamespace(name) && work(); }).join();
    return ok;
}

bool writeSysctl(const QString& name, const QString& key, const QString& value) {
    const QString path = sysctlPath(key);
    return onThreadIn(name, [&] { return writeText(path, value.toLatin1()); });
}

QString readSysctl(const QString& name, const QString& key) {
    QString value;
    const QString path = sysctlPath(key);
    // `value` stays empty when the file cannot be opened, which is how a missing key reads as "".
    onThreadIn(name, [&] {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return false;
        // simplified() turns the kernel's "1\t0\n" into "1 0".
        value = QString::fromLatin1(file.readAll()).simplified();
        return true;
    });
    return value;
}

bool prepareIpv6(const QString& name) {
    bool ok = true;
    // "default" covers interfaces made later, "all" the ones already there.
    for (const char* scope : {"all", "default"})
        ok = ok && writeSysctl(name, QStringLiteral("net.ipv6.conf.%1.accept_dad").arg(scope), "0");
    // An empty type mask (written as a lone line end) exempts every type from the global limit.
    return ok && writeSysctl(name, QStringLiteral("net.ipv6.icmp.ratelimit"), "0") &&
           writeSysctl(name, QStringLiteral("net.ipv6.icmp.ratemask"), "\n");
}

namespace {

// The links of a namespace that are not up yet ("lo" is "UNKNOWN", never "UP").
QStringList linksNotUp(const QString& name) {
    QProcess ip;
    ip.start(QStringLiteral("ip"), {"-n", name, "-br", "link", "show"});
    ip.waitForFinished(5000);
    QStringList down;
    // The empty piece after the last line end splits into one field and is skipped by the size
    // check.
    const QStringList lines = QString::fromLatin1(ip.readAllStandardOutput()).split('\n');
    for (const QString& line : lines) {
        const QStringList fields = line.simplified().split(' ');
        if (fields.size() >= 2 && fields[0] != QLatin1String("lo") && fields[1] != "UP")
            down << name + QLatin1Char(':') + fields[0];
    }
    return down;
}

}  // namespace

bool waitForLinks(const QStringList& names, QString& error) {
    QElapsedTimer clock;
    clock.start();
    QStringList down;
    // The body runs at least once, so links already up return true without any sleep; otherwise it
    // polls every 20 ms for up to 5 s and reports the last poll's list.
    do {
        down.clear();
        for (const QString& name : names)
            down += linksNotUp(name);
        if (down.isEmpty())
            return true;
        QThread::msleep(20);
    } while (clock.elapsed() < 5000);
    error = QStringLiteral("links still down: ") + down.join(QLatin1Char(' '));
    return false;
}

SysctlOverride::SysctlOverride(const QString& name, const QString& key, const QString& value)
    : name_(name), key_(key), old_(readSysctl(name, key)) {
    // An empty old value (a key the namespace lacks) means nothing is written and ok_ stays false,
    // so the destructor restores nothing.
    ok_ = !old_.isEmpty() && writeSysctl(name_, key_, value);
}

SysctlOverride::~SysctlOverride() {
    if (ok_)
        writeSysctl(name_, key_, old_);
}

}  // namespace sondrel::lab
