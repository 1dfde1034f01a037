#include "db/db_reply_sink.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEvent>
#include <QEventLoop>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <functional>
#include <future>
#include <vector>

#include "db/db_row_writer.h"
#include "db/reply_row.h"

namespace sondrel {

namespace {

// The writer's connection: at once for a local file; a far server may take up to its login
// time-out, during which the window stays painted and its timers run (user input waits).
QString WaitOpened(std::future<QString>& result) {
    using namespace std::chrono_literals;
    QCoreApplication* app = QCoreApplication::instance();
    if (result.wait_for(100ms) != std::future_status::ready && app != nullptr &&
        QThread::currentThread() == app->thread()) {
        QEventLoop loop;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
            if (result.wait_for(0ms) == std::future_status::ready)
                loop.quit();
        });
        poll.start(10);
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    return result.get();
}

// Swallows the user's input to every window while it lives.
class InputDiscarder : public QObject {
  public:
    explicit InputDiscarder(QCoreApplication* app) : app_(app) { app_->installEventFilter(this); }
    ~InputDiscarder() override { app_->removeEventFilter(this); }
    InputDiscarder(const InputDiscarder&) = delete;
    InputDiscarder& operator=(const InputDiscarder&) = delete;

    bool eventFilter(QObject*, QEvent* event) override {
        switch (event->type()) {
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonRelease:
            case QEvent::MouseButtonDblClick:
            case QEvent::NonClientAreaMouseButtonPress:
            case QEvent::NonClientAreaMouseButtonRelease:
            case QEvent::NonClientAreaMouseButtonDblClick:
            case QEvent::KeyPress:
            case QEvent::KeyRelease:
            case QEvent::ShortcutOverride:
            case QEvent::Shortcut:
            case QEvent::Wheel:
            case QEvent::ContextMenu:
            case QEvent::InputMethod:
            case QEvent::TouchBegin:
            case QEvent::TouchUpdate:
            case QEvent::TouchEnd:
            case QEvent::TabletPress:
            case QEvent::TabletRelease:
                return true;
            default:
                return false;
        }
    }

  private:
    QCoreApplication* app_;
};

// Writers a stop gave up, kept until they end (a thread must not be destroyed while it runs);
// the ended ones go at the next call. Never destroyed: one may still wait at the program's end.
void KeepGivenUp(std::unique_ptr<QThread> writer) {
    static auto* kept = new std::vector<std::unique_ptr<QThread>>;
    std::erase_if(*kept, [](const std::unique_ptr<QThread>& thread) {
        return thread->isFinished() && thread->wait(0);
    });
    if (writer)
        kept->push_back(std::move(writer));
}

}  // namespace

QString FailureSummary(qint32 failed, qint32 overflowed, const QString& lastError, qint32 givenUp) {
    QString text = QStringLiteral("Database logging: %1 rows not written").arg(failed);
    if (overflowed > 0)
        text += QStringLiteral(", %1 of them while %2 rows waited for the database")
                    .arg(overflowed)
                    .arg(DbReplySink::MaxQueuedRows);
    if (givenUp > 0)
        text += QStringLiteral(", %1 of them still on their way when the stop had waited %2 s")
                    .arg(givenUp)
                    .arg(DbReplySink::StopWaitMs / 1000);
    if (const QString words = lastError.simplified(); !words.isEmpty())
        text += QStringLiteral("; the last refusal: ") + words;
    return text;
}

DbReplySink::DbReplySink(DbSetup setup, QString dataFolder, UserPrompts& prompts)
    : setup_(std::move(setup)),
      dataFolder_(std::move(dataFolder)),
      prompts_(prompts),
      linkContext_(std::make_unique<QObject>()) {}

DbReplySink::~DbReplySink() {
    close();
}

