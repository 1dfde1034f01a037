#pragma once

#include <QSize>
#include <QString>

class QChart;
class QImage;

namespace sondrel {

// The size of a chart written to a file or printed on its own page.
inline constexpr QSize ChartFileSize(1200, 700);

// Axis titles, labels and legend in the face with the Chinese glyphs; `dark` for the black
// results pane, light for files and paper.
void StyleChart(QChart* chart, bool dark);

// The chart drawn at `size` pixels on a white ground.
QImage RenderChart(QChart* chart, QSize size);

// Writes the chart as PNG or SVG, by the ending of `path` (.png or .svg, any case), with a new
// file's mode (0666 less the umask) whatever file it replaces. False with the reason when the
// file could not be written.
bool WriteChartFile(QChart* chart, const QString& path, QSize size, QString* reason);

// True for a path ending in .png or .svg.
bool IsChartFileName(const QString& path);

}  // namespace sondrel
