/*
 * Shows a chart of the ping results over the pane's reply rows while it is chosen, redrawing from
 * a timer. setChosen starts or stops the timer, and each tick and each results reset call
 * showOrHide. showOrHide shows the view only while the chart is chosen and the pane shows no text
 * rows. refresh updates the model from the test's results and redraws only when the record count
 * or plot width changed since the last drawing; a drawnRecords_ of -1 forces the next one.
 */
#include "engine/ui/live_chart.h"

#include "common/ui/twips.h"
#include "engine/ping_test.h"
#include "engine/ui/results_pane.h"
#include "engine/ui/run_chart_view.h"

namespace sondrel {

namespace {

// The place of the twenty rows: from the number column to the scroll bar.
constexpr int ChartLeft = 60;
constexpr int ChartTop = 300;
constexpr int ChartWidth = 8340;
constexpr int ChartHeight = 4800;

}  // namespace

LiveChart::LiveChart(PingTest& test, ResultsPane& pane)
    : QObject(&pane), test_(test), pane_(pane), view_(new RunChartView(&pane)) {
    PlaceTwips(view_, ChartLeft, ChartTop, ChartWidth, ChartHeight);
    view_->hide();
    timer_.setInterval(RefreshMs);
    connect(&timer_, &QTimer::timeout, this, [this] {
        showOrHide();
        if (view_->isVisible())
            refresh();
    });
    connect(&test, &PingTest::resultsReset, this, [this] {
        model_.clear();
        drawnRecords_ = -1;
        showOrHide();
    });
}

void LiveChart::setChosen(bool chosen) {
    chosen_ = chosen;
    showOrHide();
    if (chosen_) {
        timer_.start();
        refresh();
    } else {
        timer_.stop();
    }
}

void LiveChart::showOrHide() {
    const bool shown = chosen_ && !pane_.textRowsShown();
    if (shown == view_->isVisible())
        return;
    view_->setVisible(shown);
    if (shown) {
        view_->raise();
        // A view shown again redraws on its next refresh even when no record was added.
        drawnRecords_ = -1;
    }
}

void LiveChart::refresh() {
    model_.update(test_.results());
    RunChart* chart = view_->runChart();
    // Nothing new and the same width (the first drawing comes before the view's layout).
    const int columns = chart->plotColumns();
    if (model_.recordCount() == drawnRecords_ && columns == drawnColumns_)
        return;
    drawnRecords_ = model_.recordCount();
    drawnColumns_ = columns;
    chart->showData(model_.sampled(columns));
}

}  // namespace sondrel
