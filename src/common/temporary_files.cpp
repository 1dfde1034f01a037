#include "common/temporary_files.h"

#include <signal.h>
#include <unistd.h>

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <cerrno>

namespace sondrel {

namespace {

// ".NAME.PID.SERIAL.tmp": NAME, then the process id.
const QRegularExpression& TemporaryName() {
    static const QRegularExpression name(QStringLiteral("^\\.(.+)\\.(\\d+)\\.\\d+\\.tmp$"));
    return name;
}

bool ProcessGone(qint64 pid) {
    return pid > 0 && ::kill(pid_t(pid), 0) != 0 && errno == ESRCH;
}

// Removes the temporary files of `folder` whose NAME is `name` (any NAME when empty) and whose
// process is gone; only regular files of this user.
void Sweep(const QString& folder, const QString& name) {
    QDir dir(folder);
    const QString pattern = QStringLiteral(".") + (name.isEmpty() ? QStringLiteral("*") : name) +
                            QStringLiteral(".*.tmp");
    for (const QFileInfo& file :
         dir.entryInfoList({pattern}, QDir::Files | QDir::Hidden | QDir::NoSymLinks)) {
        const QRegularExpressionMatch match = TemporaryName().match(file.fileName());
        if (!match.hasMatch() || (!name.isEmpty() && match.captured(1) != name))
            continue;
        if (file.ownerId() == ::getuid() && ProcessGone(match.captured(2).toLongLong()))
            QFile::remove(file.absoluteFilePath());
    }
}

}  // namespace

QString TemporaryFileFor(const QString& path, unsigned serial) {
    const QFileInfo target(path);
    return target.absolutePath() + QStringLiteral("/.") + target.fileName() +
           QStringLiteral(".%1.%2.tmp").arg(::getpid()).arg(serial);
}

void SweepTemporaryFilesOf(const QString& path) {
    const QFileInfo target(path);
    Sweep(target.absolutePath(), target.fileName());
}

void SweepTemporaryFilesIn(const QString& folder) {
    Sweep(folder, QString());
}

}  // namespace sondrel
