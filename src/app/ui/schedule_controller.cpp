/*
 * Runs the scheduled start. Arming puts a start one hour ahead and an end eight hours ahead into
 * the two time boxes and starts a timer that checks every three seconds. Disarming, or the
 * start-now option becoming checked, stops the timer. Focus or a click on a time box opens the
 * shared editor for that box, and its OK writes the edited time into from_ or to_ and into the
 * box. checkStart restarts the timer while an activity is busy or the start has not been reached,
 * and otherwise emits startDue with the selected function and the end moment.
 */
#include "app/ui/schedule_controller.h"

#include <QComboBox>
#include <QEvent>
#include <QLabel>
#include <QRadioButton>

#include "app/ui/frame_time.h"
#include "app/ui/run_options.h"
#include "common/clock.h"
#include "common/user_prompts.h"

namespace sondrel {

namespace {

// The gap between checks; a check that doesn't fire starts the timer again with this same
// interval.
constexpr int CheckIntervalMs = 3000;
// Vertical positions passed to the editor, one for the start box and one for the end box.
constexpr int FromEditorTop = 1520;
constexpr int ToEditorTop = 2020;

// The box holds exactly one item, the formatted time, so currentText() returns that time for
// openEditor and for the captions.
void ShowTime(QComboBox* box, const ScheduleTime& time) {
    box->clear();
    box->addItem(ScheduleDisplayText(time));
}

}  // namespace

ScheduleController::ScheduleController(Parts parts, QObject* parent)
    : QObject(parent), parts_(parts), timer3_(parts.clock.createTimer()) {
    timer3_->onTimeout = [this] { checkStart(); };
    RunOptions& options = parts_.options;
    connect(options.optionSchedule(), &QRadioButton::clicked, this, &ScheduleController::arm);
    connect(options.optionNow(), &QRadioButton::clicked, this, &ScheduleController::disarm);
    // A start selects "立即" itself: the schedule is off, the run's own title line stays.
    connect(options.optionNow(), &QRadioButton::toggled, this, [this](bool now) {
        if (!now)
            return;
        timer3_->stop();
        parts_.options.setScheduleBoxes(false, false);
        hideEditor();
    });
    connect(&parts_.editor, &FrameTime::accepted, this, &ScheduleController::CommandOK_Click);
    connect(&parts_.editor, &FrameTime::cancelled, this, [this] {
        Q_EMIT focusRestRequested();
        hideEditor();
    });
    // The filter reacts to focus entering a box; the editRequested connections below cover clicks
    // on a box that already has the focus.
    options.comboFrom()->installEventFilter(this);
    options.comboTo()->installEventFilter(this);
    // A click on a time box that already has the focus opens the editor as well.
    connect(options.comboFrom(), &TimeBox::editRequested, this, [this] { openEditor(false); });
    connect(options.comboTo(), &TimeBox::editRequested, this, [this] { openEditor(true); });
}

ScheduleController::~ScheduleController() = default;

// Armed means the check timer is running; disarm and the start-now toggle both stop it.
bool ScheduleController::armed() const {
    return timer3_->isActive();
}

// The title line names the function that will start, so it follows the switch.
void ScheduleController::functionChanged() {
    // With start now selected, the boxes stay disabled and the title line is left as it is.
    if (!parts_.options.optionSchedule()->isChecked())
        return;
    parts_.options.setScheduleBoxes(true, parts_.state.selectedFunction == Activity::Ping);
    ShowScheduleCaption();
}

void ScheduleController::hideEditor() {
    parts_.editor.hide();
}

void ScheduleController::arm() {
    parts_.options.setScheduleBoxes(true, parts_.state.selectedFunction == Activity::Ping);
    timer3_->start(CheckIntervalMs);
    FillScheduleLists();
    ShowScheduleCaption();
    hideEditor();
}

void ScheduleController::disarm() {
    parts_.options.setScheduleBoxes(false, false);
    timer3_->stop();
    parts_.titleLine.clear();
    hideEditor();
}

// A start an hour from now and an end eight hours from now, to the minute.
void ScheduleController::FillScheduleLists() {
    const QDateTime now = parts_.clock.now();
    // From a clock reading of 10:15, this gives a start of 11:15 and an end of 18:15.
    from_ = ScheduleTimeAt(now.addSecs(3600));
    to_ = ScheduleTimeAt(now.addSecs(8 * 3600));
    parts_.editor.fillLists(ScheduleYearItems(now));
    ShowTime(parts_.options.comboFrom(), from_);
    ShowTime(parts_.options.comboTo(), to_);
}

void ScheduleController::ShowScheduleCaption() {
    // While an activity is busy, the title line is left to that activity and nothing is written or
    // emitted.
    if (parts_.state.activityBusy())
        return;
    Q_EMIT captionShowing();
    const QString fromText = parts_.options.comboFrom()->currentText();
    // A ping caption names the start and the end; a trace caption names only the start, which
    // matches its disabled end box. Any other function gets no text.
    if (parts_.state.selectedFunction == Activity::Ping)
        parts_.titleLine.setText(
            ScheduledPingCaption(fromText, parts_.options.comboTo()->currentText()));
    else if (parts_.state.selectedFunction == Activity::Trace)
        parts_.titleLine.setText(ScheduledTraceCaption(fromText));
}

bool ScheduleController::eventFilter(QObject* watched, QEvent* event) {
    // The event is always passed on, so the box still takes the focus as it normally would.
    if (event->type() == QEvent::FocusIn) {
        if (watched == parts_.options.comboFrom())
            openEditor(false);
        else if (watched == parts_.options.comboTo())
            openEditor(true);
    }
    return QObject::eventFilter(watched, event);
}

void ScheduleController::openEditor(bool endBox) {
    // Records which box is being edited, so CommandOK_Click writes the result back to the matching
    // time and box.
    editingEnd_ = endBox;
    QComboBox* box = endBox ? parts_.options.comboTo() : parts_.options.comboFrom();
    parts_.editor.edit(ScheduleTimeOfDisplay(box->currentText()),
                       endBox ? ToEditorTop : FromEditorTop);
}

void ScheduleController::CommandOK_Click() {
    Q_EMIT focusRestRequested();  // not back into the time box, which would open the editor
    hideEditor();
    QString error;
    const FrameTime& e = parts_.editor;
    const std::optional<ScheduleTime> time =
        EditedScheduleTime(e.text(0), e.text(1), e.text(2), e.text(3), e.text(4), &error);
    if (!time) {
        parts_.prompts.message(error + QStringLiteral("   "), MessageIcon::Critical);
        return;
    }
    (editingEnd_ ? to_ : from_) = *time;
    ShowTime(editingEnd_ ? parts_.options.comboTo() : parts_.options.comboFrom(), *time);
    ShowScheduleCaption();
}

// Runs while nothing else does; once the start minute has come the schedule fires once.
void ScheduleController::checkStart() {
    // A busy activity delays a start that is due until the activity ends; each miss starts the
    // timer again for the next check.
    if (parts_.state.activityBusy() || !ScheduleStartReached(parts_.clock.now(), from_)) {
        timer3_->start(CheckIntervalMs);
        return;
    }
    // Unlike the branch above, this path does not start the timer again.
    Q_EMIT startDue(parts_.state.selectedFunction, ScheduleMoment(to_));
}

}  // namespace sondrel
