#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <optional>

namespace sondrel::testing {

// How one run of a program ended, with all it wrote.
struct ProgramOutcome {
    bool finished =
        false;  // false: could not start, ended by a signal, or killed after the time-out
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// Runs `command` (the program, then its arguments) with `environment` and no input; one that
// has not ended after `timeoutMs` is killed.
ProgramOutcome RunCommand(const QStringList& command, const QProcessEnvironment& environment,
                          int timeoutMs);

// Where the tests run the real program (sondrel, and tracert or the scan worker where a test
// runs them on their own): a data folder, settings, runtime folder and home of their own, all
// absolute paths, a target list written here (loopback only unless a test writes another), and
// never this machine's network. Each run gets a network namespace of its own with only
// loopback up and this machine's ping_group_range, or joins a lab's node (useNamespace()), so
// that a typo, an IPv4-mapped address or a reverse look-up cannot reach a gateway or a name
// server. Needs root (unshare).
class ProgramSandbox {
  public:
    static QString program() { return QStringLiteral(SONDREL_BINARY_DIR "/src/sondrel"); }
    // True where this process may make network namespaces.
    static bool namespacesWork();

    explicit ProgramSandbox(const QStringList& list = {QStringLiteral("A本机,127.0.0.1")});

    // Runs join the namespace `name` of `ip netns` (a lab's client) instead of one of their own.
    void useNamespace(const QString& name) { namespace_ = name; }
    // Runs stay in this process's network namespace. Only for a test that needs a server this
    // process started on 127.0.0.1 (PostgreSQL), which a namespace of the run's own cannot reach;
    // such a test names nothing but 127.0.0.1.
    void useHostNetworkForLocalServer() { hostNetwork_ = true; }
    // Shell lines run as root inside the run's namespace before the program: links, mounts (with
    // `ownMounts` the run has a mount namespace of its own for them). Exit status 97 of a line
    // ("|| exit 97") tells the caller that the place could not be made.
    void prepareInside(const QStringList& lines, bool ownMounts = false);
    // The program runs as this user (setpriv), not as the test.
    void setUser(uid_t user) { user_ = user; }
    // The ping_group_range of the runs' own namespaces (this machine's unless set).
    void setPingGroupRange(const QString& range) { pingGroupRange_ = range; }

    QString dataFolder() const { return data.path() + "/SondrelDataBas/"; }
    // This process's environment with the folders of the runs.
    QProcessEnvironment environment() const;
    // The same without any display or window system of the caller's.
    QProcessEnvironment environmentWithoutDisplay() const;
    // The target list of the data folder: the entry lines and the terminator.
    void writeList(const QStringList& lines) const;
    // A file of the data folder; "<missing>" where it cannot be read.
    QByteArray file(const QString& name) const;

    // Starts the program (or `executable`) in `process`, with environment() unless the process
    // was given another; false where it did not start.
    bool start(QProcess& process, const QStringList& arguments,
               const QString& executable = program()) const;
    // Runs it to its end; `env` empty: environment().
    ProgramOutcome runProgram(const QString& executable, const QStringList& arguments,
                              int timeoutMs = 60000, const QProcessEnvironment& env = {}) const;

    QTemporaryDir data;     // XDG_DATA_HOME; the settings and the home below it
    QTemporaryDir runtime;  // XDG_RUNTIME_DIR, the user's alone

  private:
    // The command that runs `executable` with `arguments` where the runs are.
    QStringList command(const QString& executable, const QStringList& arguments) const;

    QString namespace_;
    bool hostNetwork_ = false;
    QStringList inside_;
    bool ownMounts_ = false;
    QString pingGroupRange_;
    std::optional<uid_t> user_;
};

// Base of the tests that run the real program: a sandbox per test, skipped where no network
// namespace can be made.
class ProgramRun : public ::testing::Test, protected ProgramSandbox {
  protected:
    struct Result {
        int exitCode = -1;  // -1: ended by a signal
        QStringList out;    // the lines of stdout
        QString err;
    };

    void SetUp() override;
    // `keepEmptyLines`: the blank lines of stdout stay (the trace prints some).
    Result run(const QStringList& arguments, bool keepEmptyLines = false,
               const QProcessEnvironment& env = {});
    // Skips the test where this machine cannot send ICMP.
    void requireEcho();
};

}  // namespace sondrel::testing
