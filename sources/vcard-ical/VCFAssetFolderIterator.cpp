#include "sources/vcard-ical/VCFAssetFolderIterator.h"

#include "assets/cards/VCFContactAsset.h"

namespace DraveneMIMEEngineCommon {

VCFAssetFolderIterator::VCFAssetFolderIterator(ProgressPtr progress, CancelPtr cancel, LoggerPtr logger,
                                               std::shared_ptr<FileAssetFolderBase> folder)
    : FileAssetFolderIteratorBase(std::move(progress), std::move(cancel), std::move(logger), std::move(folder),
                                  AssetTypeContact)
{
}

std::shared_ptr<IAssetQueryResult> VCFAssetFolderIterator::MakeResult(const std::u16string& path, size_t)
{
    auto contact = std::make_shared<VCFContactAsset>(path);
    // A file we could not read must not be backed up as an empty contact.
    if (contact->GetReadResult() != 0)
        return Unreadable();
    return Found(std::move(contact));
}

}  // namespace DraveneMIMEEngineCommon
