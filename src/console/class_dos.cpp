#include "console/class_dos.h"

#include <QEventLoop>
#include <QPointer>
#include <QStringDecoder>
#include <QTimer>
#include <optional>

#include "common/process_runner.h"
#include "console/command_words.h"

namespace sondrel {

namespace {

const QString EmptyCommandText = QStringLiteral("空命令行");
const QString PipeFailedText = QStringLiteral("CreatePipe 失败。错误:");
const QString NotFoundText = QStringLiteral("找不到文件或命令");

using KeptChild = std::shared_ptr<std::unique_ptr<ChildProcess>>;

}  // namespace

struct ClassDos::Run {
    QPointer<ClassDos> self;
    QEventLoop loop;
    std::unique_ptr<ChildProcess> child;
    // Holds a child that outlives its run until it ends: the run never ends it.
    KeptChild kept = std::make_shared<std::unique_ptr<ChildProcess>>();
    qint64 outputLimit = 0;
    qint64 bytesRead = 0;
    QStringDecoder decoder{QStringDecoder::Utf8};
    QString all;                        // everything read, kept here in case the instance goes away
    QString stopMessage;                // why the run was cut short; empty when it ran to its end
    std::optional<ProcessEnd> failure;  // the child did not start
    bool begun = false;                 // the child's output (or its end) has come
    bool done = false;

    void finish() {
        done = true;
        loop.quit();
    }
    // The child has started: the collected output of the previous run goes.
    void begin() {
        if (!begun && self)
            self->collected_.clear();
        begun = true;
    }
    void deliver(QString chunk) {
        all += chunk;
        if (!self)
            return;
        self->collected_ += chunk;
        Q_EMIT self->ReceiveOutputs(chunk);
    }
    void take(const QByteArray& bytes, const QString& line) {
        if (done)
            return;
        begin();
        bytesRead += bytes.size();
        deliver(decoder(bytes));
        if (!done && bytesRead > outputLimit)
            cutShort(QStringLiteral("命令输出超过 %1 字节，已结束：").arg(outputLimit) + line);
    }
    void cutShort(const QString& why) {
        child->kill();
        stopMessage = why;
        finish();
    }
};

ClassDos::ClassDos(UserPrompts& prompts, QObject* parent)
    : QObject(parent),
      prompts_(prompts),
      ownProcesses_(std::make_unique<SystemProcessRunner>(QString())),
      processes_(*ownProcesses_) {}

ClassDos::ClassDos(UserPrompts& prompts, ProcessRunner& processes, QObject* parent)
    : QObject(parent), prompts_(prompts), processes_(processes) {}

ClassDos::~ClassDos() = default;

QString ClassDos::ExecuteCommand(const QString& argument) {
    if (!argument.isEmpty())
        commandLine_ = argument;
    if (commandLine_.trimmed().isEmpty()) {
        prompts_.message(EmptyCommandText, MessageIcon::Critical);
        return {};
    }
    const std::optional<QStringList> words = SplitCommandWords(commandLine_);
    if (!words || words->isEmpty()) {
        prompts_.message(NotFoundText, MessageIcon::Critical);
        return {};
    }
    const auto run = std::make_shared<Run>();
    run->self = this;
    run->outputLimit = outputLimitBytes_;
    startChild(*words, run);
    readLoop(*run);
    return run->failure ? QString() : run->all;
}

// The child's stdout and stderr go into one pipe, read in pieces of at most ReadBytes until
// every writer has closed it.
void ClassDos::startChild(const QStringList& words, const std::shared_ptr<Run>& run) {
    const std::weak_ptr<Run> weak = run;
    ProcessOptions options;
    options.output = ProcessOptions::Output::Chunks;
    options.maxChunkBytes = ReadBytes;
    options.onChunk = [weak, line = commandLine_](const QByteArray& bytes) {
        if (const auto r = weak.lock())
            r->take(bytes, line);
    };
    options.onOutputEnd = [weak] {
        if (const auto r = weak.lock(); r && !r->done) {
            r->begin();
            r->finish();
        }
    };
    options.onEnd = [weak, kept = run->kept](const ProcessEnd& end) {
        if (const auto r = weak.lock(); r && end.status == ProcessEnd::Status::FailedToStart) {
            r->failure = end;
            r->finish();
        }
        // A child kept past its run goes now, from the event loop rather than its own call.
        if (*kept)
            QTimer::singleShot(0, [kept] { kept->reset(); });
    };
    run->child = processes_.start(words.first(), words.mid(1), options);
}

void ClassDos::readLoop(Run& run) {
    running_ = true;
    UserPrompts& prompts = prompts_;
    const QString line = commandLine_;
    const int timeLimit = timeLimitMs_;
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, &run.loop, [&run, &line, timeLimit] {
        run.cutShort(QStringLiteral("命令运行超过 %1 秒，已结束：").arg(timeLimit / 1000.0) + line);
    });
    if (timeLimit > 0)
        limit.start(timeLimit);
    if (!run.done)
        run.loop.exec();
    // A child that closed its output but runs on, or was just ended, is kept until it ends.
    if (run.child && !run.child->hasEnded())
        *run.kept = std::move(run.child);
    if (run.failure) {
        if (run.self)
            run.self->running_ = false;
        prompts.message(run.failure->pipeError != 0
                            ? PipeFailedText + QString::number(run.failure->pipeError)
                            : NotFoundText,
                        MessageIcon::Critical);
        return;
    }
    run.deliver(QString());
    if (run.self)
        run.self->running_ = false;
    if (!run.stopMessage.isEmpty())
        prompts.message(run.stopMessage, MessageIcon::Critical);
}

}  // namespace sondrel
