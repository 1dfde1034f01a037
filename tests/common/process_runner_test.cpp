/*
 * Exercises SystemProcessRunner, which starts a program with a ProcessOptions set and hands back a
 * ChildProcess, and the FakeProcessRunner that other tests use in its place. Output arrives either
 * as chunks through onChunk or appended to a file, and each child reports its end once through
 * onEnd, after its last chunk and never from inside start(). The tests wait with spinUntil and
 * hold each returned child while they watch it, since dropping a running child kills it. They
 * cover merged output, chunk limits, arguments, folder and environment, process groups, failure to
 * start and protected helpers; the fake plays scripted writes and exits on a FakeClock and records
 * each start and kill.
 */
#include <gtest/gtest.h>

#include "support/fake_clock.h"
#include "support/fake_process_runner.h"
#include "support/spin.h"

#include <signal.h>
#include <unistd.h>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cerrno>

#include "common/process_runner.h"

namespace sondrel {
namespace {

using testing::spinUntil;

// Collects what one child reports.
struct Observed {
    QList<QByteArray> chunks;
    int ends = 0;
    // Set once any chunk arrives after onEnd; the tests expect it to stay false.
    bool chunkAfterEnd = false;
    ProcessEnd end;

    // The callbacks capture this Observed, so it must outlive the child they are given to.
    ProcessOptions chunked(int maxBytes = 256) {
        ProcessOptions options;
        options.output = ProcessOptions::Output::Chunks;
        options.maxChunkBytes = maxBytes;
        options.onChunk = [this](const QByteArray& chunk) {
            // Stays true once set: a later chunk cannot clear it.
            chunkAfterEnd = chunkAfterEnd || ends > 0;
            chunks.append(chunk);
        };
        options.onEnd = [this](const ProcessEnd& how) {
            ++ends;
            end = how;
        };
        return options;
    }
    QByteArray joined() const { return chunks.join(); }
};

// A process that has gone (or is a zombie waiting for its new parent to reap it).
bool ProcessGone(qint64 pid) {
    // Signal 0 only checks that the pid exists; ESRCH means it is gone, and any other error, such
    // as no permission, means it still exists.
    if (::kill(static_cast<pid_t>(pid), 0) != 0)
        return errno == ESRCH;
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    // The stat file vanishing between the two checks means the process went in the meantime.
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray text = stat.readAll();
    // The name in parentheses may itself hold spaces or ')', so the last ')' is taken; the state
    // letter follows two characters later, as in "123 (sleep) Z 1 ...".
    const qsizetype close = text.lastIndexOf(')');
    return close > 0 && text.mid(close + 2, 1) == "Z";
}

class ProcessRunnerTest : public ::testing::Test {
  protected:
    // The child is returned so that the caller keeps it; dropping it would kill a still-running
    // child.
    std::unique_ptr<ChildProcess> runToEnd(const QStringList& shellArgs, Observed& seen) {
        auto child = runner.start("/bin/sh", shellArgs, seen.chunked());
        EXPECT_TRUE(spinUntil([&] { return seen.ends > 0; }));
        return child;
    }
    // An empty folder gives the runner no installed-helper folder, so programs start by the path
    // given.
    SystemProcessRunner runner{QString()};
    QTemporaryDir dir;
};

TEST_F(ProcessRunnerTest, AppendsMergedOutputToTheFileAndKeepsWhatWasThere) {
    const QString path = dir.filePath("trace.txt");
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("earlier run\n");
    }
    Observed seen;
    ProcessOptions options;
    options.output = ProcessOptions::Output::AppendToFile;
    options.outputFile = path;
    // Only the end callback is borrowed: with AppendToFile no chunks are delivered.
    options.onEnd = seen.chunked().onEnd;
    for (const char* word : {"one", "two"}) {
        // The same Observed is reused for both runs, so its count is reset before each one.
        seen.ends = 0;
        auto child = runner.start(
            "/bin/sh", {"-c", QStringLiteral("echo %1-out; echo %1-err >&2; exit 3").arg(word)},
            options);
        ASSERT_TRUE(spinUntil([&] { return seen.ends == 1; }));
        EXPECT_TRUE(child->hasEnded());
        EXPECT_FALSE(child->isRunning());
        EXPECT_TRUE(seen.end.exitedWith(3));
    }
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Stdout and stderr land in the file in the order written, after what was already there,
    // across both runs.
    EXPECT_EQ(file.readAll(), QByteArray("earlier run\none-out\none-err\ntwo-out\ntwo-err\n"));
}

TEST_F(ProcessRunnerTest, ChunksStayWithinTheLimitAndJoinToTheMergedOutput) {
    // 1,000 lines of ten bytes on stdout, then one line on stderr.
    const QString script = QStringLiteral(
        "i=0; while [ $i -lt 1000 ]; do printf '%09d\\n' $i; i=$((i+1)); done;"
        " echo last >&2; exit 7");
    QByteArray expected;
    for (int i = 0; i < 1000; ++i)
        expected += QByteArray::number(i).rightJustified(9, '0') + '\n';
    expected += "last\n";

    Observed seen;
    auto child = runToEnd({"-c", script}, seen);
    EXPECT_EQ(seen.joined().size(), 10'005);
    EXPECT_EQ(seen.joined(), expected);
    for (const QByteArray& chunk : seen.chunks) {
        EXPECT_GE(chunk.size(), 1);
        EXPECT_LE(chunk.size(), 256);
    }
    EXPECT_FALSE(seen.chunkAfterEnd);
    EXPECT_EQ(seen.ends, 1);
    EXPECT_TRUE(seen.end.exitedWith(7));
    // Once the child has ended, its pid reads as 0.
    EXPECT_EQ(child->pid(), 0);

    Observed small;
    // A limit of 3 bytes forces the eight bytes of "abcdefg\n" into at least three chunks.
    auto tiny = runner.start("/bin/echo", {"abcdefg"}, small.chunked(3));
    ASSERT_TRUE(spinUntil([&] { return small.ends > 0; }));
    EXPECT_EQ(small.joined(), "abcdefg\n");
    for (const QByteArray& chunk : small.chunks)
        EXPECT_LE(chunk.size(), 3);
}

TEST_F(ProcessRunnerTest, ArgumentsReachTheProgramAsGivenWithoutAShell) {
    Observed seen;
    const QString tricky = QStringLiteral("a b \"c\" 'd' $HOME;`true` *");
    // "sh" becomes $0 and the tricky text $1; a count of 1 shows it arrived as one argument, with
    // no quoting, expansion or globbing applied.
    auto child =
        runner.start("/bin/sh", {"-c", "printf '%s|' \"$#\" \"$1\"", "sh", tricky}, seen.chunked());
    ASSERT_TRUE(spinUntil([&] { return seen.ends > 0; }));
    EXPECT_EQ(QString::fromUtf8(seen.joined()), QStringLiteral("1|") + tricky + "|");

    Observed cat;
    // The empty argument is still passed, so echo prints a space before the newline.
    auto echo = runner.start("/bin/echo", {"two  spaces", ""}, cat.chunked());
    ASSERT_TRUE(spinUntil([&] { return cat.ends > 0; }));
    EXPECT_EQ(cat.joined(), "two  spaces \n");
}

TEST_F(ProcessRunnerTest, RunsInTheGivenFolderWithTheExtraEnvironment) {
    Observed seen;
    ProcessOptions options = seen.chunked();
    options.workingDirectory = dir.path();
    options.extraEnvironment = {{"SONDREL_PROBE", "on"}};
    // The prefixes come first in PATH, in the given order, before the first entry this process
    // has.
    options.pathPrefix = {"/opt/first", "/opt/second"};
    auto child = runner.start(
        "/bin/sh", {"-c", "pwd; echo \"$SONDREL_PROBE\"; echo \"$PATH\" | cut -d: -f1-3"}, options);
    ASSERT_TRUE(spinUntil([&] { return seen.ends > 0; }));
    const QString path = qEnvironmentVariable("PATH").section(':', 0, 0);
    EXPECT_EQ(QString::fromUtf8(seen.joined()),
              QDir(dir.path()).canonicalPath() + "\non\n/opt/first:/opt/second:" + path + "\n");
}

TEST_F(ProcessRunnerTest, KillEndsTheWholeProcessGroup) {
    Observed seen;
    // $! prints the background sleep's pid, and wait keeps the shell alive until it ends.
    auto child = runner.start("/bin/sh", {"-c", "sleep 30 & echo $!; wait"}, seen.chunked());
    ASSERT_TRUE(spinUntil([&] { return seen.joined().endsWith('\n'); }));
    const qint64 grandchild = seen.joined().trimmed().toLongLong();
    ASSERT_GT(grandchild, 0);
    const qint64 pid = child->pid();
    ASSERT_GT(pid, 0);
    EXPECT_TRUE(child->isRunning());
    // The child leads a group of its own that the grandchild shares and this test process does
    // not, so a kill of the group reaches both and spares the test.
    EXPECT_EQ(::getpgid(static_cast<pid_t>(pid)), pid);  // a group of its own
    EXPECT_EQ(::getpgid(static_cast<pid_t>(grandchild)), pid);
    EXPECT_NE(::getpgid(0), pid);

    child->kill();
    ASSERT_TRUE(spinUntil([&] { return seen.ends > 0; }));
    // An end by signal is reported as Crashed.
    EXPECT_EQ(seen.end.status, ProcessEnd::Status::Crashed);
    EXPECT_TRUE(spinUntil([&] { return ProcessGone(grandchild); }));
    EXPECT_TRUE(ProcessGone(pid));

    // Dropping a running child kills it too, and nothing is reported afterwards.
    Observed dropped;
    auto sleeper = runner.start("/bin/sleep", {"30"}, dropped.chunked());
    ASSERT_TRUE(spinUntil([&] { return sleeper->pid() > 0; }));
    const qint64 sleeperPid = sleeper->pid();
    sleeper.reset();
    EXPECT_TRUE(spinUntil([&] { return ProcessGone(sleeperPid); }));
    // A further 50 ms wait with a condition that never holds, to catch any late report.
    spinUntil([] { return false; }, 50);
    EXPECT_EQ(dropped.ends, 0);
}

TEST_F(ProcessRunnerTest, AProgramThatCannotStartSaysSoFromTheEventLoop) {
    Observed seen;
    const QString missing = dir.filePath("no-such-program");
    auto child = runner.start(missing, {"x"}, seen.chunked());
    // Failure is reported later, never inside start(), so the caller has its child before any
    // callback runs.
    EXPECT_EQ(seen.ends, 0);  // never from inside start()
    ASSERT_TRUE(spinUntil([&] { return seen.ends > 0; }));
    EXPECT_EQ(seen.end.status, ProcessEnd::Status::FailedToStart);
    EXPECT_TRUE(seen.end.error.contains(missing)) << seen.end.error.toStdString();
    EXPECT_TRUE(child->hasEnded());
    EXPECT_FALSE(child->isRunning());
    EXPECT_EQ(child->pid(), 0);
    // Kill on a child that never started does nothing harmful.
    child->kill();  // harmless

    Observed unwritable;
    ProcessOptions options;
    options.output = ProcessOptions::Output::AppendToFile;
    // The output file's folder does not exist, so the child cannot start.
    options.outputFile = dir.filePath("missing-folder/out.txt");
    options.onEnd = unwritable.chunked().onEnd;
    auto echo = runner.start("/bin/echo", {"hi"}, options);
    ASSERT_TRUE(spinUntil([&] { return unwritable.ends > 0; }));
    EXPECT_EQ(unwritable.end.status, ProcessEnd::Status::FailedToStart);
    spinUntil([] { return false; }, 50);
    // Each failed child reports its end exactly once, even after the extra wait.
    EXPECT_EQ(seen.ends, 1);
    EXPECT_EQ(unwritable.ends, 1);
}

// What a started script says of itself: the path it was started by, and its ambient set.
QByteArray StartedAs(SystemProcessRunner& runner, const QString& program) {
    Observed seen;
    auto child = runner.start(program, {}, seen.chunked());
    EXPECT_TRUE(spinUntil([&] { return seen.ends > 0; }));
    return seen.joined().trimmed();
}

void WriteScript(const QString& path, const QByteArray& text) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
    file.close();
    ASSERT_TRUE(file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                    QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther |
                                    QFile::ExeOther));
}

