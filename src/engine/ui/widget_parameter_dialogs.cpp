#include "engine/ui/widget_parameter_dialogs.h"

#include <QDialog>

#include "engine/ui/dialog_advance_interval.h"
#include "engine/ui/dialog_advance_size.h"

namespace sondrel {

namespace {

// The dialogs open at this offset from the main window's top left corner: 2,925 and 2,088
// twips.
const QPoint DialogOffset(195, 139);

}  // namespace

WidgetParameterDialogs::WidgetParameterDialogs(QWidget* window) : window_(window) {}

// Without a main window the dialog keeps Qt's placement: centred.
void WidgetParameterDialogs::place(QDialog& dialog) const {
    if (window_)
        dialog.move(window_->frameGeometry().topLeft() + DialogOffset);
}

bool WidgetParameterDialogs::runIntervalDialog(IntervalDialogValues& values) {
    DialogAdvanceInterval dialog(values, window_);
    place(dialog);
    return dialog.exec() == QDialog::Accepted;
}

bool WidgetParameterDialogs::runSizeDialog(SizeDialogModel& model) {
    DialogAdvanceSize dialog(model, window_);
    place(dialog);
    return dialog.exec() == QDialog::Accepted;
}

}  // namespace sondrel
