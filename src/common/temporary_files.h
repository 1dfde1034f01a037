#pragma once

#include <QString>

namespace sondrel {

// The temporary file that a new version of `path` is written to before it is renamed over it:
// hidden, beside it (so the rename stays on one file system), named with this process's id and
// `serial` (".NAME.PID.SERIAL.tmp").
QString TemporaryFileFor(const QString& path, unsigned serial);

// Removes the temporary files of `path` whose process has ended: a program killed between
// writing and renaming leaves one behind. Those of live processes stay.
void SweepTemporaryFilesOf(const QString& path);

// The same for every file of `folder` (the data and settings folders at start-up).
void SweepTemporaryFilesIn(const QString& folder);

}  // namespace sondrel
