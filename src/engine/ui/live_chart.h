#pragma once

#include <QObject>
#include <QTimer>

#include "engine/run_chart.h"

namespace sondrel {

class PingTest;
class ResultsPane;
class RunChartView;

// The chart view of the results pane, in place of the twenty reply rows while it is chosen.
// It reads the reply records on a timer, at most four times a second, and only while it is
// shown: the probes themselves never wait for it. Lines of a trace in the pane put the rows
// back in front.
class LiveChart : public QObject {
    Q_OBJECT
  public:
    static constexpr int RefreshMs = 250;

    LiveChart(PingTest& test, ResultsPane& pane);
    // Chooses the chart (true) or the reply rows.
    void setChosen(bool chosen);
    bool chosen() const { return chosen_; }
    RunChartView* view() const { return view_; }
    // Reads the records now and redraws (the timer does this while the chart is shown).
    void refresh();

  private:
    void showOrHide();

    PingTest& test_;
    ResultsPane& pane_;
    RunChartView* view_;
    RunChartModel model_;
    QTimer timer_;
    bool chosen_ = false;
    qint64 drawnRecords_ = -1;
    int drawnColumns_ = 0;
};

}  // namespace sondrel
