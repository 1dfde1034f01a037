// The tracert program itself where its output goes nowhere: every write is checked.
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QProcess>

#include "trace/trace_lines.h"
#include "trace/tracert/tracert_args.h"

namespace sondrel {
namespace {

const QString Tracert = QStringLiteral(SONDREL_BINARY_DIR "/src/tracert");

// Runs tracert with its output (stdout and stderr) going to `device`; its exit status.
int RunInto(const QString& device, const QStringList& arguments) {
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.setStandardOutputFile(device, QIODevice::Append);
    process.start(Tracert, arguments);
    EXPECT_TRUE(process.waitForFinished(30000));
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

// A full disk, as /dev/full is: the first line fails, the program stops there with the status
// that the trace takes for "could not write" instead of running on and exiting 0.
TEST(TracertProgram, AnOutputThatCannotBeWrittenEndsItWithStatusThree) {
    if (!QFileInfo(Tracert).isExecutable())
        GTEST_SKIP() << "no tracert built at " << Tracert.toStdString();
    EXPECT_EQ(tracert::WriteFailedStatus, TracertWriteFailedStatus);
    // Nothing is sent: the blank line before the header is the first write.
    EXPECT_EQ(RunInto("/dev/full", {"-d", "-h", "1", "-w", "100", "127.0.0.1"}),
              TracertWriteFailedStatus);
    EXPECT_EQ(RunInto("/dev/full", {"--help"}), TracertWriteFailedStatus);
    EXPECT_EQ(RunInto("/dev/null", {"--help"}), 0);
}

}  // namespace
}  // namespace sondrel
