#include "sources/thunderbird/folder/TBMboxFile.h"

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "streams/FileData.h"

namespace DraveneMIMEEngineCommon {

TBMboxFile::TBMboxFile(const std::u16string& path)
{
    std::error_code error;
    if (!std::filesystem::is_regular_file(std::filesystem::path(path), error))
        return;
    file_ = std::make_shared<DVFileData>(path, 0);
    file_->Lock();
    size_ = file_->GetSize_UnLocked();
    file_->Unlock();
    opened_ = true;
}

TBMboxFile::~TBMboxFile() = default;

uint64_t TBMboxFile::ReadAt(uint64_t offset, void* buffer, uint64_t count)
{
    if (!file_ || offset >= size_)
        return 0;
    count = std::min(count, size_ - offset);
    if (count > kWindowSize / 2)
        return ReadFile(offset, buffer, count);
    if (offset < windowStart_ || offset + count > windowStart_ + window_.size()) {
        windowStart_ = offset;
        window_.resize(std::min<uint64_t>(kWindowSize, size_ - offset));
        window_.resize(ReadFile(offset, window_.data(), window_.size()));
        if (offset + count > windowStart_ + window_.size())
            count = window_.size();
    }
    std::memcpy(buffer, window_.data() + (offset - windowStart_), count);
    return count;
}

uint64_t TBMboxFile::ReadFile(uint64_t offset, void* buffer, uint64_t count)
{
    file_->Lock();
    file_->Seek_UnLocked(static_cast<int64_t>(offset), DVSeekBegin);
    uint64_t total = 0;
    while (total < count) {
        const uint64_t got = file_->Read_UnLocked(static_cast<uint8_t*>(buffer) + total, count - total);
        if (got == 0)
            break;
        total += got;
    }
    file_->Unlock();
    return total;
}

void TBMboxFile::SetKnownStarts(const std::vector<TBMessageCandidates>& candidates)
{
    starts_.clear();
    for (const auto& candidate : candidates)
        if (auto start = TBResolveMessageStart(*this, candidate))
            starts_.push_back(*start);
    std::sort(starts_.begin(), starts_.end());
    starts_.erase(std::unique(starts_.begin(), starts_.end()), starts_.end());
    startsKnown_ = true;
}

uint64_t TBMboxFile::LimitAfter(uint64_t start) const
{
    const auto next = std::upper_bound(starts_.begin(), starts_.end(), start);
    return next == starts_.end() ? size_ : std::min(*next, size_);
}

}  // namespace DraveneMIMEEngineCommon
