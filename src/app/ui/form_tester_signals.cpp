// The end of the program by a signal: a close that stops what runs first.

#include <QTimer>

#include "app/ui/form_tester.h"
#include "app/ui/page_controller.h"
#include "common/run_state.h"

namespace sondrel {

namespace {

// Longer than any stop takes (the scan's five seconds); then the program ends anyway, and the
// programs still running go with it.
constexpr int SignalStopGraceMs = 10000;

}  // namespace

void FormTester::closeOnSignal() {
    if (++signalCloses_ > 1) {
        finishCloseOnSignal();
        return;
    }
    if (!state_->activityBusy()) {
        finishCloseOnSignal();
        return;
    }
    connect(state_.get(), &RunState::busyChanged, this, [this](bool busy) {
        if (!busy)
            finishCloseOnSignal();
    });
    QTimer::singleShot(SignalStopGraceMs, this, &FormTester::finishCloseOnSignal);
    // The stop of the page that started what runs: it kills the trace's and the scan's
    // programs with their process groups.
    PageController* running =
        startedPage_ != nullptr ? startedPage_ : page(state_->runningActivity);
    if (running != nullptr)
        running->stop();
}

// Saves as a close does and ends the program, once.
void FormTester::finishCloseOnSignal() {
    if (endedOnSignal_)
        return;
    endedOnSignal_ = true;
    SaveCurrentSettings();
    Q_EMIT programEndRequested();
}

}  // namespace sondrel
