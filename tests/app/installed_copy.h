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

namespace sondrel::testing {

constexpr uid_t Nobody = 65534;

// The program as `make install` lays it out (stripped), in a prefix of root's own, run by the
// ordinary user 65534 in a network namespace of its own: only loopback up, ping_group_range
// closed ("1 0") unless a test says otherwise, absolute folders and a target list (loopback
// only) of its own.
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
        if (QProcess::execute("unshare", {"-n", "true"}) != 0)
            GTEST_SKIP() << "no network namespace can be made here";
        ASSERT_TRUE(installed_) << "cmake --install failed: " << installError_;
        for (const char* sub : {"/data/SondrelDataBas", "/config", "/runtime", "/home"})
            ASSERT_TRUE(QDir().mkpath(home.path() + sub));
        QFile list(dataFolder() + "/Quibbet_DB1.txt");
        ASSERT_TRUE(list.open(QIODevice::WriteOnly));
        list.write("A本机,127.0.0.1\r\n \r\n");
        list.close();
        ASSERT_EQ(QProcess::execute("chown", {"-R", "65534:65534", home.path()}), 0);
        ::chmod(QFile::encodeName(home.path()).constData(), 0700);
    }

    static QString prefix() { return prefixDir_->path(); }
    static QString libexec() { return prefix() + "/libexec/sondrel"; }
    static QString program() { return prefix() + "/bin/sondrel"; }
    QString dataFolder() const { return home.path() + "/data/SondrelDataBas"; }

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
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"QT_QPA_PLATFORM", "QT_PLUGIN_PATH", "QT_QPA_PLATFORM_PLUGIN_PATH",
                                 "DISPLAY", "WAYLAND_DISPLAY", "XDG_SESSION_TYPE"})
            env.remove(name);
        env.insert("HOME", home.path() + "/home");
        env.insert("XDG_DATA_HOME", home.path() + "/data");
        env.insert("XDG_CONFIG_HOME", home.path() + "/config");
        env.insert("XDG_RUNTIME_DIR", home.path() + "/runtime");
        for (auto it = extra.cbegin(); it != extra.cend(); ++it)
            env.insert(it.key(), it.value());
        const QString inside = "ip link set lo up && echo '" + pingGroupRange +
                               "' > /proc/sys/net/ipv4/ping_group_range && "
                               "exec setpriv --reuid=65534 --regid=65534 --clear-groups -- \"$@\"";
        QProcess process;
        process.setProcessEnvironment(env);
        process.setWorkingDirectory(home.path());
        process.start("unshare", QStringList{"-n", "sh", "-c", inside, "sh", command} + arguments);
        EXPECT_TRUE(process.waitForFinished(90000)) << arguments.join(' ').toStdString();
        Run run;
        run.out = QString::fromUtf8(process.readAllStandardOutput());
        run.err = QString::fromUtf8(process.readAllStandardError());
        run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        return run;
    }

    QTemporaryDir home;  // the user's own: data, settings, runtime folders and home
    QString pingGroupRange = QStringLiteral("1 0");  // in the namespace of the next runs

  private:
    static inline QTemporaryDir* prefixDir_ = nullptr;
    static inline bool installed_ = false;
    static inline std::string installError_;
};

}  // namespace sondrel::testing
