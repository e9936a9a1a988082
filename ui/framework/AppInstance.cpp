#include "ui/framework/AppInstance.h"

#include <atomic>

namespace VMRApp {

namespace {
std::atomic<QObject*> appInstanceObject{nullptr};
}

QObject* Instance()
{
    return appInstanceObject.load();
}

void SetInstance(QObject* application)
{
    appInstanceObject.store(application);
}

}  // namespace VMRApp
