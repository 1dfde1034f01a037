#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

namespace sondrel {

// "Kestrune" + the version "2008.1.12" without its dots + ".exe".
inline const QString ScannerProgramName = QStringLiteral("Kestrune2008112.exe");

// The worker program's image as the build embedded it.
QByteArray ScannerProgramImage();

// Writes `image` as the scanner program into `folder` (mode 0755) unless a regular file with
// exactly these bytes is there already. Anything else at that path (a file of other bytes, a
// link, a FIFO) is replaced through a temporary file and a rename, never written through; a
// folder there makes the write fail. Returns the program's path, or nothing with `error` set.
std::optional<QString> WriteScannerProgram(const QString& folder, const QByteArray& image,
                                           QString* error);

// The start-up step: the embedded image into the data folder, else into `fallbackFolder` (the
// program's own folder). Nothing when both fail; `error` then holds the data folder's reason.
std::optional<QString> ExtractScannerProgram(const QString& dataFolder,
                                             const QString& fallbackFolder, QString* error);

// The worker a scan starts: the installed one in libexec/sondrel beside the program's bin
// folder when it is there, else the copy that `ExtractScannerProgram` wrote (always written
// first, for the build tree and an uninstalled program). Nothing when there is neither; a
// `problem` writing the copy is reported either way (empty when there was none).
std::optional<QString> PrepareScannerProgram(const QString& dataFolder,
                                             const QString& programFolder, QString* problem);

}  // namespace sondrel
