// Reads an mbox folder's file once from its start, one message per position.
#pragma once

#include <memory>
#include <string>

#include "assets/AssetFolder.h"
#include "assets/AssetIterator.h"
#include "stores/localmail/MBOXMessageReader.h"

namespace DraveneMIMEEngineCommon {

class MBOXAssetFolder;

class MBOXAssetFolderIterator : public IAssetIterator {
public:
    MBOXAssetFolderIterator(ProgressPtr progress, CancelPtr cancel, LoggerPtr logger,
                            std::shared_ptr<MBOXAssetFolder> folder);

    int Initialize() override;
    bool IsEqual(const IAssetIterator& other) const override;
    // An MBOXEmailAsset over a copy of the current message, its length as progress units.
    std::shared_ptr<IAssetQueryResult> Dereference() override;
    // A missing, unreadable or empty file, or a directory at the file's path, holds nothing; only
    // an unreadable file is logged. A last message that the file cuts short is handed out as far
    // as it goes, and named in the log.
    void Increment() override;
    bool HasCurrent() override { return hasCurrent_; }
    // The number of messages is not known before the pass: 2, nothing written.
    int GetTotalCount(uint64_t* count) override;
    // The size of the mbox file: each message reports its bytes as progress.
    int GetUnitCount(uint64_t* count) override;
    AssetMetaInfo GetMetaInfo() override;

private:
    void ReportCutMessage();

    ProgressPtr progress_;
    CancelPtr cancel_;
    LoggerPtr logger_;
    std::shared_ptr<MBOXAssetFolder> folder_;
    std::unique_ptr<MBOXMessageReader> reader_;
    std::string message_;
    // The date of the current message's "From " line.
    int64_t separatorDate_ = 0;
    uint64_t position_ = 0;
    uint64_t index_ = 0;
    bool opened_ = false;
    bool ended_ = false;
    bool hasCurrent_ = false;
    bool initialized_ = false;
};

}  // namespace DraveneMIMEEngineCommon
