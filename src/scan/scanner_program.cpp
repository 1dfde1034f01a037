#include "scan/scanner_program.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>

#include "common/installed_programs.h"
#include "common/text_file.h"

namespace sondrel {

namespace {

constexpr int ExecutableMode = 0755;

// True when `path` itself (not what a link there leads to) is a regular file holding exactly
// `image`; it is then given the executable mode.
bool KeepSameFile(const QString& path, const QByteArray& image) {
    const int fd =
        ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat info {};
    bool same = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size == image.size();
    if (same) {
        QFile file;
        same = file.open(fd, QIODevice::ReadOnly, QFileDevice::DontCloseHandle) &&
               file.readAll() == image;
    }
    same = same && ((info.st_mode & 07777) == ExecutableMode || ::fchmod(fd, ExecutableMode) == 0);
    ::close(fd);
    return same;
}

}  // namespace

std::optional<QString> WriteScannerProgram(const QString& folder, const QByteArray& image,
                                           QString* error) {
    const QString path = QDir(folder).filePath(ScannerProgramName);
    if (KeepSameFile(path, image))
        return path;
    // Written beside the target and renamed over it, so that a scan never starts a half
    // written worker and a worker that is running keeps its old file.
    QString reason;
    if (!WriteFileAtomically(path, image, &reason, ExecutableMode)) {
        if (error)
            *error = reason + QStringLiteral(": ") + path;
        return std::nullopt;
    }
    return path;
}

std::optional<QString> ExtractScannerProgram(const QString& dataFolder,
                                             const QString& fallbackFolder, QString* error) {
    const QByteArray image = ScannerProgramImage();
    QString first;
    if (auto path = WriteScannerProgram(dataFolder, image, &first))
        return path;
    auto path = WriteScannerProgram(fallbackFolder, image, nullptr);
    if (error)
        *error = first;
    return path;
}

std::optional<QString> PrepareScannerProgram(const QString& dataFolder,
                                             const QString& programFolder, QString* problem) {
    QString error;
    const std::optional<QString> copy =
        WriteScannerProgram(dataFolder, ScannerProgramImage(), &error);
    if (problem)
        *problem = copy ? QString() : QStringLiteral("无法写入扫描程序：") + error;
    if (const QString installed = InstalledProgram(programFolder, ScannerProgramName);
        !installed.isEmpty())
        return installed;
    if (copy)
        return copy;
    return WriteScannerProgram(programFolder, ScannerProgramImage(), nullptr);
}

}  // namespace sondrel
