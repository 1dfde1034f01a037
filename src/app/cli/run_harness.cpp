/*
 * Ties the stop signals to the run's stop callback and keeps one exit status, -1 until the first
 * finish sets it.
 */
#include "app/cli/run_harness.h"

#include <QCoreApplication>

#include "app/cli/output_writer.h"
#include "app/stop_signals.h"

namespace sondrel {

RunHarness::RunHarness(const std::function<void()>& stop) {
    InstallStopSignals(&stopContext_, stop);
}

void RunHarness::finish(int status) {
    if (finished())
        return;
    status_ = status;
    QCoreApplication::exit(status);
}

int RunHarness::run(const std::function<bool()>& start, int refused) {
    if (!start())
        return refused;
    // A run that finished while starting never enters exec; its status_ is already set.
    if (!finished())
        status_ = QCoreApplication::exec();
    ConsoleOutput::Flush();
    return status_;
}

}  // namespace sondrel
