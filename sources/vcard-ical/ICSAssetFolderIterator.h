// Walks the calendar files of one iCalendar folder. A calendar folder gives one calendar event
// item per event of each file: the event with its recurrence exceptions (same UID) and the time
// zones they name. A tasks folder gives one task item per file.
#pragma once

#include <memory>
#include <string>

#include "assets/cards/ICSEventSplitter.h"
#include "sources/vcard-ical/FileAssetFolderIteratorBase.h"

namespace DraveneMIMEEngineCommon {

class ICSAssetFolderIterator : public FileAssetFolderIteratorBase {
public:
    ICSAssetFolderIterator(ProgressPtr progress, CancelPtr cancel, LoggerPtr logger,
                           std::shared_ptr<FileAssetFolderBase> folder, bool tasks);

protected:
    size_t OpenFile(const std::u16string& path) override;
    std::shared_ptr<IAssetQueryResult> MakeResult(const std::u16string& path, size_t index) override;
    void CloseFile() override;

private:
    bool tasks_;
    // The events of the file last opened; each text is made when its item is asked for.
    std::unique_ptr<ICSEventIndex> events_;
    bool unreadable_ = false;
};

}  // namespace DraveneMIMEEngineCommon
