#include <gtest/gtest.h>

#include <QCheckBox>
#include <QFontMetricsF>
#include <QGraphicsScene>
#include <QGraphicsTextItem>
#include <QImage>
#include <QLegend>
#include <QLineSeries>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QValueAxis>

#include "common/ui/chart_legend.h"
#include "common/ui/chart_render.h"
#include "report/fake_file_dialogs.h"
#include "report/report_fixture.h"
#include "report/ui/dialog_export.h"
#include "report/ui/dialog_rpt.h"
#include "report/ui/report_chart_view.h"
#include "support/recording_prompts.h"

namespace sondrel {
namespace {

// DialogRpt over a run of three targets, its export and print dialogs answered by the test.
class ReportChartDialog : public ::testing::Test {
  protected:
    ReportChartDialog() { testing::ThreeTargets(rig); }
    ReportChart* chart() const {
        return dialog.findChild<ReportChartView*>(QStringLiteral("ChartReport"))->reportChart();
    }
    // Runs a program of poppler-utils; false when it is not installed.
    static bool runTool(const QString& name, const QStringList& arguments, QByteArray* out) {
        QProcess tool;
        tool.start(name, arguments);
        if (!tool.waitForStarted())
            return false;
        EXPECT_TRUE(tool.waitForFinished(30000));
        *out = tool.readAllStandardOutput();
        return true;
    }

    QTemporaryDir dir;
    testing::RecordingPrompts prompts;
    testing::FakeFileDialogs files;
    ExportFrame frame{prompts, files, {}};
    testing::RunRig rig;
    DialogRpt dialog{{[this] { return rig.run(); }, frame}};
};

TEST_F(ReportChartDialog, TheBuildShowsItsChartBesideTheListsUntilTheDialogCloses) {
    EXPECT_TRUE(chart()->series().isEmpty());
    dialog.BuildReport();
    // A line of average times and one of loss rates per target.
    ASSERT_EQ(chart()->series().size(), 6);
    EXPECT_EQ(chart()->series().at(2)->name(), QStringLiteral("localhost"));
    EXPECT_EQ(chart()->series().at(3)->name(), QStringLiteral("localhost 丢失率"));
    EXPECT_EQ(qobject_cast<QLineSeries*>(chart()->series().at(3))->at(0).y(), 50);
    // The legend names every target whole within the chart, and the dashed loss lines.
    dialog.show();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    const ChartLegend* legend = chart()->reportLegend();
    const QStringList names{"本机 127.0.0.1", "localhost", "三 127.0.0.3", "丢失率"};
    ASSERT_EQ(legend->entries().size(), names.size());
    const QFontMetricsF metrics(chart()->legend()->font());
    for (qsizetype i = 0; i < names.size(); ++i) {
        EXPECT_EQ(legend->entries()[i].text, names[i]);
        const QRectF place = legend->entryRect(i);
        EXPECT_TRUE(QRectF(QPointF(0, 0), chart()->size()).contains(place)) << i;
        EXPECT_GE(place.width(), metrics.horizontalAdvance(names[i]) + 18) << i;
        EXPECT_GT(place.top(), chart()->plotArea().bottom()) << i;
    }
    // Whole milliseconds from the rig: the axis is scaled to the largest average, 5 ms.
    const auto* time = qobject_cast<QValueAxis*>(chart()->axes(Qt::Vertical).first());
    ASSERT_EQ(time->titleText(), ChartRttAxisTitle);
    EXPECT_GE(time->max(), 5);
    EXPECT_LE(time->max(), 10);
    EXPECT_EQ(time->labelFormat(), QLatin1String(RttLabelFormat(time->max())));
    dialog.reject();
    EXPECT_TRUE(chart()->series().isEmpty());
}

TEST_F(ReportChartDialog, TheTickBoxWritesTheChartBesideTheExport) {
    dialog.BuildReport();
    files.savePath = dir.filePath(QStringLiteral("report.txt"));
    dialog.ExportReport();
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("report.png"))));
    files.chart = true;
    files.savePath = dir.filePath(QStringLiteral("second.csv"));
    files.format = ExportFormat::Csv;
    dialog.ExportReport();
    ASSERT_TRUE(QFile::exists(files.savePath));
    const QImage image(dir.filePath(QStringLiteral("second.png")));
    EXPECT_EQ(image.size(), ChartFileSize);
}

