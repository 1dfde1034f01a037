#include "trace/trace_folder.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace sondrel {

namespace {

const QString OwnerFileName = QStringLiteral(".owner");

QByteArray Native(const QString& path) {
    return QFile::encodeName(path);
}

// The folder as a folder of its own: a link or a file in its place goes (the link itself,
// not what it points to).
bool MakeRealFolder(const QString& folder) {
    const QFileInfo info(folder);
    if ((info.isSymLink() || (info.exists() && !info.isDir())) && !QFile::remove(folder))
        return false;
    return QDir().mkpath(folder) && QFileInfo(folder).isDir() && !QFileInfo(folder).isSymLink();
}

// Holds a lock on a folder for as long as it lives. A file system without locks (some network
// file systems) gives none: the folder is then used without one, and nothing is swept.
class FolderLock {
  public:
    explicit FolderLock(const QString& folder)
        : fd_(::open(Native(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW)) {
        locked_ = fd_ >= 0 && ::flock(fd_, LOCK_EX) == 0;
    }
    ~FolderLock() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;
    bool locked() const { return locked_; }

  private:
    int fd_;
    bool locked_ = false;
};

// A new folder in `parent`, named by this process and a random part, with its owner file
// created and locked. -1 when it could not be made.
int MakeOwnedFolder(const QString& parent, QString* made) {
    QByteArray name =
        Native(QDir(parent).filePath(QString::number(::getpid()) + QStringLiteral("-XXXXXX")));
    if (::mkdtemp(name.data()) == nullptr)
        return -1;
    *made = QFile::decodeName(name);
    const int owner = ::open(Native(TraceOwnerFile(*made)).constData(),
                             O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    // Without locks on this file system the folder is still this run's: nobody sweeps it then.
    if (owner >= 0 && (::flock(owner, LOCK_EX | LOCK_NB) == 0 || errno != EWOULDBLOCK))
        return owner;
    if (owner >= 0)
        ::close(owner);
    QDir(*made).removeRecursively();
    return -1;
}

bool SamePath(const QString& a, const QString& b) {
    return QDir::cleanPath(a) == QDir::cleanPath(b);
}

// Whether an entry of the temporary folder belongs to the run to keep: its run folder, or
// its files where the run wrote straight into the temporary folder.
bool BelongsToKept(const QFileInfo& entry, const QString& keepFileBase) {
    if (keepFileBase.isEmpty())
        return false;
    const QFileInfo base(keepFileBase);
    if (entry.isDir() && !entry.isSymLink())
        return SamePath(entry.absoluteFilePath(), base.absolutePath());
    return SamePath(entry.absolutePath(), base.absolutePath()) &&
           entry.fileName().startsWith(base.fileName());
}

// Removes what no running instance holds, but for `own` and the run to keep.
void Sweep(const QString& tempFolder, const QString& own, const QString& keepFileBase) {
    const QFileInfoList entries =
        QDir(tempFolder)
            .entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : entries) {
        const QString path = entry.absoluteFilePath();
        if (SamePath(path, own) || BelongsToKept(entry, keepFileBase))
            continue;
        if (entry.isSymLink() || !entry.isDir())
            QFile::remove(path);  // links are removed, never followed
        else if (!TraceRunFolderHeld(path))
            QDir(path).removeRecursively();  // links inside likewise
    }
}

}  // namespace

TraceRunFolder::~TraceRunFolder() {
    if (lock_ >= 0)
        ::close(lock_);
}

std::unique_ptr<TraceRunFolder> TraceRunFolder::create(const QString& tempFolder,
                                                       const QString& keepFileBase,
                                                       QString* error) {
    // Making a folder and sweeping the others happen under a lock on the temporary folder, so
    // that no sweep meets a folder whose owner has not locked it yet.
    if (MakeRealFolder(tempFolder)) {
        const FolderLock lock(tempFolder);
        QString made;
        const int owner = MakeOwnedFolder(tempFolder, &made);
        if (owner >= 0) {
            if (lock.locked())
                Sweep(tempFolder, made, keepFileBase);
            return std::unique_ptr<TraceRunFolder>(new TraceRunFolder(made, owner));
        }
    }
    if (error != nullptr)
        *error = QStringLiteral("路径/文件访问错误 ") + QDir::toNativeSeparators(tempFolder);
    return nullptr;
}

QString TraceOwnerFile(const QString& runFolder) {
    return QDir(runFolder).filePath(OwnerFileName);
}

bool TraceRunFolderHeld(const QString& runFolder) {
    const int fd =
        ::open(Native(TraceOwnerFile(runFolder)).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return false;
    // Where the file system has no locks, nobody can tell: the folder stays.
    const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
    ::close(fd);
    return held;
}

}  // namespace sondrel
