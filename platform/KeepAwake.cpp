/*
 * Keeps the system awake by holding a descriptor obtained from logind over the system bus. One
 * object, shared by the whole process, owns that descriptor, and a mutex makes requests from
 * several threads take turns. Requests are a state and not a count: a single withdrawal ends the
 * inhibitor however many times it was asked for.
 */
#include "platform/KeepAwake.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusUnixFileDescriptor>

#include <mutex>
#include <unistd.h>

namespace DVPlatform {

namespace {

// logind keeps the system from sleeping for as long as the descriptor it hands out stays open.
class LogindKeepAwake : public IKeepAwakeHost {
public:
    ~LogindKeepAwake() override { Release(); }

    bool SetSystemRequired(bool required) override
    {
        std::lock_guard<std::mutex> hold(lock_);
        if (!required) {
            Release();
            return true;
        }
        if (inhibitor_ >= 0)
            return true;
        QDBusConnection bus = QDBusConnection::systemBus();
        if (!bus.isConnected())
            return false;
        QDBusMessage call = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
            QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("Inhibit"));
        call << QStringLiteral("sleep:idle") << QStringLiteral("Velmoor")
             << QStringLiteral("A backup or copy is running") << QStringLiteral("block");
        // The call waits for its reply with the mutex held, so a second caller cannot take out
        // another inhibitor meanwhile.
        QDBusReply<QDBusUnixFileDescriptor> reply = bus.call(call);
        if (!reply.isValid() || !reply.value().isValid())
            return false;
        // The reply's descriptor closes with the reply; keep a duplicate of our own.
        inhibitor_ = dup(reply.value().fileDescriptor());
        // A failed dup leaves -1, the same value as no inhibitor, so a later request tries again.
        return inhibitor_ >= 0;
    }

private:
    void Release()
    {
        if (inhibitor_ >= 0) {
            close(inhibitor_);
            inhibitor_ = -1;
        }
    }

    std::mutex lock_;
    int inhibitor_ = -1;
};

}  // namespace

std::shared_ptr<IKeepAwakeHost> SystemKeepAwakeHost()
{
    static std::shared_ptr<IKeepAwakeHost> host = std::make_shared<LogindKeepAwake>();
    return host;
}

}  // namespace DVPlatform
