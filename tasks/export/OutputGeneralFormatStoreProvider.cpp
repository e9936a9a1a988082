/*
 * Sorts exported items by kind into up to five stores under one output folder, each made when the
 * first item or empty folder of its kind arrives. A kind is turned into a slot number, and that
 * slot selects the path, the store, its opening result and its base folders. A mapping opens the
 * slot's store, finds or makes the base folder for the source store, then maps the source folder
 * below that base or answers the default folder. Closing goes through the stores made so far.
 */
#include "tasks/export/OutputGeneralFormatStoreProvider.h"

#include <algorithm>

#include "core/files/UniqueFilePath.h"
#include "sources/vcard-ical/ICSAssetStore.h"
#include "sources/vcard-ical/TextNoteAssetStore.h"
#include "sources/vcard-ical/VCFAssetStore.h"
#include "stores/localmail/EMLAssetStore.h"
#include "stores/localmail/MBOXAssetStore.h"
#include "streams/fs/PathText.h"

namespace DraveneMIMEEngineCommon {

using DraveneCommon::OperationResultCode;

namespace {

// The position in this table is the slot, shared with the two tables below and with paths_,
// stores_, openResults_ and baseFolders_, so a reordering must change all three tables together.
// For example, AssetTypeCalendarEvent is slot 2: its path is named "Calendar" and its sub-folders
// get type 2.
constexpr const char16_t* kCategoryNames[5] = {u"Mails", u"Contacts", u"Calendar", u"Notes", u"Tasks"};
constexpr int kCategoryKinds[5] = {AssetTypeEmail, AssetTypeContact, AssetTypeCalendarEvent, AssetTypeNote,
                                   AssetTypeTask};
// The folder type of a per-store sub-folder in each category.
constexpr int kSubFolderTypes[5] = {7, 2, 2, 5, 6};
// In SQLite this name means a database held in memory, with no file of its own.
constexpr const char16_t* kMemoryDatabase = u":memory:";
// Derived ids are URL-encoded full names, which begin "%5C": none begins with this.
constexpr const char* kSourceIdPrefix = "source:";

bool ListHolds(const std::vector<int>& list, int kind)
{
    return std::find(list.begin(), list.end(), kind) != list.end();
}

}  // namespace

// Trailing "." elements are dropped, so the elements "out", "Mails", "." give "Mails". A path with
// nothing else in it gives an empty string.
std::u16string LastPathElement(const std::u16string& path)
{
    auto elements = DVFileSystem::PathText::Elements(path);
    while (!elements.empty() && elements.back() == u".")
        elements.pop_back();
    return elements.empty() ? std::u16string() : elements.back();
}

OutputGeneralFormatStoreProvider::OutputGeneralFormatStoreProvider(std::u16string outputFolder, int32_t formatCode,
                                                                   std::vector<int> firstTypes,
                                                                   std::vector<int> secondTypes, bool storeSubFolders,
                                                                   StoreKey serviceA,
                                                                   std::shared_ptr<RSAEncryption> serviceB)
    : outputFolder_(std::move(outputFolder)),
      serviceA_(std::move(serviceA)),
      serviceB_(std::move(serviceB)),
      firstTypes_(std::move(firstTypes)),
      secondTypes_(std::move(secondTypes)),
      formatCode_(formatCode),
      storeSubFolders_(storeSubFolders)
{
    // The paths are fixed here, before any store exists, so CategoryPath and the store made later
    // agree on the same one. The member is read because the parameter has already been moved from.
    for (size_t slot = 0; slot < paths_.size(); ++slot)
        paths_[slot] = Utilities::MakeUniqueFilePath(outputFolder_, kCategoryNames[slot], u"");
}

int OutputGeneralFormatStoreProvider::SlotOf(int assetType)
{
    for (int slot = 0; slot < 5; ++slot)
        if (kCategoryKinds[slot] == assetType)
            return slot;
    // Callers must test for -1 before they use the result as an index.
    return -1;
}

std::u16string OutputGeneralFormatStoreProvider::CategoryPath(int assetType) const
{
    const int slot = SlotOf(assetType);
    return slot < 0 ? std::u16string() : paths_[slot];
}

std::shared_ptr<IAssetStoreMutable> OutputGeneralFormatStoreProvider::MakeCategoryStore(int assetType,
                                                                                       const std::u16string& path) const
{
    switch (assetType) {
    case AssetTypeEmail:
        // Codes 1, 4 and 6 select MBOX and are handed on to the store; any other code gives EML.
        // Contacts below distinguish code 1 only, so code 4 means MBOX for mail but passes 0 to
        // the contact store.
        if (formatCode_ == 1 || formatCode_ == 4 || formatCode_ == 6)
            return std::make_shared<MBOXAssetStore>(path, LastPathElement(path), kMemoryDatabase, formatCode_);
        return std::make_shared<EMLAssetStore>(path, LastPathElement(path), 1, kMemoryDatabase);
    case AssetTypeContact:
        return std::make_shared<VCFAssetStore>(path, path, u"", formatCode_ == 1 ? 1 : 0,
                                               ListHolds(firstTypes_, AssetTypeContact), kMemoryDatabase);
    case AssetTypeCalendarEvent:
        return std::make_shared<ICSAssetStore>(path, path, u"", ListHolds(firstTypes_, AssetTypeCalendarEvent),
                                               kMemoryDatabase, false);
    case AssetTypeTask:
        // Tasks use the same store class as calendar events; the last argument, true here and
        // false there, tells the two apart.
        return std::make_shared<ICSAssetStore>(path, path, u"", ListHolds(firstTypes_, AssetTypeTask),
                                               kMemoryDatabase, true);
    // Reached for notes: EnsureCategoryStore turns away a kind without a slot before calling this.
    default:
        return std::make_shared<TextNoteAssetStore>(path, path, u"", ListHolds(firstTypes_, AssetTypeNote),
                                                    kMemoryDatabase);
    }
}

OperationResultCode OutputGeneralFormatStoreProvider::EnsureCategoryStore(int assetType)
{
    const int slot = SlotOf(assetType);
    // Success without a store is deliberate: MapFolderForKind then answers 0 with an empty folder,
    // which tells the run that no store takes this kind.
    if (slot < 0)
        return DraveneCommon::OperationSuccess;
    // Made and opened once; a failed opening is remembered and answered from then on.
    if (stores_[slot])
        return openResults_[slot];
    // Stored before the opening, so a store that fails to open still fills its slot. That keeps
    // later items from making it again, and GetOutputStores and CloseOutputStores include it too.
    stores_[slot] = MakeCategoryStore(assetType, paths_[slot]);
    if (!stores_[slot]) {
        openResults_[slot] = DraveneCommon::OperationFailed;
        return openResults_[slot];
    }
    const int result = stores_[slot]->OpenStore({}, nullptr, nullptr, nullptr, true, false, serviceA_, serviceB_);
    openResults_[slot] = static_cast<OperationResultCode>(result);
    return openResults_[slot];
}

OperationResultCode OutputGeneralFormatStoreProvider::MapOutputFolder(
    std::shared_ptr<IAssetFolder> sourceFolder, std::shared_ptr<IAsset> asset, bool useDefaultFolder, CancelPtr cancel,
    LoggerPtr logger, std::shared_ptr<IAssetFolderMutable>& outputFolder)
{
    return MapFolderForKind(sourceFolder, asset ? asset->GetAssetType() : 0, useDefaultFolder, std::move(cancel),
                            std::move(logger), outputFolder);
}

OperationResultCode OutputGeneralFormatStoreProvider::MapEmptyFolder(std::shared_ptr<IAssetFolder> sourceFolder,
                                                                     CancelPtr cancel, LoggerPtr logger)
{
    // With no item to ask, the kind comes from the folder's type; a type that leads to no slot is
    // treated as mail, so the empty folder is still kept.
    int kind = sourceFolder ? AssetStoreBase::FolderTypeToAssetType(sourceFolder->GetFolderType()) : 0;
    if (SlotOf(kind) < 0)
        kind = AssetTypeEmail;
    std::shared_ptr<IAssetFolderMutable> made;
    return sourceFolder ? MapFolderForKind(sourceFolder, kind, false, std::move(cancel), std::move(logger), made)
                        : DraveneCommon::OperationSuccess;
}

// For a kind that has a slot, the source folder must not be null, since its store is the key of
// the base folder.
OperationResultCode OutputGeneralFormatStoreProvider::MapFolderForKind(
    const std::shared_ptr<IAssetFolder>& sourceFolder, int kind, bool useDefaultFolder, CancelPtr cancel,
    LoggerPtr logger, std::shared_ptr<IAssetFolderMutable>& outputFolder)
{
    outputFolder.reset();
    if (const OperationResultCode opened = EnsureCategoryStore(kind); opened != DraveneCommon::OperationSuccess)
        return opened;
    const int slot = SlotOf(kind);
    if (slot < 0)
        return DraveneCommon::OperationSuccess;
    const auto& store = stores_[slot];

    const std::shared_ptr<IAssetStore> key = sourceFolder->GetStore();
    // Each slot keeps one base per source store, so all folders of that store land under the same
    // base. The entry is added only after every step succeeded, so a failure here is tried again
    // with the next item.
    auto found = baseFolders_[slot].find(key);
    if (found == baseFolders_[slot].end()) {
        std::shared_ptr<IAssetFolderMutable> base;
        int defaultResult = store->GetDefaultFolderMutable(kind, true, cancel, logger, base);
        // The pointer decides, not the code. A 0 without a folder becomes OperationFailed, because
        // the caller would otherwise read it as a kind that no store takes.
        if (!base)
            return static_cast<OperationResultCode>(defaultResult != 0 ? defaultResult : DraveneCommon::OperationFailed);
        if (storeSubFolders_) {
            // The unique name keeps two source stores called "Backup" in separate sub-folders.
            const std::u16string name = base->MakeUniqueSubFolderName(key ? key->GetStoreName() : u"", cancel, logger);
            std::shared_ptr<IAssetFolderMutable> created;
            const int result =
                base->CreateAssetFolder(name, kSubFolderTypes[slot], sourceFolder->GetFolderId(), cancel, logger, created);
            if (result != 0)
                return static_cast<OperationResultCode>(result);
            base = created;
        }
        found = baseFolders_[slot].emplace(key, base).first;
    }
    std::shared_ptr<IAssetFolderMutable> base = found->second;

    // Kinds in secondTypes_ lose their folder structure: with contacts listed, a contact from a
    // folder "Friends" goes to the default folder. Mail keeps its structure even when listed,
    // unless useDefaultFolder is set.
    const bool toDefault =
        useDefaultFolder || (kind != AssetTypeEmail && ListHolds(secondTypes_, kind));
    if (toDefault)
        return static_cast<OperationResultCode>(store->GetDefaultFolderMutable(kind, true, cancel, logger, outputFolder));
    // These stores find folders by name and derive ids of their own from the full names, so a
    // source folder's id could name a folder of another place ("\\Mails", the Apple Mail default
    // folder, for a source folder "Mails" mapped below it); prefixed, it names none of theirs.
    return static_cast<OperationResultCode>(
        store->MapAssetFolderRelative(sourceFolder, base, true, kSourceIdPrefix, cancel, logger, outputFolder));
}

std::vector<std::shared_ptr<IAssetStore>> OutputGeneralFormatStoreProvider::GetOutputStores()
{
    std::vector<std::shared_ptr<IAssetStore>> stores;
    // The result follows slot order, not the order in which the stores were made.
    for (size_t slot = 0; slot < stores_.size(); ++slot)
        if (stores_[slot])
            stores.push_back(stores_[slot]);
    return stores;
}

int OutputGeneralFormatStoreProvider::CloseOutputStores(std::shared_ptr<DraveneCommon::IProgressPresenter> progress,
                                                        std::shared_ptr<DraveneCommon::ICancelable> cancel)
{
    // One store's result does not keep the others from being closed, and the answer is 0 whatever
    // they return.
    for (const auto& store : stores_)
        if (store)
            store->CloseStore(progress, cancel);
    return 0;
}

}  // namespace DraveneMIMEEngineCommon
