/*
 * Gives a widget its text and background colours as one pair on the palette roles of a chosen
 * surface, and measures colours by sRGB relative luminance and contrast ratio. SetColourPair maps
 * the surface to its two roles through RolesOf and dims disabled text with Halfway.
 * ContrastingColour picks black or white through ContrastRatio, which rests on RelativeLuminance
 * and Linear.
 */
#include "common/ui/colour_pair.h"

#include <QPalette>
#include <QWidget>
#include <algorithm>
#include <cmath>

namespace sondrel {

namespace {

struct RolePair {
    QPalette::ColorRole text, background;
};

RolePair RolesOf(ColourSurface surface) {
    switch (surface) {
        case ColourSurface::Base:
            return {QPalette::Text, QPalette::Base};
        case ColourSurface::Button:
            return {QPalette::ButtonText, QPalette::Button};
        case ColourSurface::Window:
            break;
    }
    // Window breaks out of the switch to reach this return, which also serves any value the switch
    // does not name.
    return {QPalette::WindowText, QPalette::Window};
}

double Linear(int channel) {
    const double c = channel / 255.0;
    // Undoes the sRGB transfer curve: channel 128 gives c ≈ 0.502, above 0.04045, so ((0.502 +
    // 0.055) / 1.055)^2.4 ≈ 0.216.
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

QColor Halfway(const QColor& a, const QColor& b) {
    // Integer mean of each channel with alpha left opaque: white and black give (127, 127, 127).
    return QColor((a.red() + b.red()) / 2, (a.green() + b.green()) / 2, (a.blue() + b.blue()) / 2);
}

}  // namespace

void SetColourPair(QWidget* widget, ColourSurface surface, const QColor& text,
                   const QColor& background) {
    const RolePair roles = RolesOf(surface);
    QPalette palette = widget->palette();
    palette.setColor(roles.text, text);
    palette.setColor(roles.background, background);
    // setColor without a group sets every group, so this dimmed Disabled colour must come after
    // the line above or it would be overwritten.
    palette.setColor(QPalette::Disabled, roles.text, Halfway(text, background));
    // A closed drop-down box draws its text in the text colour, a button in the button text.
    if (surface == ColourSurface::Button) {
        palette.setColor(QPalette::Text, text);
        palette.setColor(QPalette::Disabled, QPalette::Text, Halfway(text, background));
    }
    widget->setPalette(palette);
    // Without auto-fill, a plain widget does not paint its Window role, so the background colour
    // would not show.
    if (surface == ColourSurface::Window)
        widget->setAutoFillBackground(true);
}

QColor ContrastingColour(const QColor& colour) {
    // Ties go to black. Mid grey (128, 128, 128) has luminance ≈ 0.216, so its ratio to black is ≈
    // 5.3 and to white ≈ 3.9, and black is chosen.
    return ContrastRatio(colour, Qt::black) >= ContrastRatio(colour, Qt::white) ? QColor(Qt::black)
                                                                                : QColor(Qt::white);
}

double RelativeLuminance(const QColor& colour) {
    return 0.2126 * Linear(colour.red()) + 0.7152 * Linear(colour.green()) +
           0.0722 * Linear(colour.blue());
}

double ContrastRatio(const QColor& first, const QColor& second) {
    const double a = RelativeLuminance(first);
    const double b = RelativeLuminance(second);
    // The 0.05 on each side keeps black finite: white on black gives 1.05 / 0.05 = 21, and any
    // colour on itself gives 1.
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

}  // namespace sondrel
