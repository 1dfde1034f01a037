#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <csignal>

#include "engine/result_log_reload.h"
#include "support/program_sandbox.h"

namespace sondrel {
namespace {

class RunLogKill : public testing::ProgramRun {
  protected:
    // Starts a flood to loopback, waits for `lines` reply lines, kills the program outright
    // (no handler runs) and returns its run log.
    QByteArray killedRunLog(int lines) {
        QProcess process;
        start(process, {"--console", "127.0.0.1;1;32;500;Continually;200"});
        QByteArray out;
        while (out.count('\n') < lines && process.waitForReadyRead(5000))
            out += process.readAllStandardOutput();
        ::kill(pid_t(process.processId()), SIGKILL);
        EXPECT_TRUE(process.waitForFinished(10000));
        return file("Quibbet_DB3.txt");
    }
};

// The lines of a round reach the log together: a kill loses at most the round in progress,
// and never leaves a part of a line behind.
TEST_F(RunLogKill, AKilledFloodLeavesOnlyWholeLines) {
    requireEcho();
    for (const int lines : {1500, 6000}) {
        const QByteArray log = killedRunLog(lines);
        ASSERT_TRUE(log.startsWith("1,1,200\r\n")) << log.left(40).toStdString();
        EXPECT_TRUE(log.endsWith("\r\n")) << log.right(60).toStdString();
        const QList<QByteArray> probes = log.chopped(2).split('\n').mid(1);
        EXPECT_GE(probes.size(), 200);  // the rounds before the kill are all there
        for (const QByteArray& line : probes)
            ASSERT_TRUE(ParseRunLogLine(line.endsWith('\r') ? line.chopped(1) : line))
                << line.toStdString();
    }
}

}  // namespace
}  // namespace sondrel
