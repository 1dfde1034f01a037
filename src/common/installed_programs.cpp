#include "common/installed_programs.h"

#include <sys/stat.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace sondrel {

namespace {

// lstat of a path given as text; false when it does not exist.
bool StatNoFollow(const QString& path, struct stat* info) {
    return ::lstat(QFile::encodeName(path).constData(), info) == 0;
}

bool OwnedByRootAndClosed(const struct stat& info) {
    return info.st_uid == 0 && (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// The folder and every folder above it, as real paths (no links left).
bool FolderChainProtected(const QString& realFolder) {
    struct stat info {};
    if (!StatNoFollow(realFolder, &info) || !S_ISDIR(info.st_mode) || !OwnedByRootAndClosed(info))
        return false;
    QString above = realFolder;
    while (above != QStringLiteral("/")) {
        above = QFileInfo(above).path();
        if (!StatNoFollow(above, &info) || !S_ISDIR(info.st_mode) || info.st_uid != 0)
            return false;
        const bool sticky = (info.st_mode & S_ISVTX) != 0;
        if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0 && !sticky)
            return false;
    }
    return true;
}

}  // namespace

QString InstalledProgramFolderOf(const QString& programFolder) {
    if (programFolder.isEmpty())
        return {};
    return QDir::cleanPath(QDir(programFolder).filePath(InstalledProgramSubfolder));
}

QString InstalledProgramFolder() {
    if (QCoreApplication::instance() == nullptr)
        return {};
    return InstalledProgramFolderOf(QCoreApplication::applicationDirPath());
}

QString InstalledProgram(const QString& programFolder, const QString& name) {
    const QString folder = InstalledProgramFolderOf(programFolder);
    if (folder.isEmpty())
        return {};
    const QFileInfo program(QDir(folder).filePath(name));
    return program.isFile() && program.isExecutable() ? program.filePath() : QString();
}

QString ProtectedInstalledProgram(const QString& program, const QString& installedFolder) {
    if (installedFolder.isEmpty() || !QDir::isAbsolutePath(program))
        return {};
    const QString realFolder = QFileInfo(installedFolder).canonicalFilePath();
    const QString realProgram = QFileInfo(program).canonicalFilePath();
    if (realFolder.isEmpty() || realProgram.isEmpty() ||
        QFileInfo(realProgram).path() != realFolder)
        return {};
    struct stat info {};
    if (!StatNoFollow(realProgram, &info) || !S_ISREG(info.st_mode) ||
        !OwnedByRootAndClosed(info) || !FolderChainProtected(realFolder))
        return {};
    return realProgram;
}

}  // namespace sondrel
