// An Outlook for Mac archive (".olm") as a read-only source store (type 8). Preparing the folders
// reads the archive's entry list once into a tree of OLMArchiveEntry nodes and builds from it:
// the root folder (named like the archive file), "On My Computer" for "Local", one folder per
// account under "Accounts", and below them plain folders, contact lists, calendars and mail folders.
// Items are read on demand by the folders' iterators.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "assets/AssetFolderBase.h"
#include "assets/AssetStoreBase.h"
#include "sources/olm/OLMEmailMessage.h"
#include "sources/olm/OLMFileProxy.h"

namespace DraveneMIMEEngineCommon {

struct OLMArchiveEntry {
    uint64_t locator = 0;  // files only
    std::u16string name;
    bool isFolder = true;
    // Files of the same name are all kept, later ones after earlier ones.
    std::multimap<std::u16string, std::shared_ptr<OLMArchiveEntry>> files;
    std::map<std::u16string, std::shared_ptr<OLMArchiveEntry>> folders;
};

// The root, account and plain folders; the base of the item folders.
class OLMAssetFolder : public AssetFolderBase {
public:
    OLMAssetFolder(std::shared_ptr<OLMArchiveEntry> entry, std::weak_ptr<IAssetStore> store,
                   std::shared_ptr<AssetFolderBase> parent, const std::u16string& name, int folderType);

    // Root, account and plain folders hold no items of their own.
    std::shared_ptr<IAssetIterator> GetAssetIterator(int kind, ProgressPtr progress, CancelPtr cancel,
                                                     LoggerPtr logger) override;
    virtual std::u16string MapFileName(const std::shared_ptr<IAsset>& asset);
    virtual bool ShouldHandleThisFile(const std::u16string& fileName);
    std::shared_ptr<OLMArchiveEntry> GetArchiveEntry() const { return entry_; }

    // The base's AddUniqueSubFolder, its line written to the log of the store's folder preparation.
    bool AddUniqueSubFolder(const std::shared_ptr<AssetFolderBase>& child);

private:
    std::shared_ptr<OLMArchiveEntry> entry_;
};

class OLMArchiveStore : public AssetStoreBase {
public:
    OLMArchiveStore(const std::u16string& path, const std::u16string& displayName, const std::u16string& databasePath);
    ~OLMArchiveStore() override;

    int OpenStore(const FolderIdSet& folderIds, std::shared_ptr<DraveneCommon::IProgressPresenter> progress,
                  std::shared_ptr<DraveneCommon::ICancelable> cancel, std::shared_ptr<DraveneCommon::ILogger> logger,
                  bool create, bool prompt, StoreKey key, std::shared_ptr<RSAEncryption> rsa) override;
    // Scans the archive afresh into a new entry tree and builds a new folder tree from it. 0 (also
    // when cancelled), 2 when the archive cannot be opened.
    int PrepareFolders(const FolderIdSet& folderIds, std::shared_ptr<DraveneCommon::IProgressPresenter> progress,
                       std::shared_ptr<DraveneCommon::ICancelable> cancel,
                       std::shared_ptr<DraveneCommon::ILogger> logger) override;
    bool SupportsContentType(int) override { return true; }
    // The entries the last scan could not list (their central records are damaged).
    LeftOutNames GetEntriesLeftOut() override;

    std::shared_ptr<OLMFileProxy> GetFileProxy();
    std::shared_ptr<const OLMAttachmentIndex> GetAttachmentIndex();
    std::shared_ptr<OLMArchiveEntry> GetRootEntry();
    // The logger of the last folder preparation; null without one.
    std::shared_ptr<DraveneCommon::ILogger> PreparationLogger() const { return logger_; }

    static constexpr const char* kMessagesFolder = "com.microsoft.__Messages";
    static constexpr const char* kAttachmentsFolder = "com.microsoft.__Attachments";

private:
    void ScanArchive(const std::shared_ptr<DraveneCommon::IProgressPresenter>& progress,
                     const std::shared_ptr<DraveneCommon::ICancelable>& cancel);
    // Sets entriesLeftOut_ from what the proxy's listing passed over or stopped at, naming each
    // in the preparation's log.
    void NameWhatTheListingLeftOut();
    void BuildAccountFolders(const std::shared_ptr<DraveneCommon::ICancelable>& cancel);
    void PopulateFolder(const std::shared_ptr<OLMAssetFolder>& folder, const std::shared_ptr<OLMArchiveEntry>& node);
    void BuildSubFolders(const std::shared_ptr<OLMAssetFolder>& folder, const std::shared_ptr<OLMArchiveEntry>& node);
    void AddItemListFolders(const std::shared_ptr<OLMAssetFolder>& folder, const std::shared_ptr<OLMArchiveEntry>& file);
    void BuildMailFolders(const std::shared_ptr<OLMAssetFolder>& folder, const std::shared_ptr<OLMArchiveEntry>& node);

    std::shared_ptr<OLMArchiveEntry> rootEntry_;
    std::shared_ptr<OLMFileProxy> fileProxy_;
    std::shared_ptr<OLMAttachmentIndex> attachmentIndex_;
    std::shared_ptr<DraveneCommon::ILogger> logger_;
    LeftOutNames entriesLeftOut_;
    // The lines that named what the last listing left out, and the log that took them.
    std::vector<std::u16string> leftOutLines_;
    std::shared_ptr<DraveneCommon::ILogger> leftOutLoggedTo_;
};

// Adds the entry's components below `node` (folders found again by name, files always added).
void AddEntryPath(const std::shared_ptr<OLMArchiveEntry>& node, const std::vector<OLMPathComponent>& components,
                  uint64_t locator);

// A file of a mail folder is a message when it is an XML file ("message_00000.xml"); anything
// else lying there (a stray record, a resource file) is no item and is not counted.
bool IsMessageFile(const OLMArchiveEntry& file);
uint64_t CountMessageFiles(const OLMArchiveEntry& node);

// The progress detail for an entry name: the first "com.microsoft.__Messages/" removed, the first
// "__message_attachment__" made "Email-", the first ".xml" removed.
std::u16string OLMEntryDetailText(std::u16string name);

}  // namespace DraveneMIMEEngineCommon
