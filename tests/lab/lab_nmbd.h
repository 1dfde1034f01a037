#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

namespace sondrel::lab {

// Samba's NetBIOS name server nmbd, run in a lab host's namespace on a configuration of its
// own: it listens on that host's interface only, keeps its lock, state, cache, pid and log
// files in a temporary folder, runs in the foreground in the test's process group, and is
// stopped when this goes. It never touches the machine's own Samba set-up.
class LabNmbd {
  public:
    // The program, or empty where Debian's samba package is not installed.
    static QString program();
    static constexpr const char* SkipReason =
        "nmbd is not installed: apt-get install samba (make test installs it)";

    LabNmbd() = default;
    ~LabNmbd();
    LabNmbd(const LabNmbd&) = delete;
    LabNmbd& operator=(const LabNmbd&) = delete;

    // Starts nmbd in `namespaceName` on `interface` under `netbiosName`. False, with `error`,
    // when it cannot start or ends at once.
    bool start(const QString& namespaceName, const QString& interface, const QString& netbiosName,
               QString& error);
    void stop();
    // What nmbd printed so far, for a failure message.
    QString log();

  private:
    QTemporaryDir folder_;
    QProcess process_;
    QByteArray output_;
};

}  // namespace sondrel::lab
