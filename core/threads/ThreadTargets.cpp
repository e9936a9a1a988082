/*
 * Holds the two target objects as atomic pointers, so one thread can set them while others read;
 * both are null until set, and neither is owned here.
 */
#include "core/threads/ThreadTargets.h"

#include <atomic>

namespace DraveneCommon {

namespace {
std::atomic<QObject*> gMainThreadObject{nullptr};
std::atomic<QObject*> gNotificationThreadObject{nullptr};
}  // namespace

void SetMainThreadObject(QObject* object)
{
    gMainThreadObject.store(object);
}

QObject* GetMainThreadObject()
{
    return gMainThreadObject.load();
}

void SetNotificationThreadObject(QObject* object)
{
    gNotificationThreadObject.store(object);
}

QObject* GetNotificationThreadObject()
{
    return gNotificationThreadObject.load();
}

}  // namespace DraveneCommon
