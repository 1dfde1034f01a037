#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

class QWidget;

namespace sondrel {

// Where a window of `frameSize` goes on a screen whose free area is `available`: centred
// horizontally, its top at half the free height minus 100 twips (never above the free area).
QPoint CentredTopLeft(const QRect& available, const QSize& frameSize);

// Moves a top-level window there on its screen; does nothing when it is already there.
void PlaceCentred(QWidget* window);

// Keeps a top-level window of fixed size out of the maximised and full-screen states under
// Wayland, where the title bar that Qt draws offers a maximise button whatever the window's
// flags say, and the compositor may ask for either state: the window goes back to the normal
// state at once, at its own size. A state the compositor gives every new window (a kiosk
// shell) is left as it is. Elsewhere the window manager honours the flags; nothing is done.
void KeepNormalState(QWidget* window);

}  // namespace sondrel
