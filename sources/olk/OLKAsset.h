// The types the reader is written against: a record (OLKAsset), a folder-tree node
// (OLKContainer), the item kinds and the exception of a file that is not what it claims.
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace olkintp {

// Record signatures, as read in the file's byte order.
enum OLKSignature : uint32_t {
    OLKSignatureMessage = 0x4D4C5243,
    OLKSignatureMessageSource = 0x4D537263,
    OLKSignatureContact = 0x43545243,
    OLKSignatureEvent = 0x434C5243,
    OLKSignatureTask = 0x54535243,
    OLKSignatureNote = 0x4E545243,
    OLKSignatureFolder = 0x464C5243,
};

enum OLKItemKind : int32_t {
    OLKItemKindMessage = 0,
    OLKItemKindContact = 1,
    OLKItemKindEvent = 2,
    OLKItemKindNote = 4,
    OLKItemKindTask = 5,
    OLKItemKindOther = 7,
};

class OLKAsset {
public:
    virtual ~OLKAsset() = default;
    virtual uint32_t GetSignature() = 0;
    virtual std::vector<uint32_t> GetCategoryIds() = 0;
    virtual int32_t GetRecordId() = 0;
    virtual bool GetParentId(int32_t& parent) = 0;
    virtual int64_t GetLastWriteTime() = 0;
    virtual bool RefreshIfModified() = 0;
};

class OLKContainer {
public:
    OLKContainer(std::u16string name, int32_t kind, uint64_t id) : name(std::move(name)), kind(kind), id(id) {}
    virtual ~OLKContainer() = default;
    virtual bool GetSpecialFolderType(uint16_t& type) { (void)type; return false; }

    void AddAsset(std::shared_ptr<OLKAsset> item) { items.push_back(std::move(item)); }
    void AddSubContainer(std::shared_ptr<OLKContainer> container) { subContainers.push_back(std::move(container)); }

    std::vector<std::shared_ptr<OLKContainer>> subContainers;
    std::vector<std::shared_ptr<OLKAsset>> items;
    std::u16string name;
    int32_t kind;
    uint64_t id;
};

class OLKInvalidAssetException : public std::runtime_error {
public:
    OLKInvalidAssetException() : std::runtime_error("OLKInvalidAssetException : Invalid source file for Asset") {}
};

int32_t GetAssetKindOfSignature(uint32_t signature);
int32_t GetAssetKind(const std::shared_ptr<OLKAsset>& item);

}  // namespace olkintp
