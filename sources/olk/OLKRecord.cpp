#include "sources/olk/OLKRecord.h"

#include <chrono>
#include <filesystem>

#include "platform/HostPath.h"

namespace olkintp {

using namespace DraveneMIMEEngineCommon;

int64_t OLKLastWriteTime(const std::u16string& path)
{
    const auto stamp = std::filesystem::last_write_time(DVPlatform::ToHostPath(path));
    const auto system = std::chrono::file_clock::to_sys(stamp);
    return std::chrono::duration_cast<std::chrono::seconds>(system.time_since_epoch()).count();
}

template <int V>
OLKFileAsset<V>::OLKFileAsset(const std::shared_ptr<DVDataReadable>& stream, const std::u16string& path)
    : file_(stream, path)
{
    lastWriteTime_ = OLKLastWriteTime(path);
    if (file_.GetDataSize() == 0)
        throw OLKInvalidAssetException();
    if (const OLKWrappedDataPtr id = file_.FindProperty(OLKId<V>(0x03000000, 0x2000))) {
        uint32_t value = 0;
        id->Seek(0, DVSeekBegin);
        OLKStreamReadUInt32(*id, value);
        recordId_ = static_cast<int32_t>(value);
    }
}

template <int V>
void OLKFileAsset<V>::RequireSignature(uint32_t signature) const
{
    if (file_.GetSignature() != signature)
        throw OLKInvalidAssetException();
}

template <int V>
std::vector<uint32_t> OLKFileAsset<V>::GetCategoryIds()
{
    std::vector<uint32_t> ids;
    const OLKWrappedDataPtr value = file_.FindProperty(OLKId<V>(0x0D000080, 0x0D80));
    if (!value)
        return ids;
    value->Seek(0, DVSeekBegin);
    const uint64_t count = value->Size() / 4;
    for (uint64_t i = 0; i < count; ++i) {
        uint32_t id = 0;
        OLKStreamReadUInt32(*value, id);
        ids.push_back(id);
    }
    return ids;
}

template <int V>
bool OLKFileAsset<V>::GetParentId(int32_t& parent)
{
    const bool folder = file_.GetSignature() == OLKSignatureFolder;
    const uint32_t id = V == 1 ? 0x03000152 : (folder ? 0x0303 : 0x0301);
    const OLKWrappedDataPtr value = file_.FindProperty(id);
    if (!value)
        return false;
    value->Seek(0, DVSeekBegin);
    if (V == 0 && folder) {
        int32_t signedParent = 0;
        if (!OLKStreamReadInt32(*value, signedParent))
            return false;
        parent = signedParent;
        return true;
    }
    uint32_t unsignedParent = 0;
    OLKStreamReadUInt32(*value, unsignedParent);
    parent = static_cast<int32_t>(unsignedParent);
    return true;
}

template <int V>
bool OLKFileAsset<V>::RefreshIfModified()
{
    try {
        const int64_t now = OLKLastWriteTime(file_.GetPath());
        if (now == lastWriteTime_)
            return false;
        file_.Reload();
        lastWriteTime_ = now;
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

std::u16string OLKUnwrapPlaceholderName(const std::u16string& stored)
{
    static const std::u16string kPlaceholder = u"Placeholder";
    if (stored.size() < 24 || stored.compare(0, kPlaceholder.size(), kPlaceholder) != 0 ||
        stored.compare(stored.size() - kPlaceholder.size(), kPlaceholder.size(), kPlaceholder) != 0)
        return stored;
    std::u16string name = stored.substr(12, stored.size() - 24);
    for (auto& c : name)
        if (c == u'_')
            c = u' ';
    return name;
}

namespace {

template <int V>
int32_t ReadOLKFolderKind(const OLKPropertyFile<V>& file)
{
    uint32_t kind = 0;
    if (!file.GetUInt32Property(OLKId<V>(0x0300014F, 0x0306), kind))
        kind = 0;
    return static_cast<int32_t>(kind);
}

}  // namespace

template <int V>
OLKFolder<V>::OLKFolder(const std::shared_ptr<DVDataReadable>& stream, const std::u16string& path)
    : OLKFileAsset<V>(stream, path),
      OLKContainer(std::u16string(), ReadOLKFolderKind(this->file_),
                   static_cast<uint64_t>(static_cast<int64_t>(this->recordId_)))
{
    this->RequireSignature(OLKSignatureFolder);
    std::u16string stored;
    GetOLKWideStringProperty(this->file_, OLKId<V>(0x1F000136, 0x1F01), stored);
    name = V == 1 ? OLKUnwrapPlaceholderName(stored) : stored;
}

template <int V>
bool OLKFolder<V>::GetSpecialFolderType(uint16_t& type)
{
    const OLKWrappedDataPtr value = this->file_.FindProperty(OLKId<V>(0x0200012D, 0x026D));
    if (!value)
        return false;
    uint16_t code = 0;
    value->Seek(0, DVSeekBegin);
    OLKStreamReadUInt16(*value, code);
    type = code;
    return true;
}

template <int V>
bool OLKFolder<V>::GetAccountId(uint32_t& account)
{
    return this->file_.GetUInt32Property(OLKId<V>(0x14000130, 0x030A), account);
}

template <int V>
bool OLKFolder<V>::GetFolderClass(uint32_t& folderClass)
{
    return this->file_.GetUInt32Property(OLKId<V>(0x0300014E, 0x0302), folderClass);
}

template class OLKFileAsset<0>;
template class OLKFileAsset<1>;
template class OLKFolder<0>;
template class OLKFolder<1>;

}  // namespace olkintp
