/*
 * Sends one notification to the session's notification service and waits for its answer. It
 * returns false without sending when there is no session bus or no such service is running, so a
 * caller can fall back to something else.
 */
#include "platform/DesktopNotifications.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QStringList>
#include <QVariantMap>

namespace DVPlatform {

namespace {
// Limits the wait for the reply, unlike timeoutMs, which tells the service how long to show the
// notification.
constexpr int kNotifyCallTimeoutMs = 1000;
}  // namespace

bool SendDesktopNotification(const std::string& appName, const std::string& title, const std::string& body,
                             int timeoutMs)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    const QString service = QStringLiteral("org.freedesktop.Notifications");
    if (!bus.isConnected() || !bus.interface() || !bus.interface()->isServiceRegistered(service).value())
        return false;
    QDBusMessage call = QDBusMessage::createMethodCall(service, QStringLiteral("/org/freedesktop/Notifications"),
                                                       service, QStringLiteral("Notify"));
    // Order and types must match the Notify signature, since Qt derives the D-Bus types from them:
    // 0 has to be unsigned, and as the id to replace it asks for a new notification.
    call << QString::fromStdString(appName) << 0u << QStringLiteral("dialog-information")
         << QString::fromStdString(title) << QString::fromStdString(body) << QStringList() << QVariantMap()
         << timeoutMs;
    const QDBusMessage reply = bus.call(call, QDBus::Block, kNotifyCallTimeoutMs);
    return reply.type() == QDBusMessage::ReplyMessage;
}

}  // namespace DVPlatform
