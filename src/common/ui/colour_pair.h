#pragma once

#include <QColor>

class QWidget;

namespace sondrel {

// The side of a widget a colour is given to: the window behind a label, the base of a text
// box, or the face of a button or a closed drop-down box.
enum class ColourSurface { Window, Base, Button };

// Gives the widget `text` on `background` together, in every colour group, so that a colour
// of the program never meets a colour of the desktop theme: light theme text on a light
// colour of ours, or our dark text on a dark theme. Disabled text lies halfway to the
// background. A label's window is filled.
void SetColourPair(QWidget* widget, ColourSurface surface, const QColor& text,
                   const QColor& background);

// Black or white, whichever reads better against `colour`.
QColor ContrastingColour(const QColor& colour);

// Relative luminance of an sRGB colour, 0 for black to 1 for white, and the contrast ratio of
// two colours, 1 to 21, as the accessibility guidelines measure readability (4.5 for text).
double RelativeLuminance(const QColor& colour);
double ContrastRatio(const QColor& first, const QColor& second);

}  // namespace sondrel
