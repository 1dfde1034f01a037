/*
 * Finds the tracert helper: an installed copy that InstalledProgram finds, else the build's own
 * copy when the running program sits in the build output folder, else the installed place even
 * when nothing is there.
 */
#include "trace/tracert_path.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include "common/installed_programs.h"

namespace sondrel {

namespace {
const QString TracertName = QStringLiteral("tracert");
}

QString TracertProgramPathIn(const QString& programFolder, const QString& buildOutputFolder) {
    if (const QString installed = InstalledProgram(programFolder, TracertName);
        !installed.isEmpty())
        return installed;
    const QString real = QFileInfo(programFolder).canonicalFilePath();
    // Both folders are compared as canonical paths, so links or ".." do not hide a match; a
    // missing folder gives an empty path and never matches.
    if (!real.isEmpty() && real == QFileInfo(buildOutputFolder).canonicalFilePath()) {
        const QFileInfo built(QDir(programFolder).filePath(TracertName));
        if (built.isFile() && built.isExecutable())
            return built.filePath();
    }
    return QDir(InstalledProgramFolderOf(programFolder)).filePath(TracertName);
}

QString TracertProgramPath() {
    return TracertProgramPathIn(QCoreApplication::applicationDirPath(), BuildOutputFolder());
}

QString BuildOutputFolder() {
    // The folder is fixed when the program is built, through the SONDREL_BUILD_OUTPUT_DIR macro.
    return QStringLiteral(SONDREL_BUILD_OUTPUT_DIR);
}

}  // namespace sondrel
