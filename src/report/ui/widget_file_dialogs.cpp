/*
 * Implements FileDialogs with Qt widgets shown over the owner window. A DialogExport is created on
 * first use and then reused; file dialogs are built on the stack for each call; and
 * QDesktopServices opens a saved file. The DialogExport is parented to owner_ and tracked by a
 * QPointer, so the destructor deletes it only if the owner has not already done so.
 */
#include "report/ui/widget_file_dialogs.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QUrl>

#include "report/ui/dialog_export.h"

namespace sondrel {

WidgetFileDialogs::WidgetFileDialogs(QWidget* owner) : owner_(owner) {}

WidgetFileDialogs::~WidgetFileDialogs() {
    // The QPointer turns null once the owner has deleted the dialog, and deleting null does
    // nothing.
    delete dialogExport_.data();
}

std::optional<ExportFormat> WidgetFileDialogs::chooseExportFormat(ExportSource source) {
    // Built only on first use, then one dialog serves every later export.
    if (dialogExport_.isNull())
        dialogExport_ = new DialogExport(owner_);
    return dialogExport_->choose(source);
}

bool WidgetFileDialogs::chartAsked() const {
    // Stays false until the export dialog has been created.
    return !dialogExport_.isNull() && dialogExport_->chartAsked();
}

QString WidgetFileDialogs::saveFileName(const QString& title, const QString& folder,
                                        const QString& defaultName, const QString& extension) {
    QFileDialog dialog(owner_, title, folder);
    dialog.setObjectName(QStringLiteral("SaveFileDialog"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    dialog.setNameFilter(QStringLiteral("文本文件 (*.%1)").arg(extension));
    // Appends the extension when the user types a name without one.
    dialog.setDefaultSuffix(extension);
    dialog.selectFile(defaultName + QLatin1Char('.') + extension);
    // A cancelled dialog or one with no selection returns an empty string.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().first();
}

QString WidgetFileDialogs::openFileName(const QString& folder) {
    QFileDialog dialog(owner_, QStringLiteral("打开日志文件"), folder);
    dialog.setObjectName(QStringLiteral("OpenFileDialog"));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilter(QStringLiteral("Text/CSV Files (*.txt *.csv)"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().first();
}

bool WidgetFileDialogs::openFile(const QString& path, QString* error) {
    if (QDesktopServices::openUrl(QUrl::fromLocalFile(path)))
        return true;
    // The message is written only when the caller passes a place for it.
    if (error)
        *error = QStringLiteral("无法打开文件 %1").arg(path);
    return false;
}

}  // namespace sondrel
