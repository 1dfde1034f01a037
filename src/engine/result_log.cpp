#include "engine/result_log.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>

#include <QFileInfo>

namespace sondrel {

namespace {

const QByteArray CrLf("\r\n");

// A round's lines are written once they fill this much, whatever the round still holds.
constexpr size_t PendingLimit = 64 * 1024;

void appendNumber(QByteArray& out, qint64 value) {
    char buffer[24];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    out.append(buffer, end - buffer);
}

QString fileError(const QFile& file) {
    const int error = errno;
    QString text = file.errorString();
    if ((text.isEmpty() || text == QLatin1String("Unknown error")) && error != 0)
        text = QString::fromLocal8Bit(std::strerror(error));
    return text + QStringLiteral(" (") + file.fileName() + QLatin1Char(')');
}

// The system's text for `error`, with the file it concerns.
QString systemError(int error, const QString& path) {
    return QString::fromLocal8Bit(std::strerror(error)) + QStringLiteral(" (") + path +
           QLatin1Char(')');
}

// Replaces `path` with an empty file opened for writing, a read-only old file included. A
// link there is removed itself, never followed: what it points to stays as it was.
QString recreate(QFile& file, const QString& path) {
    file.setFileName(path);
    const QFileInfo old(path);
    if (old.isSymLink() || old.exists()) {
        if (!old.isSymLink())
            QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
        if (!QFile::remove(path))
            return fileError(file);
    }
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
        return fileError(file);
    return {};
}

}  // namespace

// The longest line: the date and time fields and their commas, the longest address, the four
// numbers at their longest with their commas, the line end.
static_assert(14 + 6 + ReplyRecord::AddressRoom + 2 * 7 + 2 * 12 + 2 <= 128);

QByteArray RunLogLine(const ReplyRecord& r) {
    char buffer[128];
    return QByteArray(buffer, RunLogLine(r, buffer));
}

qsizetype RunLogLine(const ReplyRecord& r, char* out) {
    char* p = out;
    const auto field = [&p](const auto& text) {
        p = std::copy(text.begin(), text.end(), p);
        *p++ = ',';
    };
    field(r.year);
    field(r.month);
    field(r.day);
    field(r.hour);
    field(r.minute);
    field(r.second);
    const std::string_view stored = r.addressField();
    const QByteArrayView address =
        QByteArrayView(stored.data(), qsizetype(stored.size())).trimmed();
    p = std::copy(address.begin(), address.end(), p);
    for (const qint64 value : {qint64(r.size), qint64(r.time), qint64(r.ttl), qint64(r.status)}) {
        *p++ = ',';
        p = std::to_chars(p, p + 24, value).ptr;
    }
    *p++ = '\r';
    *p++ = '\n';
    return p - out;
}

QString ResultLog::create(const QString& dataFolder, const RunLogHeader& header,
                          const QStringList& targetShow, const QStringList& targetTitle) {
    close();
    const QString runLogPath = dataFolder + RunLogFileName;
    // Two instances share the data folder: a run never replaces the log another run writes.
    // The lock lives on a file of its own that is never replaced, and it is taken before
    // anything is deleted or created, so of two runs starting together only one gets on.
    const QString lockPath = dataFolder + RunLogLockFileName;
    lockFd_ = ::open(QFile::encodeName(lockPath).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lockFd_ < 0)
        return systemError(errno, lockPath);
    if (::flock(lockFd_, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        ::close(lockFd_);
        lockFd_ = -1;
        if (error == EWOULDBLOCK)
            return QStringLiteral("另一个测试正在写入结果日志 ") + runLogPath;
        return systemError(error, lockPath);
    }
    QString error = recreate(runLog_, runLogPath);
    if (!error.isEmpty())
        return error;
    committed_ = 0;
    QByteArray headerLine;
    appendNumber(headerLine, header.targetCount);
    headerLine.append(',');
    appendNumber(headerLine, header.sizeStepLength);
    headerLine.append(',');
    appendNumber(headerLine, header.repeatPerIP);
    headerLine.append(CrLf);
    error = writeLines(headerLine.constData(), headerLine.size());
    if (!error.isEmpty())
        return error;

    QFile table;
    error = recreate(table, dataFolder + TargetTableFileName);
    if (!error.isEmpty())
        return error;
    QByteArray lines;
    for (qsizetype i = 0; i < targetShow.size(); ++i)
        lines += (targetShow[i] + QLatin1Char(',') + targetTitle.value(i)).toUtf8() + CrLf;
    if (table.write(lines) != lines.size() || !table.flush())
        return fileError(table);
    table.close();
    return {};
}

QString ResultLog::append(const ReplyRecord& record) {
    if (!runLog_.isOpen())
        return {};
    char line[128];
    pending_.append(line, size_t(RunLogLine(record, line)));
    return pending_.size() >= PendingLimit ? flush() : QString();
}

QString ResultLog::writeLines(const char* data, qsizetype size) {
    const int fd = runLog_.handle();
    qsizetype done = 0;
    int error = 0;
    while (done < size) {
        const ssize_t written = ::write(fd, data + done, size_t(size - done));
        if (written > 0) {
            done += written;
        } else if (written < 0 && errno == EINTR) {
            continue;
        } else {
            // A short write is followed by one that tells why; nothing written at all with no
            // reason given is a full disk.
            error = written < 0 ? errno : ENOSPC;
            break;
        }
    }
    if (error == 0) {
        committed_ += size;
        return {};
    }
    // The whole lines that reached the file stay; the part of a line after them is cut off
    // again, so the log ends with the last whole line.
    const qsizetype whole = QByteArrayView(data, done).lastIndexOf('\n') + 1;
    committed_ += whole;
    if (done > whole)
        while (::ftruncate(fd, committed_) != 0 && errno == EINTR) {
        }
    return systemError(error, runLog_.fileName());
}

QString ResultLog::flush() {
    if (pending_.empty() || !runLog_.isOpen())
        return {};
    const QString error = writeLines(pending_.data(), qsizetype(pending_.size()));
    pending_.clear();
    return error;
}

QString ResultLog::close() {
    const QString error = flush();
    pending_.clear();
    if (runLog_.isOpen())
        runLog_.close();
    if (lockFd_ >= 0) {
        ::close(lockFd_);  // gives up the lock
        lockFd_ = -1;
    }
    return error;
}

}  // namespace sondrel
