#include "report/ui/print_faces.h"

#include <QFontDatabase>
#include <QPainter>

namespace sondrel {

QList<PrintRun> PrintRuns(const QString& line) {
    QList<PrintRun> runs;
    int column = 0;
    for (QChar c : line) {
        const bool wide = c.unicode() >= 0x1100;  // as the report's tab stops count them
        if (runs.isEmpty() || runs.last().wide != wide)
            runs.append({column, wide, {}});
        runs.last().text += c;
        column += wide ? 2 : 1;
    }
    return runs;
}

// A PDF's text layer maps each glyph of an embedded face back to one character: the lowest
// code point the face draws with that glyph. The CJK faces of Noto draw the Kangxi radicals
// (U+2F00 on) with the very glyphs of their ideographs, so a printed "日" would read back as
// "⽇". Droid Sans Fallback has no radicals: where it is installed it draws the wide
// characters, at the same size, so that its full-width glyphs fill two columns.
PrintFaces PrintFacesFor(qreal points) {
    PrintFaces faces;
    faces.narrow = QFont(QStringLiteral("Noto Sans Mono CJK SC"));
    faces.narrow.setStyleHint(QFont::Monospace);
    faces.narrow.setPointSizeF(points);
    faces.wide = faces.narrow;
    const QString fallback = QStringLiteral("Droid Sans Fallback");
    if (QFontDatabase::hasFamily(fallback)) {
        faces.wide.setFamilies({fallback, faces.narrow.family()});
        faces.wide.setStyleHint(QFont::AnyStyle);
    }
    return faces;
}

void DrawPrintLine(QPainter& painter, const PrintFaces& faces, qreal cell, qreal y,
                   const QString& line) {
    for (const PrintRun& run : PrintRuns(line)) {
        painter.setFont(run.wide ? faces.wide : faces.narrow);
        painter.drawText(QPointF(run.column * cell, y), run.text);
    }
}

}  // namespace sondrel
