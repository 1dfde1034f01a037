/*
 * Locates the helper programs installed beside the main program and, for one that may hold
 * raw-packet rights, checks that its resolved path is a root-protected file directly in that
 * folder. InstalledProgram only checks that the file exists and is executable.
 */
#include "common/installed_programs.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "net/privilege.h"

namespace sondrel {

QString InstalledProgramFolderOf(const QString& programFolder) {
    if (programFolder.isEmpty())
        return {};
    // cleanPath folds the "../", so "/usr/bin" gives "/usr/libexec/sondrel".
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
    // canonicalFilePath resolves links and is empty for a missing folder, which then rejects every
    // program.
    const QString realFolder = QFileInfo(installedFolder).canonicalFilePath();
    std::string realProgram;
    if (realFolder.isEmpty() ||
        !net::ProtectedProgramFile(QFile::encodeName(program).toStdString(), &realProgram))
        return {};
    const QString real = QFile::decodeName(QByteArray::fromStdString(realProgram));
    // The resolved file's own folder must equal the resolved installed folder, so a file in a
    // subfolder, or one a link leads elsewhere, yields empty.
    return QFileInfo(real).path() == realFolder ? real : QString();
}

}  // namespace sondrel
