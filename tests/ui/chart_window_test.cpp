#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QAction>
#include <QBuffer>
#include <QImage>
#include <QLineSeries>
#include <QScatterSeries>
#include <QTemporaryDir>

#include "app/settings.h"
#include "app/ui/main_menu.h"
#include "common/ui/chart_render.h"
#include "engine/ping_test.h"
#include "engine/ui/run_chart_view.h"
#include "report/report_chart.h"
#include "report/ui/report_chart_view.h"
#include "support/spin.h"
#include "window_driver.h"

namespace sondrel {
namespace {

using testing::PressKey;
using testing::spinUntil;

// Pixels of the image that are not the white ground.
int inkedPixels(const QImage& image) {
    int inked = 0;
    for (int y = 0; y < image.height(); y += 2)
        for (int x = 0; x < image.width(); x += 2)
            inked += image.pixel(x, y) != qRgb(255, 255, 255) ? 1 : 0;
    return inked;
}

QString svgText(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

class ChartWindowTest : public testing::WindowTest {};

// Ctrl+T during a run puts the chart in place of the rows; it follows the run from the reply
// records on its own timer, and the choice goes to the settings under its own key.
TEST_F(ChartWindowTest, TheViewSwitchesDuringARunAndFollowsIt) {
    open();
    window->settings().ReadSettings();
    window->parameters().setText(ParameterBox::Interval, "10");
    window->parameters().setText(ParameterBox::Times, "200");
    echo.setReply(QStringLiteral("127.0.0.2"), 11010);  // every probe of it is lost
    typeTarget(QStringLiteral("127.0.0.2"));
    testing::PressReturn(find(QStringLiteral("TextPing")));
    clock.advance(3000);
    ASSERT_TRUE(window->runState().activityBusy());
    auto* view = find<RunChartView>(QStringLiteral("ChartPing"));
    EXPECT_FALSE(view->isVisible());

    find(QStringLiteral("TextPing"))->setFocus();
    PressKey(Qt::Key_T, Qt::ControlModifier);
    QAction* item = window->findChild<MainMenu*>()->action(QStringLiteral("mnuChartView"));
    EXPECT_TRUE(item->isChecked());
    EXPECT_TRUE(view->isVisible());
    EXPECT_EQ(window->settings().extraValue(ChartViewKey), QStringLiteral("1"));
    auto* lost = qobject_cast<QScatterSeries*>(view->runChart()->series().last());
    ASSERT_NE(lost, nullptr);
    EXPECT_TRUE(spinUntil([&] { return lost->count() > 0; }, 3000));
    const qsizetype seen = lost->count();
    clock.advance(60000);
    EXPECT_TRUE(spinUntil([&] { return lost->count() > seen; }, 3000)) << seen;
    EXPECT_EQ(lost->color(), QColor(Qt::red));

    PressKey(Qt::Key_T, Qt::ControlModifier);
    EXPECT_FALSE(view->isVisible());
    EXPECT_EQ(window->settings().extraValue(ChartViewKey), QStringLiteral("0"));
    clock.runUntilIdle();
}

TEST_F(ChartWindowTest, TheStoredChoiceShowsTheChartAtStart) {
    QTemporaryDir config;
    settingsPath = config.filePath(QStringLiteral("Sondrel.conf"));
    Settings stored(settingsPath);
    stored.setExtraValue(ChartViewKey, QStringLiteral("1"));
    ASSERT_TRUE(stored.WriteSettings().isEmpty());
    open();
    window->LoadAfterShow();
    EXPECT_TRUE(
        window->findChild<MainMenu*>()->action(QStringLiteral("mnuChartView"))->isChecked());
    EXPECT_TRUE(find(QStringLiteral("ChartPing"))->isVisible());
}

// A run of many targets drawn to files: the size asked for, ink on the page, the axis titles
// and the note of the targets left out as text of the SVG.
TEST(ChartRendering, TheRunChartIsDrawnToPngAndSvg) {
    ReplyRecords records;
    RunStatistics stats;
    ExpandedTargets targets;
    for (int k = 0; k < 18; ++k) {
        const QString show = QStringLiteral("目标%1 / 127.0.0.%1").arg(k + 1);
        targets.items << ExpandedTarget{show, show, {}, {}};
    }
    records.reset();
    const QDateTime start(QDate(2026, 5, 3), QTime(14, 0, 0));
    for (int i = 0; i < 18 * 200; ++i) {
        ReplyRecord& r = records.beginProbe();
        r.setStamp(start.addSecs(i / 18));
        r.time = i % 97 == 0 ? -1 : (i % 18) + (i / 18) % 7;
        records.endProbe();
    }
    const RunResults run{records, stats, targets, 1};
    QTemporaryDir dir;
    QString reason;
    // A planted file of mode 0666 lends the chart nothing: it gets 0666 less the umask.
    const QByteArray png = QFile::encodeName(dir.filePath("run.png"));
    ::close(::open(png.constData(), O_CREAT | O_WRONLY, 0600));
    ASSERT_EQ(::chmod(png.constData(), 0666), 0);
    const mode_t umask = ::umask(022);
    ASSERT_TRUE(WriteRunChart(run, dir.filePath("run.svg"), &reason)) << reason.toStdString();
    ASSERT_TRUE(WriteRunChart(run, dir.filePath("run.png"), &reason)) << reason.toStdString();
    ::umask(umask);
    struct stat info {};
    ASSERT_EQ(::stat(png.constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0644u);
    const QImage image(dir.filePath("run.png"));
    EXPECT_EQ(image.size(), ChartFileSize);
    EXPECT_GT(inkedPixels(image), 5000);
    const QString svg = svgText(dir.filePath("run.svg"));
    for (const QString& text :
         {ChartRttAxisTitle, ChartTimeAxisTitle, ChartLostSeriesName, QStringLiteral("目标1"),
          QStringLiteral("目标16"), ChartHiddenTargetsNote(2)})
        EXPECT_TRUE(svg.contains(QStringLiteral(">") + text)) << text.toStdString();
    EXPECT_FALSE(svg.contains(QStringLiteral(">目标17")));
}

TEST(ChartRendering, TheReportChartHasBothAxes) {
    ReportChartData data;
    data.categories = {QStringLiteral("10:00:00"), QStringLiteral("10:05:00")};
    data.targets = {{QStringLiteral("网关"), {{0, 12}, {1, 30}}, {{0, 0}, {1, 25}}}};
    data.timeMax = 30;
    ReportChart chart(data);
    const QImage image = RenderChart(&chart, QSize(640, 400));
    EXPECT_EQ(image.size(), QSize(640, 400));
    EXPECT_GT(inkedPixels(image), 500);
    QTemporaryDir dir;
    ASSERT_TRUE(WriteReportChart(data, dir.filePath("r.svg"), nullptr));
    const QString svg = svgText(dir.filePath("r.svg"));
    for (const QString& text : {ChartRttAxisTitle, ChartLossAxisTitle, ChartTimeAxisTitle,
                                QStringLiteral("网关"), QStringLiteral("网关 丢失率")})
        EXPECT_TRUE(svg.contains(QStringLiteral(">") + text)) << text.toStdString();
}

}  // namespace
}  // namespace sondrel
