// Version-1 and version-2 archive files assembled byte by byte from the legacy tables, as older
// writers left them.
#pragma once

#include <zlib.h>
#include <zstd.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace ArchiveTest {

struct LegacyItem {
    std::vector<uint8_t> content;
    std::vector<uint8_t> stored;  // the frame as stored
    uint32_t compression = 1;     // 1: zstd; otherwise format-0.3 frames
    uint64_t collectionId = 0;    // version 2 only
    // Version 1: values of exactly 16 bytes and 16-bit tags.
    std::vector<std::pair<int32_t, std::vector<uint8_t>>> properties;
    std::vector<uint8_t> parent;  // 16 bytes: the parent folder's address; else a made-up UUID
};

class LegacyArchiveBuilder {
public:
    LegacyArchiveBuilder(uint16_t version, uint64_t archiveId, uint16_t itemType = 101)
        : version_(version), archiveId_(archiveId), itemType_(itemType)
    {
        const size_t headerSize = version == 1 ? 40 : 56;
        const size_t at = Begin(1, headerSize);
        Put(archiveId, 8);
        Put(itemType, 2);
        Put(version, 2);
        Put(0, 2);
        Put(0, 2);
        for (int i = 0; i < 16; ++i)
            Put(0xA0 + i, 1);  // store UUID
        if (version != 1)
            for (int i = 0; i < 16; ++i)
                Put(0xC0 + i, 1);  // collection UUID
        Seal(at);
    }

    static std::vector<uint8_t> ZstdFrame(const std::vector<uint8_t>& content)
    {
        std::vector<uint8_t> frame(ZSTD_compressBound(content.size()));
        frame.resize(ZSTD_compress(frame.data(), frame.size(), content.data(), content.size(), 3));
        return frame;
    }

    void Add(const LegacyItem& item)
    {
        const uint32_t itemId = static_cast<uint32_t>(entries_.size());
        const uint32_t crc = static_cast<uint32_t>(crc32(0, item.content.data(), static_cast<uInt>(item.content.size())));
        const uint64_t header = Begin(3, version_ == 1 ? 56 : 64);
        Put(item.content.size(), 8);
        Address(itemId);
        for (int i = 0; i < 16; ++i)
            Put(item.parent.size() == 16 ? item.parent[i] : itemId * 16 + i, 1);  // item UUID
        Put(2, 4);
        Put(item.compression, 4);
        if (version_ != 1)
            Put(item.collectionId, 8);
        Seal(header);
        bytes.insert(bytes.end(), item.stored.begin(), item.stored.end());
        const uint64_t trailer = Begin(4, 40);
        Address(itemId);
        Put(item.stored.size(), 8);
        Put(crc, 4);
        Put(0x0DDC0DE, 4);
        Seal(trailer);
        uint64_t chain = header;
        for (const auto& [tag, value] : item.properties) {
            const uint64_t reference = Begin(6, version_ == 1 ? 40 : 32);
            Put(chain, 8);
            Put(itemId, 4);
            if (version_ == 1) {
                Put(0xBEEF, 2);
                Put(static_cast<uint16_t>(static_cast<int16_t>(tag)), 2);
                std::vector<uint8_t> value16(16, 0);
                std::copy_n(value.begin(), std::min<size_t>(16, value.size()), value16.begin());
                bytes.insert(bytes.end(), value16.begin(), value16.end());
                Seal(reference);
            } else {
                Put(static_cast<uint32_t>(tag), 4);
                Put(value.size(), 4);
                Put(static_cast<uint32_t>(crc32(0, value.data(), static_cast<uInt>(value.size()))), 4);
                Seal(reference);
                bytes.insert(bytes.end(), value.begin(), value.end());
            }
            chain = reference;
        }
        entries_.push_back({chain, itemId, item.stored.size(), crc});
    }

    // Index entries in the given order of ItemIDs (any order is allowed), then the trailer.
    // `idOverride` replaces one entry's ItemID, to make a broken index.
    std::vector<uint8_t> Finish(std::vector<uint32_t> order = {}, int overrideAt = -1, uint32_t overrideId = 0)
    {
        if (order.empty())
            for (uint32_t i = 0; i < entries_.size(); ++i)
                order.push_back(i);
        for (size_t k = 0; k < order.size(); ++k) {
            const Entry& e = entries_[order[k]];
            const uint64_t at = Begin(5, 48);
            Put(e.chainHead, 8);
            Address(static_cast<int>(k) == overrideAt ? overrideId : e.itemId);
            Put(e.dataLength, 8);
            Put(e.crc, 4);
            Put(0x0DDC0DE, 4);
            Seal(at);
        }
        const uint64_t trailer = Begin(2, 24);
        Put(1, 4);
        Put(entries_.size(), 4);
        Put(0, 4);
        Put(0x0DDC0DE, 4);
        Seal(trailer);
        return bytes;
    }

    std::vector<uint8_t> bytes;

private:
    struct Entry {
        uint64_t chainHead;
        uint32_t itemId;
        uint64_t dataLength;
        uint32_t crc;
    };

    void Put(uint64_t value, int width)
    {
        for (int i = 0; i < width; ++i)
            bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
    }
    void Address(uint32_t itemId)
    {
        Put(itemType_, 2);
        Put(1, 2);
        Put(itemId, 4);
        Put(archiveId_, 8);
    }
    uint64_t Begin(uint16_t type, size_t size)
    {
        const uint64_t at = bytes.size();
        Put(type, 2);
        Put(size / 4, 2);
        Put(0, 4);
        return at;
    }
    void Seal(uint64_t at)
    {
        const uint32_t crc = static_cast<uint32_t>(crc32(0, bytes.data() + at + 8, static_cast<uInt>(bytes.size() - at - 8)));
        for (int i = 0; i < 4; ++i)
            bytes[at + 4 + i] = static_cast<uint8_t>(crc >> (8 * i));
    }

    uint16_t version_;
    uint64_t archiveId_;
    uint16_t itemType_;
    std::vector<Entry> entries_;
};

}  // namespace ArchiveTest
