#pragma once

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "support/program_sandbox.h"

namespace sondrel::testing {

constexpr uid_t Nobody = 65534;

// The program as `make install` lays it out (stripped), in a prefix of root's own, run by the
// ordinary user 65534 in the program sandbox: a network namespace of its own with only loopback
// up and ping_group_range closed ("1 0") unless a test says otherwise, absolute folders and a
// target list (loopback only) of its own.
class InstalledCopy : public ::testing::Test {
  protected:
    struct Run {
        int exitCode = -1;  // -1: ended by a signal (a Qt abort included)
        QString out;
        QString err;
    };

    static void SetUpTestSuite() {
        if (::geteuid() != 0)
            return;
        prefixDir_ = new QTemporaryDir;
        // Root's own and closed to others, as the helpers' folders must be (/tmp above it is
        // sticky, which the rule accepts).
        ::chmod(QFile::encodeName(prefixDir_->path()).constData(), 0755);
        QProcess install;
        install.start("cmake",
                      {"--install", SONDREL_BINARY_DIR, "--prefix", prefixDir_->path(), "--strip"});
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
                            "program as an ordinary user in a network namespace";
        for (const char* tool : {"setcap", "setpriv", "unshare", "ip"})
            if (QStandardPaths::findExecutable(tool).isEmpty())
                GTEST_SKIP() << "needs " << tool << " (libcap2-bin, util-linux, iproute2)";
        if (!ProgramSandbox::namespacesWork())
            GTEST_SKIP() << "no network namespace can be made here";
        ASSERT_TRUE(installed_) << "cmake --install failed: " << installError_;
        ASSERT_TRUE(QDir().mkpath(home.path() + "/config"));
        for (const QString& folder : {home.path(), runs_.runtime.path()})
            ASSERT_EQ(QProcess::execute("chown", {"-R", "65534:65534", folder}), 0);
        ::chmod(QFile::encodeName(home.path()).constData(), 0700);
        runs_.setUser(Nobody);
    }

    static QString prefix() { return prefixDir_->path(); }
    static QString libexec() { return prefix() + "/libexec/sondrel"; }
    static QString program() { return prefix() + "/bin/sondrel"; }
    QString dataFolder() const { return home.path() + "/SondrelDataBas"; }

    // The installed privileged helpers (the echo helper where the build has one).
    static QStringList privilegedHelpers() {
        QStringList helpers = {libexec() + "/tracert", libexec() + "/Kestrune2008112.exe"};
        if (QFile::exists(libexec() + "/sondrel-echo"))
            helpers.append(libexec() + "/sondrel-echo");
        return helpers;
    }
    static void grant(const QString& file) {
        ASSERT_EQ(QProcess::execute("setcap", {"cap_net_raw+ep", file}), 0) << file.toStdString();
    }
    // As the README says: the right to send raw packets on each helper, nothing else.
    static void grantHelpers() {
        for (const QString& helper : privilegedHelpers())
            grant(helper);
    }

    // Runs `command` (the installed program unless another is given) with `arguments` as the
    // user 65534, with the folders above and `extra` set on top of this environment (which
    // loses what it held of Qt's plugin and display variables).
    Run runAsUser(const QStringList& arguments, const QMap<QString, QString>& extra = {},
                  const QString& command = program()) {
        QProcessEnvironment env = runs_.environmentWithoutDisplay();
        for (const char* name :
             {"QT_PLUGIN_PATH", "QT_QPA_PLATFORM_PLUGIN_PATH", "XDG_SESSION_TYPE"})
            env.remove(name);
        for (auto it = extra.cbegin(); it != extra.cend(); ++it)
            env.insert(it.key(), it.value());
        runs_.setPingGroupRange(pingGroupRange);
        const ProgramOutcome outcome = runs_.runProgram(command, arguments, 90000, env);
        return {outcome.exitCode, QString::fromUtf8(outcome.out), QString::fromUtf8(outcome.err)};
    }

    // The runs' namespaces and folders: the user's data folder (with the list), settings below
    // it in config/, home in home/, and the runtime folder.
    ProgramSandbox runs_;
    QTemporaryDir& home = runs_.data;
    QString pingGroupRange = QStringLiteral("1 0");  // in the namespace of the next runs

  private:
    static inline QTemporaryDir* prefixDir_ = nullptr;
    static inline bool installed_ = false;
    static inline std::string installError_;
};

}  // namespace sondrel::testing
