#include "ui/framework/AppInstance.h"

#include <atomic>

namespace VMRAppCommon {

namespace {
std::atomic<QObject*> appObject{nullptr};
}

QObject* GetAppObject()
{
    return appObject.load();
}

void SetAppObject(QObject* application)
{
    appObject.store(application);
}

}  // namespace VMRAppCommon
