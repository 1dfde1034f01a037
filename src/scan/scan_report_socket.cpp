/*
 * Receives scan reports from worker processes over a Unix-domain datagram socket.
 * ScanReportDirectory picks a folder for the user alone. open sweeps dead sockets out of it, binds
 * a nonblocking socket with SO_PASSCRED, and hooks up a QSocketNotifier whose activations make
 * readAll drain every queued datagram. For each datagram, readAll checks the sender's uid against
 * this process's uid; only then does DecodeScanReport turn it into a text and a scan number, and
 * reportReceived is emitted. close stops the notifier, closes the descriptor and removes the
 * socket file, and the destructor calls close.
 */
#include "scan/scan_report_socket.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QSocketNotifier>
#include <cerrno>
#include <cstring>

#include "net/name_text.h"

namespace sondrel {

namespace {

constexpr int ReceiveBytes = 65536;

bool MakePrivateFolder(const QString& folder) {
    // The result of mkpath is not checked; the lstat below decides.
    QDir().mkpath(folder);
    const QByteArray path = QFile::encodeName(folder);
    struct stat info {};
    // Uses lstat, so a symlink fails S_ISDIR. The folder must also belong to the current user
    // before its mode is narrowed to 0700.
    if (::lstat(path.constData(), &info) != 0 || !S_ISDIR(info.st_mode) ||
        info.st_uid != ::getuid())
        return false;
    return ::chmod(path.constData(), 0700) == 0;
}

}  // namespace

std::optional<ScanReport> DecodeScanReport(const QByteArray& datagram) {
    const std::optional<net::ScanReportDatagram> report = net::DecodeScanReport(
        {reinterpret_cast<const std::uint8_t*>(datagram.constData()), size_t(datagram.size())});
    if (!report)
        return std::nullopt;
    // A host name that is not UTF-8 keeps its bytes readable as "\xNN", as tracert writes it.
    const std::string text = net::EscapedName(report->text);
    return ScanReport{QString::fromUtf8(text.data(), qsizetype(text.size())), report->scan};
}

QString ScanReportDirectory(const QString& dataFolder) {
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty()) {
        const QString folder =
            QDir(runtime).filePath(QString::fromLatin1(net::ScanReportRuntimeFolder));
        if (MakePrivateFolder(folder))
            return folder;
    }
    const QString folder = QDir(dataFolder).filePath(QStringLiteral(".scan-reports"));
    // This fallback folder is returned whether or not it could be made private.
    MakePrivateFolder(folder);
    return folder;
}

namespace {

// True when nobody receives on the socket file at `path` any more: its process was killed
// before it could remove it. A live one takes the connection (or is merely full).
bool AbandonedSocket(const QByteArray& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The path must fit together with its terminating null; a path that is too long is never
    // treated as abandoned.
    if (size_t(path.size()) >= sizeof address.sun_path)
        return false;
    // Also copies the terminating null that QByteArray keeps after its data.
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()) + 1);
    const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    // Only ECONNREFUSED means nobody is receiving; a successful connect or any other failure
    // leaves the file in place.
    const bool refused =
        ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 &&
        errno == ECONNREFUSED;
    ::close(fd);
    return refused;
}

}  // namespace

void SweepAbandonedReportSockets(const QString& directory) {
    const QStringList names =
        QDir(directory).entryList({QStringLiteral("scan-*.sock")}, QDir::System | QDir::Hidden);
    for (const QString& name : names) {
        const QByteArray path = QFile::encodeName(QDir(directory).filePath(name));
        struct stat info {};
        // Only socket files owned by this user are considered, and lstat keeps symlinks out.
        if (::lstat(path.constData(), &info) == 0 && S_ISSOCK(info.st_mode) &&
            info.st_uid == ::getuid() && AbandonedSocket(path))
            ::unlink(path.constData());
    }
}

ScanReportSocket::ScanReportSocket() = default;

ScanReportSocket::~ScanReportSocket() {
    close();
}

bool ScanReportSocket::open(const QString& directory, const QString& endpoint, QString* error) {
    // Reopening first closes the previous socket and deletes its file.
    close();
    SweepAbandonedReportSockets(directory);
    const QByteArray path = QByteArray::fromStdString(net::ScanReportSocketPath(
        QFile::encodeName(directory).toStdString(), endpoint.toStdString()));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (size_t(path.size()) >= sizeof address.sun_path) {
        if (error)
            *error = QStringLiteral("path too long: ") + QFile::decodeName(path);
        return false;
    }
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()) + 1);
    const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    const int on = 1;
    ::unlink(path.constData());  // left by an earlier process with this number
    // SO_PASSCRED makes the kernel attach the sender's credentials to every datagram, and readAll
    // needs them for its uid check.
    if (fd < 0 || ::setsockopt(fd, SOL_SOCKET, SO_PASSCRED, &on, sizeof on) != 0 ||
        ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        if (error)
            *error = QString::fromLocal8Bit(std::strerror(errno)) + QStringLiteral(": ") +
                     QFile::decodeName(path);
        if (fd >= 0)
            ::close(fd);
        return false;
    }
    // Asks for a 1 MiB receive queue; the result is not checked, so the kernel's limit applies.
    const int queue = 1 << 20;
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &queue, sizeof queue);
    fd_ = fd;
    path_ = QFile::decodeName(path);
    notifier_ = std::make_unique<QSocketNotifier>(fd_, QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, [this] { readAll(); });
    return true;
}

void ScanReportSocket::close() {
    // The notifier goes first, so it never watches a descriptor that is already closed.
    notifier_.reset();
    if (fd_ < 0)
        return;
    ::close(fd_);
    ::unlink(QFile::encodeName(path_).constData());
    fd_ = -1;
}

void ScanReportSocket::readAll() {
    QByteArray buffer(ReceiveBytes, '\0');
    // Reads until recvmsg fails, which it does with EAGAIN once the queue is empty, because one
    // notifier activation can stand for many datagrams.
    while (fd_ >= 0) {
        iovec data{buffer.data(), size_t(buffer.size())};
        // Room for one credentials control message, aligned for cmsghdr.
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(ucred))];
        msghdr message{};
        message.msg_iov = &data;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        const ssize_t length = ::recvmsg(fd_, &message, MSG_DONTWAIT);
        if (length < 0)
            return;
        const cmsghdr* c = CMSG_FIRSTHDR(&message);
        ucred sender{};
        const bool known = c && c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_CREDENTIALS;
        if (known)
            std::memcpy(&sender, CMSG_DATA(c), sizeof sender);
        // A datagram without credentials, or one from another uid, is counted in refused_ and
        // dropped, and reading goes on.
        if (!known || sender.uid != ::getuid()) {
            ++refused_;
            continue;
        }
        const std::optional<ScanReport> report =
            DecodeScanReport(QByteArray(buffer.constData(), qsizetype(length)));
        // A datagram that does not decode is dropped without being counted.
        if (report)
            Q_EMIT reportReceived(*report);
    }
}

}  // namespace sondrel
