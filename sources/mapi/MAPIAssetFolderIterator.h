// Lists the items of one MAPI folder for a full pass: the folder's contents table is read in
// batches as the walk goes, hidden folder-associated items left out, and each item is opened and
// wrapped in its asset when asked for. No state of earlier runs is kept.
#pragma once

#include <memory>
#include <string>

#include "assets/AssetFolder.h"
#include "assets/AssetIterator.h"
#include "platform/mapi/MAPIMemory.h"
#include "sources/mapi/MAPIQueue.h"

namespace DraveneMIMEEngineCommon {

class MAPIAssetFolder;

class MAPIAssetFolderIterator : public IAssetIterator {
public:
    MAPIAssetFolderIterator(ProgressPtr progress, CancelPtr cancel, LoggerPtr logger,
                            std::shared_ptr<MAPIAssetFolder> folder, int mode);

    // 0 ready (also for the root and for a folder whose items are left out), 1 cancelled, 2 the
    // contents table could not be read. A failed or cancelled start may be tried again.
    int Initialize() override;
    bool IsEqual(const IAssetIterator& other) const override { return this == &other; }
    std::shared_ptr<IAssetQueryResult> Dereference() override;
    void Increment() override;
    bool HasCurrent() override { return hasCurrent_; }
    // The folder's item count.
    int GetTotalCount(uint64_t* count) override;
    AssetMetaInfo GetMetaInfo() override;

private:
    // Moves to the next listed row of the table; false at its end (or when it cannot be read).
    bool Advance();

    ProgressPtr progress_;
    CancelPtr cancel_;
    LoggerPtr logger_;
    std::shared_ptr<MAPIAssetFolder> folder_;
    int mode_;
    bool initialized_ = false;
    bool hasCurrent_ = false;
    MAPIObjectPtr<IMAPITable> table_;
    DVPlatform::MAPIRowSetPtr rows_;
    ULONG next_ = 0;
    // The hexadecimal text of the current item's entry id.
    std::string current_;
};

// The asset type the items of a folder kind are listed as.
int MAPIAssetTypeOfFolderKind(int folderKind);

}  // namespace DraveneMIMEEngineCommon
