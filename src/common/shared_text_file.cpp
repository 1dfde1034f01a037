#include "common/shared_text_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QFileInfo>
#include <QThread>
#include <cerrno>
#include <cstring>

#include "common/text_file.h"

namespace sondrel {

namespace {

// Another instance holds the lock only while it rewrites the file: a few milliseconds.
constexpr int LockWaitMs = 5000;

QString SystemText(int code) {
    return QString::fromLocal8Bit(std::strerror(code));
}

// The lock on the folder of the file, held while it lives. The folder is never replaced, and
// locking it leaves no file of its own behind.
class FileLock {
  public:
    explicit FileLock(const QString& path) {
        fd_ = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd_ < 0) {
            error_ = SystemText(errno) + QStringLiteral("：") + path;
            return;
        }
        QElapsedTimer waited;
        waited.start();
        while (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
            if (errno != EWOULDBLOCK || waited.elapsed() > LockWaitMs) {
                error_ = SystemText(errno) + QStringLiteral("：") + path;
                return;
            }
            QThread::msleep(5);
        }
    }
    ~FileLock() {
        if (fd_ >= 0)
            ::close(fd_);  // and with it the lock
    }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    const QString& error() const { return error_; }

  private:
    int fd_ = -1;
    QString error_;
};

}  // namespace

QString TooLargeText(qint64 size) {
    return QStringLiteral("文件大小 %1 字节，超过 %2 字节的上限").arg(size).arg(MaxTextFileSize);
}

SharedTextFile::SharedTextFile(QString path)
    : path_(std::move(path)), lockPath_(QFileInfo(path_).absolutePath()) {}

SharedTextFile::Content SharedTextFile::read() const {
    Content content;
    const QFileInfo info(path_);
    content.exists = info.exists() || info.isSymLink();
    if (!content.exists)
        return content;
    bool ok = false;
    content.lines = ReadTextLines(path_, &ok);
    if (ok)
        return content;
    if (info.isFile() && info.size() > MaxTextFileSize) {
        content.error = TooLargeText(info.size());
    } else {
        QByteArray ignored;
        if (ReadFileBytes(path_, &ignored, &content.error))
            content.error = SystemText(EIO);  // readable now: it changed under us
    }
    return content;
}

QString SharedTextFile::edit(const Change& change) const {
    const FileLock lock(lockPath_);
    if (!lock.error().isEmpty())
        return lock.error();
    const Content now = read();
    if (!now.error.isEmpty())
        return now.error;
    const std::optional<QStringList> next = change(now);
    QString error;
    if (next && !WriteTextFileAtomically(path_, *next, &error))
        return error;
    return {};
}

}  // namespace sondrel
