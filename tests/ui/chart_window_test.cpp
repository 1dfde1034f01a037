#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QLineSeries>
#include <QRegularExpression>
#include <QScatterSeries>
#include <QTemporaryDir>

#include "app/settings.h"
#include "app/ui/main_menu.h"
#include "common/chart_palette.h"
#include "common/ui/chart_legend.h"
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

// The contrast ratio of two colours (relative luminance, sRGB).
double contrast(QColor a, QColor b) {
    const auto luminance = [](QColor c) {
        const auto linear = [](double v) {
            return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * linear(c.redF()) + 0.7152 * linear(c.greenF()) + 0.0722 * linear(c.blueF());
    };
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// A run of `targets` targets, one probe each per second for `seconds` seconds, every 97th lost.
struct ChartRunRecords {
    ChartRunRecords(int targets, int seconds) {
        for (int k = 0; k < targets; ++k) {
            const QString show = QStringLiteral("目标%1 / 127.0.0.%1").arg(k + 1);
            expanded.items << ExpandedTarget{show, show, {}, {}};
        }
        records.reset();
        for (int i = 0; i < targets * seconds; ++i) {
            ReplyRecord& r = records.beginProbe();
            r.setStamp(start.addSecs(i / targets));
            r.time = i % 97 == 0 ? -1 : (i % targets) + (i / targets) % 7;
            records.endProbe();
        }
    }
    RunResults run() const { return {records, stats, expanded, 1}; }

    const QDateTime start{QDate(2026, 5, 3), QTime(14, 0, 0)};
    ReplyRecords records;
    RunStatistics stats;
    ExpandedTargets expanded;
};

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
    // The target's lost probes are marks of its line's colour; its legend gives the loss.
    RunChart* chart = view->runChart();
    const auto marks = [chart] {
        return chart->lostMarks(0) != nullptr ? chart->lostMarks(0)->count() : 0;
    };
    EXPECT_TRUE(spinUntil([&] { return marks() > 0; }, 3000));
    const qsizetype seen = marks();
    clock.advance(60000);
    EXPECT_TRUE(spinUntil([&] { return marks() > seen; }, 3000)) << seen;
    EXPECT_EQ(chart->lostMarks(0)->color(), QColor::fromRgb(ChartColour(0, chart->dark())));
    EXPECT_EQ(chart->line(0)->color(), chart->lostMarks(0)->color());
    ASSERT_EQ(chart->runLegend()->entries().size(), 1);
    EXPECT_EQ(chart->runLegend()->entries()[0].text, QStringLiteral("127.0.0.2  丢失 100.0%"));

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
    const ChartRunRecords records(18, 200);
    const RunResults run = records.run();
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
    // Every line's legend entry reads whole, with its loss.
    for (const QString& text :
         {ChartRttAxisTitle, ChartTimeAxisTitle, QStringLiteral("目标1  丢失 1.5%<"),
          QStringLiteral("目标16  丢失 "), ChartHiddenTargetsNote(2)})
        EXPECT_TRUE(svg.contains(QStringLiteral(">") + text)) << text.toStdString();
    EXPECT_FALSE(svg.contains(QStringLiteral(">目标17")));
}

// Ticks fall on whole seconds, minutes, hours or days, at most six, and no two read alike.
TEST(ChartRendering, TimeAxisTicksNeverRepeatALabel) {
    const qint64 start =
        QDateTime(QDate(2026, 5, 3), QTime(14, 0, 0, 300), Qt::UTC).toMSecsSinceEpoch();
    constexpr qint64 Hour = 3600000;
    for (const qint64 span :
         std::initializer_list<qint64>{2000, 2700, 61000, 10 * 60000 + 1, 3 * Hour, 26 * Hour,
                                       40 * 24 * Hour, 400 * 24 * Hour}) {
        const TimeAxisPlan plan = PlanTimeAxis(start, start + span, 0);
        EXPECT_LE(plan.from, start);
        EXPECT_GE(plan.to, start + span);
        EXPECT_GE(plan.ticks, 2);
        EXPECT_LE(plan.ticks, 6);
        EXPECT_EQ(plan.from % 1000, 0);
        QStringList labels;
        for (int i = 0; i < plan.ticks; ++i)
            labels << QDateTime::fromMSecsSinceEpoch(
                          plan.from + i * (plan.to - plan.from) / (plan.ticks - 1), Qt::UTC)
                          .toString(plan.format);
        EXPECT_EQ(labels.removeDuplicates(), 0) << span << labels.join(' ').toStdString();
        if (span == 2000) {
            EXPECT_EQ(labels, QStringList({"14:00:00", "14:00:01", "14:00:02", "14:00:03"}));
        }
    }
    // Hours step on local hours wherever the clock is set.
    EXPECT_EQ(PlanTimeAxis(0, 3 * Hour, 1800000).from, -1800000);

    // A run of two seconds drawn: its time labels all differ.
    const ChartRunRecords records(2, 2);
    QTemporaryDir dir;
    ASSERT_TRUE(WriteRunChart(records.run(), dir.filePath("short.svg"), nullptr));
    QStringList shown;
    const QString svg = svgText(dir.filePath("short.svg"));
    for (const auto& match :
         QRegularExpression(QStringLiteral(">(\\d\\d:\\d\\d:\\d\\d)<")).globalMatch(svg))
        shown << match.captured(1);
    EXPECT_GE(shown.size(), 3);
    EXPECT_EQ(shown.removeDuplicates(), 0) << shown.join(' ').toStdString();
}

// The live chart takes the dark theme only under a dark application palette and changes with
// it; in either, every line colour reads at 3:1 or better against the chart's ground.
TEST(ChartRendering, TheLiveChartFollowsTheApplicationPalette) {
    const QPalette before = QApplication::palette();
    ASSERT_FALSE(PaletteIsDark());
    RunChartView view;
    view.show();
    const ChartRunRecords records(16, 3);
    view.runChart()->showData(BuildRunChart(records.run(), 400));
    QPalette dark = before;
    dark.setColor(QPalette::Window, QColor(0x24, 0x24, 0x24));
    for (const bool darkPalette : {false, true, false}) {
        QApplication::setPalette(darkPalette ? dark : before);
        QCoreApplication::processEvents();
        RunChart* chart = view.runChart();
        EXPECT_EQ(PaletteIsDark(), darkPalette);
        ASSERT_EQ(chart->dark(), darkPalette);
        const QGradient* ground = chart->backgroundBrush().gradient();
        ASSERT_NE(ground, nullptr);
        for (qsizetype i = 0; i < 16; ++i) {
            const QColor colour = QColor::fromRgb(ChartColour(i, darkPalette));
            EXPECT_EQ(chart->line(i)->color(), colour) << i;
            EXPECT_EQ(chart->lostMarks(i)->color(), colour) << i;
            EXPECT_EQ(chart->runLegend()->entries()[i].colour, colour) << i;
            for (const auto& [at, stop] : ground->stops())
                EXPECT_GE(contrast(colour, stop), 3) << darkPalette << " " << i;
        }
        EXPECT_FALSE(chart->legend()->isVisible());  // the chart's own, in place of which
    }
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
    // One legend entry per target, and the dashed loss line's.
    for (const QString& text : {ChartRttAxisTitle, ChartLossAxisTitle, ChartTimeAxisTitle,
                                QStringLiteral("网关<"), QStringLiteral("丢失率<")})
        EXPECT_TRUE(svg.contains(QStringLiteral(">") + text)) << text.toStdString();
}

}  // namespace
}  // namespace sondrel
