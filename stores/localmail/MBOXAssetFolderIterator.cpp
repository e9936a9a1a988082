#include "stores/localmail/MBOXAssetFolderIterator.h"

#include <cerrno>
#include <cstring>

#include "assets/AssetQueryResults.h"
#include "core/log/GlobalLog.h"
#include "platform/HostPath.h"
#include "platform/SharedFile.h"
#include "streams/FileData.h"
#include "stores/localmail/LocalMailFiles.h"
#include "stores/localmail/MBOXAssetFolder.h"
#include "stores/localmail/MBOXEmailAsset.h"

namespace DraveneMIMEEngineCommon {

namespace {

// A file that is there but cannot be read is a real failure: one line that names it as the host
// knows it (the stream would log a line for each of its reads).
bool CanOpen(const std::u16string& path)
{
    DVPlatform::SharedFile probe;
    if (probe.Open(path, DVPlatform::FileShare::DenyNone, false))
        return true;
    const int error = errno;
    DV_LOG(DraveneCommon::LogError, "%s ERROR: MBOXAssetFolderIterator - Unable to open mbox file - %s, reason: %s\n",
           DVPlatform::ToHostPath(path).c_str(), std::strerror(error));
    return false;
}

}  // namespace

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
        // A folder that only holds others has no file of its own (the store directory's own file,
        // a directory beside no .mbox file): nothing to read, and nothing wrong.
        if (!LocalMailFiles::IsRegularFile(path)) {
            ended_ = true;
            return;
        }
        if (!CanOpen(path)) {
            ended_ = true;
            return;
        }
        auto file = std::make_shared<DVFileData>(path, 0);
        reader_ = std::make_unique<MBOXMessageReader>(LockDataStream(std::shared_ptr<DVDataStreamIn>(file)));
    }
    hasCurrent_ = reader_->Next(message_);
    separatorDate_ = hasCurrent_ ? MBOXMessageReader::SeparatorDate(reader_->Separator()) : 0;
    if (!hasCurrent_) {
        ended_ = true;
        reader_.reset();  // lets go of the file at once
    }
}

std::shared_ptr<IAssetQueryResult> MBOXAssetFolderIterator::Dereference()
{
    if (!hasCurrent_)
        return std::make_shared<NewAssetQueryResult>(nullptr, 0, std::string(), 2);
    auto asset = std::make_shared<MBOXEmailAsset>(std::vector<uint8_t>(message_.begin(), message_.end()),
                                                  separatorDate_);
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