TEST(ReportExportDialog, TheChartBoxIsOfferedForReportsOnly) {
    DialogExport dialog;
    auto* box = dialog.findChild<QCheckBox*>(QStringLiteral("CheckChart"));
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(), QStringLiteral("同时导出图表"));
    box->setChecked(true);
    QMetaObject::invokeMethod(&dialog, &QDialog::accept, Qt::QueuedConnection);
    dialog.choose(ExportSource::Report);
    EXPECT_TRUE(dialog.chartAsked());
    QMetaObject::invokeMethod(&dialog, &QDialog::accept, Qt::QueuedConnection);
    dialog.choose(ExportSource::Ping);
    EXPECT_FALSE(dialog.chartAsked());
}

// The printed report ends with a page holding the chart: not blank when rendered back.
TEST_F(ReportChartDialog, ThePrintedReportHasAChartPage) {
    const QString pdf = dir.filePath(QStringLiteral("report.pdf"));
    dialog.setPrinterChooser([&pdf](QPrinter& printer) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        return true;
    });
    dialog.BuildReport();
    dialog.PrintReport();
    ASSERT_TRUE(QFile::exists(pdf));
    if (qEnvironmentVariableIsSet("SONDREL_KEEP_PDF"))
        QFile::copy(pdf, qEnvironmentVariable("SONDREL_KEEP_PDF"));
    QByteArray info;
    if (!runTool(QStringLiteral("pdfinfo"), {pdf}, &info))
        GTEST_SKIP() << "pdfinfo (poppler-utils) is not installed";
    EXPECT_TRUE(QString::fromUtf8(info).contains(QRegularExpression(QStringLiteral("Pages: +2\n"))))
        << info.toStdString();
    QByteArray ignored;
    const QString stem = dir.filePath(QStringLiteral("page"));
    ASSERT_TRUE(runTool(QStringLiteral("pdftoppm"),
                        {"-png", "-r", "40", "-f", "2", "-l", "2", "-singlefile", pdf, stem},
                        &ignored));
    const QImage page(stem + QStringLiteral(".png"));
    ASSERT_FALSE(page.isNull());
    int inked = 0;
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x)
            inked += qGray(page.pixel(x, y)) < 200 ? 1 : 0;
    // Axes, grid, labels and lines: a blank page has none.
    EXPECT_GT(inked, page.width() * page.height() / 400) << "the chart page looks blank";
}

// The chart without a report names its time axis under the plot, as a report by time does, and
// looks the same there again once a report by size is taken away.
TEST(ReportChartAxis, AnEmptyChartNamesItsTimeAxisUnderThePlot) {
    ReportChartView fresh, emptied;
    for (ReportChartView* view : {&fresh, &emptied}) {
        view->resize(480, 380);
        view->show();
    }
    ReportChartData sizes;
    sizes.mode = ReportMode::Size;
    sizes.categories = {QStringLiteral("32"), QStringLiteral("64")};
    sizes.targets = {{QStringLiteral("a"), {QPointF(0, 1), QPointF(1, 2)}, {QPointF(0, 0)}}};
    sizes.timeMax = 2;
    emptied.showData(sizes);
    QCoreApplication::processEvents();
    emptied.showData({});
    QCoreApplication::processEvents();
    const QChart* chart = fresh.reportChart();
    int titles = 0;
    for (const QGraphicsItem* item : chart->scene()->items()) {
        const auto* text = dynamic_cast<const QGraphicsTextItem*>(item);
        if (text != nullptr && text->toPlainText() == ChartTimeAxisTitle) {
            ++titles;
            EXPECT_GT(text->sceneBoundingRect().top(), chart->plotArea().bottom());
        }
    }
    EXPECT_EQ(titles, 1);
    // Under the plot (the time scale above may keep the last report's steps).
    const QRect under(0, int(chart->plotArea().bottom()) + 2, 480, 80);
    EXPECT_EQ(emptied.grab(under).toImage(), fresh.grab(under).toImage());
}
}  // namespace
}  // namespace sondrel
