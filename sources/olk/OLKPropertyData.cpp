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
    // The count is 16 bits wide, so the entry array stays below 2 MiB whatever the file says.
    entries_.resize(count);
    uint64_t running = valueOffset;
    for (auto& entry : entries_) {
        uint32_t id = 0;
        uint32_t length = 0;
        OLKStreamReadUInt32(*data, id);
        OLKStreamReadUInt32(*data, length);
        entry.id = idsInUpperHalf ? id >> 16 : id;
        entry.length = length;
        entry.offset = running;
        running += length;
    }
    for (auto& entry : entries_) {
        if (entry.length > 8)
            continue;
        // Bytes past the section's end stay zero.
        data->Seek(static_cast<int64_t>(entry.offset), DVSeekBegin);
        if (data->Position() == entry.offset)
            data->Read(entry.inlineBytes, entry.length);
    }
    std::stable_sort(entries_.begin(), entries_.end(),
                     [](const OLKPropertyEntry& a, const OLKPropertyEntry& b) { return a.id < b.id; });
}

void OLKPropertyData::Reload(bool idsInUpperHalf)
{
    const OLKWrappedDataPtr data = data_;
    Load(data, idsInUpperHalf);
}

OLKWrappedDataPtr OLKPropertyData::FindProperty(uint32_t id) const
{
    auto it = std::lower_bound(entries_.begin(), entries_.end(), id,
                               [](const OLKPropertyEntry& entry, uint32_t key) { return entry.id < key; });
    if (it == entries_.end() || it->id != id || !data_)
        return {};
    if (it->length > 8)
        return MakeOLKSubData(*data_, it->offset, it->length);
    std::shared_ptr<DVDataReadable> value = std::make_shared<PropertyInlineData>(*it);
    return MakeOLKWrappedData(MakeLockedData(std::move(value)), data_->swapBytes);
}

}  // namespace olkintp
