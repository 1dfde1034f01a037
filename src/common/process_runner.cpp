#include "common/process_runner.h"

#include "common/installed_programs.h"

#include <QDir>
#include <QMetaObject>
#include <QProcess>
#include <QProcessEnvironment>

#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>
#include <algorithm>

namespace sondrel {
namespace {

// Runs in the child between fork and exec: only plain system calls, no allocation, no locks.
void PrepareChild(pid_t parent) {
    // A group of its own, so that kill() reaches everything the program starts.
    ::setpgid(0, 0);
    // It ends with this program, also when this one is killed outright; a parent that died
    // before the request was made would never send the signal. (A helper with a file
    // capability loses the request at exec and makes it again itself.)
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent)
        ::_exit(127);
}

QProcessEnvironment BuildEnvironment(const ProcessOptions& options) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (auto it = options.extraEnvironment.cbegin(); it != options.extraEnvironment.cend(); ++it)
        environment.insert(it.key(), it.value());
    if (!options.pathPrefix.isEmpty()) {
        QStringList path = options.pathPrefix;
        const QString old = environment.value(QStringLiteral("PATH"));
        if (!old.isEmpty())
            path.append(old);
        environment.insert(QStringLiteral("PATH"), path.join(QDir::listSeparator()));
    }
    return environment;
}

class SystemChildProcess final : public ChildProcess {
  public:
    // `protectedProgram`: the real path of `program` when it is one of our installed helpers
    // that only root can change (it is started by that path); else empty.
    SystemChildProcess(const QString& program, const QString& protectedProgram,
                       const QStringList& arguments, const ProcessOptions& options)
        : options_(options), process_(new QProcess) {
        process_->setProgram(protectedProgram.isEmpty() ? program : protectedProgram);
        process_->setArguments(arguments);
        process_->setProcessChannelMode(QProcess::MergedChannels);
        process_->setProcessEnvironment(BuildEnvironment(options));
        if (!options.workingDirectory.isEmpty())
            process_->setWorkingDirectory(options.workingDirectory);
        switch (options.output) {
            case ProcessOptions::Output::Discard:
                process_->setStandardOutputFile(QProcess::nullDevice());
                break;
            case ProcessOptions::Output::AppendToFile:
                process_->setStandardOutputFile(options.outputFile, QIODevice::Append);
                break;
            case ProcessOptions::Output::Chunks:
                QObject::connect(process_, &QProcess::readyReadStandardOutput, process_,
                                 [this] { deliverOutput(); });
                break;
        }
        process_->setStandardInputFile(QProcess::nullDevice());
        process_->setChildProcessModifier([parent = ::getpid()] { PrepareChild(parent); });

        QObject::connect(
            process_, &QProcess::finished, process_,
            [this](int code, QProcess::ExitStatus status) { onFinished(code, status); });
        QObject::connect(process_, &QProcess::errorOccurred, process_,
                         [this](QProcess::ProcessError error) {
                             if (error == QProcess::FailedToStart)
                                 onFailedToStart();
                         });
        process_->start(QIODevice::ReadOnly);
        // The child makes itself a group leader too; doing it from here as well closes the
        // window in which a kill() right after start() would miss the group. It fails
        // harmlessly once the child has called exec.
        if (const qint64 pid = process_->processId(); pid > 0)
            ::setpgid(static_cast<pid_t>(pid), static_cast<pid_t>(pid));
    }

    ~SystemChildProcess() override {
        QObject::disconnect(process_, nullptr, nullptr, nullptr);
        if (process_->state() != QProcess::NotRunning) {
            killGroup();
            process_->waitForFinished(2000);
        }
        // The destructor may run from one of the process's own signals.
        process_->deleteLater();
    }

    bool isRunning() const override { return !ended_ && process_->state() != QProcess::NotRunning; }
    bool hasEnded() const override { return ended_; }
    ProcessEnd end() const override { return end_; }
    qint64 pid() const override { return ended_ ? 0 : process_->processId(); }

    void kill() override {
        if (ended_ || process_->state() == QProcess::NotRunning)
            return;
        killed_ = true;
        killGroup();
    }

  private:
    void killGroup() {
        const auto pid = static_cast<pid_t>(process_->processId());
        if (pid <= 0)
            return;
        if (::kill(-pid, SIGKILL) != 0)
            ::kill(pid, SIGKILL);  // not yet its own group leader
    }

    // Hands out what the program wrote; false when a callback destroyed this object.
    bool deliverOutput() {
        const QByteArray bytes = process_->readAllStandardOutput();
        if (bytes.isEmpty() || !options_.onChunk)
            return true;
        const qsizetype step = std::max(1, options_.maxChunkBytes);
        const std::weak_ptr<bool> alive = alive_;
        for (qsizetype at = 0; at < bytes.size(); at += step) {
            options_.onChunk(bytes.mid(at, step));
            if (alive.expired())
                return false;
        }
        return true;
    }

    void onFinished(int code, QProcess::ExitStatus status) {
        if (ended_)
            return;
        if (options_.output == ProcessOptions::Output::Chunks && !deliverOutput())
            return;
        ended_ = true;
        if (status == QProcess::NormalExit) {
            end_ = {ProcessEnd::Status::Exited, code, {}};
        } else {
            end_ = {ProcessEnd::Status::Crashed, -1,
                    killed_ ? QStringLiteral("killed") : process_->errorString()};
        }
        if (options_.onEnd)
            options_.onEnd(end_);
    }

    void onFailedToStart() {
        if (ended_)
            return;
        ended_ = true;
        end_ = {ProcessEnd::Status::FailedToStart, -1,
                QStringLiteral("%1 could not be started: %2")
                    .arg(process_->program(), process_->errorString())};
        // Reported from the event loop: start() may still be on the stack.
        const std::weak_ptr<bool> alive = alive_;
        QMetaObject::invokeMethod(
            process_,
            [this, alive] {
                if (!alive.expired() && options_.onEnd)
                    options_.onEnd(end_);
            },
            Qt::QueuedConnection);
    }

    ProcessOptions options_;
    QProcess* process_;
    // Callbacks may destroy this object; they hold a weak reference to find out.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    bool ended_ = false;
    bool killed_ = false;
    ProcessEnd end_;
};

}  // namespace

std::unique_ptr<ChildProcess> SystemProcessRunner::start(const QString& program,
                                                         const QStringList& arguments,
                                                         const ProcessOptions& options) {
    return std::make_unique<SystemChildProcess>(
        program, ProtectedInstalledProgram(program, installedFolder_), arguments, options);
}

}  // namespace sondrel
