#include "sources/olk/OLKContact.h"

#include <algorithm>

#include "core/log/GlobalLog.h"
#include "core/text/UUID.h"

namespace olkintp {

using namespace DraveneMIMEEngineCommon;

namespace {

// The id of a property of the given type and tag; V=0 tags are 8 bits wide.
template <int V>
uint32_t OLKTaggedId(uint32_t type, uint32_t tag)
{
    return V == 1 ? (type << 24) | (tag & 0xFFFF) : (type << 8) | (tag & 0xFF);
}

// How many numbered tags from `first` fit in the layout's tag width: counts past it would wrap
// into unrelated properties.
template <int V>
uint64_t OLKTagRoom(uint32_t first)
{
    return (V == 1 ? 0xFFFFu : 0xFFu) - first + 1;
}

template <int V>
constexpr uint64_t kOLKMemberPrefix = V == 1 ? 28 : 22;

}  // namespace

template <int V>
OLKContact<V>::OLKContact(const std::shared_ptr<DVDataReadable>& stream, const std::u16string& path)
    : OLKFileAsset<V>(stream, path)
{
    this->RequireSignature(OLKSignatureContact);
}

template <int V>
bool OLKContact<V>::GetStringProperty(uint32_t tag, std::u16string& out) const
{
    return GetOLKWideStringProperty(this->file_, OLKTaggedId<V>(0x1F, tag), out);
}

template <int V>
std::vector<std::u16string> OLKContact<V>::GetChildren() const
{
    std::vector<std::u16string> children;
    const OLKWrappedDataPtr countValue = this->FindProperty(OLKTaggedId<V>(0x02, 0xD4));
    uint32_t count = 0;
    if (!countValue)
        return children;
    countValue->Seek(0, DVSeekBegin);
    if (!OLKStreamReadUInt32(*countValue, count))
        return children;
    const uint64_t bounded = std::min<uint64_t>(count, OLKTagRoom<V>(201));
    for (uint64_t i = 0; i < bounded; ++i) {
        std::u16string name;
        if (GetStringProperty(static_cast<uint32_t>(201 + i), name))
            children.push_back(std::move(name));
    }
    return children;
}

template <int V>
std::vector<std::u16string> OLKContact<V>::GetCustomFields() const
{
    std::vector<std::u16string> fields;
    for (uint32_t tag = 0x41; tag <= 0x48; ++tag) {
        std::u16string text;
        if (GetStringProperty(tag, text))
            fields.push_back(std::move(text));
    }
    return fields;
}

template <int V>
template <class Accept>
std::vector<std::string> OLKContact<V>::ReadNumberedAddresses(uint32_t countTag, uint32_t codeTag, uint32_t firstTag,
                                                              Accept accept) const
{
    std::vector<std::string> addresses;
    const OLKWrappedDataPtr countValue = this->FindProperty(OLKTaggedId<V>(0x03, countTag));
    if (!countValue)
        return addresses;
    uint32_t count = 0;
    countValue->Seek(0, DVSeekBegin);
    OLKStreamReadUInt32(*countValue, count);
    uint32_t codes = 0;
    this->file_.GetUInt32Property(OLKTaggedId<V>(0x03, codeTag), codes);
    const uint64_t bounded = std::min<uint64_t>(count, OLKTagRoom<V>(firstTag));
    for (uint64_t i = 0; i < bounded; ++i) {
        const uint32_t code = i < 16 ? (codes >> (2 * i)) & 3u : 0u;
        if (!accept(code))
            continue;
        const OLKWrappedDataPtr value = this->FindProperty(OLKTaggedId<V>(0x1D, static_cast<uint32_t>(firstTag + i)));
        std::string text;
        if (value && OLKReadNarrowText(*value, text))
            addresses.push_back(std::move(text));
    }
    return addresses;
}

template <int V>
std::vector<std::string> OLKContact<V>::GetEmailAddresses(uint32_t kind) const
{
    return ReadNumberedAddresses(0x64, 0xE4, 0x66, [kind](uint32_t code) { return code == kind; });
}

template <int V>
std::vector<std::string> OLKContact<V>::GetIMAddresses() const
{
    return ReadNumberedAddresses(0x76, 0xE5, 0x78, [](uint32_t code) { return (code & 2u) != 0; });
}

template <int V>
bool OLKContact<V>::IsContactGroup() const
{
    return this->FindProperty(OLKTaggedId<V>(0x0D, 0x9F)) != nullptr;
}

template <int V>
std::vector<OLKContactEmail> OLKContact<V>::GetGroupMembers() const
{
    std::vector<OLKContactEmail> members;
    const OLKWrappedDataPtr list = this->FindProperty(OLKTaggedId<V>(0x0D, 0x9F));
    if (!list)
        return members;
    const uint64_t size = list->Size();
    list->Seek(0, DVSeekBegin);
    uint32_t count = 0;
    if (!OLKStreamReadUInt32(*list, count) || count == 0)
        return members;
    uint64_t position = list->Position() + 1;
    // Each entry takes at least its two length bytes: the value's end ends the walk.
    for (uint32_t i = 0; i < count && position + 2 <= size; ++i) {
        list->Seek(static_cast<int64_t>(position), DVSeekBegin);
        uint16_t length = 0;
        OLKStreamReadUInt16(*list, length);
        if (size < position + 2 + length || length < kOLKMemberPrefix<V>) {
            DV_LOG(DraveneCommon::LogError, "%s ERROR: Invalid record in contact group details.\n");
            break;
        }
        const OLKWrappedDataPtr entry = MakeOLKSubData(*list, position + 2, length);
        entry->Seek(static_cast<int64_t>(kOLKMemberPrefix<V>), DVSeekBegin);
        OLKContactEmail member;
        auto boundedLength = [&entry]() {
            uint32_t declared = 0;
            OLKStreamReadUInt32(*entry, declared);
            return std::min<uint64_t>(declared, entry->Size() - std::min(entry->Position(), entry->Size()));
        };
        const uint64_t addressLength = boundedLength();
        if (addressLength > 0)
            OLKStreamReadString(*entry, addressLength, member.address);
        entry->Seek(static_cast<int64_t>(kOLKMemberPrefix<V> + 4 + addressLength), DVSeekBegin);
        const uint64_t nameLength = boundedLength();
        if (nameLength > 0)
            OLKStreamReadWideString(*entry, nameLength, member.name);
        const uint64_t consumed = entry->Position();
        member.memberId = "urn:uuid:" + Utilities::GetUUID();
        const uint64_t expected = member.address.size() + 2 * member.name.size() + kOLKMemberPrefix<V> + 8;
        if (length != expected)
            DV_LOG(DraveneCommon::LogError,
                   "%s ERROR: Contact group details were not properly read, please investigate.\n");
        members.push_back(std::move(member));
        position += 2 + consumed;
    }
    return members;
}

template <int V>
std::shared_ptr<DVDataReadable> OLKContact<V>::GetPhoto(const OLKStore& store) const
{
    const OLKWrappedDataPtr value = this->FindProperty(OLKTaggedId<V>(0x03, 1000));
    if (!value)
        return nullptr;
    value->Seek(0, DVSeekBegin);
    if constexpr (V == 1) {
        OLKSourceId id{};
        if (value->Size() < id.size() || value->Read(id.data(), id.size()) != id.size())
            return nullptr;
        return store.OpenImageData(id);
    } else {
        uint32_t number = 0;
        if (!OLKStreamReadUInt32(*value, number))
            return nullptr;
        return store.OpenImageData(number);
    }
}

template class OLKContact<0>;
template class OLKContact<1>;

}  // namespace olkintp
