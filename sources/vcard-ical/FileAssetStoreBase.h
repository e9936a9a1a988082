// What the vCard, iCalendar and text-note stores share: a directory tree of the local disk whose
// folders are those directories that hold, themselves or below them, an item file of the store's
// kind; a default folder made on demand at its own path; and relocation while closed. The stores
// keep no table of their own: their state is the directory tree.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "assets/AssetStoreBase.h"
#include "sources/vcard-ical/FileAssetFolderBase.h"

namespace DraveneMIMEEngineCommon {

class FileAssetStoreBase : public AssetStoreBase {
public:
    FileAssetStoreBase(const std::u16string& storePath, const std::u16string& defaultFolderPath,
                       const std::u16string& displayName, int storeType, const std::u16string& databasePath);

    // For the store's item kinds: the default folder, made (with its directory when `create`) and
    // linked under the root folder the first time; it is then answered for any kind. 0 when a
    // folder is given, 2 when not (also without a root folder: nothing is made then).
    int GetDefaultFolderMutable(int assetType, bool create, std::shared_ptr<DraveneCommon::ICancelable> cancel,
                                std::shared_ptr<DraveneCommon::ILogger> logger,
                                std::shared_ptr<IAssetFolderMutable>& folder) override;
    // On a closed store: the store path from the first location, the default-folder path from the
    // second (or the first when there is only one). 2, with nothing changed, otherwise.
    int RelocateStore(const LocationList& locations) override;

    std::u16string GetDefaultFolderPath();

protected:
    // A folder of the store's class over `path` with the store's options.
    virtual std::shared_ptr<FileAssetFolderBase> MakeFolder(const std::u16string& path,
                                                            std::weak_ptr<AssetFolderBase> parent, bool topLevel) = 0;
    // The item kinds the default folder stands for.
    virtual bool IsStoreKind(int assetType) = 0;

    // Links a folder under `parent` for each sub-directory that holds an item file or a linked
    // sub-folder. Linked directories are not entered (a link back up the tree would never end),
    // nor directories deeper than FileAssetFolderBase::kMaxFolderDepth. 0, 1 when cancelled, or
    // a folder's failing refresh.
    int AddChildFolders(const std::u16string& directory, const std::shared_ptr<FileAssetFolderBase>& parent,
                        const std::shared_ptr<DraveneCommon::IProgressPresenter>& progress,
                        const std::shared_ptr<DraveneCommon::ICancelable>& cancel, int depth = 0);
    // Builds the root folder over the store path and the tree below it. The root is handed to the
    // base when the scan answers 0, or whatever it answers with `keepRootOnFailure`.
    int BuildFolderTree(const std::shared_ptr<DraveneCommon::IProgressPresenter>& progress,
                        const std::shared_ptr<DraveneCommon::ICancelable>& cancel, bool keepRootOnFailure);
    void CreateStoreDirectory();
    // The opening of the vCard and text-note stores: under the store lock, nothing on an open
    // store; else the store directory (with `create`), then `buildTree`, whose nonzero answer
    // leaves the store closed; 2 when anything raised.
    int OpenWithTree(bool create, const std::function<int()>& buildTree);

    std::shared_ptr<FileAssetFolderBase> defaultFolder;
    std::u16string defaultFolderPath;
};

}  // namespace DraveneMIMEEngineCommon
