#include "stores/localmail/AppleMailAssetFolderV1Iterator.h"

#include "assets/AssetQueryResults.h"
#include "assets/mime/LocalFileSeam.h"
#include "core/log/Logger.h"
#include "core/text/StringConversions.h"
#include "platform/HostPath.h"
#include "stores/localmail/AppleAssetFolder.h"
#include "stores/localmail/EMLXEmailAsset.h"

namespace DraveneMIMEEngineCommon {

AppleMailAssetFolderV1Iterator::AppleMailAssetFolderV1Iterator(ProgressPtr progress, CancelPtr cancel,
                                                               LoggerPtr logger,
                                                               std::shared_ptr<AppleMailAssetFolderV1> folder)
    : progress_(std::move(progress)), cancel_(std::move(cancel)), logger_(std::move(logger)),
      folder_(std::move(folder))
{
}

int AppleMailAssetFolderV1Iterator::Initialize()
{
    if (initialized_)
        return 0;
    directories_ = folder_->GetMessageDirectories();
    nextDirectory_ = 0;
    initialized_ = true;
    Increment();
    return 0;
}

bool AppleMailAssetFolderV1Iterator::IsEqual(const IAssetIterator& other) const
{
    const auto* same = dynamic_cast<const AppleMailAssetFolderV1Iterator*>(&other);
    if (same == nullptr)
        return false;
    if (!hasCurrent_ || !same->hasCurrent_)
        return hasCurrent_ == same->hasCurrent_;
    return folder_ == same->folder_ && current_.path == same->current_.path;
}

void AppleMailAssetFolderV1Iterator::Increment()
{
    hasCurrent_ = false;
    std::error_code error;
    if (!firstStep_ && listing_ != std::filesystem::directory_iterator())
        listing_.increment(error);
    firstStep_ = false;
    for (;;) {
        while (!error && listing_ != std::filesystem::directory_iterator()) {
            current_ = LocalMailFiles::MakeEntry(currentDirectory_, *listing_);
            if (folder_->IsMessageEntry(current_)) {
                hasCurrent_ = true;
                return;
            }
            listing_.increment(error);
        }
        listing_ = {};
        if (nextDirectory_ >= directories_.size())
            return;
        currentDirectory_ = directories_[nextDirectory_++];
        // A directory that cannot be listed counts as empty.
        error.clear();
        listing_ = std::filesystem::directory_iterator(LocalFiles::HostPath(currentDirectory_), error);
        if (error)
            listing_ = {};
        error.clear();
    }
}

std::shared_ptr<IAssetQueryResult> AppleMailAssetFolderV1Iterator::Dereference()
{
    if (!hasCurrent_)
        return std::make_shared<NewAssetQueryResult>(nullptr, 0, std::string(), 2);
    auto item = std::make_shared<EMLXEmailAsset>(current_.path);
    if (!item->IsLoaded()) {
        // A file that holds no message (blank, or one that cannot be read) is skipped and named
        // here, once: every target then counts it the same way, none writes an empty entry for
        // it and none fails over it.
        if (logger_)
            logger_->Log(u"[Skipped] The file holds no message that can be read: " +
                             DVPlatform::ToUserPath(current_.path),
                         true, true);
        return std::make_shared<SkippedAssetQueryResult>(1, std::string(), 0);
    }
    return std::make_shared<NewAssetQueryResult>(item, 1, std::string(), 0);
}

int AppleMailAssetFolderV1Iterator::GetTotalCount(uint64_t* count)
{
    if (count)
        *count = folder_->GetAssetCount();
    return 0;
}

IAssetIterator::AssetMetaInfo AppleMailAssetFolderV1Iterator::GetMetaInfo()
{
    AssetMetaInfo info;
    if (!hasCurrent_)
        return info;
    info.itemId = DVPlatform::WideToSystemNarrow(current_.name);
    info.folderId = folder_->GetFolderId();
    info.assetType = AssetTypeEmail;
    info.index = -1;
    return info;
}

}  // namespace DraveneMIMEEngineCommon
