// One directory of iCalendar files as a calendar folder or, with the tasks flag, a tasks folder.
// Read: every event of every ".ics" file is an item (with its recurrence exceptions and the time
// zones it names); a tasks folder gives one task item per file. Written: one calendar per item,
// or one calendar per folder that stays open between AddAsset and NotifyContentUpdated. Every
// calendar written carries a VTIMEZONE for each zone its events name (once per file).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "sources/vcard-ical/FileAssetFolderBase.h"

namespace DraveneMIMEEngineCommon {

class ICSAssetFolder : public FileAssetFolderBase {
public:
    ICSAssetFolder(const std::u16string& path, std::weak_ptr<IAssetStore> store, std::weak_ptr<AssetFolderBase> parent,
                   bool topLevel, bool singleFile, bool tasks, const std::u16string& name = u"");

    // Events into calendar folders, tasks into tasks folders: 0 written, 1 neither an event nor a
    // task (the log says so), 3 not written (also an item of the other kind), 6 the converter
    // answered 4. Only a whole calendar (or, in single-file mode, a whole item) reaches the file.
    AssetCopyResult UpdateAsset(std::shared_ptr<IAsset> asset, ProgressPtr progress, CancelPtr cancel,
                                LoggerPtr logger, const std::string& sourceId) override;
    // Single-file mode: creates the folder's calendar file with its opening lines, or reopens an
    // existing one by cutting its closing line (only when the file ends exactly in it).
    bool AddAsset(std::shared_ptr<IAsset> asset, ProgressPtr progress, CancelPtr cancel, LoggerPtr logger) override;
    // Single-file mode: closes the folder's calendar; then the content-update notification.
    void NotifyContentUpdated(std::shared_ptr<IAsset> asset, ProgressPtr progress, CancelPtr cancel,
                              LoggerPtr logger) override;
    // Single-file mode: the folder's name + ".ics"; otherwise the item's source path, "_", the
    // item count + 1 and ".ics".
    std::u16string MapFileName(const std::shared_ptr<IAsset>& asset) override;

    bool IsSingleFile() const { return singleFile_; }
    bool IsTasksFolder() const { return tasks_; }

    static constexpr const char* kCalendarBegin =
        "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Orvane//Velmoor//EN\r\n";
    static constexpr const char* kCalendarEnd = "END:VCALENDAR\r\n";

protected:
    std::shared_ptr<IAssetIterator> MakeIterator(ProgressPtr progress, CancelPtr cancel, LoggerPtr logger) override;
    std::shared_ptr<FileAssetFolderBase> MakeSubFolder(const std::u16string& path, const std::u16string& name) override;

private:
    bool singleFile_;
    bool tasks_;
    // Single-file mode: the TZIDs the open file defines, read again whenever the file is reopened.
    std::vector<std::string> fileZones_;
};

}  // namespace DraveneMIMEEngineCommon
