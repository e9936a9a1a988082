// Walks the message files of one EML folder's directory, one directory entry at a time.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "assets/AssetFolder.h"
#include "assets/AssetIterator.h"
#include "stores/localmail/LocalMailFiles.h"

namespace DraveneMIMEEngineCommon {

class EMLAssetFolder;

class EMLAssetFolderIterator : public IAssetIterator {
public:
    EMLAssetFolderIterator(ProgressPtr progress, CancelPtr cancel, LoggerPtr logger,
                           std::shared_ptr<EMLAssetFolder> folder);

    int Initialize() override;
    bool IsEqual(const IAssetIterator& other) const override;
    // The item read from the current file; without item and with status 2 when the file is gone
    // or could not be read whole; skipped (and named) when it holds no message.
    std::shared_ptr<IAssetQueryResult> Dereference() override;
    void Increment() override;
    bool HasCurrent() override { return hasCurrent_; }
    // The folder's count of message files.
    int GetTotalCount(uint64_t* count) override;
    AssetMetaInfo GetMetaInfo() override;

private:
    ProgressPtr progress_;
    CancelPtr cancel_;
    LoggerPtr logger_;
    std::shared_ptr<EMLAssetFolder> folder_;
    std::filesystem::directory_iterator listing_;
    LocalMailFiles::DirectoryEntry current_;
    bool firstCall_ = true;
    bool hasCurrent_ = false;
    bool initialized_ = false;
};

}  // namespace DraveneMIMEEngineCommon
