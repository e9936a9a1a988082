#include "sources/vcard-ical/ICSAssetFolder.h"

#include <sstream>

#include "assets/cards/CardFileText.h"
#include "sources/vcard-ical/CardFolderFiles.h"
#include "sources/vcard-ical/ICSAssetFolderIterator.h"

namespace DraveneMIMEEngineCommon {

ICSAssetFolder::ICSAssetFolder(const std::u16string& path, std::weak_ptr<IAssetStore> store,
                               std::weak_ptr<AssetFolderBase> parent, bool topLevel, bool singleFile, bool tasks,
                               const std::u16string& name)
    : FileAssetFolderBase(path, std::move(store), std::move(parent), topLevel, name, u".ics",
                          tasks ? FolderTypeTasks : FolderTypeCalendar, tasks ? FolderTypeTasks : FolderTypeCalendar),
      singleFile_(singleFile), tasks_(tasks)
{
}

std::shared_ptr<IAssetIterator> ICSAssetFolder::MakeIterator(ProgressPtr progress, CancelPtr cancel, LoggerPtr logger)
{
    auto self = std::static_pointer_cast<FileAssetFolderBase>(shared_from_this());
    return std::make_shared<ICSAssetFolderIterator>(std::move(progress), std::move(cancel), std::move(logger), std::move(self), GetFolderType() == FolderTypeTasks);
}

std::u16string ICSAssetFolder::MapFileName(const std::shared_ptr<IAsset>& asset)
{
    if (singleFile_)
        return CardFolderFiles::SafeFileName(FileNameOfPath(path), u".ics");
    return CardFolderFiles::SafeFileName(asset->GetSourcePath(),
                                         u"_" + CardFolderFiles::Decimal(GetAssetCount() + 1) + u".ics");
}

AssetCopyResult ICSAssetFolder::UpdateAsset(std::shared_ptr<IAsset> asset, ProgressPtr, CancelPtr cancel,
                                            LoggerPtr logger, const std::string&)
{
    const int kind = asset ? asset->GetAssetType() : 0;
    if (RefuseKind(asset, kind == AssetTypeCalendarEvent || kind == AssetTypeTask,
                   u"[Error] Can not copy following item as it is not a calendar event type:\n", logger))
        return AssetCopyResult(1, {});
    if (!asset)
        return AssetCopyResult(3, {});
    // Tasks go only into tasks folders and events only into calendar folders.
    std::ostringstream text;
    int converted = 2;
    if (tasks_) {
        auto task = std::dynamic_pointer_cast<ITaskAsset>(asset);
        if (!task || asset->GetAssetType() != AssetTypeTask)
            return AssetCopyResult(3, {});
        converted = task->ConvertToICS(text, 0, false, cancel, logger);
    } else {
        auto event = std::dynamic_pointer_cast<ICalendarEventAsset>(asset);
        if (!event || asset->GetAssetType() != AssetTypeCalendarEvent)
            return AssetCopyResult(3, {});
        converted = event->ConvertToICS(text, 0, false, cancel, logger);
    }
    if (converted != 0)
        return AssetCopyResult(converted == 4 ? 6 : 3, {});
    // Converted in memory first: only a whole item reaches the file.
    std::string bytes;
    if (!singleFile_)
        bytes = kCalendarBegin;
    bytes += text.view();
    if (!singleFile_)
        bytes += kCalendarEnd;
    if (!CardFolderFiles::AppendToFile(CardFolderFiles::Join(path, MapFileName(asset)), bytes))
        return AssetCopyResult(3, {});
    CountWrittenItem();
    return AssetCopyResult(0, {});
}

bool ICSAssetFolder::AddAsset(std::shared_ptr<IAsset> asset, ProgressPtr progress, CancelPtr cancel, LoggerPtr logger)
{
    if (!FileAssetFolderBase::AddAsset(std::move(asset), std::move(progress), std::move(cancel), std::move(logger)))
        return false;
    if (!singleFile_)
        return true;
    const std::u16string file = SingleFilePath(u".ics");
    // A new (or empty) file opens its calendar. A calendar closed by an earlier batch is reopened
    // by cutting its closing line, in any folder; a file that does not end in exactly that line
    // is continued as it stands, never cut blindly.
    if (!CardFolderFiles::Exists(file) || CardFolderFiles::FileSize(file) == 0)
        CardFolderFiles::AppendToFile(file, kCalendarBegin);
    else
        CardFolderFiles::CutTail(file, kCalendarEnd);
    return true;
}

void ICSAssetFolder::NotifyContentUpdated(std::shared_ptr<IAsset> asset, ProgressPtr progress, CancelPtr cancel,
                                          LoggerPtr logger)
{
    if (singleFile_)
        CardFolderFiles::AppendToFile(SingleFilePath(u".ics"), kCalendarEnd);
    FileAssetFolderBase::NotifyContentUpdated(std::move(asset), std::move(progress), std::move(cancel),
                                              std::move(logger));
}

std::shared_ptr<FileAssetFolderBase> ICSAssetFolder::MakeSubFolder(const std::u16string& childPath,
                                                                   const std::u16string& childName)
{
    auto self = std::static_pointer_cast<AssetFolderBase>(shared_from_this());
    return std::make_shared<ICSAssetFolder>(childPath, GetStore(), self, false, singleFile_, tasks_, childName);
}

}  // namespace DraveneMIMEEngineCommon
