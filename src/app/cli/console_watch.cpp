/*
 * Connects a console ping test to alert watching, an on-alert program and a metrics server, as
 * options set earlier through UseConsoleWatch ask. Those options live in a function-local static
 * that the constructor copies, so UseConsoleWatch must run before the ConsoleWatch is built. The
 * constructor starts the metrics server first and stops, not ready, if that fails. Otherwise it
 * creates the TargetWatch, routes the test's started and replyShown signals into it, and routes
 * its alertChanged signal into printing and the hook. The destructor waits a bounded time for
 * on-alert programs still running.
 */
#include "app/cli/console_watch.h"

#include <QJsonObject>
#include <cstdio>

#include "app/cli/output_writer.h"
#include "common/process_runner.h"
#include "engine/ping_test.h"
#include "watch/alert_hook.h"
#include "watch/metrics.h"
#include "watch/target_watch.h"

namespace sondrel {

namespace {

// Empty until UseConsoleWatch assigns it, so a watch built without that call has any() false and
// does nothing.
ConsoleWatchOptions& asked() {
    static ConsoleWatchOptions options;
    return options;
}

void printError(const QString& line) {
    // Pending console output is flushed first, so the error appears after the lines already
    // printed.
    ConsoleOutput::Flush();
    std::fprintf(stderr, "sondrel: %s\n", line.toUtf8().constData());
}

// How long the end of a run waits for on-alert programs still running.
constexpr int HookEndWaitMs = 5000;

}  // namespace

void UseConsoleWatch(const ConsoleWatchOptions& options) {
    asked() = options;
}

ConsoleWatch::ConsoleWatch(PingTest& test) : options_(asked()) {
    // With nothing asked, no watch, server or connection is made and ready_ stays true.
    if (!options_.any())
        return;
    if (!options_.metrics.isEmpty()) {
        metrics_ = std::make_shared<ProbeMetrics>(QStringLiteral(SONDREL_VERSION));
        QString error;
        // The same metrics object is shared by the server and, below, the TargetWatch that updates
        // it.
        server_ = MetricsServer::start(options_.metrics, metrics_, &error);
        if (!server_) {
            printError(error);
            // Returning here leaves watch_ unset, so no signal of the test is connected.
            ready_ = false;
            return;
        }
    }
    watch_ = std::make_unique<TargetWatch>(metrics_);
    if (!options_.onAlert.isEmpty()) {
        // runner_ is declared before hook_, so hook_, which is handed *runner_, is destroyed
        // first.
        runner_ = std::make_unique<SystemProcessRunner>(QString());
        hook_ = std::make_unique<AlertHook>(*runner_, options_.onAlert, printError);
    }
    // watch_ is the context object, so these connections end when watch_ is destroyed.
    QObject::connect(&test, &PingTest::started, watch_.get(), [this, &test] { begin(test); });
    QObject::connect(&test, &PingTest::replyShown, watch_.get(),
                     [this, &test](qint32 index) { watch_->recordReply(test, index); });
    QObject::connect(watch_.get(), &TargetWatch::alertChanged, watch_.get(),
                     [this](const AlertEvent& event) {
                         // Each change is printed before the on-alert program is started for it.
                         print(event);
                         if (hook_)
                             hook_->run(event);
                     });
}

ConsoleWatch::~ConsoleWatch() {
    // Waits at most HookEndWaitMs, 5,000 ms, for programs still running.
    if (hook_)
        hook_->waitForRunning(HookEndWaitMs);
}

void ConsoleWatch::begin(const PingTest& test) {
    QList<WatchedTarget> targets;
    for (const ExpandedTarget& target : test.targets().items)
        targets.append({target.ip, target.title, options_.rules});
    watch_->begin(targets);
}

void ConsoleWatch::print(const AlertEvent& event) const {
    // With --json, one object of seven keys; otherwise the event's own line text.
    if (ConsoleOutput::Json()) {
        ConsoleOutput::PrintObject({{QStringLiteral("type"), QStringLiteral("alert")},
                                    {QStringLiteral("event"), event.eventName()},
                                    {QStringLiteral("rule"), JsonText(event.rule)},
                                    {QStringLiteral("target"), JsonText(event.target)},
                                    {QStringLiteral("title"), JsonText(event.title)},
                                    {QStringLiteral("time"), event.timeText()},
                                    {QStringLiteral("value"), event.value}});
        return;
    }
    ConsoleOutput::PrintLine(event.lineText());
}

}  // namespace sondrel
