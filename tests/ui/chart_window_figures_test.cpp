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

// A run of 101,000 probes a second apart: the records hold its last 1,000, and the window draws
// the 27 hours before them as a band. The range choice shows the last part of the run only.
TEST_F(ChartWindowFiguresTest, AfterTheRecordsWrappedTheBandShowsTheOlderMinutes) {
    open();
    window->parameters().setText(ParameterBox::Times, "101");
    window->parameters().setText(ParameterBox::RepIP, "1000");
    typeTarget(QStringLiteral("127.0.0.1"));
    testing::PressReturn(find(QStringLiteral("TextPing")));
    clock.runUntilIdle();
    ASSERT_GT(window->pingTest().records().firstProbe(), 0);
    ChartWindow* chart = openChartWindow();
    RunChart* run = chart->runChart();
    auto* time = qobject_cast<QDateTimeAxis*>(run->axes(Qt::Horizontal).value(0));
    ASSERT_NE(time, nullptr);
    const auto spanSeconds = [time] { return time->min().secsTo(time->max()); };
    EXPECT_EQ(chart->range()->currentText(), QStringLiteral("整个测试"));
    ASSERT_NE(run->band(0), nullptr);
    EXPECT_GT(run->band(0)->upperSeries()->count(), 100);
    EXPECT_GE(spanSeconds(), 101000);
    const QStringList texts{"最近 10 分钟", "最近 1 小时", "最近 1 天"};
    const std::array<qint64, 3> spans{600, 3600, 86400};
    for (int i = 0; i < 3; ++i) {
        chart->range()->setCurrentIndex(i);
        EXPECT_EQ(chart->range()->currentText(), texts[i]);
        EXPECT_GE(spanSeconds(), spans[size_t(i)]) << i;
        EXPECT_LE(spanSeconds(), spans[size_t(i)] * 3 / 2) << i;
        // The records hold the last 1,000 seconds: ten minutes of them need no band.
        EXPECT_EQ(run->band(0) != nullptr, i > 0) << i;
    }
}

}  // namespace
}  // namespace sondrel
