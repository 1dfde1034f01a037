#pragma once

#include <QString>
#include <functional>
#include <memory>
#include <vector>

#include "common/process_runner.h"
#include "watch/target_watch.h"

namespace sondrel {

// Runs the on-alert program for each event, without a shell, with the event in its
// environment: SONDREL_EVENT (raised or cleared), SONDREL_RULE, SONDREL_TARGET, SONDREL_TITLE,
// SONDREL_VALUE and SONDREL_TIME, as the JSON event has them. Its output is discarded.
//
// Nothing waits for the program: it starts and the probes go on. At most MaxRunning run at
// once; an event beyond them is dropped with one line for the operator, and so is a program
// that fails (does not start, ends with a status other than 0 or by a signal).
class AlertHook {
  public:
    static constexpr int MaxRunning = 4;
    using Report = std::function<void(const QString& line)>;

    AlertHook(ProcessRunner& runner, QString program, Report report);
    ~AlertHook();

    void run(const AlertEvent& event);
    int running() const;
    // Waits up to `timeoutMs` for the programs still running, with the event loop turning.
    void waitForRunning(int timeoutMs);

  private:
    void ended(ChildProcess* child, const QString& what, const ProcessEnd& end);

    ProcessRunner& runner_;
    QString program_;
    Report report_;
    std::vector<std::unique_ptr<ChildProcess>> children_;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace sondrel
