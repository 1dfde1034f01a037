#pragma once

#include <QString>

namespace sondrel {

// Our helper programs (`tracert`, the scan worker) as installed: in libexec/sondrel beside the
// bin folder that holds the main program.
inline const QString InstalledProgramSubfolder = QStringLiteral("../libexec/sondrel");

// The installed helper folder for a main program in `programFolder`; empty when that is empty.
QString InstalledProgramFolderOf(const QString& programFolder);

// The installed helper folder of this program (needs a QCoreApplication; empty without one).
QString InstalledProgramFolder();

// `name` in the installed helper folder when it is an executable file there, else empty.
QString InstalledProgram(const QString& programFolder, const QString& name);

// The real path of `program` (an absolute path) when it is a file in `installedFolder` that no
// user but root can change, the only kind of file that may hold the right to send raw packets; else
// empty. The caller starts the returned path, never `program` again, so that a link swapped
// after the check cannot lead elsewhere. The file, after links are resolved, lies directly in
// that folder and is a protected program file (net::ProtectedProgramFile: root's own, and
// neither it nor a folder above it changeable by anyone else).
QString ProtectedInstalledProgram(const QString& program, const QString& installedFolder);

}  // namespace sondrel
