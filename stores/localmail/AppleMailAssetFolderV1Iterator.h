// Walks the ".emlx" files of a V1 or V2 mailbox's message directories, directory by directory,
// each in the order the file system lists it. Every file is handed out as new; the profile
// engine skips what it backed up before.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "assets/AssetIterator.h"
#include "stores/localmail/LocalMailFiles.h"

namespace DraveneMIMEEngineCommon {

class AppleMailAssetFolderV1;

class AppleMailAssetFolderV1Iterator : public IAssetIterator {
public:
    AppleMailAssetFolderV1Iterator(ProgressPtr progress, CancelPtr cancel, LoggerPtr logger,
                                   std::shared_ptr<AppleMailAssetFolderV1> folder);

    // Always 0.
    int Initialize() override;
    bool IsEqual(const IAssetIterator& other) const override;
    std::shared_ptr<IAssetQueryResult> Dereference() override;
    void Increment() override;
    bool HasCurrent() override { return hasCurrent_; }
    int GetTotalCount(uint64_t* count) override;
    AssetMetaInfo GetMetaInfo() override;

private:
    ProgressPtr progress_;
    CancelPtr cancel_;
    LoggerPtr logger_;
    std::shared_ptr<AppleMailAssetFolderV1> folder_;
    std::vector<std::u16string> directories_;
    size_t nextDirectory_ = 0;
    std::u16string currentDirectory_;
    std::filesystem::directory_iterator listing_;
    LocalMailFiles::DirectoryEntry current_;
    bool firstStep_ = true;
    bool hasCurrent_ = false;
    bool initialized_ = false;
};

}  // namespace DraveneMIMEEngineCommon
