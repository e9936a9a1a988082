/*
 * Answers whether dark colours are wanted, from an environment variable or else from the desktop
 * portal over D-Bus. Each failure on the portal path yields 0, which DesktopPrefersDark treats as
 * not dark, so callers never see an error. Nothing is cached: a call may block for the D-Bus
 * exchange.
 */
#include "platform/DesktopColorScheme.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QVariant>

#include <cstdlib>
#include <cstring>

namespace DVPlatform {

namespace {

// Bounds the wait for the Read reply, during which the calling thread is blocked.
constexpr int kPortalTimeoutMs = 500;

uint32_t PortalColorScheme()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return 0;
    const QString service = QStringLiteral("org.freedesktop.portal.Desktop");
    // Only a running portal: starting one on demand could keep the caller waiting.
    if (!bus.interface() || !bus.interface()->isServiceRegistered(service).value())
        return 0;
    QDBusMessage call = QDBusMessage::createMethodCall(service, QStringLiteral("/org/freedesktop/portal/desktop"),
                                                       QStringLiteral("org.freedesktop.portal.Settings"),
                                                       QStringLiteral("Read"));
    call << QStringLiteral("org.freedesktop.appearance") << QStringLiteral("color-scheme");
    const QDBusMessage reply = bus.call(call, QDBus::Block, kPortalTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return 0;
    // The value arrives as a variant, which older portals wrap in a second variant.
    QVariant value = reply.arguments().first();
    // Unwraps at most two layers and stops early at a plain value, so both reply forms end in the
    // same number.
    for (int depth = 0; depth < 2 && value.canConvert<QDBusVariant>(); ++depth)
        value = value.value<QDBusVariant>().variant();
    bool ok = false;
    const uint32_t scheme = value.toUInt(&ok);
    return ok ? scheme : 0;
}

}  // namespace

bool DesktopPrefersDark()
{
    // A value of 1 means dark and any other text means not dark, both without touching D-Bus. An
    // empty value counts as unset.
    if (const char* forced = std::getenv("VELMOOR_DARK_MODE"); forced && *forced)
        return std::strcmp(forced, "1") == 0;
    return PortalColorScheme() == 1;
}

}  // namespace DVPlatform
