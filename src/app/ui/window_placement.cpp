#include "app/ui/window_placement.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include "common/ui/twips.h"

namespace sondrel {

namespace {

constexpr Qt::WindowStates Enlarged = Qt::WindowMaximized | Qt::WindowFullScreen;

// Why the window is hidden and shown rather than just set back to normal: once Qt has
// acknowledged a maximised configure (before the window hears of it), the compositor checks the
// next frame against the maximised size, and weston ends the client whose frame keeps the fixed
// size. Asking for the normal state then brings no configure to acknowledge, since the
// compositor still shows the window normal. A hidden window's surface goes, and the window
// shown again gets a new one, whose first configure is normal. A request from within the
// program (the maximise button of the title bar Qt draws is one) is met before its configure
// comes: the surface is gone before anything is acknowledged.
class NormalStateKeeper final : public QObject {
  public:
    explicit NormalStateKeeper(QWidget* window) : QObject(window), window_(window) {
        window->installEventFilter(this);
    }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == window_ && event->type() == QEvent::Show && !event->spontaneous()) {
            newSurface_ = true;
            watch(window_->windowHandle());
        } else if (watched != window_ && event->type() == QEvent::WindowStateChange &&
                   event->spontaneous()) {
            configured();
        }
        return QObject::eventFilter(watched, event);
    }

  private:
    void watch(QWindow* handle) {
        if (handle == watched_)
            return;
        watched_ = handle;
        handle->installEventFilter(this);
        // Later, as the title bar that asks may still be handling its click.
        connect(handle, &QWindow::windowStateChanged, this, &NormalStateKeeper::renew,
                Qt::QueuedConnection);
    }
    // Every configure of the compositor reaches the platform window, changed or not.
    void configured() {
        const bool enlarged = watched_->windowStates() & Enlarged;
        imposed_ = enlarged && (newSurface_ || imposed_);
        newSurface_ = false;
        renew();
    }
    void renew() {
        if (imposed_ || !window_->isVisible() || !(watched_->windowStates() & Enlarged))
            return;
        window_->hide();
        watched_->setWindowStates(watched_->windowStates() & ~Enlarged);
        window_->setWindowState(window_->windowState() & ~Enlarged);
        QTimer::singleShot(0, window_, [window = window_] { window->show(); });
    }

    QWidget* window_;
    QWindow* watched_ = nullptr;  // the platform window of `window_`
    bool newSurface_ = false;     // shown, its first configure still to come
    bool imposed_ = false;  // the compositor enlarged a new surface: its rule for every window
};

}  // namespace

QPoint CentredTopLeft(const QRect& available, const QSize& frameSize) {
    const int left = available.left() + (available.width() - frameSize.width()) / 2;
    const int top = available.top() + (available.height() - frameSize.height()) / 2 - Twips(100);
    return QPoint(left, qMax(top, available.top()));
}

void PlaceCentred(QWidget* window) {
    const QScreen* screen = window->screen();
    if (screen == nullptr)
        return;
    const QPoint wanted =
        CentredTopLeft(screen->availableGeometry(), window->frameGeometry().size());
    if (window->frameGeometry().topLeft() != wanted)
        window->move(wanted);
}

void KeepNormalState(QWidget* window) {
    if (QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
        new NormalStateKeeper(window);
}

}  // namespace sondrel
