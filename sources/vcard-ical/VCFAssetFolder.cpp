/*
 * Writes contacts into a directory as vCard files and offers the files already there through an
 * iterator. UpdateAsset checks the item's kind, converts the contact in memory and appends the
 * card to the file that MapFileName names. Subfolders inherit the format option and the
 * single-file mode, so the settings hold down the tree.
 */
#include "sources/vcard-ical/VCFAssetFolder.h"

#include <sstream>

#include "assets/cards/CardFileText.h"
#include "sources/vcard-ical/CardFolderFiles.h"
#include "sources/vcard-ical/VCFAssetFolderIterator.h"

namespace DraveneMIMEEngineCommon {

VCFAssetFolder::VCFAssetFolder(const std::u16string& path, std::weak_ptr<IAssetStore> store,
                               std::weak_ptr<AssetFolderBase> parent, int32_t formatOption, bool singleFile,
                               bool topLevel, const std::u16string& name)
    : FileAssetFolderBase(path, std::move(store), std::move(parent), topLevel, name, u".vcf", FolderTypeFolder,
                          FolderTypeContacts),
      formatOption_(formatOption), singleFile_(singleFile)
{
}

std::shared_ptr<IAssetIterator> VCFAssetFolder::MakeIterator(ProgressPtr progress, CancelPtr cancel, LoggerPtr logger)
{
    // The folder must already be owned by a shared_ptr, or shared_from_this throws.
    auto self = std::static_pointer_cast<FileAssetFolderBase>(shared_from_this());
    return std::make_shared<VCFAssetFolderIterator>(std::move(progress), std::move(cancel), std::move(logger), std::move(self));
}

std::u16string VCFAssetFolder::MapFileName(const std::shared_ptr<IAsset>& asset)
{
    // Only the other branch reads the asset; here the directory's own name decides, so all cards
    // collect in one file.
    if (singleFile_)
        return CardFolderFiles::SafeFileName(FileNameOfPath(path), u".vcf");
    return CardFolderFiles::SafeFileName(asset->GetSourcePath(), u".vcf");
}

AssetCopyResult VCFAssetFolder::UpdateAsset(std::shared_ptr<IAsset> asset, ProgressPtr, CancelPtr cancel,
                                            LoggerPtr logger, const std::string&)
{
    if (RefuseKind(asset, asset && asset->GetAssetType() == AssetTypeContact,
                   u"[Error] Can not copy following item as it is not a contact:\n", logger))
        return AssetCopyResult(1, {});
    auto contact = std::dynamic_pointer_cast<IContactAsset>(asset);
    if (!contact)
        return AssetCopyResult(0, {});
    // Converted in memory first: only a whole card reaches the file.
    std::ostringstream card;
    const int converted = contact->ConvertToVCF(card, formatOption_, cancel, logger);
    // Converter code 0 stays 0 and 4 becomes 6; anything else, such as 2, becomes 3.
    int status = converted == 0 ? 0 : (converted == 4 ? 6 : 3);
    if (status == 0) {
        // The name is not made unique, unlike for text notes. Two contacts with source path "Ann
        // Lee" both go to "Ann Lee.vcf", the second card after the first, so this must append and
        // not overwrite.
        const std::u16string file = CardFolderFiles::Join(path, MapFileName(asset));
        if (CardFolderFiles::AppendToFile(file, card.view()))
            CountWrittenItem();
        else
            status = 3;
    }
    MarkHoldsItems();
    return AssetCopyResult(status, {});
}

std::shared_ptr<FileAssetFolderBase> VCFAssetFolder::MakeSubFolder(const std::u16string& childPath,
                                                                   const std::u16string& childName)
{
    // The child receives this pointer as a weak parent, which avoids an ownership cycle between
    // the two folders.
    auto self = std::static_pointer_cast<AssetFolderBase>(shared_from_this());
    return std::make_shared<VCFAssetFolder>(childPath, GetStore(), self, formatOption_, singleFile_, false, childName);
}

}  // namespace DraveneMIMEEngineCommon
