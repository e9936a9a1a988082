#include "sources/vcard-ical/ICSAssetFolderIterator.h"

#include <stdexcept>

#include "assets/cards/CardFileText.h"
#include "assets/cards/CardTextEncoding.h"
#include "assets/cards/ICSCalendarEventAsset.h"
#include "assets/cards/ICSEventSplitter.h"
#include "core/log/GlobalLog.h"
#include "platform/HostPath.h"
#include "sources/vcard-ical/ICSTaskAsset.h"

namespace DraveneMIMEEngineCommon {

ICSAssetFolderIterator::ICSAssetFolderIterator(ProgressPtr progress, CancelPtr cancel, LoggerPtr logger,
                                               std::shared_ptr<FileAssetFolderBase> folder, bool tasks)
    : FileAssetFolderIteratorBase(std::move(progress), std::move(cancel), std::move(logger), std::move(folder),
                                  tasks ? AssetTypeTask : AssetTypeCalendarEvent),
      tasks_(tasks)
{
}

size_t ICSAssetFolderIterator::OpenFile(const std::u16string& path)
{
    if (tasks_)
        return 1;
    std::string bytes;
    if (!ReadCardFile(path, bytes)) {
        unreadable_ = true;
        return 1;
    }
    try {
        // Only text behind a byte-order mark needs a decoded copy; a large UTF-8 file is indexed
        // where it was read.
        const bool marked = bytes.rfind("\xEF\xBB\xBF", 0) == 0 || bytes.rfind("\xFF\xFE", 0) == 0 ||
                            bytes.rfind("\xFE\xFF", 0) == 0;
        if (marked)
            bytes = DecodeCardText(bytes);
        events_ = std::make_unique<ICSEventIndex>(std::move(bytes));
    } catch (const std::exception& error) {
        DV_LOG(DraveneCommon::LogError, "%s ERROR: ICSAssetFolderIterator::OpenFile - %s: %s\n", error.what(),
               DVPlatform::ToHostPath(path).c_str());
        unreadable_ = true;
        return 1;
    }
    // A file of tasks or journal entries only is read and gives no item here: the run's log
    // says so, else the file would vanish from a conversion that counted it.
    if (events_->GetCount() == 0) {
        DV_LOG(DraveneCommon::LogError, "%s ERROR: ICSAssetFolderIterator::OpenFile - no event in the file: %s\n",
               DVPlatform::ToHostPath(path).c_str());
        if (logger_)
            logger_->Log(u"[Warning] The calendar file holds no event (VEVENT) and gives no item: " +
                             DVPlatform::ToUserPath(path),
                         true, true);
    }
    return events_->GetCount();
}

void ICSAssetFolderIterator::CloseFile()
{
    events_.reset();
    unreadable_ = false;
}

std::shared_ptr<IAssetQueryResult> ICSAssetFolderIterator::MakeResult(const std::u16string& path, size_t index)
{
    if (tasks_)
        return FoundIfRead(std::make_shared<ICSTaskAsset>(path, 1));
    if (unreadable_ || !events_ || index >= events_->GetCount())
        return Unreadable();
    const std::string text = events_->GetText(index);
    return Found(
        std::make_shared<ICSCalendarEventAsset>(std::make_shared<std::vector<uint8_t>>(text.begin(), text.end()), path));
}

}  // namespace DraveneMIMEEngineCommon
