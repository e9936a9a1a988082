#include "sources/olk/OLKPropertyData.h"

#include <algorithm>
#include <cstring>

#include "streams/SubDataReadable.h"

namespace olkintp {

using namespace DraveneMIMEEngineCommon;

uint64_t OLKPropertyData::PropertyInlineData::Read_UnLocked(void* buffer, uint64_t count)
{
    const int64_t length = std::min<int64_t>(entry_.length, 8);
    if (position_ >= length)
        return 0;
    const uint64_t n = std::min<uint64_t>(static_cast<uint64_t>(length - position_), count);
    std::memcpy(buffer, entry_.inlineBytes + position_, n);
    position_ += static_cast<int64_t>(n);
    return n;
}

uint64_t OLKPropertyData::PropertyInlineData::Seek_UnLocked(int64_t offset, int origin)
{
    const int64_t length = entry_.length;
    // Offsets are at most 64-bit wide; the clamp below keeps every result in [0, length].
    auto add = [](int64_t base, int64_t delta) {
        if (delta > 0 && base > INT64_MAX - delta)
            return INT64_MAX;
        if (delta < 0 && base < INT64_MIN - delta)
            return INT64_MIN;
        return base + delta;
    };
    switch (origin) {
    case DVSeekBegin: position_ = offset; break;
    case DVSeekCurrent: position_ = add(position_, offset); break;
    case DVSeekEnd: position_ = add(length, offset); break;
    default: break;
    }
    position_ = std::clamp<int64_t>(position_, 0, length);
    return static_cast<uint64_t>(position_);
}

OLKPropertyData::OLKPropertyData(const OLKWrappedDataPtr& data, bool idsInUpperHalf)
{
    Load(data, idsInUpperHalf);
}

void OLKPropertyData::Load(const OLKWrappedDataPtr& data, bool idsInUpperHalf)
{
    entries_.clear();
    count_ = 0;
    valueOffset_ = 0;
    valueLength_ = 0;
    data_.reset();
    if (!data || !data->handle)
        return;
    const uint64_t size = data->Size();
    if (size <= 12)
        return;
    data->Seek(0, DVSeekBegin);
    uint16_t count = 0;
    uint16_t unused = 0;
    uint32_t valueOffset = 0;
    uint32_t valueLength = 0;
    OLKStreamReadUInt16(*data, count);
    OLKStreamReadUInt16(*data, unused);
    OLKStreamReadUInt32(*data, valueOffset);
    OLKStreamReadUInt32(*data, valueLength);
    if (size < uint64_t(valueOffset) + valueLength) {
        if (size < valueOffset)
            return;
        valueLength = static_cast<uint32_t>(size - valueOffset);
    }
    count_ = count;
    valueOffset_ = valueOffset;
    valueLength_ = valueLength;
    if (count == 0)
        return;
    data_ = data;
    // Only entries the section holds exist: a count larger than its bytes allow would make every
    // missing entry a zero-tagged value, and a reader walking the table (or tables nested in its
    // values) would spend its time on entries no file wrote. The entries are read in one step:
    // every read of a file stream asks the file system for its size.
    count = static_cast<uint16_t>(std::min<uint64_t>(count, (size - 12) / 8));
    count_ = count;
    if (count == 0)
        return;
    entries_.resize(count);
    std::vector<uint8_t> fields(std::min<uint64_t>(8 * uint64_t(count), size - 12));
    fields.resize(data->Read(fields.data(), fields.size()));
    uint64_t running = valueOffset;
    const bool swap = data->swapBytes;
    auto field = [&fields, swap](size_t at) {
        // Bytes past the section read as zero, as an unreadable field does.
        uint8_t bytes[4] = {};
        for (size_t i = 0; i < 4 && at + i < fields.size(); ++i)
            bytes[i] = fields[at + i];
        return swap ? (uint32_t(bytes[0]) << 24) | (uint32_t(bytes[1]) << 16) | (uint32_t(bytes[2]) << 8) | bytes[3]
                    : (uint32_t(bytes[3]) << 24) | (uint32_t(bytes[2]) << 16) | (uint32_t(bytes[1]) << 8) | bytes[0];
    };
    uint64_t inlineEnd = 0;
    for (size_t i = 0; i < entries_.size(); ++i) {
        auto& entry = entries_[i];
        const uint32_t id = field(8 * i);
        entry.id = idsInUpperHalf ? id >> 16 : id;
        entry.length = field(8 * i + 4);
        entry.offset = running;
        running += entry.length;
        if (entry.length <= 8 && entry.offset < size)
            inlineEnd = std::max(inlineEnd, std::min(size, entry.offset + entry.length));
    }
    // Small values come from one read of the section's start when that is small enough.
    constexpr uint64_t kOLKInlineWindow = 256 * 1024;
    std::vector<uint8_t> head;
    if (inlineEnd > 0 && inlineEnd <= kOLKInlineWindow) {
        head.resize(inlineEnd);
        data->Seek(0, DVSeekBegin);
        head.resize(data->Read(head.data(), head.size()));
    }
    for (auto& entry : entries_) {
        if (entry.length > 8 || entry.offset >= size)
            continue;
        // Bytes past the section's end stay zero.
        if (inlineEnd <= kOLKInlineWindow) {
            for (uint64_t i = 0; i < entry.length && entry.offset + i < head.size(); ++i)
                entry.inlineBytes[i] = head[entry.offset + i];
        } else if (data->Seek(static_cast<int64_t>(entry.offset), DVSeekBegin) == entry.offset) {
            data->Read(entry.inlineBytes, entry.length);
        }
    }
    std::stable_sort(entries_.begin(), entries_.end(),
                     [](const OLKPropertyEntry& a, const OLKPropertyEntry& b) { return a.id < b.id; });
}

void OLKPropertyData::Reload(bool idsInUpperHalf)
{
    const OLKWrappedDataPtr data = data_;
    Load(data, idsInUpperHalf);
}

const OLKPropertyEntry* OLKPropertyData::FindEntry(uint32_t id) const
{
    auto it = std::lower_bound(entries_.begin(), entries_.end(), id,
                               [](const OLKPropertyEntry& entry, uint32_t key) { return entry.id < key; });
    if (it == entries_.end() || it->id != id || !data_)
        return nullptr;
    return &*it;
}

OLKWrappedDataPtr OLKPropertyData::FindProperty(uint32_t id) const
{
    const OLKPropertyEntry* it = FindEntry(id);
    if (it == nullptr)
        return {};
    if (it->length > 8)
        return MakeOLKSubData(*data_, it->offset, it->length);
    std::shared_ptr<DVDataReadable> value = std::make_shared<PropertyInlineData>(*it);
    return MakeOLKWrappedData(MakeLockedData(std::move(value)), data_->swapBytes);
}

}  // namespace olkintp
