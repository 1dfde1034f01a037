/*
 * Supplies the pieces that file exports share: the extension of a format, the time stamps of
 * default names, the desktop folder with its fallback, and the write of an export file.
 * ExportFrame runs one export through the save dialog, the overwrite question, the write and the
 * closing message. Before each dialog it reads the remembered folder, and after each non-empty
 * choice it writes back that choice's folder, so the next dialog opens there. A job's lines are
 * built only after the path is settled and any overwrite has been agreed to.
 */
#include "report/export_frame.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include "common/text_file.h"
#include "report/csv_fields.h"

namespace sondrel {

QString ExportExtension(ExportFormat format) {
    return format == ExportFormat::Csv ? QStringLiteral("csv") : QStringLiteral("txt");
}

std::optional<ExportFormat> FormatOfFileName(const QString& path) {
    if (path.endsWith(QStringLiteral(".txt"), Qt::CaseInsensitive))
        return ExportFormat::Text;
    if (path.endsWith(QStringLiteral(".csv"), Qt::CaseInsensitive))
        return ExportFormat::Csv;
    return std::nullopt;
}

QString FolderOfPath(const QString& path) {
    if (path.endsWith(QLatin1Char('/')))
        return path;
    // With no "/", lastIndexOf gives -1 and left(0) gives "": "a.txt" has no folder, while
    // "/x/a.txt" gives "/x/".
    return path.left(path.lastIndexOf(QLatin1Char('/')) + 1);
}

QString ShortTimeStamp(const QDateTime& moment) {
    return moment.isValid() ? moment.toString(QStringLiteral("yyMMddHHmm"))
                            : QStringLiteral("----------");
}

QString LongTimeStamp(const QDateTime& moment) {
    return moment.isValid() ? moment.toString(QStringLiteral("yyyyMMddHHmm"))
                            : QStringLiteral("----------");
}

QString DesktopFolder() {
    QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    // A desktop path that is reported but does not exist also falls back to the home folder.
    if (desktop.isEmpty() || !QDir(desktop).exists())
        desktop = QDir::homePath();
    return desktop.endsWith(QLatin1Char('/')) ? desktop : desktop + QLatin1Char('/');
}

bool WriteExportFile(const QString& path, const QStringList& lines, ExportFormat format,
                     QString* error) {
    // Only CSV gets the byte-order mark; a text file starts directly with its first line.
    const QByteArray head = format == ExportFormat::Csv ? Utf8ByteOrderMark : QByteArray();
    return WriteNewFileAtomically(path, head + TextFileBytes(lines), error);
}

namespace {

// Blanks are trimmed only at the ends, but CR, LF and NUL are removed anywhere in the name.
QString cleanPath(const QString& chosen) {
    QString path = chosen.trimmed();
    path.remove(QLatin1Char('\r'));
    path.remove(QLatin1Char('\n'));
    path.remove(QChar(0));
    return path;
}

}  // namespace

ExportFrame::ExportFrame(UserPrompts& prompts, FileDialogs& dialogs, Folder folder)
    : prompts_(prompts), dialogs_(dialogs), folder_(std::move(folder)) {}

QString ExportFrame::initialFolder() const {
    // Either callback may be empty: without a reader the desktop is used, and without a writer
    // nothing is remembered.
    const QString last = folder_.read ? folder_.read() : QString();
    return last.isEmpty() ? DesktopFolder() : last;
}

QString ExportFrame::remember(const QString& chosen) {
    const QString path = cleanPath(chosen);
    if (!path.isEmpty() && folder_.write)
        folder_.write(FolderOfPath(path));
    return path;
}

QString ExportFrame::ShowSaveDialog(const QString& title, const QString& defaultName,
                                    const QString& extension) {
    // The folder is remembered even when the caller later drops the path, for example after
    // answering No to the overwrite question.
    return remember(dialogs_.saveFileName(title, initialFolder(), defaultName, extension));
}

QString ExportFrame::ShowOpenLogDialog() {
    return remember(dialogs_.openFileName(initialFolder()));
}

void ExportFrame::OpenResultFile() {
    const QString path = ShowOpenLogDialog();
    if (path.isEmpty())
        return;
    QString error;
    if (!dialogs_.openFile(path, &error))
        prompts_.message(error + QStringLiteral("   "), MessageIcon::Critical);
}

QString ExportFrame::WriteExport(const ExportJob& job) {
    const QString path = ShowSaveDialog(job.title, job.defaultName, ExportExtension(job.format));
    if (path.isEmpty())
        return {};
    // Answering No leaves the existing file untouched and builds no lines.
    if (QFileInfo::exists(path) &&
        !prompts_.askYesNo(OverwriteQuestion, MessageIcon::Exclamation, QStringLiteral("信息")))
        return {};
    QString reason;
    // job.lines() is called only here, after a cancel and a No have both been ruled out.
    if (!WriteExportFile(path, job.lines(), job.format, &reason)) {
        prompts_.message(job.errorText(reason), job.errorIcon);
        return {};
    }
    // The message puts the success text and the path on lines of their own, separated by a blank
    // line.
    prompts_.message(job.successText + QStringLiteral("\r\n\r\n") + path, MessageIcon::Information,
                     SavedTitle);
    return path;
}

}  // namespace sondrel