// An installed helper that only root can change is started by its real path, so that a link
// swapped later leads nowhere else; no program is handed a capability, whatever this process
// holds (here root's).
TEST_F(ProcessRunnerTest, AProtectedInstalledHelperStartsByItsRealPathWithNoCapability) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root: the installed helper must be root's own";
    const QString folder = dir.filePath("libexec/sondrel");
    ASSERT_TRUE(QDir().mkpath(folder));
    // The script prints the path it was started by and its CapAmb line from /proc.
    WriteScript(folder + "/helper", "#!/bin/sh\necho \"$0\" $(grep CapAmb /proc/self/status)\n");
    const QString linked = dir.filePath("linked");
    ASSERT_TRUE(QFile::link(folder + "/helper", linked));
    const QByteArray noAmbient = " CapAmb: 0000000000000000";

    // With the folder protected, the link is resolved and the helper starts by its real path.
    SystemProcessRunner installed(folder);
    EXPECT_EQ(StartedAs(installed, linked), QFile::encodeName(folder + "/helper") + noAmbient);
    EXPECT_EQ(StartedAs(runner, linked), QFile::encodeName(linked) + noAmbient);  // no folder
    // Group write on the folder unprotects it, so the link is no longer resolved and starts as
    // given.
    ASSERT_TRUE(QFile::setPermissions(folder, QFile::permissions(folder) | QFile::WriteGroup));
    EXPECT_EQ(StartedAs(installed, linked), QFile::encodeName(linked) + noAmbient);
}

