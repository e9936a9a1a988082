// A PST or OST file as an asset store (source types 10 and 40): it opens the file, chooses the
// folder that stands for the top of the tree and hands out its folders, whose sub-folders are read
// from the file when first asked for.
//
// A writable open of a missing path creates the file from the program's empty PST
// (PSTTemplateFile.h) and names its message store after the store; a writable open of an existing
// file changes it in place, and closing commits what was saved. Nothing is ever created over a
// file that exists, or whose existence cannot be determined. The items are listed by the folders
// (PSTAssetFolderIterator); their content comes through the converters (PSTConverterSeams).
//
// Locks, in order: the store lock, the store's folder lock, a folder's own lock, then the engine
// lock. The PST engine takes no lock of its own, so every use of the open file (the folders' too)
// holds the engine lock, which is always taken last and never held while another lock is taken.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "assets/AssetStoreBase.h"
#include "core/text/TextEncodingInfo.h"
#include "pst/ltp/Folder.h"
#include "pst/ndb/NodeParents.h"

namespace DraveneMIMEEngineCommon {

class PSTAssetStore : public AssetStoreBase {
public:
    // An empty display name becomes "Outlook Data File". A path whose extension is ".ost" in any
    // case gives store type 40, every other path 10. sizeLimit 0 means no limit.
    PSTAssetStore(const std::u16string& storePath, const std::u16string& displayName,
                  DraveneStringUtilities::TextEncodingRef textEncoding, uint64_t sizeLimit,
                  const std::u16string& databasePath);
    ~PSTAssetStore() override;

    // 0 open (also when it was open already), 1 cancelled, 2 failed, or the base open's own code.
    int OpenStore(const FolderIdSet& folderIds, std::shared_ptr<DraveneCommon::IProgressPresenter> progress,
                  std::shared_ptr<DraveneCommon::ICancelable> cancel, std::shared_ptr<DraveneCommon::ILogger> logger,
                  bool create, bool prompt, StoreKey key, std::shared_ptr<RSAEncryption> rsa) override;
    // Commits a writable file, then releases it: 0, or 2 with an "[Error]" line when the commit
    // failed (the file then holds its state of the last successful commit).
    int CloseStore(std::shared_ptr<DraveneCommon::IProgressPresenter> progress,
                   std::shared_ptr<DraveneCommon::ICancelable> cancel) override;
    bool SupportsContentType(int) override { return true; }
    // The root folder's sub-folder named after the asset type ("Inbox", "Contacts", "Calendar",
    // "Task", "Note", "Journal"): 0 when found, else 2. With create, the root folder creates it
    // (unique id "TBD-UID") with the container class of its kind.
    int GetDefaultFolderMutable(int assetType, bool create, std::shared_ptr<DraveneCommon::ICancelable> cancel,
                                std::shared_ptr<DraveneCommon::ILogger> logger,
                                std::shared_ptr<IAssetFolderMutable>& folder) override;

    // True for an open Unicode PST or OST 2013 file.
    virtual bool IsUnicode();
    virtual DraveneStringUtilities::TextEncodingRef GetTextEncoding();
    // 2 with nothing changed while the store is open, else 0.
    virtual int SetTextEncoding(DraveneStringUtilities::TextEncodingRef encoding);

    // True while the file is open for writing.
    bool IsWritable();
    // True when a limit is set and the file has reached it; a failing size query is thrown.
    bool IsFileSizeLimitReached();

    // The open file, empty while closed. Use it only with the engine lock held.
    std::shared_ptr<pstsdk::pst> GetPSTFile();
    const std::shared_ptr<std::recursive_mutex>& GetEngineLock() const { return m_engineLock; }

    // For the folders while they load their sub-folders, with the engine lock held: false when the
    // folder node is already part of the tree (a hierarchy that names a folder again, e.g. an
    // ancestor); then the branch is left out and reported once.
    bool ClaimFolderNode(pstsdk::node_id nid);
    // Writes an "[Error]" line through the open's logger, or into the error log without one; a
    // node reported before is not reported again. The folder is named by its path and item count
    // where its parent's hierarchy table gives them (path not empty), else by its node id.
    void ReportFolderLeftOut(pstsdk::node_id nid, const std::u16string& parentName, const std::string& reason,
                             const std::u16string& path = {}, std::optional<uint32_t> itemCount = {});
    // The same for a folder whose items cannot be listed (its contents table cannot be read).
    void ReportFolderItemsUnreadable(pstsdk::node_id nid, const std::u16string& folderName, const std::string& reason);
    // The same for a folder whose list of sub-folders cannot be read at all.
    void ReportSubFoldersUnreadable(const std::u16string& folderName, const std::string& reason);

    // With the engine lock held: the nodes of that type (a folder's sub-folders, its messages)
    // that name the parent in the file's node index, which is read once per open. complete is
    // false when the index could not be read whole; then more may exist.
    std::vector<pstsdk::node_id> NodesNamingParent(pstsdk::node_id parent, uint16_t type, bool& complete);
    // A folder whose list of sub-folders cannot be read, its sub-folders found through the node
    // index: an "[Info]" line; nothing is left out.
    void ReportSubFoldersFoundByNode(const std::u16string& folderName, const std::string& reason, size_t found);
    // A folder whose list of items cannot be read, its messages found through the node index: an
    // "[Info]" line when they are as many as the folder counts, else an "[Error]" line for those
    // not found, which are left out (the folder then counts as left out, once).
    void ReportItemsFoundByNode(pstsdk::node_id nid, const std::u16string& folderName, const std::string& reason,
                                size_t found, std::optional<uint32_t> itemCount, bool complete);
    size_t CountFoldersLeftOut() override;
    void LogError(const std::u16string& text);
    // An "[Info]" line through the open's logger; into the error log at diagnostic level without one.
    void LogInfo(const std::u16string& text);
    // The logger of the last open; null without one.
    std::shared_ptr<DraveneCommon::ILogger> CurrentLogger();
    // With the engine lock held. Folders that items are written into defer their saves; every
    // commit of the store's file saves them first, so a commit never holds a message without its
    // row and counts.
    void NoteDeferredFolder(const std::shared_ptr<pstsdk::folder>& folder);
    void SaveDeferredFolders();

    // Deeper folders are left out (and reported).
    static constexpr size_t kMaxFolderDepth = pstsdk::max_folder_depth;

private:
    // Forgets the cancel handle and the file object.
    int FailOpen(int result);
    void BuildRootFolder();
    void WriteNewStoreName();

    std::shared_ptr<pstsdk::pst> m_pst;
    DraveneStringUtilities::TextEncodingRef m_textEncoding;
    uint64_t m_sizeLimit;
    // Under the engine lock: the open file was opened for writing.
    bool m_writable = false;
    std::shared_ptr<std::recursive_mutex> m_engineLock = std::make_shared<std::recursive_mutex>();
    // Under the engine lock.
    std::set<pstsdk::node_id> m_folderNodes;
    std::set<pstsdk::node_id> m_reportedNodes;
    size_t m_unreadableHierarchies = 0;
    // Read when a folder's table first fails; dropped with the file.
    std::unique_ptr<pstsdk::node_parent_index> m_nodeParents;
    std::map<pstsdk::node_id, std::shared_ptr<pstsdk::folder>> m_deferredFolders;
    // The logger of the last open, not kept alive by the store.
    std::weak_ptr<DraveneCommon::ILogger> m_logger;
};

}  // namespace DraveneMIMEEngineCommon
