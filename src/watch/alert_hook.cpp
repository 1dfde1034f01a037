/*
 * Starts the on-alert program once for each event through the ProcessRunner and keeps every
 * started child in children_ until the runner reports its end. run refuses an event while
 * MaxRunning children are held and reports the drop. Each child's end callback reaches ended,
 * which reports a failure, takes the child out of children_ and queues its deletion on the event
 * loop. Each callback holds only a weak copy of alive_, so an end reported after the hook is
 * destroyed does nothing. waitForRunning turns the event loop so those callbacks can arrive.
 */
#include "watch/alert_hook.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>
#include <algorithm>

namespace sondrel {

namespace {

QString eventWords(const AlertEvent& event) {
    return event.eventName() + QLatin1Char(' ') + event.rule + QLatin1Char(' ') + event.target;
}

// The reason given for a failed run: the exit code for a normal exit, the runner's error text or a
// fixed phrase for a crash, and the runner's error text when the program did not start.
QString failure(const ProcessEnd& end) {
    switch (end.status) {
        case ProcessEnd::Status::Exited:
            return QStringLiteral("exit status %1").arg(end.exitCode);
        case ProcessEnd::Status::Crashed:
            return end.error.isEmpty() ? QStringLiteral("ended by a signal") : end.error;
        case ProcessEnd::Status::FailedToStart:
            break;
    }
    return end.error;
}

}  // namespace

AlertHook::AlertHook(ProcessRunner& runner, QString program, Report report)
    : runner_(runner), program_(std::move(program)), report_(std::move(report)) {}

AlertHook::~AlertHook() = default;

int AlertHook::running() const {
    return int(children_.size());
}

void AlertHook::run(const AlertEvent& event) {
    const QString what = eventWords(event);
    // running() counts only children whose end has not been handled, so a child already handled
    // frees its place even while its deletion is still queued. With 4 held, the fifth event is
    // dropped.
    if (running() >= MaxRunning) {
        report_(QStringLiteral("--on-alert %1: %2 programs still run, event dropped: %3")
                    .arg(program_)
                    .arg(MaxRunning)
                    .arg(what));
        return;
    }
    ProcessOptions options;
    options.extraEnvironment = {{QStringLiteral("SONDREL_EVENT"), event.eventName()},
                                {QStringLiteral("SONDREL_RULE"), event.rule},
                                {QStringLiteral("SONDREL_TARGET"), event.target},
                                {QStringLiteral("SONDREL_TITLE"), event.title},
                                {QStringLiteral("SONDREL_VALUE"), event.valueText()},
                                {QStringLiteral("SONDREL_TIME"), event.timeText()}};
    // The end may come from the event loop after the child has been made: find it by pointer.
    auto child = std::make_shared<ChildProcess*>(nullptr);
    // The callback can outlive the hook; when alive_ is gone with the hook, the weak copy has
    // expired and the callback touches nothing of it.
    std::weak_ptr<int> alive = alive_;
    options.onEnd = [this, alive, child, what](const ProcessEnd& end) {
        if (!alive.expired())
            ended(*child, what, end);
    };
    // The shared slot is filled only after start returns; ended later finds the child by comparing
    // this pointer with those in children_.
    children_.push_back(runner_.start(program_, {}, options));
    *child = children_.back().get();
}

void AlertHook::ended(ChildProcess* child, const QString& what, const ProcessEnd& end) {
    if (!end.exitedWith(0))
        report_(QStringLiteral("--on-alert %1 (%2): %3").arg(program_, what, failure(end)));
    // Released later: the child is still on the stack of the call that reported its end.
    const auto it = std::find_if(children_.begin(), children_.end(),
                                 [child](const auto& c) { return c.get() == child; });
    if (it == children_.end())
        return;
    // Releasing first keeps erase from deleting the child; deletion is then queued to the
    // application object's event loop, so it happens after the current call has returned.
    ChildProcess* released = it->release();
    children_.erase(it);
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [released] { delete released; }, Qt::QueuedConnection);
}

void AlertHook::waitForRunning(int timeoutMs) {
    const QDeadlineTimer deadline(timeoutMs);
    // Ends when every child has been handled or the deadline passes; each turn processes events
    // for up to 50 ms, then sleeps 1 ms.
    while (running() > 0 && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(1);
    }
}

}  // namespace sondrel
