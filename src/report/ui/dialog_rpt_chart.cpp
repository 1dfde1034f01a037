// The chart of DialogRpt: beside the lists, printed after the text, exported beside the file.

#include <QDir>
#include <QFileInfo>
#include <QListWidget>
#include <QPainter>
#include <QPrinter>

#include "common/ui/chart_render.h"
#include "common/ui/twips.h"
#include "report/report_chart.h"
#include "report/ui/dialog_rpt.h"
#include "report/ui/report_chart_view.h"

namespace sondrel {

namespace {

// The chart takes a band of its own on the right of the lists.
constexpr int ChartLeft = 10560;
constexpr int ChartWidth = 7200;
constexpr int ChartTop = 990;
constexpr int ChartHeight = 5730;

}  // namespace

void DialogRpt::addChart() {
    setFixedSize(Twips(ChartLeft + ChartWidth), height());
    chart_ = new ReportChartView(this);
    PlaceTwips(chart_, ChartLeft, ChartTop, ChartWidth - 120, ChartHeight);
}

// The last build's chart, or an empty one while the lists are empty.
void DialogRpt::showChart() {
    const bool shown = report_ && lists_[0]->count() > 0;
    chart_->showData(shown ? BuildReportChart(*report_, sources_.run().targets)
                           : ReportChartData{});
}

// A page of its own after the text: the chart drawn at the printer's resolution, as large as
// the page allows.
void DialogRpt::printChartPage(QPainter& painter, QPrinter& printer) {
    const QRect page = printer.pageLayout().paintRectPixels(printer.resolution());
    ReportChart chart(BuildReportChart(*report_, sources_.run().targets));
    const QImage image = RenderChart(&chart, ChartFileSize);
    printer.newPage();
    const QSize fitted = image.size().scaled(page.size(), Qt::KeepAspectRatio);
    painter.drawImage(QRect(QPoint(0, 0), fitted), image);
}

// The chart as PNG beside the exported file: same folder and name, ending ".png".
void DialogRpt::exportChartBeside(const QString& writtenPath) {
    const QFileInfo written(writtenPath);
    const QString path =
        written.dir().filePath(written.completeBaseName() + QStringLiteral(".png"));
    QString reason;
    if (!WriteReportChart(BuildReportChart(*report_, sources_.run().targets), path, &reason))
        sources_.frame.prompts().message(
            path + QStringLiteral(": ") + reason + QStringLiteral("    "),
            MessageIcon::Exclamation);
}

}  // namespace sondrel
