/*
 * Installs the chart-file writer used by console runs, and names the offscreen platform before the
 * application exists.
 */
#include "app/cli/ui/chart_files.h"

#include "app/cli/exports.h"
#include "engine/ui/run_chart_view.h"
#include "report/report_chart.h"
#include "report/ui/report_chart_view.h"

namespace sondrel {

void UseConsoleCharts() {
    SetChartFileWriter([](const RunResults& run, const SummaryReport* report, const QString& path,
                          QString* reason) {
        // With a built report the chart comes from the report and the run's targets; otherwise it
        // is the run's own chart.
        if (report != nullptr)
            return WriteReportChart(BuildReportChart(*report, run.targets), path, reason);
        return WriteRunChart(run, path, reason);
    });
}

void PrepareOffscreenDrawing() {
    // A platform already named, whatever it is, is left unchanged.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

}  // namespace sondrel
