#pragma once

#include <QString>

namespace sondrel {

// Our tracert program for the trace to run: the installed one in libexec/sondrel beside the
// program's bin folder; else, for a program run from the build tree, the one the build put
// beside it. A tracert that merely lies beside the program (another package's, in a shared
// bin folder) is never taken, nor one on the PATH. When neither is there, the installed place,
// so that a failure to start names where it was looked for. Needs a QCoreApplication.
QString TracertProgramPath();

// The same choice for a program in `programFolder` whose build put its programs in
// `buildOutputFolder`, for tests.
QString TracertProgramPathIn(const QString& programFolder, const QString& buildOutputFolder);

// The folder the build puts the program and its helpers in.
QString BuildOutputFolder();

}  // namespace sondrel
