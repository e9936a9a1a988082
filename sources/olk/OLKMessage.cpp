#include "sources/olk/OLKMessage.h"

#include <algorithm>
#include <ostream>

#include "core/log/GlobalLog.h"
#include "core/text/CRC32.h"
#include "sources/olk/OLKLists.h"
#include "sources/olk/OLKMessageWriter.h"
#include "sources/olk/OLKTime.h"
#include "streams/ContainerData.h"
#include "streams/OStreamBuf.h"

namespace olkintp {

using namespace DraveneMIMEEngineCommon;

namespace {

// The leading bytes of an address entry that the reader skips.
template <int V>
constexpr uint64_t kOLKAddressPrefix = V == 1 ? 28 : 22;

// A length field of an entry, cut to the bytes that remain after it.
template <int V>
uint64_t ReadOLKBoundedLength(const OLKWrappedData& entry)
{
    uint32_t length = 0;
    OLKStreamReadUInt32(entry, length);
    const uint64_t size = entry.Size();
    const uint64_t position = std::min(entry.Position(), size);
    return std::min<uint64_t>(length, size - position);
}

// 16-byte references of the 2015 layout follow a 4-byte prefix.
bool ReadOLKPrefixedId(const OLKWrappedData& value, OLKSourceId& id)
{
    if (value.Size() < 20)
        return false;
    value.Seek(0, DVSeekBegin);
    uint32_t prefix = 0;
    OLKStreamReadUInt32(value, prefix);
    return value.Read(id.data(), id.size()) == id.size();
}

}  // namespace

template <int V>
bool OLKMailAddress<V>::GetAddress(std::string& address) const
{
    if (!entry_)
        return false;
    entry_->Seek(static_cast<int64_t>(kOLKAddressPrefix<V>), DVSeekBegin);
    if (entry_->Position() != kOLKAddressPrefix<V>)
        return false;
    const uint64_t length = ReadOLKBoundedLength<V>(*entry_);
    if (length == 0)
        return false;
    std::string text;
    if (!OLKStreamReadString(*entry_, length, text))
        text.clear();
    address = std::move(text);
    return true;
}

template <int V>
bool OLKMailAddress<V>::GetName(std::u16string& name) const
{
    name.clear();
    if (!entry_)
        return true;
    entry_->Seek(static_cast<int64_t>(kOLKAddressPrefix<V>), DVSeekBegin);
    const uint64_t addressLength = ReadOLKBoundedLength<V>(*entry_);
    entry_->Seek(static_cast<int64_t>(addressLength), DVSeekCurrent);
    const uint64_t nameLength = ReadOLKBoundedLength<V>(*entry_);
    for (uint64_t i = 0; i < nameLength / 2; ++i) {
        uint16_t unit = 0;
        OLKStreamReadUInt16(*entry_, unit);
        name.push_back(static_cast<char16_t>(unit));
    }
    return true;
}

template <int V>
bool OLKAttachmentGetName(const OLKAttachment<V>& attachment, std::u16string& name)
{
    const OLKWrappedDataPtr value = attachment.GetTable().FindProperty(OLKId<V>(0x1F000134, 0x1F01));
    if (!value)
        return false;
    OLKReadWideText(*value, name);
    return true;
}

template <int V>
bool OLKAttachmentGetContentId(const OLKAttachment<V>& attachment, std::string& contentId)
{
    OLKWrappedDataPtr value = attachment.GetTable().FindProperty(OLKId<V>(0x1E000140, 0x1E03));
    if (!value)
        value = attachment.GetTable().FindProperty(OLKId<V>(0x1E000004, 0x1E04));
    if (!value)
        return false;
    std::string text;
    OLKReadNarrowText(*value, text);
    contentId = std::move(text);
    return true;
}

template <int V>
std::shared_ptr<DVDataReadable> OLKAttachmentGetContent(const OLKAttachment<V>& attachment, const OLKStore& store)
{
    const OLKWrappedDataPtr value = attachment.GetTable().FindProperty(OLKId<V>(0x1400012C, 0x0305));
    if (!value)
        return nullptr;
    if constexpr (V == 1) {
        OLKSourceId id{};
        if (!ReadOLKPrefixedId(*value, id))
            return nullptr;
        return store.OpenAttachmentData(id);
    } else {
        uint32_t number = 0;
        value->Seek(0, DVSeekBegin);
        OLKStreamReadUInt32(*value, number);
        return store.OpenAttachmentData(number);
    }
}

template <int V>
OLKMessage<V>::OLKMessage(const std::shared_ptr<DVDataReadable>& stream, const std::u16string& path)
    : OLKFileAsset<V>(stream, path)
{
    this->RequireSignature(OLKSignatureMessage);
}

template <int V>
typename OLKMessage<V>::AddressList OLKMessage<V>::ReadAddresses(uint32_t id) const
{
    return ReadOLKRecipientList<Address>(this->FindProperty(id));
}

template <int V>
typename OLKMessage<V>::AddressList OLKMessage<V>::GetFromAddresses() const
{
    return ReadAddresses(OLKId<V>(0x0D000003, 0x0D03));
}

template <int V>
typename OLKMessage<V>::AddressList OLKMessage<V>::GetSenderAddresses() const
{
    return ReadAddresses(OLKId<V>(0x0D000006, 0x0D06));
}

template <int V>
typename OLKMessage<V>::AddressList OLKMessage<V>::GetToRecipients() const
{
    return ReadAddresses(OLKId<V>(0x0D00001E, 0x0D1E));
}

template <int V>
typename OLKMessage<V>::AddressList OLKMessage<V>::GetCcRecipients() const
{
    return ReadAddresses(OLKId<V>(0x0D00001F, 0x0D1F));
}

template <int V>
typename OLKMessage<V>::AddressList OLKMessage<V>::GetBccRecipients() const
{
    return ReadAddresses(OLKId<V>(0x0D000020, 0x0D20));
}

template <int V>
std::vector<std::shared_ptr<OLKAttachment<V>>> OLKMessage<V>::GetAttachments() const
{
    return ReadOLKRecordList<OLKAttachment<V>>(this->FindProperty(OLKId<V>(0x0D000021, 0x0D21)));
}

template <int V>
bool OLKMessage<V>::GetSubject(std::u16string& subject) const
{
    return OLKReadPresentWideText(this->file_, OLKId<V>(0x1F000001, 0x1F01), subject);
}

template <int V>
bool OLKMessage<V>::ReadNarrow(uint32_t id, std::string& out) const
{
    const OLKWrappedDataPtr value = this->FindProperty(id);
    if (!value)
        return false;
    std::string text;
    OLKReadNarrowText(*value, text);
    out = std::move(text);
    return true;
}

template <int V>
bool OLKMessage<V>::GetMessageId(std::string& messageId) const
{
    std::string text;
    if (!ReadNarrow(OLKId<V>(0x1E000002, 0x1E02), text))
        return false;
    messageId = "<" + text + ">";
    return true;
}

template <int V>
bool OLKMessage<V>::GetInReplyTo(std::string& inReplyTo) const
{
    if (ReadNarrow(OLKId<V>(0x1E000022, 0x1E22), inReplyTo))
        return true;
    std::string text;
    if (!ReadNarrow(OLKId<V>(0x1E00001E, 0x1E1E), text))
        return false;
    inReplyTo = "<" + text + ">";
    return true;
}

template <int V>
bool OLKMessage<V>::GetReferences(std::string& references) const
{
    return ReadNarrow(OLKId<V>(0x1E00001F, 0x1E1F), references) || ReadNarrow(OLKId<V>(0x1E000024, 0x1E24), references);
}

template <int V>
int OLKMessage<V>::BodyKind() const
{
    if (!this->FindProperty(OLKId<V>(0x1F00001E, 0x1F1E)))
        return -1;
    const OLKWrappedDataPtr flag = this->FindProperty(OLKId<V>(0x0B00001F, 0x0B1F));
    uint8_t html = 0;
    if (flag) {
        flag->Seek(0, DVSeekBegin);
        OLKStreamReadUInt8(*flag, html);
    }
    return html != 0 ? 1 : 0;
}

template <int V>
bool OLKMessage<V>::ReadBody(int kind, std::u16string& body) const
{
    if (BodyKind() != kind)
        return false;
    std::u16string text;
    if (!GetOLKWideStringProperty(this->file_, OLKId<V>(0x1F00001E, 0x1F1E), text))
        return false;
    body = std::move(text);
    return true;
}

template <int V>
bool OLKMessage<V>::GetHTMLBody(std::u16string& body) const
{
    return ReadBody(1, body);
}

template <int V>
bool OLKMessage<V>::GetPlainTextBody(std::u16string& body) const
{
    return ReadBody(0, body);
}

template <int V>
bool OLKMessage<V>::HasHTMLBody() const
{
    return BodyKind() == 1;
}

template <int V>
bool OLKMessage<V>::HasPlainTextBody() const
{
    return BodyKind() == 0;
}

template <int V>
uint16_t OLKMessage<V>::GetPriority() const
{
    const OLKWrappedDataPtr value = this->FindProperty(OLKId<V>(0x02000081, 0x0281));
    if (!value)
        return 3;
    uint16_t priority = 0;
    value->Seek(0, DVSeekBegin);
    OLKStreamReadUInt16(*value, priority);
    return priority;
}

template <int V>
bool OLKMessage<V>::GetSentTime(int64_t& time) const
{
    return OLKReadDateTime<V>(this->FindProperty(OLKId<V>(0x4D000001, 0x0701)), true, time);
}

template <int V>
bool OLKMessage<V>::GetReceivedTime(int64_t& time) const
{
    return OLKReadDateTime<V>(this->FindProperty(OLKId<V>(0x4D000002, 0x0702)), true, time);
}

template <int V>
bool OLKMessage<V>::GetLastModifiedTime(int64_t& time) const
{
    return OLKReadDateTime<V>(this->FindProperty(OLKId<V>(0x4D000004, 0x0780)), true, time);
}

template <int V>
bool OLKMessage<V>::IsPartiallyDownloaded() const
{
    const OLKWrappedDataPtr value = this->FindProperty(OLKId<V>(0x0B00004B, 0x0303));
    if (!value)
        return false;
    value->Seek(0, DVSeekBegin);
    if constexpr (V == 1) {
        uint8_t flag = 0;
        return OLKStreamReadUInt8(*value, flag) && flag != 0;
    } else {
        uint32_t status = 0;
        constexpr uint32_t kBits = 0x00020000u | 0x02000000u;
        return OLKStreamReadUInt32(*value, status) && (status & kBits) == kBits;
    }
}

template <int V>
bool OLKMessage<V>::IsRead() const
{
    const OLKWrappedDataPtr value = this->FindProperty(OLKId<V>(0x0B00017D, 0x0303));
    if (!value)
        return false;
    value->Seek(0, DVSeekBegin);
    if constexpr (V == 1) {
        uint8_t flag = 0;
        return OLKStreamReadUInt8(*value, flag) && flag != 0;
    } else {
        uint32_t status = 0;
        return OLKStreamReadUInt32(*value, status) && (status & 0x2u) != 0;
    }
}

template <int V>
typename OLKMessage<V>::SourceReference OLKMessage<V>::GetMessageSourceRef() const
{
    const OLKWrappedDataPtr value = this->FindProperty(OLKId<V>(0x03000007, 0x0307));
    if constexpr (V == 1) {
        OLKSourceId id{};
        if (!value || !ReadOLKPrefixedId(*value, id))
            return OLKSourceId{};
        return id;
    } else {
        if (!value)
            return 0xFFFFFFFFu;
        uint32_t number = 0;
        value->Seek(0, DVSeekBegin);
        OLKStreamReadUInt32(*value, number);
        return number;
    }
}

template <int V>
uint32_t OLKMessage<V>::GetBoundarySeed() const
{
    auto crcOf = [](const void* bytes, size_t count) {
        return DraveneStringUtilities::CRC32Update(0, bytes, count);
    };
    auto crcOfWide = [&](const std::u16string& text) {
        std::string bytes;
        bytes.reserve(text.size() * 2);
        for (const char16_t unit : text) {
            bytes.push_back(static_cast<char>(unit & 0xFF));
            bytes.push_back(static_cast<char>(unit >> 8));
        }
        return crcOf(bytes.data(), bytes.size());
    };
    std::string narrow;
    if (GetMessageId(narrow) && !narrow.empty())
        return crcOf(narrow.data(), narrow.size());
    for (const uint32_t id : {OLKId<V>(0x1F000001, 0x1F01), OLKId<V>(0x1F00002A, 0x1F2A)}) {
        std::u16string wide;
        if (GetOLKWideStringProperty(this->file_, id, wide) && !wide.empty())
            return crcOfWide(wide);
    }
    narrow.clear();
    if (GetInReplyTo(narrow) && !narrow.empty())
        return crcOf(narrow.data(), narrow.size());
    narrow.clear();
    if (GetReferences(narrow) && !narrow.empty())
        return crcOf(narrow.data(), narrow.size());
    int64_t sent = 0;
    if (GetSentTime(sent)) {
        uint8_t bytes[8];
        for (int i = 0; i < 8; ++i)
            bytes[i] = static_cast<uint8_t>(static_cast<uint64_t>(sent) >> (8 * i));
        return crcOf(bytes, sizeof bytes);
    }
    DV_LOG(DraveneCommon::LogDiagnostic,
           "%s OLKMessage couldn't generate a unique boundary fixer to use for mime generation.\n");
    return 0;
}

template <int V>
std::shared_ptr<DVDataReadable> OLKMessage<V>::GetMIMEStream(const OLKStore& store) const
{
    if (auto source = store.OpenMessageSource(GetMessageSourceRef()))
        return source;
    auto container = std::make_shared<DVContainerData<std::vector<uint8_t>>>();
    std::shared_ptr<DVDataReadable> result;
    {
        OLKMessageToMIMEConverter<V> writer(GetBoundarySeed());
        DVOStreamBuf buffer(container);
        std::ostream out(&buffer);
        if (writer.Convert(*this, store, out))
            result = container;
    }
    if (result) {
        auto handle = LockDataStream(result);
        handle->Seek_UnLocked(0, DVSeekBegin);
    }
    return result;
}

template class OLKMailAddress<0>;
template class OLKMailAddress<1>;
template class OLKMessage<0>;
template class OLKMessage<1>;
template bool OLKAttachmentGetName<0>(const OLKAttachment<0>&, std::u16string&);
template bool OLKAttachmentGetName<1>(const OLKAttachment<1>&, std::u16string&);
template bool OLKAttachmentGetContentId<0>(const OLKAttachment<0>&, std::string&);
template bool OLKAttachmentGetContentId<1>(const OLKAttachment<1>&, std::string&);
template std::shared_ptr<DVDataReadable> OLKAttachmentGetContent<0>(const OLKAttachment<0>&, const OLKStore&);
template std::shared_ptr<DVDataReadable> OLKAttachmentGetContent<1>(const OLKAttachment<1>&, const OLKStore&);

}  // namespace olkintp
