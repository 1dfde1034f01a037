#pragma once

#include <QFont>
#include <QList>
#include <QString>

class QPainter;

namespace sondrel {

// A printed line is drawn in runs of narrow and of wide (two-column) characters, each run at
// its column, so that the columns line up whatever face draws the wide ones.
struct PrintRun {
    int column = 0;
    bool wide = false;
    QString text;
};
QList<PrintRun> PrintRuns(const QString& line);

// The faces of a printed report: a fixed-pitch face for the narrow characters and one for the
// wide ones whose glyphs read back from a PDF as the characters shown.
struct PrintFaces {
    QFont narrow;
    QFont wide;
};
PrintFaces PrintFacesFor(qreal points);

// Draws one line with its baseline at `y`; `cell` is the width of one column.
void DrawPrintLine(QPainter& painter, const PrintFaces& faces, qreal cell, qreal y,
                   const QString& line);

}  // namespace sondrel
