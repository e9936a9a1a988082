// Random summary values over random mbox bytes: the first 40 bytes give the store token's
// number, the offset, key, sizes and a known next start; the rest is the mbox file. Whatever
// they say, the window stays inside the file and the content never outgrows it.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "sources/thunderbird/folder/TBMessageWindow.h"

using namespace DraveneMIMEEngineCommon;

namespace {

class BytesSource : public ITBMessageSource {
public:
    BytesSource(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    uint64_t Size() override { return size_; }
    uint64_t ReadAt(uint64_t offset, void* buffer, uint64_t count) override
    {
        if (offset >= size_)
            return 0;
        count = std::min<uint64_t>(count, size_ - offset);
        std::memcpy(buffer, data_ + offset, count);
        return count;
    }

private:
    const uint8_t* data_;
    size_t size_;
};

template <class T>
T Take(const uint8_t* data)
{
    T value;
    std::memcpy(&value, data, sizeof value);
    return value;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 40)
        return 0;
    const uint64_t tokenNumber = Take<uint64_t>(data);
    TBMessageCandidates candidates;
    // Small numbers most of the time, so that they land inside the file.
    candidates.storeToken = (data[39] & 1) ? std::to_string(tokenNumber % 4096) : std::string(1, char(data[38]));
    candidates.offset = Take<int64_t>(data + 8) % 8192;
    candidates.key = Take<uint32_t>(data + 16);
    const uint32_t messageSize = Take<uint32_t>(data + 20);
    const uint32_t diskSize = Take<uint32_t>(data + 24);
    const uint64_t limit = Take<uint64_t>(data + 28);
    BytesSource source(data + 40, size - 40);
    const auto start = TBResolveMessageStart(source, candidates);
    if (!start)
        return 0;
    if (*start >= source.Size())
        std::abort();
    const auto window = TBFindMessageWindow(source, *start, messageSize, diskSize, limit);
    if (!window)
        return 0;
    if (window->start != *start || window->contentStart > window->end || window->end > source.Size())
        std::abort();
    const auto content = TBReadMessageContent(source, *window);
    if (!content || content->size() > window->end - window->contentStart)
        std::abort();
    return 0;
}
