#include "app/ShellServices.h"

#include "core/appinfo/IAppInfo.h"
#include "core/log/GlobalLog.h"
#include "platform/AutostartEntry.h"
#include "platform/CrashReports.h"
#include "platform/HostPath.h"
#include "platform/InstanceLock.h"
#include "platform/KnownFolders.h"

#include <sys/stat.h>

#include <filesystem>
#include <memory>
#include <mutex>

namespace VMRAppCommon {

namespace {

std::mutex& ShellLockMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::unique_ptr<DVPlatform::InstanceLock>& ShellLockSlot()
{
    static std::unique_ptr<DVPlatform::InstanceLock> slot;
    return slot;
}

}  // namespace

std::string PrepareDataFolder()
{
    const auto info = GetAppInfo();
    if (!info)
        return {};
    const std::string folder = DVPlatform::ToHostPath(info->GetAppDataFolder());
    std::error_code ec;
    const bool created = std::filesystem::create_directories(folder, ec);
    if (created)
        chmod(folder.c_str(), 0700);
    return folder;
}

bool InstallTopLevelExceptionFilter(const std::string& hostDataFolder)
{
    return DVPlatform::InstallCrashReporter(std::filesystem::path(hostDataFolder) / "CrashReports");
}

void ConfigureAutoStart()
{
    const std::filesystem::path program = DVPlatform::CurrentProgramPath();
    if (program.empty()) {
        DV_LOG(DraveneCommon::LogError, "%s ERROR: ConfigureAutoStart : GetModuleFileName failed with error %d\n\n", errno);
        return;
    }
    const auto info = GetAppInfo();
    std::string error;
    if (!DVPlatform::WriteAutostartEntry(DVPlatform::AutostartFolder(), "VMRSoloApp",
                                         info ? info->GetProductName() : "Velmoor", program, error)) {
        DV_LOG(DraveneCommon::LogError,
               "%s ERROR: ConfigureAutoStart : DVWinRegUtilities::RegSaveData failed to configure auto start\n");
    }
}

InstanceLockResult TakeInstanceLock(const std::string& hostDataFolder)
{
    std::lock_guard<std::mutex> guard(ShellLockMutex());
    auto& slot = ShellLockSlot();
    if (slot && slot->IsHeld())
        return InstanceLockResult::Owned;
    auto lock = std::make_unique<DVPlatform::InstanceLock>();
    if (lock->Take(std::filesystem::path(hostDataFolder) / "InstanceLock.lock") ==
        DVPlatform::InstanceLock::Result::HeldElsewhere)
        return InstanceLockResult::AlreadyRunning;
    slot = std::move(lock);
    return InstanceLockResult::Owned;
}

void ReleaseInstanceLock()
{
    std::unique_ptr<DVPlatform::InstanceLock> lock;
    {
        std::lock_guard<std::mutex> guard(ShellLockMutex());
        lock = std::move(ShellLockSlot());
    }
    if (lock)
        lock->Release();
}

bool HoldsInstanceLock()
{
    std::lock_guard<std::mutex> guard(ShellLockMutex());
    return ShellLockSlot() && ShellLockSlot()->IsHeld();
}

}  // namespace VMRAppCommon
