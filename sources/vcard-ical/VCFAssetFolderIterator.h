// Walks the contact files of one vCard folder: one VCFContactAsset per file.
#pragma once

#include "sources/vcard-ical/FileAssetFolderIteratorBase.h"

namespace DraveneMIMEEngineCommon {

class VCFAssetFolderIterator : public FileAssetFolderIteratorBase {
public:
    VCFAssetFolderIterator(ProgressPtr progress, CancelPtr cancel, LoggerPtr logger,
                           std::shared_ptr<FileAssetFolderBase> folder);

protected:
    std::shared_ptr<IAssetQueryResult> MakeResult(const std::u16string& path, size_t index) override;
};

}  // namespace DraveneMIMEEngineCommon
