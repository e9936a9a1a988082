// A message-source file held as an item of the tree (sources that no message names).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sources/olk/OLKAsset.h"
#include "sources/olk/OLKFile.h"

namespace olkintp {

template <int V>
class OLKMessageSource : public OLKAsset {
public:
    // Throws OLKInvalidAssetException unless the header carries the message-source signature.
    OLKMessageSource(const std::shared_ptr<DraveneMIMEEngineCommon::DVDataReadable>& stream, const std::u16string& path);

    uint32_t GetSignature() override { return file_.GetSignature(); }
    std::vector<uint32_t> GetCategoryIds() override { return {}; }
    int32_t GetRecordId() override { return -1; }
    bool GetParentId(int32_t& parent) override
    {
        parent = -1;
        return false;
    }
    int64_t GetLastWriteTime() override { return lastWriteTime_; }
    bool RefreshIfModified() override { return false; }

    const OLKDataFile<V>& GetDataFile() const { return file_; }
    const typename OLKLayout<V>::SourceKey& GetKey() const { return file_.GetHeaderKey(); }

private:
    OLKDataFile<V> file_;
    int64_t lastWriteTime_ = 0;
};

}  // namespace olkintp
