// The in-memory picture of one data folder: the tables the record accessors consult (accounts,
// categories, message-source references and relocations) and the content files they open.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "sources/olk/OLKAsset.h"
#include "streams/DataStream.h"

namespace DraveneCommon {
class ICancelable;
class IProgressPresenter;
}  // namespace DraveneCommon

namespace olkintp {

enum OLKStoreOptions : uint64_t {
    ScanMessages = 0x1,
    ScanContacts = 0x2,
    ScanEvents = 0x4,
    ScanNotes = 0x8,
    ScanTasks = 0x10,
    MessageSources = 0x20,
    ScanWholeFolder = 0x40,
    FilterFolderClass = 0x80,
    CountItems = 0x100,
};

using OLKSourceId = std::array<uint8_t, 16>;

struct OLKAccount {
    std::u16string name;
};

// Which content folder a reference points into.
enum class OLKContentKind { MessageSource, Attachment, Image };

class OLKStore {
public:
    OLKStore(std::u16string rootPath, uint64_t options);

    // The data-folder scan: lists, container tree, kind folders, message sources, root list. False
    // when the root is not a directory or the scan was cancelled.
    bool Load(std::shared_ptr<DraveneCommon::IProgressPresenter> progress,
              std::shared_ptr<DraveneCommon::ICancelable> cancel);
    void PrepareContainers();
    void AddChildAssets(const std::u16string& folder, const std::shared_ptr<DraveneCommon::IProgressPresenter>& progress,
                        const std::shared_ptr<DraveneCommon::ICancelable>& cancel);
    void AddAssetFile(const std::u16string& path);
    void AddOrphanMsgSources(const std::shared_ptr<DraveneCommon::IProgressPresenter>& progress,
                             const std::shared_ptr<DraveneCommon::ICancelable>& cancel);
    // Rebuilds the tree from the folder records and files the changed records again; the set is
    // consumed.
    void ApplyChangedFiles(std::set<std::u16string>& changed);
    // Moves records whose file changed and whose parent id now names another container.
    void ReconcileParents();

    const std::vector<std::shared_ptr<OLKContainer>>& GetRootContainers() const { return rootContainers_; }
    const std::map<int64_t, std::shared_ptr<OLKContainer>>& GetContainers() const { return containers_; }
    std::shared_ptr<OLKContainer> GetOrphanContainer(int32_t kind) const;
    // The kind's recovered container, else "Recovered Assets".
    std::shared_ptr<OLKContainer> GetRecoveryContainer(int32_t kind) const;
    uint64_t GetFiledItemCount() const { return filedItemCount_; }
    uint64_t GetFiledItemSize() const { return filedItemSize_; }
    uint64_t GetLeftOutItemCount() const { return leftOutItemCount_; }
    uint64_t GetLeftOutItemSize() const { return leftOutItemSize_; }

    void PrepareCategoryList();
    void PrepareAccountList();
    std::u16string GetAccountName(uint32_t accountId) const;
    std::vector<std::u16string> GetCategoryNames(const std::vector<uint32_t>& ids) const;

    std::u16string GetMessageSourcePath(uint32_t reference) const;
    std::u16string GetMessageSourcePath(const OLKSourceId& reference) const;
    std::shared_ptr<DraveneMIMEEngineCommon::DVDataReadable> OpenMessageSource(uint32_t reference) const;
    std::shared_ptr<DraveneMIMEEngineCommon::DVDataReadable> OpenMessageSource(const OLKSourceId& reference) const;
    std::shared_ptr<DraveneMIMEEngineCommon::DVDataReadable> OpenAttachmentData(uint32_t reference) const;
    std::shared_ptr<DraveneMIMEEngineCommon::DVDataReadable> OpenAttachmentData(const OLKSourceId& reference) const;
    std::shared_ptr<DraveneMIMEEngineCommon::DVDataReadable> OpenImageData(uint32_t reference) const;
    std::shared_ptr<DraveneMIMEEngineCommon::DVDataReadable> OpenImageData(const OLKSourceId& reference) const;

    const std::u16string& GetRootPath() const { return rootPath_; }
    uint64_t GetOptions() const { return options_; }
    const std::map<uint32_t, std::u16string>& GetCategories() const { return categories_; }
    const std::map<uint32_t, OLKAccount>& GetAccounts() const { return accounts_; }
    // Filled by the data-folder scan with message sources that lie away from their computed path.
    std::map<uint32_t, std::u16string>& RelocatedSourcesV0() { return relocatedV0_; }
    std::map<OLKSourceId, std::u16string>& RelocatedSourcesV1() { return relocatedV1_; }

private:
    template <class Reference>
    std::shared_ptr<DraveneMIMEEngineCommon::DVDataReadable> OpenContent(OLKContentKind kind,
                                                                        const Reference& reference) const;

    std::vector<std::shared_ptr<OLKContainer>> rootContainers_;
    std::u16string rootPath_;
    std::map<uint32_t, std::u16string> categories_;
    std::map<uint32_t, OLKAccount> accounts_;
    bool IsAdmittedItemKind(int32_t kind) const;
    bool IsAdmittedContainer(int32_t kind) const;
    std::shared_ptr<OLKContainer> MakePlaceholder(int32_t kind, int32_t parentId);
    void CountItem(const std::shared_ptr<OLKAsset>& item, bool filed);
    void CompleteRootList();
    // Folders whose parent chain returns to themselves are hung under their kind's orphan container.
    void BreakParentCycles(std::map<int64_t, int32_t>& parents);

    std::map<int64_t, std::shared_ptr<OLKContainer>> containers_;
    uint64_t filedItemCount_ = 0;
    uint64_t filedItemSize_ = 0;
    uint64_t leftOutItemCount_ = 0;
    uint64_t leftOutItemSize_ = 0;
    std::map<int32_t, std::shared_ptr<OLKContainer>> orphanContainers_;
    std::map<uint32_t, std::u16string> sourcesV0_;
    std::map<OLKSourceId, std::u16string> sourcesV1_;
    std::map<uint32_t, std::u16string> relocatedV0_;
    std::map<OLKSourceId, std::u16string> relocatedV1_;
    uint64_t options_;
};

// The file a record object was read from; empty for objects that are not record files.
std::u16string OLKRecordPath(const std::shared_ptr<OLKAsset>& record);
// The data-section size of a record file; 0 for other objects.
uint64_t OLKRecordDataSize(const std::shared_ptr<OLKAsset>& record);
// The size the item counters add: a message's source (or record and attachments), else the data section.
uint64_t GetAssetSize(const std::shared_ptr<OLKAsset>& item, const OLKStore& store);

// The relative path of a content file ("Message Sources/0T/0B/1M/234K/x27_1234567.olk14MsgSource").
std::u16string OLKContentRelativePath(OLKContentKind kind, uint32_t reference);
std::u16string OLKContentRelativePath(OLKContentKind kind, const OLKSourceId& reference);

// The path of an existing file: the exact path, else the first match of each component without
// regard to ASCII case (data folders copied from a Mac disk keep the Mac's spelling). Empty when
// neither exists.
std::u16string OLKFindExistingPath(const std::u16string& root, const std::u16string& relative);

// True unless the container is a folder record whose folder class is missing or not 0x6C634664.
bool CheckFolderClass(const std::shared_ptr<OLKContainer>& container);

// A record file's stream: the file, shared, behind a 4096-byte read cache.
std::shared_ptr<DraveneMIMEEngineCommon::DVDataReadable> OpenOLKRecordStream(const std::u16string& path);

}  // namespace olkintp
