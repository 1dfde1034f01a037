#pragma once

#include <QPoint>
#include <QString>
#include <QStringList>

class QWidget;

namespace sondrel::testing {

// The X server of this test program: an Xvfb of its own on a display number the server picks,
// started before the application object so that the widgets live on it. Home and XDG folders
// of the run are temporary absolute folders of its own.
class XDisplay {
  public:
    // Starts the server and points DISPLAY, HOME and the XDG folders at this run's own; the
    // reason when it cannot (no Xvfb installed, no display came up), else empty.
    static QString start();
    static void stop();
    // Why the tests of this program skip; empty when the server runs.
    static QString skipReason();
    // ":N" of the running server.
    static QString name();
    static QString home();
};

// Runs xdotool on the test display and waits for it; false when it failed.
bool Xdotool(const QStringList& arguments);
// A real click of the left button at the middle of `widget`, through the X server, then the
// events that follow it are handled.
bool ClickThroughX(QWidget* widget);
bool ClickThroughX(const QPoint& global);
// Handles the events of the next `ms` milliseconds.
void HandleEventsFor(int ms);
// Waits, handling events, until `done` or `ms` milliseconds have passed.
template <typename Done>
bool HandleEventsUntil(Done done, int ms = 3000) {
    for (int waited = 0; waited < ms; waited += 20) {
        if (done())
            return true;
        HandleEventsFor(20);
    }
    return done();
}

}  // namespace sondrel::testing
