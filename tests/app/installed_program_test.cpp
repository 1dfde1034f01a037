#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include "app/cli/scan_command.h"
#include "installed_copy.h"
#include "scan/scanner_program.h"
#include "support/program_sandbox.h"

// The program as `make install` lays it out, run by an ordinary user: which child programs it
// starts, and with which rights. Targets are loopback only.
namespace sondrel {
namespace {

using testing::Nobody;

void WriteExecutable(const QString& path, const QByteArray& text) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    file.write(text);
    file.close();
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0755), 0);
}

// A script that records its capability lines in `marker` and prints `output`.
QByteArray RecordingScript(const QString& marker, const QByteArray& output = {}) {
    return "#!/bin/sh\ngrep '^Cap' /proc/self/status > '" + QFile::encodeName(marker) +
           "'\nprintf '" + output + "'\n";
}

// One capability set from recorded lines ("CapAmb:\t0000000000002000").
quint64 CapabilitySet(const QByteArray& lines, const QByteArray& name) {
    for (const QByteArray& line : lines.split('\n'))
        if (line.startsWith(name + ":"))
            return line.mid(name.size() + 1).trimmed().toULongLong(nullptr, 16);
    ADD_FAILURE() << "no " << name.toStdString() << " in " << lines.toStdString();
    return ~quint64(0);
}

class InstalledCopy : public testing::InstalledCopy {};

// The helpers hold the right from their own files; the program hands none on, not even when
// it still carries an older install's grant itself.
TEST_F(InstalledCopy, OnlyTheInstalledHelpersHoldTheRightAndNothingIsHandedOn) {
    grantHelpers();
    // The user replaces the worker copy of the data folder by a program of their own.
    const QString marker = home.path() + "/worker-ran";
    const QString copy = dataFolder() + "/" + ScannerProgramName;
    WriteExecutable(copy, RecordingScript(marker));
    ::chown(QFile::encodeName(copy).constData(), Nobody, Nobody);
    Run r = runAsUser({"--scan", "127.0.0.1"});
    EXPECT_EQ(r.exitCode, ScanSomeAnswered) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains("127.0.0.1")) << r.out.toStdString();
    QFile ran(marker);
    if (ran.open(QIODevice::ReadOnly)) {  // it may run, but without any right
        const QByteArray lines = ran.readAll();
        for (const char* set : {"CapPrm", "CapEff", "CapAmb"})
            EXPECT_EQ(CapabilitySet(lines, set), 0u) << set;
    }

    // The installed tracert replaced by a script that records what it was given.
    grant(program());
    const QString tracert = libexec() + "/tracert";
    const QString saved = prefix() + "/tracert.saved";
    ASSERT_TRUE(QFile::rename(tracert, saved));
    const QString traced = home.path() + "/tracert-ran";
    WriteExecutable(tracert, RecordingScript(traced, "\\n跟踪\\n完成\\n"));
    r = runAsUser({"--trace", "127.0.0.1;2;;200;0"});
    ASSERT_TRUE(QFile::remove(tracert));
    ASSERT_TRUE(QFile::rename(saved, tracert));
    QFile first(traced);
    ASSERT_TRUE(first.open(QIODevice::ReadOnly)) << "the installed tracert did not run";
    const QByteArray lines = first.readAll();
    for (const char* set : {"CapPrm", "CapEff", "CapAmb"})
        EXPECT_EQ(CapabilitySet(lines, set), 0u) << set;
    // The program dropped its own grant at once and said so, once, naming the helpers.
    EXPECT_EQ(r.err.count("sudo setcap -r " + program()), 1) << r.err.toStdString();
    for (const char* helper : {"sondrel-echo", "tracert", "Kestrune2008112.exe"})
        EXPECT_TRUE(r.err.contains("sudo setcap cap_net_raw+ep " + libexec() + "/" + helper))
            << helper << "\n"
            << r.err.toStdString();
    // The drop leaves the helpers free to take their own right.
    r = runAsUser({"--trace", "127.0.0.1;2;;500;0"});
    EXPECT_EQ(r.exitCode, 0) << r.out.toStdString() << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("全部完成"))) << r.out.toStdString();
}

