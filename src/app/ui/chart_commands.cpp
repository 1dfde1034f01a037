/*
 * Ties the two chart menu items to the live chart and the chart window, and keeps their state in
 * the settings' extra keys. The chart-view choice is read by applySetting and stored on each
 * toggle. The window's geometry is restored when the window is first made, and stored whenever it
 * changes while the window is visible.
 */
#include "app/ui/chart_commands.h"

#include <QAction>
#include <QByteArray>
#include <QWidget>

#include "app/settings.h"
#include "app/ui/main_menu.h"
#include "engine/ui/chart_window.h"
#include "engine/ui/live_chart.h"

namespace sondrel {

ChartCommands::ChartCommands(MainMenu& menu, PingTest& test, ResultsPane& pane, Settings& settings,
                             QWidget* window)
    : QObject(window),
      menu_(menu),
      test_(test),
      settings_(settings),
      window_(*window),
      live_(new LiveChart(test, pane)) {
    QAction* item = menu_.action(QStringLiteral("mnuChartView"));
    // Made checkable before the connection, so that toggled carries the chart choice.
    item->setCheckable(true);
    connect(item, &QAction::toggled, this, &ChartCommands::choose);
    connect(menu_.action(QStringLiteral("mnuChartWindow")), &QAction::triggered, this,
            &ChartCommands::openChartWindow);
}

void ChartCommands::applySetting() {
    const bool chart = settings_.extraValue(ChartViewKey) == QLatin1String("1");
    // setChecked emits toggled only when the state changes, so setChosen is also called here; any
    // value but "1", empty included, shows the reply rows.
    menu_.action(QStringLiteral("mnuChartView"))->setChecked(chart);
    live_->setChosen(chart);
}

void ChartCommands::choose(bool chart) {
    live_->setChosen(chart);
    settings_.setExtraValue(ChartViewKey, chart ? QStringLiteral("1") : QStringLiteral("0"));
}

// Shown where it was left (also in an earlier session), or brought to the front when open.
void ChartCommands::openChartWindow() {
    // Made once and reused afterwards; the stored geometry is applied only at that point.
    if (chartWindow_ == nullptr) {
        chartWindow_ = new ChartWindow(test_, &window_);
        const QString stored = settings_.extraValue(ChartWindowGeometryKey);
        if (!stored.isEmpty())
            chartWindow_->restoreGeometry(QByteArray::fromBase64(stored.toLatin1()));
        connect(chartWindow_, &ChartWindow::geometryChanged, this,
                &ChartCommands::keepChartWindowGeometry);
    }
    chartWindow_->show();
    chartWindow_->raise();
    chartWindow_->activateWindow();
}

// Kept in the settings as it changes, so that the settings written at the end hold it.
void ChartCommands::keepChartWindowGeometry() {
    // Changes reported while the window is hidden are not stored, so the last visible geometry is
    // kept.
    if (chartWindow_->isVisible())
        settings_.setExtraValue(ChartWindowGeometryKey,
                                QString::fromLatin1(chartWindow_->saveGeometry().toBase64()));
}

}  // namespace sondrel
