// vCard and iCalendar text from hostile bytes through both readers and their views, in memory
// and read in blocks as a file is; and the per-event texts of the iCalendar splitter.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "assets/cards/ICSEventSplitter.h"
#include "assets/cards/ICSToCalendarEventViewConverter.h"
#include "assets/cards/VCFToContactViewConverter.h"
#include "streams/StreamLock.h"

using namespace DraveneMIMEEngineCommon;

namespace {
class BlockStream : public DVDataStreamIn {
public:
    BlockStream(const uint8_t* data, size_t size) : bytes_(data, data + size) {}
    void Lock() override { lock_.Lock(); }
    void Unlock() override { lock_.Unlock(); }
    uint64_t GetSize_UnLocked() override { return bytes_.size(); }
    uint64_t Read_UnLocked(void* buffer, uint64_t count) override
    {
        const uint64_t n = count < bytes_.size() - position_ ? count : bytes_.size() - position_;
        if (n)
            std::memcpy(buffer, bytes_.data() + position_, n);
        position_ += n;
        return n;
    }

private:
    std::vector<uint8_t> bytes_;
    size_t position_ = 0;
    DVStreamLock lock_;
};

LockedData<DVDataStreamIn> Memory(const uint8_t* data, size_t size)
{
    auto bytes = std::make_shared<std::vector<uint8_t>>(data, data + size);
    std::shared_ptr<DVDataStreamIn> stream = std::make_shared<DVByteVectorData>(bytes);
    return LockDataStream(std::move(stream));
}

LockedData<DVDataStreamIn> Blocks(const uint8_t* data, size_t size)
{
    std::shared_ptr<DVDataStreamIn> stream = std::make_shared<BlockStream>(data, size);
    return LockDataStream(std::move(stream));
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    DraveneCommon::LogLevel = 1000;  // the rejected-property lines would only slow the run
    VCFToContactViewConverter contact;
    contact.Parse(Memory(data, size));
    contact.Parse(Blocks(data, size));
    ICSToCalendarEventViewConverter event;
    event.Parse(Memory(data, size));
    event.Parse(Blocks(data, size));
    std::vector<std::string> texts;
    try {
        texts = SplitICSEvents(std::string(reinterpret_cast<const char*>(data), size));
    } catch (const std::runtime_error&) {
        // A calendar whose shared parts would be repeated beyond the bound is refused.
    }
    for (const std::string& text : texts)
        event.Parse(Memory(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
    return 0;
}
