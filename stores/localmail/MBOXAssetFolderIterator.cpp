#include "stores/localmail/MBOXAssetFolderIterator.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <strings.h>

#include "assets/AssetQueryResults.h"
#include "core/log/GlobalLog.h"
#include "core/log/Logger.h"
#include "core/text/StringConversions.h"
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
    if (probe.OpenForReading(path, DVPlatform::FileShare::DenyNone))
        return true;
    const int error = errno;
    DV_LOG(DraveneCommon::LogError, "%s ERROR: MBOXAssetFolderIterator - Unable to open mbox file - %s, reason: %s\n",
           DVPlatform::ToHostPath(path).c_str(), std::strerror(error));
    return false;
}

// The subject line of the message as it stands, cut to a readable length.
std::string SubjectOf(const std::string& message)
{
    const size_t headerEnd = std::min(message.find("\n\n"), message.size());
    for (size_t line = 0; line < headerEnd;) {
        const size_t next = std::min(message.find('\n', line), headerEnd);
        if (next - line > 8 && strncasecmp(message.data() + line, "Subject:", 8) == 0) {
            std::string subject = message.substr(line + 8, std::min<size_t>(next - line - 8, 120));
            subject.erase(0, subject.find_first_not_of(" \t"));
            return subject;
        }
        line = next + 1;
    }
    return {};
}

}  // namespace

void MBOXAssetFolderIterator::ReportCutMessage()
{
    const std::string file = DVPlatform::ToHostPath(folder_->GetMBOXFilePath());
    const std::string subject = SubjectOf(message_);
    const std::string text = "[Warning] The file \"" + file + "\" ends inside its message " + std::to_string(index_) +
                             (subject.empty() ? std::string() : " (\"" + subject + "\")") +
                             ": the message is cut short and is kept as far as the file holds it.";
    DV_LOG(DraveneCommon::LogError, "%s ERROR: MBOXAssetFolderIterator - %s\n", text.c_str());
    if (logger_)
        logger_->Log(DraveneStringUtilities::UTF8ToWide(text), true, true);
}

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
    index_ += hasCurrent_ ? 1 : 0;
    if (hasCurrent_ && reader_->LastMessageCut(message_))
        ReportCutMessage();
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