QString DbReplySink::create(const RunLogHeader&, const ExpandedTargets& targets) {
    close();
    KeepGivenUp(nullptr);
    openFailed_ = false;
    shared_ = std::make_shared<DbWriterShared>();
    shared_->setup = setup_;
    shared_->dataFolder = dataFolder_;
    for (int i = 0; i < targets.count(); ++i)
        shared_->names << CurrentTargetName(targets.items[i].title, targets.items[i].show);
    // From the writer's thread to this one; dropped once the sink has cleared it.
    shared_->linkNotice = [context = linkContext_.get(), this](bool lost, qint32 failed) {
        QMetaObject::invokeMethod(
            context,
            [this, lost, failed] {
                if (linkNotice_)
                    linkNotice_(lost, failed);
            },
            Qt::QueuedConnection);
    };
    auto opened = std::make_shared<std::promise<QString>>();
    std::future<QString> result = opened->get_future();
    writer_.reset(QThread::create([shared = shared_, opened] { RunWriter(*shared, *opened); }));
    writer_->start();
    const QString error = WaitOpened(result);
    if (!error.isEmpty()) {
        writer_->wait();
        writer_.reset();
        openFailed_ = true;
        prompts_.message(error, MessageIcon::Critical);
        return {};
    }
    connected_ = true;
    return {};
}

QString DbReplySink::append(const ReplyRecord& record, qint32 target) {
    if (!connected_)
        return {};
    bool wasEmpty = false;
    {
        std::lock_guard lock(shared_->mutex);
        if (qsizetype(shared_->queue.size()) >= MaxQueuedRows) {
            shared_->failed.fetch_add(1);
            shared_->overflowed.fetch_add(1);
            return {};
        }
        wasEmpty = shared_->queue.empty();
        shared_->queue.push_back({record, target});
    }
    if (wasEmpty)
        shared_->wake.notify_one();
    return {};
}

QString DbReplySink::close() {
    connected_ = false;
    if (!writer_ || closing_)
        return {};
    closing_ = true;
    {
        std::lock_guard lock(shared_->mutex);
        shared_->done = true;
    }
    shared_->wake.notify_one();
    const bool finished = waitForWriter();
    QString lastError;
    if (finished) {
        writer_->wait();
        writer_.reset();
        lastError = shared_->lastError;
    } else {
        giveUpWriter();
        lastError = QStringLiteral("the database did not answer");
    }
    closing_ = false;
    {
        std::lock_guard lock(shared_->mutex);
        shared_->linkNotice = nullptr;
    }
    // One line for the whole run; the stop shows the count to the operator.
    if (const qint32 failed = shared_->failed.load(); failed > 0)
        qWarning().noquote() << FailureSummary(failed, shared_->overflowed.load(), lastError,
                                               shared_->givenUp);
    return {};
}

// On the window's thread the event loop runs meanwhile, with user input thrown away: what the
// operator clicks while the stop waits must not act once it is over.
bool DbReplySink::waitForWriter() {
    QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr || QThread::currentThread() != app->thread())
        return writer_->wait(QDeadlineTimer(stopWaitMs_));
    if (writer_->isFinished())
        return true;
    QEventLoop loop;
    QObject::connect(writer_.get(), &QThread::finished, &loop, &QEventLoop::quit);
    QTimer limit, notice;
    limit.setSingleShot(true);
    notice.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    bool noticed = false;
    QObject::connect(&notice, &QTimer::timeout, &loop, [this, &noticed] {
        noticed = true;
        if (waitNotice_)
            waitNotice_(true);
    });
    limit.start(stopWaitMs_);
    notice.start(WaitNoticeMs);
    {
        InputDiscarder discard(app);
        if (!writer_->isFinished())
            loop.exec();
    }
    if (noticed && waitNotice_)
        waitNotice_(false);
    return writer_->isFinished();
}

// The rows still queued or on their way count as failed; the writer ends whenever its server
// answers, and is kept until then.
void DbReplySink::giveUpWriter() {
    {
        std::lock_guard lock(shared_->mutex);
        const auto rows = qint32(shared_->queue.size() + shared_->inFlight);
        shared_->failed.fetch_add(rows);
        shared_->givenUp = rows;
        shared_->queue.clear();
        shared_->inFlight = 0;
        shared_->abandoned = true;
    }
    shared_->wake.notify_one();
    KeepGivenUp(std::move(writer_));
}

qint32 DbReplySink::failedCount() const {
    return shared_ ? shared_->failed.load() : 0;
}

}  // namespace sondrel
