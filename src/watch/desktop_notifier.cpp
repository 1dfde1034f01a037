/*
 * Sends each alert event as a Notify method call on D-Bus, either on the session bus or on a
 * private connection opened to a given address under a name unique to the notifier. The message is
 * sent without waiting for a reply. When the bus is not connected, one line goes to stderr the
 * first time and events are skipped.
 */
#include "watch/desktop_notifier.h"

#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusMessage>

#include <QUuid>
#include <QVariantMap>
#include <cstdio>

namespace sondrel {

namespace {

const QString Service = QStringLiteral("org.freedesktop.Notifications");
const QString Path = QStringLiteral("/org/freedesktop/Notifications");
constexpr qint32 ServerTimeout = -1;  // as the notification server chooses

}  // namespace

DesktopNotifier::DesktopNotifier(const QString& busAddress) {
    if (busAddress.isEmpty()) {
        bus_ = std::make_unique<QDBusConnection>(QDBusConnection::sessionBus());
        return;
    }
    // A fresh name keeps each notifier's private connection apart from any other.
    connectionName_ = QStringLiteral("sondrel-notifier-") + QUuid::createUuid().toString();
    bus_ = std::make_unique<QDBusConnection>(
        QDBusConnection::connectToBus(busAddress, connectionName_));
}

DesktopNotifier::~DesktopNotifier() {
    // The connection object is released before the named connection is closed.
    bus_.reset();
    if (!connectionName_.isEmpty())
        QDBusConnection::disconnectFromBus(connectionName_);
}

bool DesktopNotifier::connected() const {
    return bus_->isConnected();
}

void DesktopNotifier::notify(const AlertEvent& event) {
    if (!bus_->isConnected()) {
        // told_ keeps the stderr line to one for the notifier's life.
        if (!told_)
            std::fputs("sondrel: no D-Bus session bus: alerts show no desktop notifications\n",
                       stderr);
        told_ = true;
        return;
    }
    QDBusMessage call =
        QDBusMessage::createMethodCall(Service, Path, Service, QStringLiteral("Notify"));
    const QString summary =
        event.raised ? QStringLiteral("Sondrel 告警") : QStringLiteral("Sondrel 恢复");
    QVariantMap hints;
    // Urgency 2 (critical) for a raised alert and 1 (normal) for a cleared one, as the
    // notification spec numbers them.
    hints.insert(QStringLiteral("urgency"), QVariant::fromValue(uchar(event.raised ? 2 : 1)));
    // In Notify's order: application name, 0 to replace no earlier notification, no icon, summary,
    // body, no actions, hints, and the server's choice of timeout.
    call << QStringLiteral("Sondrel") << quint32(0) << QString() << summary << event.lineText()
         << QStringList() << hints << ServerTimeout;
    // Sent without waiting for the answer: a missing server's error reaches no one.
    bus_->send(call);
}

}  // namespace sondrel