// The fake used by the subsystems' tests.
TEST(FakeProcessRunnerTest, PlaysScriptsOnTheClockAndRecordsStartsAndKills) {
    testing::FakeClock clock;
    testing::FakeProcessRunner runner(clock);
    // 300 bytes at 100 ms, then "b" at 250 ms, then exit with status 2 at 250 ms.
    runner.addScript(testing::FakeProcessScript()
                         .write(100, QByteArray(300, 'a'))
                         .write(250, "b")
                         .exitAt(250, 2));
    // The second script's write at 10 ms never happens, because its child is killed at 5 ms.
    runner.addScript(testing::FakeProcessScript().write(10, "never").exitAt(5000, 0));
    testing::FakeProcessScript failing;
    failing.failToStart = true;
    runner.addScript(failing);

    Observed first, second, third;
    // A limit of 200 bytes splits the 300-byte write into 200 and 100.
    ProcessOptions options = first.chunked(200);
    options.workingDirectory = "/tmp";
    auto a = runner.start("tracert", {"127.0.0.1"}, options);
    auto b = runner.start("tracert", {"127.0.0.2"}, second.chunked());
    auto c = runner.start("missing", {}, third.chunked());
    ASSERT_EQ(runner.starts().size(), 3u);
    EXPECT_EQ(runner.starts()[0].arguments, QStringList{"127.0.0.1"});
    EXPECT_EQ(runner.starts()[0].options.workingDirectory, "/tmp");
    EXPECT_EQ(runner.runningCount(), 3);

    // At 5 ms the failed start is reported, on the clock and not during start().
    clock.advance(5);
    EXPECT_EQ(third.end.status, ProcessEnd::Status::FailedToStart);
    b->kill();
    // The kill is reported at the next advance of the clock, with no chunks before it.
    clock.advance(1);
    EXPECT_EQ(second.end.status, ProcessEnd::Status::Crashed);
    EXPECT_TRUE(second.chunks.isEmpty());
    EXPECT_EQ(runner.killCount(), 1);
    EXPECT_TRUE(runner.starts()[1].killed);

    // The clock reaches 100 ms, when the first script's write is due.
    clock.advance(94);
    EXPECT_EQ(first.chunks, (QList<QByteArray>{QByteArray(200, 'a'), QByteArray(100, 'a')}));
    EXPECT_TRUE(a->isRunning());
    // At 250 ms, "b" arrives before the exit, in script order.
    clock.advance(150);
    EXPECT_EQ(first.chunks.size(), 3);
    EXPECT_EQ(first.chunks.last(), "b");
    EXPECT_TRUE(first.end.exitedWith(2));
    EXPECT_FALSE(first.chunkAfterEnd);
    EXPECT_EQ(runner.runningCount(), 0);
    // Draining the clock adds no ends: the killed child's exit at 5000 ms is never reported, so
    // each child ends exactly once.
    clock.runUntilIdle();
    EXPECT_EQ(first.ends + second.ends + third.ends, 3);
}

}  // namespace
}  // namespace sondrel
