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
    return FoundIfRead(std::make_shared<VCFContactAsset>(path));
}

}  // namespace DraveneMIMEEngineCommon
