#pragma once

#include <QObject>
#include <QString>
#include <memory>

#include "watch/alert_settings.h"

namespace sondrel {

class AlertHook;
class DesktopNotifier;
class MetricsServer;
class PingTest;
class ProbeMetrics;
class ProcessRunner;
class ResultsPane;
class TargetListController;
class TargetWatch;
class UserPrompts;
struct AlertEvent;

// Watches the window's ping tests as the alert rules ask (工具 > 告警规则 …): each target with
// the set of its list entry or the set of every target; each change counted in the results
// pane, added to the reply that caused it, handed to the on-alert program and, when asked,
// shown as a desktop notification; the metrics served while a test runs.
class WindowWatch : public QObject {
    Q_OBJECT
  public:
    struct Parts {
        PingTest& test;
        ResultsPane& results;
        TargetListController& targets;
        ProcessRunner& processes;
        UserPrompts& prompts;
        QString path;  // the rules file; empty: kept in memory only
    };
    WindowWatch(Parts parts, QObject* parent);
    ~WindowWatch() override;

    // Opens the rules dialog over `window`; OK stores what it shows for the next test.
    void openDialog(QWidget* window);
    const AlertSettings& settings() const { return settings_; }

  private:
    void begin();
    void end();
    bool startMetrics();
    void record(qint32 index);
    void changed(const AlertEvent& event);

    Parts parts_;
    AlertSettings settings_;
    std::shared_ptr<ProbeMetrics> metrics_;
    std::unique_ptr<MetricsServer> server_;
    std::unique_ptr<TargetWatch> watch_;
    std::unique_ptr<AlertHook> hook_;
    std::unique_ptr<DesktopNotifier> notifier_;
    qint32 replyIndex_ = -1;  // the reply being recorded
};

}  // namespace sondrel
