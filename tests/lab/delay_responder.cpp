/*
 * Runs the delay-responder program inside a network namespace through "ip netns exec", then brings
 * its TUN device up and routes the given prefixes to it in one ip batch. The constructor runs the
 * folder check, start and route in turn and stops at the first failure, which is kept in error_.
 * setDelays talks to the running program over its stdin and stdout, one line per rule. replies
 * parses the record file the program writes into the temporary folder.
 */
#include "lab/delay_responder.h"

#include <QFile>

#include "lab/netns_tools.h"

namespace sondrel::lab {

QString DelayResponder::program() {
    return QStringLiteral(SONDREL_BINARY_DIR "/tests/delay-responder");
}

DelayResponder::DelayResponder(const QString& netns, const QStringList& prefixes,
                               const QStringList& rules, const QString& device, quint64 seed)
    : netns_(netns), device_(device) {
    if (!folder_.isValid())
        error_ = QStringLiteral("no folder for the responder's record");
    else if (start(rules, seed))
        route(prefixes);
}

DelayResponder::~DelayResponder() {
    if (process_.state() == QProcess::NotRunning)
        return;
    process_.terminate();
    // If terminate is ignored for 5 s, the process is killed, so the destructor blocks for at most
    // about 10 s.
    if (!process_.waitForFinished(5000)) {
        process_.kill();
        process_.waitForFinished(5000);
    }
}

// Waits for the device: the program says "ready" once it has made it.
bool DelayResponder::start(const QStringList& rules, quint64 seed) {
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_.start(QStringLiteral("ip"),
                   QStringList{"netns", "exec", netns_, program(), "--tun", device_, "--record",
                               recordPath(), "--seed", QString::number(seed)} +
                       rules);
    // If nothing arrives within 10 s, readLine returns whatever partial or empty text is buffered,
    // and the error shows it in the parentheses.
    const QByteArray said = readLine();
    if (said != "ready")
        error_ = QStringLiteral("the delay responder did not start in %1 (%2)")
                     .arg(netns_, QString::fromUtf8(said));
    return error_.isEmpty();
}

bool DelayResponder::route(const QStringList& prefixes) {
    QStringList batch{QStringLiteral("link set %1 up").arg(device_)};
    for (const QString& prefix : prefixes)
        batch << QStringLiteral("route add %1 dev %2").arg(prefix, device_);
    return ipBatch({QStringLiteral("-n"), netns_}, batch, error_);
}

bool DelayResponder::setDelays(const QStringList& rules) {
    if (!ok())
        return false;
    process_.write(rules.join(QLatin1Char('\n')).toLatin1() + '\n');
    bool taken = true;
    for (qsizetype i = 0; i < rules.size(); ++i)
        taken = readLine() == "ok" && taken;
    return taken;
}

QByteArray DelayResponder::readLine() {
    // Waits until a whole line is buffered, giving up after the first 10 s with no new data.
    while (!process_.canReadLine() && process_.waitForReadyRead(10000)) {
    }
    return process_.readLine().trimmed();
}

QList<DelayResponder::Reply> DelayResponder::replies(const QString& target) const {
    QFile file(recordPath());
    QList<Reply> out;
    if (!file.open(QIODevice::ReadOnly))
        return out;
    for (const QByteArray& line : file.readAll().split('\n')) {
        const QList<QByteArray> f = line.split(' ');
        // Skips lines without exactly six space-separated fields, such as the empty piece after
        // the final newline.
        if (f.size() != 6 || (!target.isEmpty() && f[0] != target.toLatin1()))
            continue;
        out.append({QString::fromLatin1(f[0]), QString::fromLatin1(f[1]), f[2].toInt(),
                    f[3].toInt(), f[4].toLongLong(), f[5].toLongLong()});
    }
    return out;
}

}  // namespace sondrel::lab
