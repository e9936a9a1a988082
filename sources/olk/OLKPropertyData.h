// The property table of a record, a nested record or a list element.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "sources/olk/OLKWrappedData.h"

namespace olkintp {

struct OLKPropertyEntry {
    uint32_t id = 0;
    uint32_t length = 0;
    // The value's offset from the table's start; for values of 8 bytes or less also their bytes,
    // in file order.
    uint64_t offset = 0;
    uint8_t inlineBytes[8] = {};
};

class OLKPropertyData {
public:
    class PropertyInlineData;

    OLKPropertyData() = default;
    OLKPropertyData(const OLKWrappedDataPtr& data, bool idsInUpperHalf);

    void Load(const OLKWrappedDataPtr& data, bool idsInUpperHalf);
    void Reload(bool idsInUpperHalf);
    // Empty when no entry has this id; the first of equal ids otherwise.
    OLKWrappedDataPtr FindProperty(uint32_t id) const;
    // The entry FindProperty serves, or null: a value of 8 bytes or less is in it already.
    const OLKPropertyEntry* FindEntry(uint32_t id) const;

    uint16_t GetCount() const { return count_; }
    uint32_t GetValueOffset() const { return valueOffset_; }
    uint32_t GetValueLength() const { return valueLength_; }
    const std::vector<OLKPropertyEntry>& GetEntries() const { return entries_; }
    const OLKWrappedDataPtr& GetData() const { return data_; }

private:
    uint16_t count_ = 0;
    uint32_t valueOffset_ = 0;
    uint32_t valueLength_ = 0;
    std::vector<OLKPropertyEntry> entries_;
    OLKWrappedDataPtr data_;
};

// A value of 8 bytes or less, served from the loaded entry.
class OLKPropertyData::PropertyInlineData : public DraveneMIMEEngineCommon::DVDataReadable {
public:
    explicit PropertyInlineData(const OLKPropertyEntry& entry) : entry_(entry) {}
    void Lock() override {}
    void Unlock() override {}
    uint64_t GetSize_UnLocked() override { return entry_.length; }
    uint64_t Read_UnLocked(void* buffer, uint64_t count) override;
    uint64_t Seek_UnLocked(int64_t offset, int origin) override;

private:
    OLKPropertyEntry entry_;
    int64_t position_ = 0;
};

}  // namespace olkintp
