#include "stores/localmail/MBOXAssetFolderIterator.h"

#include "assets/AssetQueryResults.h"
#include "streams/FileData.h"
#include "stores/localmail/LocalMailFiles.h"
#include "stores/localmail/MBOXAssetFolder.h"
#include "stores/localmail/MBOXEmailAsset.h"

namespace DraveneMIMEEngineCommon {

MBOXAssetFolderIterator::MBOXAssetFolderIterator(ProgressPtr progress, CancelPtr cancel, LoggerPtr logger,
                                                 std::shared_ptr<MBOXAssetFolder> folder)
    : progress_(std::move(progress)), cancel_(std::move(cancel)), logger_(std::move(logger)),
      folder_(std::move(folder))
{
}

int MBOXAssetFolderIterator::Initialize()
{
    if (initialized_)
        return 0;
    initialized_ = true;
    Increment();
    return 0;
}

bool MBOXAssetFolderIterator::IsEqual(const IAssetIterator& other) const
{
    const auto* same = dynamic_cast<const MBOXAssetFolderIterator*>(&other);
    if (same == nullptr)
        return false;
    if (!hasCurrent_ || !same->hasCurrent_)
        return hasCurrent_ == same->hasCurrent_;
    return same == this;
}

void MBOXAssetFolderIterator::Increment()
{
    hasCurrent_ = false;
    if (ended_)
        return;
    if (!opened_) {
        opened_ = true;
        const std::u16string& path = folder_->GetMBOXFilePath();
        if (LocalMailFiles::IsDirectory(path)) {
            ended_ = true;
            return;
        }
        auto file = std::make_shared<DVFileData>(path, 0);
        reader_ = std::make_unique<MBOXMessageReader>(LockDataStream(std::shared_ptr<DVDataStreamIn>(file)));
    }
    hasCurrent_ = reader_->Next(message_);
    if (!hasCurrent_) {
        ended_ = true;
        reader_.reset();  // lets go of the file at once
    }
}

std::shared_ptr<IAssetQueryResult> MBOXAssetFolderIterator::Dereference()
{
    if (!hasCurrent_)
        return std::make_shared<NewAssetQueryResult>(nullptr, 0, std::string(), 2);
    auto asset = std::make_shared<MBOXEmailAsset>(std::vector<uint8_t>(message_.begin(), message_.end()));
    return std::make_shared<NewAssetQueryResult>(asset, message_.size(), std::string(), 0);
}

int MBOXAssetFolderIterator::GetTotalCount(uint64_t*)
{
    return 2;
}

int MBOXAssetFolderIterator::GetUnitCount(uint64_t* count)
{
    folder_->RefreshProperties();
    if (count)
        *count = folder_->GetAssetCount();
    return 0;
}

IAssetIterator::AssetMetaInfo MBOXAssetFolderIterator::GetMetaInfo()
{
    AssetMetaInfo info;
    info.folderId = folder_->GetFolderId();
    info.assetType = AssetTypeEmail;
    info.index = -1;
    return info;
}

}  // namespace DraveneMIMEEngineCommon
