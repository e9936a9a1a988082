#include "sources/vcard-ical/ICSAssetFolder.h"

#include <fstream>
#include <sstream>

#include "assets/cards/CardFileText.h"
#include "core/time/VTimeZoneWriter.h"
#include "platform/HostPath.h"
#include "sources/vcard-ical/CardFolderFiles.h"
#include "sources/vcard-ical/ICSAssetFolderIterator.h"

namespace DraveneMIMEEngineCommon {

namespace {

bool StartsWithTzid(const std::string& line)
{
    return line.size() > 4 && (line[0] == 'T' || line[0] == 't') && (line[1] == 'Z' || line[1] == 'z') &&
           (line[2] == 'I' || line[2] == 'i') && (line[3] == 'D' || line[3] == 'd') && (line[4] == ':' || line[4] == ';');
}

// The TZIDs that a calendar file defines, read line by line: the file may be large, and only its
// TZID lines matter. Longer lines than any zone name are not collected.
std::vector<std::string> DefinedZonesOfFile(const std::u16string& path)
{
    constexpr size_t kLongestLine = 4096;
    std::vector<std::string> defined;
    std::ifstream file(DVPlatform::ToHostPath(path), std::ios::binary);
    std::string piece, line;
    bool tzidLine = false;
    auto finish = [&] {
        if (tzidLine)
            Utilities::UsedTimeZoneIds(line, &defined);
        line.clear();
        tzidLine = false;
    };
    while (std::getline(file, piece)) {
        if (!piece.empty() && piece.back() == '\r')
            piece.pop_back();
        const bool continuation = !piece.empty() && (piece[0] == ' ' || piece[0] == '\t');
        if (!continuation) {
            finish();
            tzidLine = StartsWithTzid(piece);
            if (tzidLine)
                line = piece;
        } else if (tzidLine) {
            line.append(piece, 1);
        }
        if (line.size() > kLongestLine) {
            line.clear();
            tzidLine = false;
        }
    }
    finish();
    return defined;
}

}  // namespace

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
    // Converted in memory first: only a whole item reaches the file. A reader that does not know
    // a zone by its name would shift every time in it, so each zone the item names comes with
    // its definition (in one-file mode, once per file: a zone of the item's own that the file
    // defines already is not defined again).
    std::vector<std::string> fileZones = singleFile_ ? fileZones_ : std::vector<std::string>();
    const std::string item =
        Utilities::AddMissingVTimeZones(Utilities::WithoutVTimeZones(std::string(text.view()), fileZones), fileZones);
    std::string bytes;
    if (!singleFile_)
        bytes = kCalendarBegin;
    bytes += item;
    if (!singleFile_)
        bytes += kCalendarEnd;
    if (!CardFolderFiles::AppendToFile(CardFolderFiles::Join(path, MapFileName(asset)), bytes))
        return AssetCopyResult(3, {});
    if (singleFile_) {
        Utilities::UsedTimeZoneIds(item, &fileZones);
        fileZones_ = std::move(fileZones);
    }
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
    if (!CardFolderFiles::Exists(file) || CardFolderFiles::FileSize(file) == 0) {
        CardFolderFiles::AppendToFile(file, kCalendarBegin);
        fileZones_.clear();
    } else {
        CardFolderFiles::CutTail(file, kCalendarEnd);
        fileZones_ = DefinedZonesOfFile(file);
    }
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
