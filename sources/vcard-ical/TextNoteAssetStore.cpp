/*
 * Opens a directory tree of text files as a notes store. OpenStore hands OpenWithTree a callback
 * that makes the root folder, refreshes it, publishes it and then links the folders below it.
 * MakeFolder supplies the root and passes on the store's single-file mode.
 */
#include "sources/vcard-ical/TextNoteAssetStore.h"

#include "sources/vcard-ical/TextNoteAssetFolder.h"

namespace DraveneMIMEEngineCommon {

TextNoteAssetStore::TextNoteAssetStore(const std::u16string& storePath, const std::u16string& defaultFolderPath,
                                       const std::u16string& displayName, bool singleFile,
                                       const std::u16string& databasePath)
    : FileAssetStoreBase(storePath, defaultFolderPath, displayName.empty() ? u"Notes Store" : displayName, 11,
                         databasePath),
      singleFile_(singleFile)
{
}

int TextNoteAssetStore::OpenStore(const FolderIdSet&, std::shared_ptr<DraveneCommon::IProgressPresenter> progress,
                                  std::shared_ptr<DraveneCommon::ICancelable> cancel,
                                  std::shared_ptr<DraveneCommon::ILogger>, bool create, bool, StoreKey,
                                  std::shared_ptr<RSAEncryption>)
{
    // The root is handed over before the scan, so a cancelled scan keeps what it linked.
    return OpenWithTree(create, [&] {
        // The root has no parent, hence the empty weak pointer, and is the folder made here as top
        // level.
        auto root = MakeFolder(storePath, std::weak_ptr<AssetFolderBase>(), true);
        const int refreshed = root->RefreshProperties();
        // Returning before SetRootFolder means a root whose properties cannot be refreshed is
        // never published.
        if (refreshed != 0)
            return refreshed;
        SetRootFolder(root);
        return AddChildFolders(storePath, root, progress, cancel);
    });
}

bool TextNoteAssetStore::SupportsContentType(int folderType)
{
    return folderType == FolderTypeNotes;
}

std::shared_ptr<FileAssetFolderBase> TextNoteAssetStore::MakeFolder(const std::u16string& path,
                                                                    std::weak_ptr<AssetFolderBase> parent,
                                                                    bool topLevel)
{
    // Two neighbouring bools: the notes folder takes singleFile before topLevel, while
    // ICSAssetStore passes them to its folder the other way round. Swapping them would still
    // compile.
    return std::make_shared<TextNoteAssetFolder>(path, weak_from_this(), std::move(parent), singleFile_, topLevel);
}

bool TextNoteAssetStore::IsStoreKind(int assetType)
{
    return assetType == AssetTypeNote;
}

}  // namespace DraveneMIMEEngineCommon
