#include "common/process_runner.h"

#include "common/installed_programs.h"

#include <QDir>
#include <QMetaObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSocketNotifier>

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstring>

namespace sondrel {
namespace {

// Runs in the child between fork and exec: only plain system calls, no allocation, no locks.
// `output`: the write end of the Chunks pipe, to become stdout and stderr; -1 for none.
void PrepareChild(pid_t parent, int output) {
    // A group of its own, so that kill() reaches everything the program starts.
    ::setpgid(0, 0);
    // The signals as a shell hands them on: none blocked, and the ones this program catches or
    // may have been started ignoring back at their defaults.
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    for (const int number : {SIGPIPE, SIGINT, SIGTERM})
        ::signal(number, SIG_DFL);
    if (output >= 0) {
        ::dup2(output, STDOUT_FILENO);
        ::dup2(output, STDERR_FILENO);
    }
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
            case ProcessOptions::Output::Chunks:  // the pipe of its own takes its place
                process_->setStandardOutputFile(QProcess::nullDevice());
                break;
            case ProcessOptions::Output::AppendToFile:
                process_->setStandardOutputFile(options.outputFile, QIODevice::Append);
                break;
        }
        process_->setStandardInputFile(QProcess::nullDevice());
        int output = -1;
        if (options.output == ProcessOptions::Output::Chunks && (output = openPipe()) < 0)
            return;
        process_->setChildProcessModifier(
            [parent = ::getpid(), output] { PrepareChild(parent, output); });

        QObject::connect(
            process_, &QProcess::finished, process_,
            [this](int code, QProcess::ExitStatus status) { onFinished(code, status); });
        QObject::connect(process_, &QProcess::errorOccurred, process_,
                         [this](QProcess::ProcessError error) {
                             if (error == QProcess::FailedToStart)
                                 onFailedToStart();
                         });
        QObject::connect(process_, &QProcess::started, process_, [this] { onStarted(); });
        process_->start(QIODevice::ReadOnly);
        // Only the child's copies of the write end stay open.
        if (output >= 0)
            ::close(output);
        // The child makes itself a group leader too; doing it from here as well closes the
        // window in which a kill() right after start() would miss the group. It fails
        // harmlessly once the child has called exec.
        if (const qint64 pid = process_->processId(); pid > 0) {
            ::setpgid(static_cast<pid_t>(pid), static_cast<pid_t>(pid));
            group_ = static_cast<pid_t>(pid);
        }
    }

    ~SystemChildProcess() override {
        closePipe();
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
        if (ended_)
            return;
        if (process_->state() != QProcess::NotRunning) {
            killed_ = true;
            killGroup();
        } else if (exited_ && !pipeEnded_ && group_ > 0) {
            ::kill(-group_, SIGKILL);  // the program has ended; what it started holds the pipe
        }
    }

  private:
    void killGroup() {
        const auto pid = static_cast<pid_t>(process_->processId());
        if (pid <= 0)
            return;
        if (::kill(-pid, SIGKILL) != 0)
            ::kill(pid, SIGKILL);  // not yet its own group leader
    }

    // The pipe of Chunks, its read end watched; the write end for the child, or -1 with the
    // start reported failed.
    int openPipe() {
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) != 0) {
            const int error = errno;
            failed({ProcessEnd::Status::FailedToStart, -1,
                    QStringLiteral("%1 could not be started: no output pipe: %2")
                        .arg(process_->program(), QString::fromLocal8Bit(std::strerror(error))),
                    error});
            return -1;
        }
        ::fcntl(ends[0], F_SETFL, ::fcntl(ends[0], F_GETFL) | O_NONBLOCK);
        pipe_ = ends[0];
        notifier_ = std::make_unique<QSocketNotifier>(pipe_, QSocketNotifier::Read);
        QObject::connect(notifier_.get(), &QSocketNotifier::activated, process_,
                         [this] { readPipe(); });
        return ends[1];
    }

    void closePipe() {
        notifier_.reset();
        if (pipe_ >= 0)
            ::close(pipe_);
        pipe_ = -1;
    }

    // One read of the pipe, handed out in pieces; the end of the pipe once every writer has
    // closed it.
    void readPipe() {
        QByteArray bytes(ReadBytes, Qt::Uninitialized);
        const ssize_t count = ::read(pipe_, bytes.data(), size_t(bytes.size()));
        if (count < 0 && (errno == EAGAIN || errno == EINTR))
            return;
        if (count > 0) {
            bytes.truncate(count);
            // A listener that runs an event loop of its own gets no later piece meanwhile.
            notifier_->setEnabled(false);
            if (deliver(bytes) && notifier_)
                notifier_->setEnabled(true);
            return;
        }
        closePipe();
        pipeEnded_ = true;
        settle();
    }

    // Hands out `bytes`; false when a callback destroyed this object.
    bool deliver(const QByteArray& bytes) {
        if (!options_.onChunk)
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

    // The end of the output counts once the program is known to have started (a program that
    // could not start closes the pipe too); the end of the run once the program has ended too.
    void settle() {
        if (pipeEnded_ && started_ && !outputEndReported_) {
            outputEndReported_ = true;
            const std::weak_ptr<bool> alive = alive_;
            if (options_.onOutputEnd)
                options_.onOutputEnd();
            if (alive.expired())
                return;
        }
        if (outputEndReported_ && exited_ && !ended_)
            reportEnd();
    }

    void onStarted() {
        started_ = true;
        settle();
    }

    void onFinished(int code, QProcess::ExitStatus status) {
        if (ended_ || exited_)
            return;
        exited_ = true;
        if (status == QProcess::NormalExit) {
            end_ = {ProcessEnd::Status::Exited, code, {}};
        } else {
            end_ = {ProcessEnd::Status::Crashed, -1,
                    killed_ ? QStringLiteral("killed") : process_->errorString()};
        }
        if (options_.output != ProcessOptions::Output::Chunks)
            return reportEnd();
        // A program that has ended has started, whatever the order its signals came in.
        started_ = true;
        settle();
    }

    void reportEnd() {
        ended_ = true;
        if (options_.onEnd)
            options_.onEnd(end_);
    }

    void onFailedToStart() {
        if (ended_)
            return;
        failed({ProcessEnd::Status::FailedToStart, -1,
                QStringLiteral("%1 could not be started: %2")
                    .arg(process_->program(), process_->errorString())});
    }

    void failed(const ProcessEnd& end) {
        closePipe();
        ended_ = true;
        end_ = end;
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

    static constexpr int ReadBytes = 65536;

    ProcessOptions options_;
    QProcess* process_;
    // Callbacks may destroy this object; they hold a weak reference to find out.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    bool ended_ = false;
    bool killed_ = false;
    ProcessEnd end_;
    // Chunks: the read end of the pipe and what is known of the program and the pipe.
    int pipe_ = -1;
    std::unique_ptr<QSocketNotifier> notifier_;
    pid_t group_ = 0;
    bool started_ = false, exited_ = false, pipeEnded_ = false, outputEndReported_ = false;
};

}  // namespace

std::unique_ptr<ChildProcess> SystemProcessRunner::start(const QString& program,
                                                         const QStringList& arguments,
                                                         const ProcessOptions& options) {
    return std::make_unique<SystemChildProcess>(
        program, ProtectedInstalledProgram(program, installedFolder_), arguments, options);
}

}  // namespace sondrel
