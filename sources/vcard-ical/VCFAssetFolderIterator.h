// Walks the contact files of one vCard folder: one VCFContactAsset per card of each file.
#pragma once

#include <string>
#include <vector>

#include "sources/vcard-ical/FileAssetFolderIteratorBase.h"

namespace DraveneMIMEEngineCommon {

class VCFAssetFolderIterator : public FileAssetFolderIteratorBase {
public:
    VCFAssetFolderIterator(ProgressPtr progress, CancelPtr cancel, LoggerPtr logger,
                           std::shared_ptr<FileAssetFolderBase> folder);

protected:
    size_t OpenFile(const std::u16string& path) override;
    std::shared_ptr<IAssetQueryResult> MakeResult(const std::u16string& path, size_t index) override;
    void CloseFile() override;
    std::u16string FailureText(const std::u16string& path) const override;

private:
    std::vector<std::string> cards_;
    bool unreadable_ = false;
};

}  // namespace DraveneMIMEEngineCommon
