#pragma once

#include <QString>
#include <memory>

#include "watch/target_watch.h"

class QDBusConnection;

namespace sondrel {

// Shows alert events as desktop notifications: one Notify call to
// org.freedesktop.Notifications per event, never waited for. Without the bus there are none,
// said once on stderr.
class DesktopNotifier {
  public:
    // On the session bus, or on the bus at `busAddress` when one is given.
    explicit DesktopNotifier(const QString& busAddress = {});
    ~DesktopNotifier();

    void notify(const AlertEvent& event);
    bool connected() const;

  private:
    std::unique_ptr<QDBusConnection> bus_;
    QString connectionName_;  // of a bus of our own, closed with the notifier
    bool told_ = false;
};

}  // namespace sondrel
