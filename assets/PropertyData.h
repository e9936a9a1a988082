// Tagged property data: a byte buffer of records (64-bit tag, 64-bit length, payload), kept in
// ascending tag order with each tag at most once and no empty payloads. The layout is a stored
// format shared by archive items, security data, task prompts and folder snapshots.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "streams/ContainerData.h"

class DVPropertyData : public DraveneMIMEEngineCommon::DVByteVectorData {
public:
    using Bytes = std::vector<uint8_t>;

    // The header of one record, as the walk hands it to its callback.
    struct ItemProperty {
        uint64_t tag = 0;
        uint64_t length = 0;
    };

    // Called with a record header and the byte offset of that header; false stops the walk.
    using PropertyCallback = std::function<bool(const ItemProperty&, uint64_t)>;

    static constexpr uint64_t kHeaderSize = 16;

    DVPropertyData();
    // Wraps the vector without copying it: every holder of the pointer sees later changes.
    explicit DVPropertyData(std::shared_ptr<Bytes> buffer);

    // Walks the records in buffer order. A record that runs past the end of the buffer is logged
    // once and ends the walk.
    void EnumerateProperties(const PropertyCallback& callback);

    // A pointer into the buffer (valid until the buffer changes) and the payload length, or
    // (nullptr, 0) when the tag is absent.
    std::pair<const uint8_t*, uint64_t> GetRawProperty(uint32_t tag);
    std::shared_ptr<Bytes> GetDataProperty(uint32_t tag);
    std::string GetStringProperty(uint32_t tag);
    // 1-byte payloads read unsigned; 2, 4 and 8 bytes signed little-endian, sign-extended. Any
    // other length, or an absent tag, gives the default.
    int64_t GetIntegerProperty(uint32_t tag, int64_t defaultValue);

    // Store the bytes under the tag; an empty value only removes the tag.
    void SetProperty(uint32_t tag, const Bytes& value);
    void SetPropertyBytes(uint32_t tag, const void* bytes, uint64_t length);
    void SetDataProperty(uint32_t tag, const std::shared_ptr<Bytes>& value);

private:
    // Offset of the first record whose tag is >= tag and its header; when there is none (or the
    // walk met a corrupt record) the offset is the buffer size and false is returned.
    bool Seek(uint64_t tag, uint64_t& offset, ItemProperty& header);
};

// The same layout holding a list of byte blocks: element i under tag i.
class DVPropertyDataArray : public DVPropertyData {
public:
    DVPropertyDataArray() = default;
    explicit DVPropertyDataArray(std::shared_ptr<Bytes> buffer) : DVPropertyData(std::move(buffer)) {}

    // Empties the buffer, then stores each element under its index; empty elements leave a gap.
    void SetItems(const std::vector<std::shared_ptr<Bytes>>& items);
    // Copies of every payload in tag order.
    std::vector<std::shared_ptr<Bytes>> GetItems();
};
