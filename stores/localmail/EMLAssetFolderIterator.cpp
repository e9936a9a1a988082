#include "stores/localmail/EMLAssetFolderIterator.h"

#include "assets/AssetQueryResults.h"
#include "assets/mime/EMLEmailAsset.h"
#include "assets/mime/LocalFileSeam.h"
#include "core/log/GlobalLog.h"
#include "core/log/Logger.h"
#include "platform/HostPath.h"
#include "stores/localmail/EMLAssetFolder.h"
#include "stores/localmail/MessageFileCheck.h"

namespace DraveneMIMEEngineCommon {

EMLAssetFolderIterator::EMLAssetFolderIterator(ProgressPtr progress, CancelPtr cancel, LoggerPtr logger,
                                               std::shared_ptr<EMLAssetFolder> folder)
    : progress_(std::move(progress)), cancel_(std::move(cancel)), logger_(std::move(logger)),
      folder_(std::move(folder))
{
}

int EMLAssetFolderIterator::Initialize()
{
    if (initialized_)
        return 0;
    initialized_ = true;
    const std::u16string path = folder_->GetPath();
    if (LocalMailFiles::IsDirectory(path)) {
        std::error_code error;
        listing_ = std::filesystem::directory_iterator(LocalFiles::HostPath(path), error);
        if (error)
            listing_ = {};
    }
    Increment();
    return 0;
}

bool EMLAssetFolderIterator::IsEqual(const IAssetIterator& other) const
{
    const auto* same = dynamic_cast<const EMLAssetFolderIterator*>(&other);
    if (same == nullptr)
        return false;
    if (!hasCurrent_ || !same->hasCurrent_)
        return hasCurrent_ == same->hasCurrent_;
    return folder_ == same->folder_ && current_.path == same->current_.path;
}

void EMLAssetFolderIterator::Increment()
{
    hasCurrent_ = false;
    std::error_code error;
    if (!firstCall_ && listing_ != std::filesystem::directory_iterator())
        listing_.increment(error);
    firstCall_ = false;
    const std::u16string folderPath = folder_->GetPath();
    while (!error && listing_ != std::filesystem::directory_iterator()) {
        current_ = LocalMailFiles::MakeEntry(folderPath, *listing_);
        if (folder_->IsMessageFile(current_)) {
            hasCurrent_ = true;
            return;
        }
        listing_.increment(error);
    }
    listing_ = {};
}

std::shared_ptr<IAssetQueryResult> EMLAssetFolderIterator::Dereference()
{
    if (!hasCurrent_)
        return std::make_shared<NewAssetQueryResult>(nullptr, 0, std::string(), 2);
    // The listing found a regular file; whether it is still one is asked only when reading it
    // failed, so a good file costs one open and no look-up by name.
    auto asset = std::make_shared<EMLEmailAsset>(current_.path);
    if (asset->ContentReadFailed()) {
        if (!LocalMailFiles::IsRegularFile(current_.path))
            return std::make_shared<NewAssetQueryResult>(nullptr, 0, std::string(), 2);
        // A file read only in part must not be backed up as a whole message.
        const std::string narrow = DVPlatform::ToHostPath(current_.path);
        DV_LOG(DraveneCommon::LogError, "%s ERROR: EMLAssetFolderIterator::Dereference - Could not read file: %s\n",
               narrow.c_str());
        if (logger_)
            logger_->Log(u"[Error] Could not read the file: " + DVPlatform::ToUserPath(current_.path), true, true);
        return std::make_shared<NewAssetQueryResult>(nullptr, 0, std::string(), 2);
    }
    // As for Apple Mail's files: one that holds no message is skipped and named, for every target.
    if (!HoldsMessage(asset->GetMessage()))
        return SkipFileWithoutMessage(logger_, current_.path);
    return std::make_shared<NewAssetQueryResult>(asset, 1, std::string(), 0);
}

int EMLAssetFolderIterator::GetTotalCount(uint64_t* count)
{
    if (count)
        *count = folder_->GetAssetCount();
    return 0;
}

IAssetIterator::AssetMetaInfo EMLAssetFolderIterator::GetMetaInfo()
{
    AssetMetaInfo info;
    if (!hasCurrent_)
        return info;
    info.itemId = DVPlatform::WideToSystemNarrow(current_.path);
    info.folderId = folder_->GetFolderId();
    info.assetType = AssetTypeEmail;
    info.index = -1;
    return info;
}

}  // namespace DraveneMIMEEngineCommon
