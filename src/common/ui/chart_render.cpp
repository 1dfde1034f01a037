/*
 * Draws a chart into an image, SVG bytes or PNG bytes, and plans date-time axes that step by round
 * lengths. paintChart moves the chart into a scene of its own while it paints and then hands it
 * back, so RenderChart, svgBytes and pngBytes all share one drawing path. WriteChartFile picks SVG
 * by the extension, writes every other name as PNG, and saves through WriteNewFileAtomically.
 * PlanTimeAxis works in local time by shifting the range by the UTC offset, then picks the
 * shortest round step that covers the range in at most MaxTimeSteps intervals.
 */
#include "common/ui/chart_render.h"

#include <QBuffer>
#include <QChart>
#include <QCoreApplication>
#include <QDateTime>
#include <QDateTimeAxis>
#include <QFile>
#include <QGraphicsScene>
#include <QImage>
#include <QPainter>
#include <QSvgGenerator>
#include <algorithm>
#include <array>

#include "common/text_file.h"
#include "common/ui/cjk_font.h"

namespace sondrel {

namespace {

bool isSvg(const QString& path) {
    return path.endsWith(QLatin1String(".svg"), Qt::CaseInsensitive);
}

// Draws the chart outside any view: a scene of its own holds it while it paints.
void paintChart(QChart* chart, QSize size, QPainter* painter) {
    // An item lives in one scene at a time, so the chart leaves its own scene for this one;
    // afterwards it is added back there and its old parent item is set again.
    QGraphicsScene scene;
    QGraphicsItem* parent = chart->parentItem();
    QGraphicsScene* previous = chart->scene();
    if (previous != nullptr)
        previous->removeItem(chart);
    scene.addItem(chart);
    chart->setGeometry(QRectF(QPointF(0, 0), size));
    scene.setSceneRect(QRectF(QPointF(0, 0), size));
    // The legend and the axes lay themselves out on posted events.
    QCoreApplication::sendPostedEvents();
    // Layout requests posted while the first pass ran are delivered as well, so the axes and
    // legend have their final places before the render.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    scene.render(painter, QRectF(QPointF(0, 0), size), scene.sceneRect());
    scene.removeItem(chart);
    if (previous != nullptr) {
        previous->addItem(chart);
        chart->setParentItem(parent);
    }
}

QByteArray svgBytes(QChart* chart, QSize size) {
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QSvgGenerator svg;
    svg.setOutputDevice(&buffer);
    svg.setSize(size);
    svg.setViewBox(QRect(QPoint(0, 0), size));
    svg.setTitle(chart->title());
    QPainter painter(&svg);
    paintChart(chart, size, &painter);
    // Ending the painter first makes the generator finish the SVG document before the buffer is
    // read.
    painter.end();
    return buffer.data();
}

QByteArray pngBytes(QChart* chart, QSize size) {
    const QImage image = RenderChart(chart, size);
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return buffer.data();
}

constexpr qint64 Second = 1000, Minute = 60 * Second, Hour = 60 * Minute, Day = 24 * Hour;
// The round lengths a time axis steps by, shortest first.
constexpr std::array<qint64, 21> TimeSteps{
    Second,     2 * Second, 5 * Second,  10 * Second, 15 * Second, 30 * Second, Minute,
    2 * Minute, 5 * Minute, 10 * Minute, 15 * Minute, 30 * Minute, Hour,        2 * Hour,
    3 * Hour,   6 * Hour,   12 * Hour,   Day,         2 * Day,     7 * Day,     30 * Day};
constexpr qint64 MaxTimeSteps = 5;

// Rounds toward negative infinity, also for negative values: floorTo(7, 3) is 6 and floorTo(-5, 3)
// is -6.
qint64 floorTo(qint64 value, qint64 step) {
    return value >= 0 ? value / step * step : -((-value + step - 1) / step) * step;
}

}  // namespace

void StyleChart(QChart* chart, bool dark) {
    chart->setTheme(dark ? QChart::ChartThemeDark : QChart::ChartThemeLight);
    chart->setAnimationOptions(QChart::NoAnimation);
    chart->setTitleFont(CjkFont(13));
    chart->legend()->setFont(CjkFont(11));
    chart->legend()->setAlignment(Qt::AlignBottom);
    for (QAbstractAxis* axis : chart->axes()) {
        axis->setTitleFont(CjkFont(11));
        axis->setLabelsFont(CjkFont(10));
    }
}

bool PaletteIsDark(const QPalette& palette) {
    return palette.color(QPalette::Window).lightness() < 128;
}

TimeAxisPlan PlanTimeAxis(qint64 from, qint64 to, qint64 utcOffsetMs) {
    // An empty or reversed range becomes one millisecond long, so there is always at least one
    // step.
    to = std::max(to, from + 1);
    qint64 step = 0, first = 0, last = 0;
    const auto fits = [&](qint64 each) {
        step = each;
        first = floorTo(from + utcOffsetMs, each);
        // Worked example with offset 0, from 0 and to 125000: a 10 s step needs 13 intervals and a
        // 15 s step needs 9, but a 30 s step ends at 150000 and needs 5, which fits. That gives 6
        // ticks and the "HH:mm:ss" format.
        last = -floorTo(-(to + utcOffsetMs), each);  // rounded up
        return (last - first) / each <= MaxTimeSteps;
    };
    bool found = false;
    for (const qint64 each : TimeSteps)
        if ((found = fits(each)))
            break;
    // Past 30 days the step grows to 60 days, then 90 days, and so on; the interval count only
    // shrinks as the step grows, so the loop ends.
    for (qint64 each = 2 * TimeSteps.back(); !found; each += TimeSteps.back())
        found = fits(each);  // beyond the longest: multiples of it
    TimeAxisPlan plan;
    plan.from = first - utcOffsetMs;
    plan.to = last - utcOffsetMs;
    plan.ticks = int((last - first) / step) + 1;
    if (step >= Day)
        plan.format = QStringLiteral("yyyy-MM-dd");
    else if (last - first > Day)
        plan.format = QStringLiteral("MM-dd HH:mm");
    else
        plan.format = QStringLiteral("HH:mm:ss");
    return plan;
}

void SetTimeAxisRange(QDateTimeAxis* axis, qint64 from, qint64 to) {
    // The local offset at `from`, in milliseconds.
    const qint64 offset = qint64(QDateTime::fromMSecsSinceEpoch(from).offsetFromUtc()) * 1000;
    const TimeAxisPlan plan = PlanTimeAxis(from, to, offset);
    if (axis->format() != plan.format)
        axis->setFormat(plan.format);
    axis->setTickCount(plan.ticks);
    axis->setRange(QDateTime::fromMSecsSinceEpoch(plan.from),
                   QDateTime::fromMSecsSinceEpoch(plan.to));
}

QImage RenderChart(QChart* chart, QSize size) {
    QImage image(size, QImage::Format_RGB32);  // opaque: the fast drawing path
    // A new image's pixels are not set, so the white fill gives the background under the chart.
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    paintChart(chart, size, &painter);
    return image;
}

bool IsChartFileName(const QString& path) {
    return isSvg(path) || path.endsWith(QLatin1String(".png"), Qt::CaseInsensitive);
}

bool WriteChartFile(QChart* chart, const QString& path, QSize size, QString* reason) {
    const QByteArray bytes = isSvg(path) ? svgBytes(chart, size) : pngBytes(chart, size);
    // The painters report no failure here, so an empty result is the only sign that drawing
    // failed.
    if (bytes.isEmpty()) {
        if (reason)
            *reason = QStringLiteral("the chart could not be drawn");
        return false;
    }
    return WriteNewFileAtomically(path, bytes, reason);
}

}  // namespace sondrel
