#pragma once

#include <QList>
#include <QString>
#include <memory>

#include "watch/alert_rules.h"

namespace sondrel {

class PingTest;
class AlertHook;
class MetricsServer;
class ProbeMetrics;
class SystemProcessRunner;
class TargetWatch;
struct AlertEvent;

// What --alert, --on-alert and --metrics ask of a console ping test.
struct ConsoleWatchOptions {
    QList<AlertRule> rules;
    QString onAlert;  // the program, empty for none
    QString metrics;  // ADDRESS:PORT, empty for none

    bool any() const { return !rules.isEmpty() || !onAlert.isEmpty() || !metrics.isEmpty(); }
};

// Sets what the next console ping test watches.
void UseConsoleWatch(const ConsoleWatchOptions& options);

// Watches a console ping test as UseConsoleWatch asked: every target's alerts, each change
// printed after the reply line that caused it ("告警" raised, "恢复" cleared; a JSON object
// of "type" "alert" with --json) and handed to the on-alert program, and the metrics served
// while the program runs. Nothing at all when nothing was asked.
class ConsoleWatch {
  public:
    explicit ConsoleWatch(PingTest& test);
    ~ConsoleWatch();

    // False when the metrics could not be served: the reason is on stderr, the run is refused.
    bool ready() const { return ready_; }

  private:
    void begin(const PingTest& test);
    void print(const AlertEvent& event) const;

    ConsoleWatchOptions options_;
    std::shared_ptr<ProbeMetrics> metrics_;
    std::unique_ptr<MetricsServer> server_;
    std::unique_ptr<TargetWatch> watch_;
    std::unique_ptr<SystemProcessRunner> runner_;
    std::unique_ptr<AlertHook> hook_;
    bool ready_ = true;
};

}  // namespace sondrel
