#include "engine/ui/chart_window.h"

#include <QChartView>
#include <QComboBox>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QHideEvent>
#include <QSplitter>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>

#include "common/chart_palette.h"
#include "common/ui/chart_render.h"
#include "engine/ping_test.h"
#include "engine/ui/run_chart_view.h"

namespace sondrel {

namespace {

const QString WindowTitle = QStringLiteral("图表窗口");
const QStringList LegendHeadings{QStringLiteral("目标"), QStringLiteral("丢失率 (%)"),
                                 QStringLiteral("平均 (毫秒)"), QStringLiteral("抖动 (毫秒)")};
constexpr int FirstFigureColumn = 1;
constexpr QSize DefaultSize(960, 600);
constexpr int LegendWidth = 400;
// The spans the chart can show, the last one the whole run.
const QStringList RangeTexts{QStringLiteral("最近 10 分钟"), QStringLiteral("最近 1 小时"),
                             QStringLiteral("最近 1 天"), QStringLiteral("整个测试")};
constexpr qint64 RangeMs[] = {10 * 60000, 60 * 60000, 24 * 60 * 60000, 0};

// A window of the program that the operator may size and maximise as he likes.
constexpr Qt::WindowFlags Flags = Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                                  Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint;

// The chart's work (reading, sampling and drawing) takes at most this share of the time: after
// a costly drawing (a long run of many targets in a large window) the next one waits longer.
constexpr qint64 WorkShare = 20;

// The plot, timing its drawing.
class TimedChartView : public QChartView {
  public:
    using QChartView::QChartView;
    // The time the drawings took since the last call.
    qint64 takePaintNs() { return std::exchange(paintNs_, 0); }

  protected:
    void paintEvent(QPaintEvent* event) override {
        QElapsedTimer spent;
        spent.start();
        QChartView::paintEvent(event);
        paintNs_ += spent.nsecsElapsed();
    }

  private:
    qint64 paintNs_ = 0;
};

}  // namespace

QString ChartLossText(const RttSeries& series) {
    return series.sent() == 0 ? QStringLiteral("-") : QString::number(series.lossPercent(), 'f', 1);
}

QString ChartMillisText(const std::optional<double>& micros) {
    return micros ? QString::number(*micros / 1000.0, 'f', 3) : QStringLiteral("-");
}

ChartWindow::ChartWindow(PingTest& test, QWidget* parent)
    : QWidget(parent, Flags),
      test_(test),
      chart_(new RunChart(PaletteIsDark())),
      plot_(new TimedChartView(chart_)),
      legend_(new QTableWidget(0, int(LegendHeadings.size()))),
      range_(new QComboBox) {
    setObjectName(QStringLiteral("ChartWindow"));
    setWindowTitle(WindowTitle);
    resize(DefaultSize);
    // The lines are named in the window's own legend, with their figures beside them.
    chart_->setLegendShown(false);
    plot_->setObjectName(QStringLiteral("ChartWindowPlot"));
    plot_->setRenderHint(QPainter::Antialiasing, false);
    buildLegend();
    buildRange();
    auto* split = new QSplitter(Qt::Horizontal);
    split->addWidget(plot_);
    split->addWidget(legend_);
    split->setStretchFactor(0, 1);
    split->setSizes({DefaultSize.width() - LegendWidth, LegendWidth});
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* choice = new QHBoxLayout;
    choice->setContentsMargins(6, 4, 6, 4);
    choice->addWidget(range_);
    choice->addStretch(1);
    layout->addLayout(choice);
    layout->addWidget(split);
    timer_.setInterval(RefreshMs);
    connect(&timer_, &QTimer::timeout, this, &ChartWindow::refresh);
    connect(&test, &PingTest::resultsReset, this, [this] {
        model_.clear();
        drawnRecords_ = -1;
    });
}

void ChartWindow::buildLegend() {
    legend_->setObjectName(QStringLiteral("ChartWindowLegend"));
    legend_->setHorizontalHeaderLabels(LegendHeadings);
    legend_->verticalHeader()->hide();
    legend_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    legend_->setSelectionMode(QAbstractItemView::NoSelection);
    legend_->setFocusPolicy(Qt::NoFocus);
    QHeaderView* header = legend_->horizontalHeader();
    header->setSectionResizeMode(0, QHeaderView::Stretch);
    for (int column = FirstFigureColumn; column < legend_->columnCount(); ++column)
        header->setSectionResizeMode(column, QHeaderView::ResizeToContents);
}

void ChartWindow::buildRange() {
    range_->setObjectName(QStringLiteral("ChartWindowRange"));
    range_->addItems(RangeTexts);
    range_->setCurrentIndex(int(RangeTexts.size()) - 1);
    connect(range_, &QComboBox::currentIndexChanged, this, [this] {
        drawnRecords_ = -1;
        if (isVisible())
            refresh();
    });
}

void ChartWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    drawnRecords_ = -1;
    timer_.start();
    refresh();
}

