// The echo layer's channels through the echo helper (sondrel-echo), and the message that says
// how to grant the right to send ICMP.
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSocketNotifier>
#include <algorithm>
#include <cerrno>
#include <cstring>

#include "common/installed_programs.h"
#include "engine/echo_helper_link.h"
#include "engine/icmp_echo.h"
#include "net/icmp_packet.h"

namespace sondrel {

namespace {

// Messages of events read in one wake-up; then the event loop gets its turn.
constexpr int HelperMessagesPerWakeUp = 64;

const QString HelperName = QString::fromLatin1(net::EchoHelperProgramName);

QString pingGroupRange() {
    QFile file(QStringLiteral("/proc/sys/net/ipv4/ping_group_range"));
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("unknown");
    return QString::fromLatin1(file.readAll()).simplified();
}

QString programFolder() {
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
    return QFileInfo(QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget()).path();
}

void dropNotifier(std::unique_ptr<QSocketNotifier>& notifier, bool inSignal) {
    if (!notifier)
        return;
    notifier->setEnabled(false);
    if (inSignal)
        notifier.release()->deleteLater();
    else
        notifier.reset();
}

}  // namespace

QString IcmpEcho::installedHelperPath() {
    const QString folder = InstalledProgramFolderOf(programFolder());
    const QString real = QFileInfo(folder).canonicalFilePath();
    return QDir(real.isEmpty() ? folder : real).filePath(HelperName);
}

qint64 IcmpEcho::helperProcessId() const {
    return helper_ ? qint64(helper_->pid()) : 0;
}

// The helper's channel of one family, the helper started first when it is not running.
// Returns 0, or the errno that kept it shut.
int IcmpEcho::openHelperChannel(Channel& channel, int family) {
    if (!helper_ && helperStartError_ == 0)
        helperStartError_ = startHelper();
    if (!helper_)
        return helperStartError_;
    const net::EchoHello& hello = helper_->hello();
    const int error = family == AF_INET6 ? hello.error6 : hello.error4;
    if (error != 0)
        return error;
    channel.kind = SocketKind::Helper;
    channel.ident = family == AF_INET6 ? hello.identifier6 : hello.identifier4;
    return 0;
}

int IcmpEcho::startHelper() {
    int error = 0;
    const QString program = helperProgramToStart(&error);
    if (program.isEmpty())
        return error;
    auto link = std::make_unique<EchoHelperLink>();
    if ((error = link->start(program)) != 0)
        return error;
    helper_ = std::move(link);
    helperReadable_ = std::make_unique<QSocketNotifier>(helper_->fd(), QSocketNotifier::Read);
    QObject::connect(helperReadable_.get(), &QSocketNotifier::activated, [this] { readHelper(); });
    helperWritable_ = std::make_unique<QSocketNotifier>(helper_->fd(), QSocketNotifier::Write);
    helperWritable_->setEnabled(false);
    QObject::connect(helperWritable_.get(), &QSocketNotifier::activated, [this] { flushHelper(); });
    return 0;
}

// The helper given to the constructor, or the installed one by its real path while no user
// but root can change it; empty with ENOENT (not installed) or EACCES (not protected).
QString IcmpEcho::helperProgramToStart(int* error) const {
    if (!helperProgram_.isEmpty())
        return helperProgram_;
    const QString installed = InstalledProgram(programFolder(), HelperName);
    const QString real =
        installed.isEmpty()
            ? QString()
            : ProtectedInstalledProgram(installed, InstalledProgramFolderOf(programFolder()));
    if (real.isEmpty())
        *error = installed.isEmpty() ? ENOENT : EACCES;
    return real;
}

void IcmpEcho::stopHelper() {
    dropNotifier(helperReadable_, dispatching_);
    dropNotifier(helperWritable_, dispatching_);
    helper_.reset();  // closes the channel and collects the helper
}

bool IcmpEcho::sendThroughHelper(const Probe& probe, int payloadSize, int ttl) {
    if (!helper_ || !helper_->alive())
        return false;
    net::EchoHelperRequest request;
    request.address = probe.address;
    request.payloadSize = quint16(payloadSize);
    request.systemTtl = ttl == 0;
    request.ttl = quint16(std::clamp(ttl, 0, 256));  // out of range stays out of range
    request.sequence = probe.sequence;
    if (net::CheckRequest(request) != net::EchoRefusal::None)
        return false;
    helper_->queue(request);
    // Requests made while answers are handed out leave together after them.
    if (!dispatching_)
        flushHelper();
    return true;
}

void IcmpEcho::flushHelper() {
    if (!helper_)
        return;
    const bool flushed = helper_->flush();
    helperWritable_->setEnabled(!flushed);
    // The answer from a near address follows at once: waiting for it here spares the event
    // loop a sleep and a wake-up per probe.
    if (flushed && inFlight() > 0)
        net::SpinUntilReadable(helper_->fd());
}

void IcmpEcho::readHelper() {
    if (!helper_ || !helperReadable_ || !helperReadable_->isEnabled())
        return;
    const quint64 epoch = epoch_;
    const bool outer = !dispatching_;
    dispatching_ = true;
    std::vector<net::EchoEvent> events;
    for (int i = 0; i < HelperMessagesPerWakeUp && epoch == epoch_; ++i) {
        events.clear();
        const EchoHelperLink::Read read = helper_->read(events);
        if (read == EchoHelperLink::Read::Empty)
            break;
        if (read == EchoHelperLink::Read::Ended) {
            // The helper has gone: the probes in flight time out, later ones fail at once.
            helperReadable_->setEnabled(false);
            break;
        }
        for (const net::EchoEvent& event : events) {
            handleHelperEvent(event);
            if (epoch != epoch_)
                break;
        }
        // After a message that is not full another is unlikely to wait: the notifier will
        // tell.
        if (events.size() < net::EchoMaxRecords)
            break;
    }
    if (outer) {
        dispatching_ = false;
        if (epoch == epoch_)
            flushHelper();
    }
}

void IcmpEcho::handleHelperEvent(const net::EchoEvent& event) {
    using Kind = net::EchoRecordKind;
    const bool answered = event.kind == Kind::Reply || event.kind == Kind::Error;
    int slot = -1;
    if (event.kind == Kind::Reply)
        slot = findProbe(event.sequence, event.source);
    else if (event.kind != Kind::Refused)
        slot = findProbe(event.sequence, event.destination);
    else if (net::EchoRefusal(event.error) != net::EchoRefusal::Length)
        slot = slotBySequence_[event.sequence];  // never for requests made here
    if (slot < 0)
        return;
    EchoReply reply;
    reply.address = answered ? event.source : probes_[slot].address;
    if (event.kind == Kind::Reply) {
        reply.dataSize = event.dataSize;
    } else if (event.kind == Kind::Error) {
        reply.status = event.family == AF_INET6 ? net::Icmp6ErrorStatus(event.type, event.code)
                                                : net::IcmpErrorStatus(event.type, event.code);
    } else {
        reply.status = event.kind == Kind::SendFailed ? sendErrorStatus(event.error)
                                                      : EchoStatus::GeneralFailure;
        complete(slot, reply);
        return;
    }
    reply.ttl = event.ttl;
    answer(slot, reply, event.receivedNs - event.sentNs);
}

QString IcmpEcho::noPrivilegeMessage(SocketKind kind, int datagramErrno, int rawErrno,
                                     const QString& helperPath) {
    const QString gid = QString::number(getegid());
    const bool datagram = kind == SocketKind::Auto || kind == SocketKind::Datagram;
    const bool raw = kind != SocketKind::Datagram;
    QString text = QStringLiteral("无法打开 ICMP 套接字，不能发送侦测请求。");
    if (datagram) {
        text += QStringLiteral(
                    "ICMP 数据报套接字被拒绝（%1）：net.ipv4.ping_group_range"
                    "（当前为 \"%2\"）必须包含组 %3。")
                    .arg(QString::fromLocal8Bit(strerror(datagramErrno)), pingGroupRange(), gid);
    }
    if (raw) {
        text += QStringLiteral("原始 ICMP 套接字被拒绝（%1）：需要 root 或 CAP_NET_RAW 权限。")
                    .arg(QString::fromLocal8Bit(strerror(rawErrno)));
    }
    text += QStringLiteral("授权方法：");
    if (datagram) {
        text += QStringLiteral(
                    "\"sudo sysctl -w net.ipv4.ping_group_range='%1 %1'\""
                    "（或包含 %1 的范围；写入 /etc/sysctl.d/ 以长期保留）")
                    .arg(gid);
    }
    if (datagram && raw)
        text += QStringLiteral("，或 ");
    if (raw) {
        text += QStringLiteral("\"sudo setcap cap_net_raw+ep %1\"")
                    .arg(helperPath.isEmpty() ? installedHelperPath() : helperPath);
    }
    return text + QStringLiteral("，然后重新启动程序。");
}

}  // namespace sondrel
