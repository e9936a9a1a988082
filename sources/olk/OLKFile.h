// Record files of the two layouts: the header, the data section and the property table.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>

#include "sources/olk/OLKPropertyData.h"
#include "streams/DataStream.h"
#include "streams/SubDataReadable.h"

namespace olkintp {

// V=0: the 2011 layout, big-endian, 20-byte header; V=1: the 2015 layout, little-endian, 40 bytes.
template <int V>
struct OLKLayout {
    static_assert(V == 0 || V == 1);
    static constexpr uint64_t kHeaderSize = V == 1 ? 40 : 20;
    static constexpr bool kSwapBytes = V == 0;
    // What a message names its source file by: a number in V=0, a 16-byte identifier in V=1.
    using SourceKey = std::conditional_t<V == 1, std::array<uint8_t, 16>, uint32_t>;
};

template <int V>
class OLKFile {
public:
    using SourceKey = typename OLKLayout<V>::SourceKey;

    OLKFile(const std::shared_ptr<DraveneMIMEEngineCommon::DVDataReadable>& stream, std::u16string path);
    virtual ~OLKFile() = default;

    uint32_t GetSignature() const { return signature_; }
    uint64_t GetDataSize() const { return dataSize_; }
    const std::u16string& GetPath() const { return path_; }
    const SourceKey& GetHeaderKey() const { return headerKey_; }

protected:
    std::shared_ptr<DraveneMIMEEngineCommon::DVDataReadable> stream_;
    uint32_t signature_ = 0;
    uint64_t dataSize_ = 0;
    std::u16string path_;
    SourceKey headerKey_{};
};

template <int V>
class OLKDataFile : public OLKFile<V> {
public:
    OLKDataFile(const std::shared_ptr<DraveneMIMEEngineCommon::DVDataReadable>& stream, std::u16string path);

    // The data section; empty for an invalid file.
    std::shared_ptr<DraveneMIMEEngineCommon::DVDataReadable> GetDataStream() const { return data_; }

protected:
    std::shared_ptr<DraveneMIMEEngineCommon::DVDataReadable> data_;
};

template <int V>
class OLKPropertyFile : public OLKDataFile<V> {
public:
    OLKPropertyFile(const std::shared_ptr<DraveneMIMEEngineCommon::DVDataReadable>& stream, std::u16string path);

    OLKWrappedDataPtr FindProperty(uint32_t id) const { return table_.FindProperty(id); }
    bool GetUInt32Property(uint32_t id, uint32_t& out) const;
    void Reload();
    const OLKPropertyData& GetTable() const { return table_; }

private:
    OLKPropertyData table_;
};

// The common body of the wide-text accessors: false with out cleared when the property is absent.
template <int V>
bool GetOLKWideStringProperty(const OLKPropertyFile<V>& record, uint32_t id, std::u16string& out);

// The same, but true whenever the property exists (an empty value reads as the empty text).
template <int V>
bool OLKReadPresentWideText(const OLKPropertyFile<V>& record, uint32_t id, std::u16string& out);

// The narrow form of a path for log lines.
std::string OLKNarrowPath(const std::u16string& path);

}  // namespace olkintp