// The chart and the legend's swatches take the colours of a new palette.
void ChartWindow::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() != QEvent::PaletteChange && event->type() != QEvent::ApplicationPaletteChange)
        return;
    chart_->setDark(PaletteIsDark());
    for (int row = 0; row < legend_->rowCount(); ++row)
        if (QTableWidgetItem* item = legend_->item(row, 0))
            item->setData(Qt::DecorationRole, QColor::fromRgb(ChartColour(row, chart_->dark())));
}

// Closed or minimised: nothing is read until it is shown again.
void ChartWindow::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    timer_.stop();
}

void ChartWindow::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    Q_EMIT geometryChanged();
}

void ChartWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    Q_EMIT geometryChanged();
}

void ChartWindow::refresh() {
    QElapsedTimer spent;
    spent.start();
    draw();
    const qint64 workMs =
        (spent.nsecsElapsed() + static_cast<TimedChartView*>(plot_)->takePaintNs()) / 1000000;
    timer_.setInterval(
        int(std::max<qint64>(RefreshMs, std::min<qint64>(workMs * (WorkShare - 1), 10000))));
}

void ChartWindow::draw() {
    model_.update(test_.results());
    // Nothing new and the same width (the first drawing may come before the layout).
    const int columns = chart_->plotColumns();
    if (model_.recordCount() == drawnRecords_ && columns == drawnColumns_)
        return;
    drawnRecords_ = model_.recordCount();
    drawnColumns_ = columns;
    const RunChartData drawn =
        model_.sampled(columns, RangeMs[std::max(range_->currentIndex(), 0)]);
    chart_->showData(drawn);
    fillLegend(drawn);
}

// One row per line of the chart, in its order and colour; the figures come from the round trips
// the echo layer measured (none for a run read back from its log).
void ChartWindow::fillLegend(const RunChartData& drawn) {
    const std::vector<RttSeries>& figures = test_.targetSeries();
    const int rows = int(drawn.series.size());
    legend_->setRowCount(rows);
    for (int row = 0; row < rows; ++row)
        setRow(row, drawn.series[row],
               size_t(row) < figures.size() ? &figures[size_t(row)] : nullptr);
}

void ChartWindow::setRow(int row, const ChartSeries& series, const RttSeries* figures) {
    setCell(row, 0, series.name);
    legend_->item(row, 0)->setData(Qt::DecorationRole,
                                   QColor::fromRgb(ChartColour(row, chart_->dark())));
    const RttSeries none;
    const RttSeries& shown = figures != nullptr ? *figures : none;
    setCell(row, 1, ChartLossText(shown));
    setCell(row, 2, ChartMillisText(shown.meanMicros()));
    setCell(row, 3, ChartMillisText(shown.jitterMicros()));
}

void ChartWindow::setCell(int row, int column, const QString& text) {
    QTableWidgetItem* item = legend_->item(row, column);
    if (item == nullptr) {
        item = new QTableWidgetItem;
        if (column >= FirstFigureColumn)
            item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        legend_->setItem(row, column, item);
    }
    if (item->text() != text)
        item->setText(text);
}

}  // namespace sondrel
