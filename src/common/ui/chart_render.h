#pragma once

#include <QGuiApplication>
#include <QPalette>
#include <QSize>
#include <QString>

class QChart;
class QDateTimeAxis;
class QImage;

namespace sondrel {

// The size of a chart written to a file or printed on its own page.
inline constexpr QSize ChartFileSize(1200, 700);

// Axis titles, labels and legend in the face with the Chinese glyphs; `dark` for a window of a
// dark palette, light for files and paper. Resets the colours of the chart's series.
void StyleChart(QChart* chart, bool dark);

// True when the palette's window colour is dark (lightness below 128): a chart shown in a
// window of it takes the dark theme and the dark line colours.
bool PaletteIsDark(const QPalette& palette = QGuiApplication::palette());

// The ticks of a time axis over [from, to] (ms since the epoch): the range widened to whole
// steps of a round length (1 s, 2 s, 5 s ... 1 day) so that at most six ticks fall on whole
// seconds, minutes or hours, and a label format under which no two ticks read alike.
// `utcOffsetMs` is the local time's offset, so that steps of hours fall on local hours.
struct TimeAxisPlan {
    qint64 from = 0;
    qint64 to = 0;
    int ticks = 2;
    QString format;
};
TimeAxisPlan PlanTimeAxis(qint64 from, qint64 to, qint64 utcOffsetMs);
// Sets the axis to the plan of [from, to] in local time.
void SetTimeAxisRange(QDateTimeAxis* axis, qint64 from, qint64 to);

// The chart drawn at `size` pixels on a white ground.
QImage RenderChart(QChart* chart, QSize size);

// Writes the chart as PNG or SVG, by the ending of `path` (.png or .svg, any case), with a new
// file's mode (0666 less the umask) whatever file it replaces. False with the reason when the
// file could not be written.
bool WriteChartFile(QChart* chart, const QString& path, QSize size, QString* reason);

// True for a path ending in .png or .svg.
bool IsChartFileName(const QString& path);

}  // namespace sondrel
