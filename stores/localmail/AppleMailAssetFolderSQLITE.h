// One mailbox of the Envelope Index (or a container on its way): counts its messages from the
// index, finds each message's ".emlx" file below the mailbox directory, and hands out the
// iterator of full (kind 0) and incremental (kind 1) passes over the store's history table.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "assets/AssetFolderBase.h"

struct sqlite3;

namespace DraveneMIMEEngineCommon {

class AppleMailDBStoreSQLITE;

class AppleMailAssetFolderSQLITE : public AssetFolderBase {
public:
    // Row id −1 for a container without mailbox, −2 for one named from the store's display names.
    AppleMailAssetFolderSQLITE(const std::u16string& name, const std::u16string& path,
                               std::shared_ptr<AppleMailDBStoreSQLITE> store, std::weak_ptr<AssetFolderBase> parent,
                               bool flag, int64_t mailboxRowId);

    int RefreshProperties() override;
    int LoadSubFolders() override;
    // Kinds 0 (every message) and 1 (what changed since the last pass).
    std::shared_ptr<IAssetIterator> GetAssetIterator(int kind, ProgressPtr progress, CancelPtr cancel,
                                                     LoggerPtr logger) override;
    int RetrieveAsset(const std::string& assetId, ProgressPtr progress, CancelPtr cancel, LoggerPtr logger,
                      std::shared_ptr<IAsset>* asset) override;
    // A non-zero status empties the folder's history; 0 marks every present message backed up.
    int UpdateNewAssetStatus(const std::string& assetId, CancelPtr cancel, LoggerPtr logger, int status) override;
    std::string GetSyncToken() override;

    int64_t GetMailboxRowId() const { return mailboxRowId_; }
    void SetMailboxRowId(int64_t rowId) { mailboxRowId_ = rowId; }
    void MarkAsMailbox() { folderType = FolderTypeMail; }
    // The `source` of the mailbox row: above 0 for a label mailbox listed through `labels`.
    int64_t GetSourceMailbox();
    // The message file of a row: "<n>.emlx", else "<n>.partial.emlx"; true when it exists.
    bool FindMessageFile(int64_t messageRowId, std::u16string& path);
    // The file's item, a header-only item from the index, or nothing.
    std::shared_ptr<IAsset> BuildMessageItem(int64_t messageRowId, std::u16string& path, std::string& identity);
    std::string ComputeFolderId();
    std::shared_ptr<AppleMailDBStoreSQLITE> GetAppleStore() { return appleStore_.lock(); }

private:
    sqlite3* envelopeIndex_ = nullptr;
    int64_t mailboxRowId_;
    int64_t sourceMailbox_ = -1;
    std::weak_ptr<AppleMailDBStoreSQLITE> appleStore_;
};

}  // namespace DraveneMIMEEngineCommon
