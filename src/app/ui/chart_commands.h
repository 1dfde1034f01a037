#pragma once

#include <QObject>

namespace sondrel {

class ChartWindow;
class LiveChart;
class MainMenu;
class PingTest;
class ResultsPane;
class Settings;

// The chart view of the results pane: `mnuChartView` "图表视图" (Ctrl+T, menu 视图) switches
// between the chart and the reply rows, and the choice is remembered under its own settings key.
// `mnuChartWindow` "图表窗口" opens the live chart in a window of its own, made when first
// asked for; its size and place are remembered under their own key.
class ChartCommands : public QObject {
    Q_OBJECT
  public:
    // The chart window belongs to `window`, and goes with it.
    ChartCommands(MainMenu& menu, PingTest& test, ResultsPane& pane, Settings& settings,
                  QWidget* window);
    // The stored choice, after the settings were read.
    void applySetting();
    LiveChart& liveChart() const { return *live_; }
    // The chart window; null until it was first opened.
    ChartWindow* chartWindow() const { return chartWindow_; }

  private:
    void choose(bool chart);
    void openChartWindow();
    void keepChartWindowGeometry();

    MainMenu& menu_;
    PingTest& test_;
    Settings& settings_;
    QWidget& window_;
    LiveChart* live_;
    ChartWindow* chartWindow_ = nullptr;
};

}  // namespace sondrel
