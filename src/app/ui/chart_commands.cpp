#include "app/ui/chart_commands.h"

#include <QAction>

#include "app/settings.h"
#include "app/ui/main_menu.h"
#include "engine/ui/live_chart.h"

namespace sondrel {

ChartCommands::ChartCommands(MainMenu& menu, PingTest& test, ResultsPane& pane, Settings& settings,
                             QObject* parent)
    : QObject(parent), menu_(menu), settings_(settings), live_(new LiveChart(test, pane)) {
    QAction* item = menu_.action(QStringLiteral("mnuChartView"));
    item->setCheckable(true);
    connect(item, &QAction::toggled, this, &ChartCommands::choose);
}

void ChartCommands::applySetting() {
    const bool chart = settings_.extraValue(ChartViewKey) == QLatin1String("1");
    menu_.action(QStringLiteral("mnuChartView"))->setChecked(chart);
    live_->setChosen(chart);
}

void ChartCommands::choose(bool chart) {
    live_->setChosen(chart);
    settings_.setExtraValue(ChartViewKey, chart ? QStringLiteral("1") : QStringLiteral("0"));
}

}  // namespace sondrel
