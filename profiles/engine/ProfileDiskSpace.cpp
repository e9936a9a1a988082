#include "profiles/engine/ProfileDiskSpace.h"

#include <filesystem>
#include <mutex>
#include <system_error>

#include "core/log/Logger.h"
#include "core/text/StringConversions.h"
#include "platform/HostPath.h"

namespace VMRAppCommon {

namespace {

std::mutex& DiskSpaceQueryLock()
{
    static std::mutex lock;
    return lock;
}

DiskSpaceQuery& DiskSpaceQuerySlot()
{
    static DiskSpaceQuery query;
    return query;
}

DiskSpaceAnswer SystemDiskSpace(const std::u16string& folder)
{
    DiskSpaceAnswer answer;
    std::error_code error;
    const auto space = std::filesystem::space(DVPlatform::ToHostPath(folder), error);
    if (error)
        answer.error = error.message();
    else
        answer.available = space.available;
    return answer;
}

std::u16string Asterisks()
{
    return std::u16string(80, u'*');
}

}  // namespace

void SetDiskSpaceQuery(DiskSpaceQuery query)
{
    std::lock_guard<std::mutex> hold(DiskSpaceQueryLock());
    DiskSpaceQuerySlot() = std::move(query);
}

int CheckDiskSpace(const std::u16string& folder, const std::shared_ptr<DraveneCommon::ILogger>& logger)
{
    DiskSpaceQuery query;
    {
        std::lock_guard<std::mutex> hold(DiskSpaceQueryLock());
        query = DiskSpaceQuerySlot();
    }
    const DiskSpaceAnswer answer = query ? query(folder) : SystemDiskSpace(folder);
    if (!answer.available) {
        if (logger)
            logger->Log(u"[Error] Unable to ensure adequate disk space - " +
                            DraveneStringUtilities::UTF8ToWide(answer.error),
                        true, true);
        return 0;
    }
    if (*answer.available < kMinimumFreeDiskSpace) {
        if (logger)
            logger->Log(u"\r\n\r\n" + Asterisks() +
                            u"\r\n[Error] You are running out of disk space on your system. Please free up some "
                            u"space by deleting or moving old unnecessary files.\r\nYou must not move active Velmoor "
                            u"archives (*.vlm) otherwise it will affect backup process. \r\nIf you ever wish to move "
                            u"your Velmoor archives (*.vlm) then you should do it as follows:\r\nOpen Backup Profile "
                            u"Settings -> Click Edit Storage Location Button -> Click on Update Storage Location "
                            u"Button and choose a new location to move it safely.\r\n" +
                            Asterisks() + u"\r\n",
                        true, true);
        return 2;
    }
    return 0;
}

}  // namespace VMRAppCommon
