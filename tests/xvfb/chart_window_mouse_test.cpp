#include <gtest/gtest.h>

#include <QChartView>
#include <QMenu>
#include <QMenuBar>
#include <QTemporaryDir>
#include <QWindow>

#include "engine/ui/chart_window.h"
#include "engine/ui/run_chart_view.h"
#include "ui/window_driver.h"
#include "x_display.h"

namespace sondrel {
namespace {

// The chart window on the X server: opened with the mouse from the menu bar, sized by the
// server as a window manager would.
class ChartWindowMouseTest : public testing::WindowTest {
  protected:
    void SetUp() override {
        if (!testing::XDisplay::skipReason().isEmpty())
            GTEST_SKIP() << testing::XDisplay::skipReason().toStdString();
        settingsPath = config.filePath(QStringLiteral("Sondrel.conf"));
        start();
    }
    void start() {
        open();
        window->LoadAfterShow();
        ASSERT_TRUE(
            testing::HandleEventsUntil([this] { return window->windowHandle()->isExposed(); }));
    }
    // 视图, then 图表窗口, clicked through the server; the window once it is exposed.
    ChartWindow* openWithTheMouse() {
        QMenuBar* bar = window->menuBar();
        QMenu* view = find<QMenu>(QStringLiteral("mnuView"));
        const QRect title = bar->actionGeometry(view->menuAction());
        if (!testing::ClickThroughX(bar->mapToGlobal(title.center())) ||
            !testing::HandleEventsUntil([view] { return view->isVisible(); }))
            return nullptr;
        QAction* item = find<QAction>(QStringLiteral("mnuChartWindow"));
        if (!testing::ClickThroughX(view->mapToGlobal(view->actionGeometry(item).center())))
            return nullptr;
        ChartWindow* chart = window->findChild<ChartWindow*>(QStringLiteral("ChartWindow"));
        const bool shown = testing::HandleEventsUntil([chart] {
            return chart != nullptr && chart->windowHandle() && chart->windowHandle()->isExposed();
        });
        return shown ? chart : nullptr;
    }
    QTemporaryDir config;
};

// Resized by the server to 1600×900, the plot grows with the window while the main window
// keeps its size; after a restart the window opens again at that size and place.
TEST_F(ChartWindowMouseTest, TheWindowGrowsAndKeepsItsGeometry) {
    const QSize mainSize = window->size();
    ChartWindow* chart = openWithTheMouse();
    ASSERT_NE(chart, nullptr);
    EXPECT_NE(chart->windowHandle()->transientParent(), nullptr);
    const QSize plotBefore = chart->plot()->size();
    const int columnsBefore = chart->runChart()->plotColumns();
    const QString id = QString::number(chart->winId());
    ASSERT_TRUE(testing::Xdotool({"windowmove", id, "20", "30", "windowsize", id, "1600", "900"}));
    ASSERT_TRUE(testing::HandleEventsUntil([chart] { return chart->size() == QSize(1600, 900); }))
        << chart->width() << "x" << chart->height();
    EXPECT_TRUE(testing::HandleEventsUntil([&] {
        return chart->runChart()->plotColumns() > columnsBefore + 400;
    })) << columnsBefore
        << " -> " << chart->runChart()->plotColumns();
    EXPECT_GT(chart->plot()->width(), plotBefore.width());
    EXPECT_GT(chart->plot()->height(), plotBefore.height());
    EXPECT_EQ(window->size(), mainSize);
    const QRect placed = chart->geometry();

    window->close();
    window.reset();
    start();
    chart = openWithTheMouse();
    ASSERT_NE(chart, nullptr);
    EXPECT_EQ(chart->geometry(), placed);
}

}  // namespace
}  // namespace sondrel
