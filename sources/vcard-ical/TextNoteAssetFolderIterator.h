// Walks the note files of one text-note folder: one TextNoteAsset per file.
#pragma once

#include "sources/vcard-ical/FileAssetFolderIteratorBase.h"

namespace DraveneMIMEEngineCommon {

class TextNoteAssetFolderIterator : public FileAssetFolderIteratorBase {
public:
    TextNoteAssetFolderIterator(ProgressPtr progress, CancelPtr cancel, LoggerPtr logger,
                                std::shared_ptr<FileAssetFolderBase> folder);

protected:
    std::shared_ptr<IAssetQueryResult> MakeResult(const std::u16string& path, size_t index) override;
};

}  // namespace DraveneMIMEEngineCommon
