/*
 * Runs an nmbd NetBIOS name server inside one lab namespace for a test. start() creates every
 * folder under folder_ that the configuration names, writes an smb.conf that binds nmbd to one
 * interface and keeps it out of browsing, WINS and elections, then starts it through ip netns exec
 * in the foreground with its output channels merged. stop(), also called by the destructor, ends
 * the process; log() gathers what it has printed so far.
 */
#include "lab/lab_nmbd.h"

#include <QDir>
#include <QStandardPaths>

#include "lab/netns_tools.h"

namespace sondrel::lab {

namespace {

// Every folder and file nmbd would use is inside `d`; no browsing, no WINS, no elections.
QByteArray Configuration(const QString& d, const QString& interface, const QString& name) {
    // arg(d, name, interface) fills %1, %2 and %3 in that order, unlike the parameter order: with
    // d "/tmp/x", "lock directory = %1/lock" becomes "lock directory = /tmp/x/lock".
    const QString text = QStringLiteral(
                             "[global]\n"
                             "netbios name = %2\n"
                             "workgroup = SONDRELLAB\n"
                             "server role = standalone server\n"
                             "interfaces = %3\n"
                             "bind interfaces only = yes\n"
                             "disable netbios = no\n"
                             "local master = no\n"
                             "preferred master = no\n"
                             "domain master = no\n"
                             "wins support = no\n"
                             "dns proxy = no\n"
                             "load printers = no\n"
                             "printcap name = /dev/null\n"
                             "lock directory = %1/lock\n"
                             "state directory = %1/state\n"
                             "cache directory = %1/cache\n"
                             "private dir = %1/private\n"
                             "pid directory = %1/pid\n"
                             "ncalrpc dir = %1/ncalrpc\n"
                             "nmbd:socket dir = %1/nmbd\n"
                             "binddns dir = %1/binddns\n"
                             "usershare path = %1/usershares\n"
                             "log file = %1/log/nmbd.log\n"
                             "max log size = 0\n")
                             .arg(d, name, interface);
    return text.toUtf8();
}

}  // namespace

QString LabNmbd::program() {
    const QString found = QStandardPaths::findExecutable(
        QStringLiteral("nmbd"), {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")});
    // Looks in /usr/sbin and /sbin first, then along PATH; empty when neither finds nmbd.
    return found.isEmpty() ? QStandardPaths::findExecutable(QStringLiteral("nmbd")) : found;
}

LabNmbd::~LabNmbd() {
    stop();
}

bool LabNmbd::start(const QString& namespaceName, const QString& interface,
                    const QString& netbiosName, QString& error) {
    const QString d = folder_.path();
    for (const char* sub : {"lock", "state", "cache", "private", "pid", "ncalrpc", "binddns",
                            "usershares", "log", "nmbd"})
        QDir().mkpath(d + QLatin1Char('/') + QLatin1String(sub));
    const QString conf = d + QStringLiteral("/smb.conf");
    // An invalid temporary folder is reported as a failure to write smb.conf.
    if (!folder_.isValid() || !writeText(conf, Configuration(d, interface, netbiosName))) {
        error = QStringLiteral("cannot write ") + conf;
        return false;
    }
    process_.setProcessChannelMode(QProcess::MergedChannels);
    process_.start(QStringLiteral("ip"), {"netns", "exec", namespaceName, program(), "--foreground",
                                          "--no-process-group", "--debug-stdout", "--debuglevel=1",
                                          "--configfile=" + conf, "--log-basename=" + d + "/log"});
    // Start counts as failed when the process has not started within 5 s or has already ended
    // within 300 ms; its merged output then goes into the error.
    if (!process_.waitForStarted(5000) || process_.waitForFinished(300)) {
        error = QStringLiteral("nmbd ended at once: ") + QString::fromLocal8Bit(process_.readAll());
        return false;
    }
    return true;
}

// `ip netns exec` runs nmbd in its own place, so the process is nmbd itself.
void LabNmbd::stop() {
    // Nothing to do when never started or already ended, so the destructor may run after an
    // explicit stop().
    if (process_.state() == QProcess::NotRunning)
        return;
    // Ends politely first and waits up to 5 s, then kills and waits up to 2 s more.
    process_.terminate();
    if (!process_.waitForFinished(5000)) {
        process_.kill();
        process_.waitForFinished(2000);
    }
}

QString LabNmbd::log() {
    // readAll() drains what is buffered, so output_ keeps it and each call returns everything
    // printed since start.
    output_ += process_.readAll();
    return QString::fromLocal8Bit(output_);
}

}  // namespace sondrel::lab
