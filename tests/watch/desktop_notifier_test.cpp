/*
 * Checks that DesktopNotifier turns each alert event into one Notify call on a notification
 * service. SetUp launches a private dbus-daemon, reads its address and registers FakeNotifications
 * under the standard notifications path and service name on its own connection. Each test then
 * points a notifier at that address, and TearDown drops the connection and ends the daemon. A
 * second test checks that an unreachable bus address leaves the notifier unconnected and that
 * notify still returns.
 */
#include <gtest/gtest.h>

#include <QProcess>
#include <QStandardPaths>
#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusMessage>
#include <QtDBus/QDBusVirtualObject>

#include "support/spin.h"
#include "watch/desktop_notifier.h"

namespace sondrel {
namespace {

// A notification server of the test: records every call it gets and answers Notify with an id.
class FakeNotifications final : public QDBusVirtualObject {
  public:
    // Every message is recorded and answered; the reply's uint32 is the call count, so the first
    // Notify gets id 1 and the second id 2.
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        calls.append(message);
        connection.send(message.createReply(QVariant::fromValue(quint32(calls.size()))));
        return true;
    }
    // No introspection data is offered; calls are accepted by path alone.
    QString introspect(const QString&) const override { return {}; }
    QList<QDBusMessage> calls;
};

// A session bus of the test's own, so that no desktop of the machine sees a notification.
class DesktopNotifierTest : public ::testing::Test {
  protected:
    void SetUp() override {
        const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        // Without the daemon the test is skipped, not failed.
        if (daemon.isEmpty())
            GTEST_SKIP() << "dbus-daemon is not installed (Debian package dbus-daemon)";
        // --nofork keeps the daemon as this child process so terminate reaches it;
        // --print-address=1 writes its address on standard output as one line.
        bus_.start(daemon, {"--session", "--nofork", "--print-address=1"});
        ASSERT_TRUE(bus_.waitForStarted());
        // If no address line arrives, the daemon's error output is printed with the failure.
        ASSERT_TRUE(testing::spinUntil([this] { return bus_.canReadLine(); }))
            << bus_.readAllStandardError().toStdString();
        address_ = QString::fromUtf8(bus_.readLine()).trimmed();
        // This named connection is the one TearDown disconnects; registering the service name
        // makes Notify calls to it arrive at fake_.
        server_ = QDBusConnection::connectToBus(address_, QStringLiteral("fake-notifications"));
        ASSERT_TRUE(server_.isConnected());
        ASSERT_TRUE(server_.registerVirtualObject(QStringLiteral("/org/freedesktop/Notifications"),
                                                  &fake_));
        ASSERT_TRUE(server_.registerService(QStringLiteral("org.freedesktop.Notifications")));
    }
    void TearDown() override {
        QDBusConnection::disconnectFromBus(QStringLiteral("fake-notifications"));
        if (bus_.state() != QProcess::NotRunning) {
            bus_.terminate();
            bus_.waitForFinished(3000);
        }
    }

    QProcess bus_;
    QString address_;
    // Holds an empty-named connection until SetUp replaces it.
    QDBusConnection server_{QString()};
    FakeNotifications fake_;
};

TEST_F(DesktopNotifierTest, EachEventIsOneNotifyCall) {
    DesktopNotifier notifier(address_);
    ASSERT_TRUE(notifier.connected());
    // A raised event with value 3, then the same event cleared with value 0; the expected bodies
    // below show both.
    AlertEvent event{true, "down:3", "127.0.0.1", "ALoop", QDateTime::currentDateTime(), 3};
    notifier.notify(event);
    event.raised = false;
    event.value = 0;
    notifier.notify(event);
    // Calls arrive asynchronously, so the test spins until two are recorded.
    ASSERT_TRUE(testing::spinUntil([this] { return fake_.calls.size() == 2; }));

    const char* const summaries[] = {"Sondrel 告警", "Sondrel 恢复"};
    const char* const bodies[] = {"告警 ALoop 127.0.0.1 down:3 (3)",
                                  "恢复 ALoop 127.0.0.1 down:3 (0)"};
    for (int i = 0; i < 2; ++i) {
        const QDBusMessage& call = fake_.calls[i];
        EXPECT_EQ(call.interface(), "org.freedesktop.Notifications");
        EXPECT_EQ(call.member(), "Notify");
        const QList<QVariant> args = call.arguments();
        // Notify takes eight arguments: index 0 is the app name, 3 the summary, 4 the body and 7
        // the expiry timeout, where -1 leaves it to the server.
        ASSERT_EQ(args.size(), 8);
        EXPECT_EQ(args[0].toString(), "Sondrel");
        EXPECT_EQ(args[3].toString(), QString::fromUtf8(summaries[i]));
        EXPECT_EQ(args[4].toString(), QString::fromUtf8(bodies[i]));
        EXPECT_EQ(args[7].toInt(), -1);
    }
}

// Without a bus nothing is sent and nothing fails.
TEST(DesktopNotifierWithoutBus, NotifiesNothing) {
    // No bus listens at this path, so connecting fails.
    DesktopNotifier notifier(QStringLiteral("unix:path=/nonexistent/bus"));
    EXPECT_FALSE(notifier.connected());
    // The event has an empty name; the test passes if notify returns with no bus to send to.
    notifier.notify({true, "down:3", "127.0.0.1", {}, QDateTime::currentDateTime(), 3});
}

}  // namespace
}  // namespace sondrel
