// The common part of every record object and the folder record.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sources/olk/OLKAsset.h"
#include "sources/olk/OLKFile.h"

namespace olkintp {

// One property id per layout: V=1 (type << 24 | tag), V=0 (type << 8 | tag).
template <int V>
constexpr uint32_t OLKId(uint32_t idV1, uint32_t idV0)
{
    return V == 1 ? idV1 : idV0;
}

// The last write time of a file in Unix seconds; throws the file system's exception.
int64_t OLKLastWriteTime(const std::u16string& path);

template <int V>
class OLKFileAsset : public OLKAsset {
public:
    OLKFileAsset(const std::shared_ptr<DraveneMIMEEngineCommon::DVDataReadable>& stream, const std::u16string& path);

    uint32_t GetSignature() override { return file_.GetSignature(); }
    std::vector<uint32_t> GetCategoryIds() override;
    int32_t GetRecordId() override { return recordId_; }
    bool GetParentId(int32_t& parent) override;
    int64_t GetLastWriteTime() override { return lastWriteTime_; }
    bool RefreshIfModified() override;

    const OLKPropertyFile<V>& GetPropertyFile() const { return file_; }
    OLKWrappedDataPtr FindProperty(uint32_t id) const { return file_.FindProperty(id); }

protected:
    // Throws OLKInvalidAssetException when the signature is not the expected one.
    void RequireSignature(uint32_t signature) const;

    OLKPropertyFile<V> file_;
    int32_t recordId_ = -1;
    int64_t lastWriteTime_ = 0;
};

template <int V>
class OLKFolder : public OLKFileAsset<V>, public OLKContainer {
public:
    OLKFolder(const std::shared_ptr<DraveneMIMEEngineCommon::DVDataReadable>& stream, const std::u16string& path);

    bool GetSpecialFolderType(uint16_t& type) override;
    bool GetAccountId(uint32_t& account);
    bool GetFolderClass(uint32_t& folderClass);
};

// The 2015 layout stores some folder names as "Placeholder_<name>_Placeholder".
std::u16string OLKUnwrapPlaceholderName(const std::u16string& stored);

}  // namespace olkintp
