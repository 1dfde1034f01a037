// The program killed outright (kill -9) in the middle of a trace, a scan and an export: its
// children end with it, and the next run leaves no socket or temporary file of it behind.
#include <gtest/gtest.h>
#include <signal.h>

#include <QDir>
#include <QElapsedTimer>
#include <QThread>

#include "support/program_sandbox.h"

namespace sondrel {
namespace {

// The processes whose parent is `pid`, read from /proc.
QList<qint64> ChildrenOf(qint64 pid) {
    QList<qint64> children;
    const QStringList entries = QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        QFile stat("/proc/" + entry + "/stat");
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.readAll();
        // pid (comm) state ppid ...: the command may hold spaces, the last ')' ends it.
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.value(1).toLongLong() == pid)
            children << entry.toLongLong();
    }
    return children;
}

// Running: there, and no zombie waiting for a parent that reaps it.
bool Alive(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray line = stat.readAll();
    return line.mid(line.lastIndexOf(')') + 2, 1) != "Z";
}

class KilledProgram : public testing::ProgramRun {
  protected:
    // The run's namespace has 10.77.99.0/24 on a link on which nobody answers: probes there
    // wait for their time-outs.
    void SetUp() override {
        ProgramRun::SetUp();
        prepareInside(
            {"ip link add v0 type veth peer name v1 && ip addr add 10.77.99.1/24 dev v0 "
             "&& ip link set v0 up && ip link set v1 up || exit 1"});
    }
    // Starts the run, waits until it has children, kills it and checks that they are gone
    // within a second.
    void killWhileChildrenRun(const QStringList& arguments) {
        QProcess process;
        start(process, arguments);
        QList<qint64> children;
        QElapsedTimer waited;
        waited.start();
        // The children of the program itself, once the shell that sets up the namespace has
        // become it.
        QFile comm(QStringLiteral("/proc/%1/comm").arg(process.processId()));
        while (children.isEmpty() && waited.elapsed() < 10'000) {
            QThread::msleep(20);
            comm.open(QIODevice::ReadOnly);
            if (comm.readAll().trimmed() == "sondrel")
                children = ChildrenOf(process.processId());
            comm.close();
        }
        ASSERT_FALSE(children.isEmpty()) << "no child started";
        ::kill(pid_t(process.processId()), SIGKILL);
        process.waitForFinished(5000);
        QElapsedTimer gone;
        gone.start();
        while (gone.elapsed() < 1000 && std::any_of(children.begin(), children.end(), Alive))
            QThread::msleep(10);
        for (qint64 child : children)
            EXPECT_FALSE(Alive(child)) << "child " << child << " outlived the program";
    }
    QStringList runtimeLeftovers() const {
        return QDir(runtime.path() + "/sondrel").entryList({"scan-*.sock"}, QDir::System);
    }
};

TEST_F(KilledProgram, TracesAndScanWorkersEndWithIt) {
    for (int i = 0; i < 10; ++i) {
        killWhileChildrenRun({"--trace", "10.77.99.2;30;;1000;0"});
        killWhileChildrenRun({"--scan", "10.77.99.2-10.77.99.40"});
        if (HasFailure())
            return;
    }
    EXPECT_FALSE(runtimeLeftovers().isEmpty()) << "the kills left no socket to sweep";
    // The next scan sweeps what the killed ones left.
    QProcess next;
    start(next, {"--scan", "127.0.0.1-127.0.0.2"});
    ASSERT_TRUE(next.waitForFinished(30'000));
    EXPECT_TRUE(runtimeLeftovers().isEmpty()) << runtimeLeftovers().join(' ').toStdString();
}

// An export killed between writing and renaming leaves its temporary file; the next export of
// the same file removes it (here one planted with the id of a process that has ended).
TEST_F(KilledProgram, AnExportsTemporaryFileGoesWithTheNextExport) {
    QProcess ended;
    ended.start("true", QStringList());
    const qint64 endedPid = ended.processId();
    ASSERT_TRUE(ended.waitForFinished());
    const QString file = data.path() + "/out.csv";
    const QString left = QStringLiteral("%1/.out.csv.%2.0.tmp").arg(data.path()).arg(endedPid);
    QFile planted(left);
    ASSERT_TRUE(planted.open(QIODevice::WriteOnly));
    planted.write(QByteArray(5 << 20, 'x'));
    planted.close();
    QProcess next;
    start(next, {"--console", "127.0.0.1;10;32;500;3;1", "--export", file});
    ASSERT_TRUE(next.waitForFinished(60'000));
    EXPECT_TRUE(QFile::exists(file));
    EXPECT_FALSE(QFile::exists(left));
}

}  // namespace
}  // namespace sondrel
