/*
 * Connects the export and open buttons, the menu items and the results pane's report request to
 * one export frame and a set of exporters keyed by source. The frame works through file dialogs
 * and reads and stores its folder in the settings. The ping, trace and scan exporters are
 * registered on the frame, and the export command picks one by the visible page. The report dialog
 * is built on first use and discards its report when the ping results are reset.
 */
#include "app/ui/export_commands.h"

#include <QAction>
#include <QToolButton>

#include "app/settings.h"
#include "app/ui/button_row.h"
#include "app/ui/main_menu.h"
#include "common/run_state.h"
#include "engine/ping_test.h"
#include "engine/ui/results_pane.h"
#include "report/ping_export.h"
#include "report/scan_export.h"
#include "report/trace_export.h"
#include "report/ui/dialog_rpt.h"
#include "report/ui/widget_file_dialogs.h"
#include "scan/scan_run.h"
#include "trace/trace_run.h"

namespace sondrel {

ExportCommands::ExportCommands(Parts parts, QObject* parent)
    : QObject(parent),
      parts_(parts),
      ownDialogs_(std::make_unique<WidgetFileDialogs>(&parts.window)) {
    // The frame and exporters are built before any button or menu item is connected, so every
    // command finds them in place.
    makeFrame(*ownDialogs_);
    for (const char* name : {"CommandExport", "Command1"})
        parts_.buttons.setAvailable(QString::fromLatin1(name), true);
    connect(parts_.buttons.button(QStringLiteral("CommandExport")), &QToolButton::clicked, this,
            &ExportCommands::CommandExport_Click);
    connect(parts_.buttons.button(QStringLiteral("Command1")), &QToolButton::clicked, this,
            &ExportCommands::OpenResultFile);
    connect(parts_.menu.action(QStringLiteral("mnuExport")), &QAction::triggered, this,
            &ExportCommands::CommandExport_Click);
    connect(parts_.menu.action(QStringLiteral("mnuOpen")), &QAction::triggered, this,
            &ExportCommands::OpenResultFile);
    connect(parts_.menu.action(QStringLiteral("mnuReport")), &QAction::triggered, this,
            &ExportCommands::OpenReport);
    connect(&parts_.results, &ResultsPane::reportRequested, this, &ExportCommands::OpenReport);
}

ExportCommands::~ExportCommands() {
    // A destroyed dialog leaves the guarded pointer null, and deleting null does nothing.
    delete report_.data();
}

// The frame and the exporters of the ping test, the trace and the scan.
void ExportCommands::makeFrame(FileDialogs& dialogs) {
    Settings& settings = parts_.settings;
    frame_ = std::make_unique<ExportFrame>(
        parts_.prompts, dialogs,
        ExportFrame::Folder{
            [&settings] { return settings.value(Setting::Path); },
            [&settings](const QString& folder) { settings.setValue(Setting::Path, folder); }});
    exports_ = std::make_unique<ResultExports>(*frame_);
    exports_->setExporter(ExportSource::Ping, [this](ExportFormat format) {
        ExportPingResults(*frame_, parts_.test.results(), format);
    });
    exports_->setExporter(ExportSource::Trace, [this](ExportFormat format) {
        const TraceRun& trace = parts_.trace;
        // The rounds table lives only for this call, and it is passed only for a continual run.
        const TraceRoundsTable rounds{trace.traceTargets(), trace.hopStatistics()};
        ExportTraceResults(*frame_, trace.records(), trace.resultsAvailable(), format,
                           trace.continualRun() ? &rounds : nullptr);
    });
    exports_->setExporter(ExportSource::Scan, [this](ExportFormat format) {
        // With no scan run set, an empty table with empty labels is exported; the statics keep the
        // references valid.
        static const ScanTable none;
        static const QStringList noTitles;
        const ScanExportData data =
            scan_ ? ScanExportData{scan_->ScanResults(), scan_->labelTotal(), scan_->labelActive(),
                                   scan_->labelInactive(), scan_->targetTitles()}
                  : ScanExportData{none, {}, {}, {}, noTitles};
        ExportScanResults(*frame_, data, format, QDateTime::currentDateTime());
    });
    // The report dialog holds the old frame, so it is dropped here; reportDialog then builds a new
    // one on the current frame.
    delete report_.data();
}

void ExportCommands::setFileDialogs(FileDialogs* dialogs) {
    // A null argument goes back to the window's own widget dialogs.
    makeFrame(dialogs != nullptr ? *dialogs : *ownDialogs_);
}

// The source follows the visible page: the results pane exports what ran last there, the
// scan pane its scan.
void ExportCommands::CommandExport_Click() {
    // When the results pane shows a scan or nothing, or neither pane is visible, source_ keeps its
    // earlier value and that source is exported again.
    if (parts_.results.isVisible()) {
        if (parts_.state.runningActivity == Activity::Ping)
            source_ = ExportSource::Ping;
        else if (parts_.state.runningActivity == Activity::Trace)
            source_ = ExportSource::Trace;
    } else if (parts_.scanPane.isVisible()) {
        source_ = ExportSource::Scan;
    }
    exports_->ExportResults(source_);
}

void ExportCommands::OpenResultFile() {
    frame_->OpenResultFile();
}

DialogRpt* ExportCommands::reportDialog() {
    if (report_.isNull()) {
        // The ping results are fetched through the lambda each time the report needs them.
        report_ =
            new DialogRpt({[this] { return parts_.test.results(); }, *frame_}, &parts_.window);
        connect(&parts_.test, &PingTest::resultsReset, report_, &DialogRpt::DiscardReport);
    }
    return report_;
}

void ExportCommands::OpenReport() {
    reportDialog()->exec();
}

}  // namespace sondrel
