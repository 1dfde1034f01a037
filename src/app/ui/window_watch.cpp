/*
 * Ties the alert rules to the window's ping tests. The rules are loaded once at construction and
 * again from the file at each test start, when `begin` builds a fresh target watch, on-alert hook
 * and metrics server from them. Each reply shown goes through `record` to the watch, whose alert
 * changes come back to `changed` to update the pane, the hook and the notifier. `replyIndex_`
 * carries the reply from `record` to `changed`. The metrics server lives from a test's start until
 * its stop button is disabled.
 */
#include "app/ui/window_watch.h"

#include <QHash>
#include <QTimer>
#include <cstdio>

#include "common/user_prompts.h"
#include "engine/ping_test.h"
#include "engine/ui/results_pane.h"
#include "targets/target_list.h"
#include "targets/ui/target_list_controller.h"
#include "watch/alert_hook.h"
#include "watch/desktop_notifier.h"
#include "watch/metrics.h"
#include "watch/target_watch.h"
#include "watch/ui/dialog_alert_rules.h"

namespace sondrel {

namespace {

void LogLine(const QString& line) {
    std::fprintf(stderr, "sondrel: %s\n", line.toUtf8().constData());
}

}  // namespace

// A rules file that fails to load is only logged; the window still comes up.
WindowWatch::WindowWatch(Parts parts, QObject* parent) : QObject(parent), parts_(parts) {
    QString error;
    if (!AlertSettings::Load(parts_.path, &settings_, &error))
        LogLine(error);
    connect(&parts_.test, &PingTest::started, this, &WindowWatch::begin);
    connect(&parts_.test, &PingTest::replyShown, this, &WindowWatch::record);
    connect(&parts_.test, &PingTest::stopButtonEnabled, this, [this](bool enabled) {
        if (!enabled)
            end();
    });
}

WindowWatch::~WindowWatch() = default;

void WindowWatch::openDialog(QWidget* window) {
    auto* dialog = new DialogAlertRules(parts_.path, parts_.targets.list().titles(), window);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QDialog::accepted, this, [this, dialog] { settings_ = dialog->edited(); });
    dialog->open();
}

// A new test reads the rules as the file has them now: another instance may have changed them.
void WindowWatch::begin() {
    // The previous test's server, watch, hook and metrics are released before anything new is
    // made, so none of them outlives its test.
    end();
    watch_.reset();
    hook_.reset();
    metrics_.reset();
    QString error;
    // With no rules file the settings from the dialog, kept in memory, stay as they are.
    if (!parts_.path.isEmpty() && !AlertSettings::Load(parts_.path, &settings_, &error))
        LogLine(error);
    if (!settings_.any()) {
        // -1 means nothing is watched; 0 below means at least one target has rules and no alert is
        // active yet.
        parts_.results.showAlertCount(-1);
        return;
    }
    startMetrics();
    // `metrics_` was reset above and `startMetrics` sets it only on success, so the watch gets
    // null metrics when none are served.
    watch_ = std::make_unique<TargetWatch>(metrics_);
    connect(watch_.get(), &TargetWatch::alertChanged, this, &WindowWatch::changed);
    if (!settings_.onAlert.isEmpty())
        hook_ = std::make_unique<AlertHook>(parts_.processes, settings_.onAlert, LogLine);
    // The notifier, once made, is kept across tests.
    if (settings_.notify && !notifier_)
        notifier_ = std::make_unique<DesktopNotifier>();
    // Rules are parsed once per entry title: three targets titled "web" parse one set and share
    // it.
    QHash<QString, QList<AlertRule>> sets;  // by entry title
    QList<WatchedTarget> targets;
    bool anyRule = false;
    for (const ExpandedTarget& target : parts_.test.targets().items) {
        if (!sets.contains(target.title)) {
            QList<AlertRule> rules;
            QString reason;
            // A set that fails to parse is logged, and whatever `rules` holds is still stored for
            // the title.
            if (!ParseAlertRules(settings_.rulesFor(target.title), &rules, &reason))
                LogLine(reason);
            sets.insert(target.title, rules);
        }
        targets.append({target.ip, target.title, sets.value(target.title)});
        anyRule = anyRule || !targets.last().rules.isEmpty();
    }
    watch_->begin(targets);
    parts_.results.showAlertCount(anyRule ? 0 : -1);
}

// A port in use is told in the window; the test runs without its metrics.
bool WindowWatch::startMetrics() {
    if (settings_.metrics.isEmpty())
        return false;
    auto metrics = std::make_shared<ProbeMetrics>(QStringLiteral(SONDREL_VERSION));
    QString error;
    server_ = MetricsServer::start(settings_.metrics, metrics, &error);
    if (!server_) {
        // Told once the test is under way, not from inside its start.
        const QString text = QStringLiteral("指标服务无法启动 (") + settings_.metrics +
                             QStringLiteral("): ") + error;
        QTimer::singleShot(0, this, [this, text] {
            parts_.prompts.message(text, MessageIcon::Exclamation, QStringLiteral("告警规则"));
        });
        return false;
    }
    // Assigned only here, after the server started.
    metrics_ = std::move(metrics);
    return true;
}

void WindowWatch::end() {
    // Only the server stops; the watch keeps its state until the next `begin` replaces it.
    server_.reset();
}

void WindowWatch::record(qint32 index) {
    // No watch exists when the test started without rules.
    if (!watch_)
        return;
    // Remembered so that an alert raised by this reply is noted on its line.
    replyIndex_ = index;
    watch_->recordReply(parts_.test, index);
}

void WindowWatch::changed(const AlertEvent& event) {
    parts_.results.showAlertCount(watch_->activeCount());
    parts_.results.noteReply(replyIndex_, event.lineText());
    if (hook_)
        hook_->run(event);
    // The setting is checked again because the dialog can turn notifications off after the
    // notifier was made.
    if (notifier_ && settings_.notify)
        notifier_->notify(event);
}

}  // namespace sondrel
