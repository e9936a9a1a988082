#include "sources/vcard-ical/FileAssetFolderIteratorBase.h"

#include "assets/AssetQueryResults.h"
#include "assets/ItemReport.h"
#include "core/log/GlobalLog.h"
#include "core/log/Logger.h"
#include "core/text/StringConversions.h"
#include "platform/HostPath.h"
#include "sources/vcard-ical/CardFolderFiles.h"
#include "sources/vcard-ical/FileAssetFolderBase.h"

namespace DraveneMIMEEngineCommon {

FileAssetFolderIteratorBase::FileAssetFolderIteratorBase(ProgressPtr progress, CancelPtr cancel, LoggerPtr logger,
                                                         std::shared_ptr<FileAssetFolderBase> folder, int assetType)
    : progress_(std::move(progress)), cancel_(std::move(cancel)), logger_(std::move(logger)),
      folder_(std::move(folder)), assetType_(assetType)
{
}

int FileAssetFolderIteratorBase::Initialize()
{
    if (initialized_)
        return 0;
    initialized_ = true;
    // A missing or unreadable directory is an empty listing.
    std::error_code error;
    listing_ = std::filesystem::directory_iterator(DVPlatform::ToHostPath(folder_->GetPath()), error);
    if (error)
        listing_ = {};
    Increment();
    return 0;
}

bool FileAssetFolderIteratorBase::IsEqual(const IAssetIterator& other) const
{
    const auto* same = dynamic_cast<const FileAssetFolderIteratorBase*>(&other);
    if (same == nullptr)
        return false;
    if (!positioned_ || !same->positioned_)
        return positioned_ == same->positioned_;
    return folder_ == same->folder_ && currentPath_ == same->currentPath_ && itemIndex_ == same->itemIndex_;
}

void FileAssetFolderIteratorBase::Increment()
{
    if (positioned_ && itemIndex_ + 1 < itemsInFile_) {
        ++itemIndex_;
        return;
    }
    positioned_ = false;
    CloseFile();
    NextFile();
}

void FileAssetFolderIteratorBase::NextFile()
{
    const std::filesystem::directory_iterator end;
    std::error_code error;
    if (!firstStep_ && listing_ != end)
        listing_.increment(error);
    firstStep_ = false;
    while (!error && listing_ != end) {
        const std::u16string name = DVPlatform::FromHostPath(listing_->path().filename().string());
        const std::u16string path = CardFolderFiles::Join(folder_->GetPath(), name);
        // A file gone since the listing reached it is stepped over, not the end of the walk.
        if (folder_->IsItemFile(path)) {
            const size_t items = OpenFile(path);
            if (items > 0) {
                currentPath_ = path;
                itemsInFile_ = items;
                itemIndex_ = 0;
                positioned_ = true;
                return;
            }
            CloseFile();
        }
        listing_.increment(error);
    }
    listing_ = {};
}

std::shared_ptr<IAssetQueryResult> FileAssetFolderIteratorBase::Dereference()
{
    if (!positioned_)
        return Unreadable();
    auto result = MakeResult(currentPath_, itemIndex_);
    if (result->GetStatusCode() != 0) {
        DV_LOG(DraveneCommon::LogError, "%s ERROR: FileAssetFolderIteratorBase::Dereference - Could not read file: %s\n",
               DVPlatform::ToHostPath(currentPath_).c_str());
        const std::u16string text = FailureText(DVPlatform::ToUserPath(currentPath_));
        if (logger_)
            logger_->Log(text, true, true);
        // The run's line for the item says why, the file named in it.
        const std::u16string tag = u"[Error] ";
        std::u16string why = text.rfind(tag, 0) == 0 ? text.substr(tag.size()) : text;
        if (!why.empty() && why[0] >= u'A' && why[0] <= u'Z')
            why[0] = char16_t(why[0] - u'A' + u'a');
        NoteItemReadFailure(DraveneStringUtilities::WideToUTF8(why));
    }
    return result;
}

std::u16string FileAssetFolderIteratorBase::FailureText(const std::u16string& path) const
{
    return u"[Error] Could not read the file: " + path;
}

int FileAssetFolderIteratorBase::GetTotalCount(uint64_t* count)
{
    if (count)
        *count = 0;
    return 0;
}

int FileAssetFolderIteratorBase::GetPosition(uint64_t* position)
{
    if (position)
        *position = folder_->GetAssetCount();
    return 0;
}

IAssetIterator::AssetMetaInfo FileAssetFolderIteratorBase::GetMetaInfo()
{
    AssetMetaInfo info;
    if (!positioned_)
        return info;
    info.itemId = DVPlatform::WideToSystemNarrow(currentPath_);
    if (itemsInFile_ > 1)
        info.secondaryId = std::to_string(itemIndex_ + 1);
    info.folderId = folder_->GetFolderId();
    info.assetType = assetType_;
    info.index = -1;
    return info;
}

std::shared_ptr<IAssetQueryResult> FileAssetFolderIteratorBase::Unreadable()
{
    return std::make_shared<NewAssetQueryResult>(nullptr, 0, std::string(), 2);
}

std::shared_ptr<IAssetQueryResult> FileAssetFolderIteratorBase::Found(std::shared_ptr<IAsset> asset)
{
    return std::make_shared<NewAssetQueryResult>(std::move(asset), 1, std::string(), 0);
}

}  // namespace DraveneMIMEEngineCommon
