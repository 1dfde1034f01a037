#pragma once

#include <QObject>

namespace sondrel {

class LiveChart;
class MainMenu;
class PingTest;
class ResultsPane;
class Settings;

// The chart view of the results pane: `mnuChartView` "图表视图" (Ctrl+T, menu 视图) switches
// between the chart and the reply rows, and the choice is remembered under its own settings key.
class ChartCommands : public QObject {
    Q_OBJECT
  public:
    ChartCommands(MainMenu& menu, PingTest& test, ResultsPane& pane, Settings& settings,
                  QObject* parent);
    // The stored choice, after the settings were read.
    void applySetting();
    LiveChart& liveChart() const { return *live_; }

  private:
    void choose(bool chart);

    MainMenu& menu_;
    Settings& settings_;
    LiveChart* live_;
};

}  // namespace sondrel
