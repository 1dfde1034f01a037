#pragma once

namespace sondrel {

// Lets the console runs of this process write "--chart FILE": the run's chart, or the report's
// when a report was built. Needs the QApplication of an offscreen (or any) window system.
void UseConsoleCharts();

// Before the application is made: a console run that draws a chart needs no display, so the
// offscreen window system is used unless one was named.
void PrepareOffscreenDrawing();

}  // namespace sondrel
