#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "app/console_scan.h"
#include "program_run.h"
#include "scan/scanner_program.h"

// The program as `make install` lays it out, in a prefix of root's own, run by an ordinary
// user: which child programs it starts, and with which rights. Targets are loopback only.
namespace sondrel {
namespace {

constexpr uid_t Nobody = 65534;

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

class InstalledCopy : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        if (::geteuid() != 0)
            return;
        prefixDir_ = new QTemporaryDir;
        // Root's own and closed to others, as the helpers' folders must be (/tmp above it is
        // sticky, which the rule accepts).
        ::chmod(QFile::encodeName(prefixDir_->path()).constData(), 0755);
        QProcess install;
        install.start("cmake", {"--install", SONDREL_BINARY_DIR, "--prefix", prefixDir_->path()});
        installed_ = install.waitForFinished(120000) && install.exitCode() == 0;
        if (!installed_)
            installError_ = install.readAllStandardError().toStdString();
    }
    static void TearDownTestSuite() {
        delete prefixDir_;
        prefixDir_ = nullptr;
    }
    void SetUp() override {
        if (::geteuid() != 0)
            GTEST_SKIP() << "needs root: installs into a prefix owned by root and runs the "
                            "program as an ordinary user";
        ASSERT_TRUE(installed_) << "cmake --install failed: " << installError_;
        // The user's own folders: data, settings, runtime.
        ::chmod(QFile::encodeName(home.path()).constData(), 0700);
        ASSERT_EQ(::chown(QFile::encodeName(home.path()).constData(), Nobody, Nobody), 0);
    }

    static QString prefix() { return prefixDir_->path(); }
    static QString libexec() { return prefix() + "/libexec/sondrel"; }
    QString dataFolder() const { return home.path() + "/data/SondrelDataBas"; }

    // Runs the installed program as the user 65534 with folders of its own; `err` gets stderr.
    int runAsUser(const QStringList& arguments, QString* out, QString* err = nullptr) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", home.path());
        env.insert("XDG_DATA_HOME", home.path() + "/data");
        env.insert("XDG_CONFIG_HOME", home.path() + "/config");
        env.insert("XDG_RUNTIME_DIR", home.path() + "/runtime");
        QProcess process;
        process.setProcessEnvironment(env);
        process.setWorkingDirectory(home.path());
        const QStringList user = {"--reuid=65534", "--regid=65534", "--clear-groups", "--"};
        process.start("setpriv", user + QStringList{prefix() + "/bin/sondrel"} + arguments);
        EXPECT_TRUE(process.waitForFinished(60000));
        *out = QString::fromUtf8(process.readAllStandardOutput());
        const QString errors = QString::fromUtf8(process.readAllStandardError());
        if (err)
            *err = errors;
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    }
    void makeUserFolders() {
        for (const char* sub : {"/data/SondrelDataBas", "/config", "/runtime"}) {
            ASSERT_TRUE(QDir().mkpath(home.path() + sub));
            ::chmod(QFile::encodeName(home.path() + sub).constData(), 0700);
        }
        QProcess::execute("chown", {"-R", "65534:65534", home.path()});
    }
    void requireSetcap() {
        if (QStandardPaths::findExecutable("setcap").isEmpty() ||
            QStandardPaths::findExecutable("setpriv").isEmpty())
            GTEST_SKIP() << "needs setcap (libcap2-bin) and setpriv (util-linux)";
        ASSERT_EQ(QProcess::execute("setcap", {"cap_net_raw+ep", prefix() + "/bin/sondrel"}), 0);
    }

    QTemporaryDir home;
    static QTemporaryDir* prefixDir_;
    static bool installed_;
    static std::string installError_;
};

QTemporaryDir* InstalledCopy::prefixDir_ = nullptr;
bool InstalledCopy::installed_ = false;
std::string InstalledCopy::installError_;

TEST_F(InstalledCopy, OnlyTheProtectedInstalledHelpersReceiveTheCapability) {
    requireSetcap();
    makeUserFolders();
    // The user replaces the worker copy of the data folder by a program of their own.
    const QString marker = home.path() + "/worker-ran";
    const QString copy = dataFolder() + "/" + ScannerProgramName;
    WriteExecutable(copy, RecordingScript(marker));
    ::chown(QFile::encodeName(copy).constData(), Nobody, Nobody);

    QString out, err;
    EXPECT_EQ(runAsUser({"--scan", "127.0.0.1"}, &out, &err), ScanSomeAnswered)
        << err.toStdString();
    EXPECT_TRUE(out.contains("127.0.0.1")) << out.toStdString();
    QFile ran(marker);
    if (ran.open(QIODevice::ReadOnly)) {  // it may run, but without any right
        const QByteArray lines = ran.readAll();
        EXPECT_EQ(CapabilitySet(lines, "CapEff"), 0u);
        EXPECT_EQ(CapabilitySet(lines, "CapAmb"), 0u);
    }

    // The installed tracert, root's own, gets CAP_NET_RAW; once its folder is open to the
    // group it no longer does.
    const QString tracert = libexec() + "/tracert";
    const QString saved = prefix() + "/tracert.saved";
    ASSERT_TRUE(QFile::rename(tracert, saved));
    const QString traced = home.path() + "/tracert-ran";
    WriteExecutable(tracert, RecordingScript(traced, "\\n跟踪\\n完成\\n"));
    runAsUser({"--trace", "127.0.0.1;2;;200;0"}, &out);
    QFile first(traced);
    ASSERT_TRUE(first.open(QIODevice::ReadOnly)) << "the installed tracert did not run";
    EXPECT_EQ(CapabilitySet(first.readAll(), "CapAmb"), quint64(1) << 13);
    ASSERT_TRUE(QFile::remove(traced));
    ::chmod(QFile::encodeName(libexec()).constData(), 0775);
    runAsUser({"--trace", "127.0.0.1;2;;200;0"}, &out);
    ::chmod(QFile::encodeName(libexec()).constData(), 0755);
    QFile second(traced);
    ASSERT_TRUE(second.open(QIODevice::ReadOnly)) << "the installed tracert did not run";
    EXPECT_EQ(CapabilitySet(second.readAll(), "CapAmb"), 0u);
    ASSERT_TRUE(QFile::remove(tracert));
    ASSERT_TRUE(QFile::rename(saved, tracert));
}

TEST_F(InstalledCopy, AForeignTracertBesideTheProgramIsNeverRun) {
    requireSetcap();
    makeUserFolders();
    const QString marker = home.path() + "/foreign-ran";
    const QString foreign = prefix() + "/bin/tracert";
    WriteExecutable(foreign, RecordingScript(marker, "\\n跟踪\\n完成\\n"));

    QString out, err;
    runAsUser({"--trace", "127.0.0.1;2;;500;0"}, &out, &err);
    EXPECT_FALSE(QFile::exists(marker));
    EXPECT_TRUE(out.contains("跟踪完成")) << out.toStdString() << err.toStdString();

    // Without the installed one the trace fails to start rather than take the foreign one.
    const QString tracert = libexec() + "/tracert";
    ASSERT_TRUE(QFile::rename(tracert, prefix() + "/tracert.saved"));
    EXPECT_NE(runAsUser({"--trace", "127.0.0.1;2;;500;0"}, &out, &err), 0);
    ASSERT_TRUE(QFile::rename(prefix() + "/tracert.saved", tracert));
    EXPECT_FALSE(QFile::exists(marker));
    // The failed start names the place it looked in, under the target's lines.
    EXPECT_TRUE(out.contains(tracert)) << out.toStdString() << err.toStdString();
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
