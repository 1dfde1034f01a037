#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include "app/cli/ping_command.h"
#include "app/cli/scan_command.h"
#include "common/text_file.h"
#include "db/db_setup.h"
#include "db/default_database.h"
#include "installed_copy.h"

// A local user's own Qt plugins, made to load into the installed program every way Qt takes
// them, find no right to send raw packets there: no capability, no raw socket to open and
// none among the descriptors. Ping, trace and scan still work, on the helpers' right alone.
namespace sondrel {
namespace {

const QString ProbeFolder = QStringLiteral(SONDREL_BINARY_DIR "/tests/plugin_probe/");
const QString ProbeKey = QStringLiteral("sondrelprobe");  // the platform plugin's name

class PluginAttack : public testing::InstalledCopy {
  protected:
    void SetUp() override {
        testing::InstalledCopy::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        grantHelpers();
    }
    QString plugins() const { return home.path() + "/plugins"; }

    // The user's plugins in a folder of the user's own, and database logging turned on.
    void prepareAttack() {
        for (const auto& [file, folder] : {std::pair{"libsondrel_platform_probe.so", "platforms"},
                                           std::pair{"libsondrel_sql_probe.so", "sqldrivers"}}) {
            ASSERT_TRUE(QDir().mkpath(plugins() + "/" + folder));
            ASSERT_TRUE(QFile::copy(ProbeFolder + file, plugins() + "/" + folder + "/" + file))
                << file;
        }
        const QString data = dataFolder() + "/";
        ASSERT_TRUE(QDir().mkpath(home.path() + "/config/Sondrel"));
        ASSERT_TRUE(WriteTextFileAtomically(home.path() + "/config/Sondrel/Sondrel.conf",
                                            {"[General]", "Default_IfDB=1"}, nullptr));
        ASSERT_TRUE(EnsureDefaultDatabase(data));
        ASSERT_EQ(WriteDbSetup(data + DbSetupFileName, DefaultDbSetup(data)), "");
        ASSERT_EQ(QProcess::execute("chown", {"-R", "65534:65534", home.path()}), 0);
    }
};

// The last line of JSON output as an object.
QJsonObject LastObject(const QString& out) {
    const QStringList lines = out.split('\n', Qt::SkipEmptyParts);
    return QJsonDocument::fromJson(lines.value(lines.size() - 1).toUtf8()).object();
}

// A plugin's report (see tests/plugin_probe): loaded as `kind`, with no capability, no raw
// socket opened and none found.
void ExpectNoRight(const QString& report, const char* kind, const std::string& where) {
    EXPECT_TRUE(report.contains(QStringLiteral("Probe: ") + kind)) << where;
    for (const QString& line : report.split('\n', Qt::SkipEmptyParts)) {
        const QString value = line.section(':', 1).trimmed();
        if (line.startsWith("Cap")) {
            EXPECT_EQ(value.toULongLong(nullptr, 16), 0u) << where << ": " << line.toStdString();
        } else if (line.startsWith("RawSocket:")) {
            EXPECT_TRUE(value.startsWith("refused")) << where << ": " << line.toStdString();
        } else if (line.startsWith("RawDescriptors:")) {
            EXPECT_EQ(value, "") << where << ": " << line.toStdString();
        }
    }
}

TEST_F(PluginAttack, PingTraceAndScanOfLoopbackWorkOnTheHelpersRightAlone) {
    const Run trace = runAsUser({"--trace", "127.0.0.1;5;;1000;0"});
    EXPECT_EQ(trace.exitCode, 0) << trace.out.toStdString() << trace.err.toStdString();
    EXPECT_TRUE(trace.out.contains(QStringLiteral("跟踪路径到1 主机.       全部完成.")))
        << trace.out.toStdString();

    const Run scan = runAsUser({"--scan", "127.0.0.1-127.0.0.2", "--json"});
    EXPECT_EQ(scan.exitCode, ScanSomeAnswered) << scan.err.toStdString();
    EXPECT_EQ(LastObject(scan.out)["active"], 2) << scan.out.toStdString();

    if (!QFile::exists(libexec() + "/sondrel-echo"))
        GTEST_SKIP() << "ping row skipped: this build installs no echo helper (sondrel-echo), "
                        "which the ping takes where ping_group_range is closed; the trace and "
                        "scan rows ran";
    const Run ping = runAsUser({"--console", "127.0.0.1;10;32;500;2;1"});
    EXPECT_EQ(ping.exitCode, ConsoleReplied) << ping.out.toStdString() << ping.err.toStdString();
}

// Every way a user's plugin gets into the program, with and without an older install's grant
// on the program itself: the plugin was loaded, and saw no right.
TEST_F(PluginAttack, PluginsLoadedEveryWayFindNoRight) {
    prepareAttack();
    const QString platforms = plugins() + "/platforms";
    const QString ping = QStringLiteral("127.0.0.1;10;32;500;1;1");
    // A display name, so that the window gets as far as its platform plugin.
    const QMap<QString, QString> byName = {
        {"QT_PLUGIN_PATH", plugins()}, {"QT_QPA_PLATFORM", ProbeKey}, {"DISPLAY", ":97"}};
    const struct {
        const char* route;
        const char* kind;  // which plugin reports
        QStringList arguments;
        QMap<QString, QString> environment;
    } routes[] = {
        {"window, QT_PLUGIN_PATH", "platform", {}, byName},
        {"window, QT_QPA_PLATFORM_PLUGIN_PATH",
         "platform",
         {},
         {{"QT_QPA_PLATFORM_PLUGIN_PATH", platforms},
          {"QT_QPA_PLATFORM", ProbeKey},
          {"DISPLAY", ":97"}}},
        {"window, -platformpluginpath",
         "platform",
         {"-platformpluginpath", platforms, "-platform", ProbeKey},
         {{"DISPLAY", ":97"}}},
        {"console chart",
         "platform",
         {"--console", ping, "--chart", home.path() + "/c.svg"},
         byName},
        {"console with database logging",
         "sql",
         {"--console", ping},
         {{"QT_PLUGIN_PATH", plugins()}}},
    };
    const bool echoHelper = QFile::exists(libexec() + "/sondrel-echo");
    for (const bool olderGrant : {false, true}) {
        if (olderGrant)
            grant(program());
        for (const auto& route : routes) {
            const QString report =
                home.path() + QStringLiteral("/report-%1-%2").arg(&route - routes).arg(olderGrant);
            // The database opens once the ping has started: without the echo helper that takes
            // a ping_group_range that lets the user in.
            pingGroupRange =
                route.kind == std::string("sql") && !echoHelper ? "65534 65534" : "1 0";
            QMap<QString, QString> environment = route.environment;
            environment.insert("SONDREL_PROBE_REPORT", report);
            const Run r = runAsUser(route.arguments, environment);
            const std::string where =
                std::string(route.route) + (olderGrant ? ", program granted" : "");
            QFile file(report);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << where << ": the plugin was not loaded\n"
                                                        << r.err.toStdString();
            ExpectNoRight(QString::fromUtf8(file.readAll()), route.kind, where);
        }
    }
}

}  // namespace
}  // namespace sondrel