// A helper holding the right runs only as the installed copy that nobody but root can change.
TEST_F(InstalledCopy, AHelperHoldingTheRightElsewhereRefusesToRun) {
    const struct {
        QString installed;
        int refusedStatus;
        QStringList arguments;
    } helpers[] = {
        {libexec() + "/tracert", 2, {"-d", "-h", "1", "127.0.0.1"}},
        {libexec() + "/Kestrune2008112.exe", 1, {"1,127.0.0.1,1"}},
    };
    for (const auto& helper : helpers) {
        const QString copy = prefix() + "/bin/" + QFileInfo(helper.installed).fileName();
        ASSERT_TRUE(QFile::copy(helper.installed, copy));
        grant(copy);
        Run r = runAsUser(helper.arguments, {}, copy);
        EXPECT_EQ(r.exitCode, helper.refusedStatus) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains("is not the installed copy")) << r.err.toStdString();
        EXPECT_EQ(r.err.count('\n'), 1) << r.err.toStdString();
        ASSERT_TRUE(QFile::remove(copy));

        // The installed one, once its folder is open to the group, no more than the copy.
        grant(helper.installed);
        ::chmod(QFile::encodeName(libexec()).constData(), 0775);
        r = runAsUser(helper.arguments, {}, helper.installed);
        ::chmod(QFile::encodeName(libexec()).constData(), 0755);
        EXPECT_EQ(r.exitCode, helper.refusedStatus) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains("is not the installed copy")) << r.err.toStdString();
    }
    // As installed, tracert traces with its own right (the datagram socket is closed).
    const Run traced = runAsUser({"-d", "-h", "1", "127.0.0.1"}, {}, libexec() + "/tracert");
    EXPECT_EQ(traced.exitCode, 0) << traced.err.toStdString();
    EXPECT_TRUE(traced.out.contains(QStringLiteral("跟踪完成。"))) << traced.out.toStdString();
}

TEST_F(InstalledCopy, AForeignTracertBesideTheProgramIsNeverRun) {
    grantHelpers();
    const QString marker = home.path() + "/foreign-ran";
    const QString foreign = prefix() + "/bin/tracert";
    WriteExecutable(foreign, RecordingScript(marker, "\\n跟踪\\n完成\\n"));

    Run r = runAsUser({"--trace", "127.0.0.1;2;;500;0"});
    EXPECT_FALSE(QFile::exists(marker));
    EXPECT_TRUE(r.out.contains("跟踪完成")) << r.out.toStdString() << r.err.toStdString();

    // Without the installed one the trace fails to start rather than take the foreign one.
    const QString tracert = libexec() + "/tracert";
    ASSERT_TRUE(QFile::rename(tracert, prefix() + "/tracert.saved"));
    r = runAsUser({"--trace", "127.0.0.1;2;;500;0"});
    ASSERT_TRUE(QFile::rename(prefix() + "/tracert.saved", tracert));
    EXPECT_NE(r.exitCode, 0);
    EXPECT_FALSE(QFile::exists(marker));
    // The failed start names the place it looked in, under the target's lines.
    EXPECT_TRUE(r.out.contains(tracert)) << r.out.toStdString() << r.err.toStdString();
    QFile::remove(foreign);
}

// The build tree's program: the worker path in the data folder is a link or a folder.
class WorkerPathAtStartUp : public testing::ProgramRun {};

TEST_F(WorkerPathAtStartUp, ALinkIsReplacedAndAFolderOnlyReported) {
    requireEcho();
    ASSERT_TRUE(QDir().mkpath(dataFolder()));
    QTemporaryDir other;
    const QString victim = other.filePath("victim.txt");
    WriteExecutable(victim, "the operator's own file\n");
    ::chmod(QFile::encodeName(victim).constData(), 0600);
    const QString worker = dataFolder() + ScannerProgramName;
    ASSERT_TRUE(QFile::link(victim, worker));

    Result r = run({"--scan", "127.0.0.1"});
    EXPECT_EQ(r.exitCode, ScanSomeAnswered) << r.err.toStdString();
    QFile kept(victim);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), "the operator's own file\n");
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(victim).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_FALSE(QFileInfo(worker).isSymLink());

    ASSERT_TRUE(QFile::remove(worker));
    ASSERT_TRUE(QDir().mkpath(worker));
    r = run({"--scan", "127.0.0.1"});
    EXPECT_TRUE(r.err.contains(QStringLiteral("无法写入扫描程序：")) && r.err.contains(worker))
        << r.err.toStdString();
    EXPECT_NE(r.exitCode, -1);
    EXPECT_TRUE(QFileInfo(worker).isDir());
}

}  // namespace
}  // namespace sondrel
