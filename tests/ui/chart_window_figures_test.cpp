#include <gtest/gtest.h>

#include <QAction>
#include <QAreaSeries>
#include <QChartView>
#include <QComboBox>
#include <QDateTimeAxis>
#include <QLegend>
#include <QLineSeries>
#include <QTableWidget>
#include <QTemporaryDir>

#include "app/settings.h"
#include "common/chart_palette.h"
#include "engine/echo.h"
#include "engine/ping_test.h"
#include "engine/ui/chart_window.h"
#include "engine/ui/run_chart_view.h"
#include "support/spin.h"
#include "window_driver.h"

namespace sondrel {
namespace {

using testing::spinUntil;

EchoReply ReplyAfter(quint32 micros) {
    EchoReply reply;
    reply.roundTripTime = micros / 1000;
    reply.roundTripMicros = micros;
    reply.ttl = 64;
    return reply;
}

EchoReply Lost() {
    EchoReply reply;
    reply.status = EchoStatus::TimedOut;
    return reply;
}

class ChartWindowFiguresTest : public testing::WindowTest {
  protected:
    ChartWindow* openChartWindow() {
        window->findChild<QAction*>(QStringLiteral("mnuChartWindow"))->trigger();
        QApplication::processEvents();
        return window->findChild<ChartWindow*>(QStringLiteral("ChartWindow"));
    }
    QStringList legendRow(ChartWindow* chart, int row) {
        QStringList texts;
        for (int column = 0; column < chart->legend()->columnCount(); ++column) {
            const QTableWidgetItem* item = chart->legend()->item(row, column);
            texts << (item != nullptr ? item->text() : QString());
        }
        return texts;
    }
    QTemporaryDir config;
};

// 视图 > 图表窗口 opens a window of its own beside the fixed main window, which stays as it was
// and usable. The window follows the run on its timer; its legend names each line in the line's
// colour with the target's loss, average and jitter. It grows with its frame, its size and
// place go to the settings, and a second open shows the same window again.
TEST_F(ChartWindowFiguresTest, TheMenuOpensAWindowWithEachTargetsFigures) {
    writeList({"ALoopA,127.0.0.1", "ALoopB,127.0.0.2"});
    // Round by round: A then B. A: 100, 300, 200 µs; B: lost, 500, 500 µs.
    echo.script = {ReplyAfter(100), Lost(),          ReplyAfter(300),
                   ReplyAfter(500), ReplyAfter(200), ReplyAfter(500)};
    open(QStringLiteral("/0//1/;100 毫秒;32  字节;500 毫秒;3;1"));
    const QSize mainSize = window->size();
    ChartWindow* chart = openChartWindow();
    ASSERT_NE(chart, nullptr);
    EXPECT_TRUE(chart->isVisible() && chart->isWindow());
    EXPECT_EQ(chart->windowModality(), Qt::NonModal);
    EXPECT_TRUE(chart->windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_FALSE(chart->runChart()->legend()->isVisible());
    window->LoadAfterShow();
    clock.runUntilIdle();
    ASSERT_TRUE(spinUntil([&] { return chart->legend()->rowCount() == 2; }, 3000));
    ASSERT_TRUE(spinUntil([&] { return legendRow(chart, 1)[3] == "0.000"; }, 3000));
    EXPECT_EQ(legendRow(chart, 0).mid(1), QStringList({"0.0", "0.200", "0.150"}));
    EXPECT_EQ(legendRow(chart, 1).mid(1), QStringList({"33.3", "0.500", "0.000"}));
    for (int row = 0; row < 2; ++row) {
        const QTableWidgetItem* name = chart->legend()->item(row, 0);
        EXPECT_TRUE(name->text().contains(row == 0 ? "127.0.0.1" : "127.0.0.2"));
        EXPECT_EQ(name->data(Qt::DecorationRole).value<QColor>(), QColor(ChartColour(row)));
    }
    EXPECT_EQ(window->size(), mainSize);
    EXPECT_TRUE(window->isEnabled());

    const int columns = chart->runChart()->plotColumns();
    chart->setGeometry(QRect(40, 30, 1200, 700));
    ASSERT_TRUE(spinUntil([&] { return chart->runChart()->plotColumns() > columns; }, 3000))
        << columns;
    const QString stored = window->settings().extraValue(ChartWindowGeometryKey);
    EXPECT_EQ(stored, QString::fromLatin1(chart->saveGeometry().toBase64()));
    chart->close();
    EXPECT_EQ(openChartWindow(), chart);
    EXPECT_EQ(chart->geometry(), QRect(40, 30, 1200, 700));
}

// The size and place come back after a restart, from the settings file.
TEST_F(ChartWindowFiguresTest, TheGeometryOutlivesARestart) {
    settingsPath = config.filePath(QStringLiteral("Sondrel.conf"));
    open();
    window->LoadAfterShow();
    openChartWindow()->setGeometry(QRect(60, 50, 640, 420));
    QApplication::processEvents();
    window->close();
    window.reset();
    open();
    window->LoadAfterShow();
    ChartWindow* chart = openChartWindow();
    EXPECT_EQ(chart->geometry(), QRect(60, 50, 640, 420));
    EXPECT_EQ(chart->legend()->rowCount(), 0);
}

// 1,001 rounds a second apart of 100 probes: the records hold the last round, and the window
// draws the 16 minutes before it as a band. The range choice shows the last part of the run.
TEST_F(ChartWindowFiguresTest, AfterTheRecordsWrappedTheBandShowsTheOlderMinutes) {
    open();
    window->parameters().setText(ParameterBox::Interval, "1000");
    window->parameters().setText(ParameterBox::Times, "1001");
    window->parameters().setText(ParameterBox::RepIP, "100");
    typeTarget(QStringLiteral("127.0.0.1"));
    testing::PressReturn(find(QStringLiteral("TextPing")));
    clock.runUntilIdle();
    ASSERT_GT(window->pingTest().records().firstProbe(), 0);
    ChartWindow* chart = openChartWindow();
    RunChart* run = chart->runChart();
    auto* time = qobject_cast<QDateTimeAxis*>(run->axes(Qt::Horizontal).value(0));
    ASSERT_NE(time, nullptr);
    const auto spanSeconds = [time] { return time->min().secsTo(time->max()); };
    const QStringList texts{"最近 10 分钟", "最近 1 小时", "最近 1 天", "整个测试"};
    EXPECT_EQ(chart->range()->currentText(), texts.last());
    for (int i : {3, 0, 1, 2}) {
        chart->range()->setCurrentIndex(i);
        EXPECT_EQ(chart->range()->currentText(), texts[i]);
        if (i == 0)
            EXPECT_TRUE(spanSeconds() >= 600 && spanSeconds() <= 900) << spanSeconds();
        else
            EXPECT_GE(spanSeconds(), 1000) << i;
        ASSERT_NE(run->band(0), nullptr) << i;
        EXPECT_GT(run->band(0)->upperSeries()->count(), i == 0 ? 15 : 30) << i;
        EXPECT_EQ(run->band(0)->upperSeries()->count(), run->band(0)->lowerSeries()->count());
    }
}

}  // namespace
}  // namespace sondrel
