#include "pst/messaging/MAPIMigration.h"

#include <bit>
#include <cstring>
#include <deque>
#include <exception>
#include <map>
#include <optional>

#include "core/log/GlobalLog.h"
#include "core/text/StringConversions.h"
#include "platform/mapi/MAPIMemory.h"
#include "pst/messaging/NameIdMap.h"
#include "sources/mapi/props/MAPIPropHelpers.h"

namespace DraveneMIMEEngineCommon {

namespace {

// Computed by the target from its recipients, attachments and contents, or internal to the PST
// file.
constexpr uint32_t kSkippedTopLevelTags[] = {
    0x0E02001E, 0x0E02001F, 0x0E03001E, 0x0E03001F, 0x0E04001E, 0x0E04001F,
    0x0E080003, PR_HASATTACH, 0x6704000B, 0x6742000B, 0x67430014, 0x67F40014,
};
// Columns of the recipient table that belong to the table, not to the recipient.
constexpr uint32_t kSkippedRecipientTags[] = {PR_ROWID, 0x0FF60102, 0x67F20003, 0x67F30003};
constexpr uint32_t kAttachDataBinary = 0x37010102;
constexpr uint32_t kAttachDataObject = 0x3701000D;
constexpr uint32_t kStreamPiece = 512;

template <size_t N>
bool Contains(const uint32_t (&tags)[N], uint32_t tag)
{
    for (uint32_t t : tags)
        if (t == tag)
            return true;
    return false;
}

// Releases one interface reference.
template <typename T>
class Held {
public:
    Held() = default;
    ~Held()
    {
        if (object_)
            object_->Release();
    }
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
    T* get() const { return object_; }
    T** out() { return &object_; }
    IUnknown** unknown() { return reinterpret_cast<IUnknown**>(&object_); }

private:
    T* object_ = nullptr;
};

uint16_t LE16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t LE32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
uint64_t LE64(const uint8_t* p) { return uint64_t(LE32(p)) | uint64_t(LE32(p + 4)) << 32; }

class Migration {
public:
    explicit Migration(pstsdk::pst& file) : file_(file) {}

    bool Message(pstsdk::message& source, IMessage* target);

private:
    bool Property(pstsdk::const_property_object& source, IMAPIProp* target, uint32_t tag);
    bool Recipients(pstsdk::message& source, IMessage* target);
    bool Attachment(pstsdk::attachment& source, IMessage* target, size_t index);
    bool Data(pstsdk::attachment& source, IAttach* target);
    // The tag of the same property on the target: named ids are looked up by name there.
    std::optional<uint32_t> Translate(uint32_t tag, IMAPIProp* target);
    bool Check(HRESULT hr, uint32_t tag, const char* what);

    pstsdk::pst& file_;
    std::shared_ptr<pstsdk::name_id_map> names_;
    std::map<uint16_t, uint16_t> translated_;
};

bool Migration::Check(HRESULT hr, uint32_t tag, const char* what)
{
    if (hr == MAPI_W_ERRORS_RETURNED) {
        DV_LOG(DraveneCommon::LogError, "%s [Warning] The target refused the property 0x%08X of %s.\n", tag, what);
        return true;
    }
    if (FAILED(hr)) {
        DV_LOG(DraveneCommon::LogError, "%s [Error] The property 0x%08X of %s could not be written: 0x%08X\n", tag,
               what, static_cast<uint32_t>(hr));
        return false;
    }
    return true;
}

std::optional<uint32_t> Migration::Translate(uint32_t tag, IMAPIProp* target)
{
    const uint16_t id = static_cast<uint16_t>(PROP_ID(tag));
    if (id < MAPI_NAMED_PROP_FIRST_ID)
        return tag;
    auto known = translated_.find(id);
    if (known == translated_.end()) {
        uint16_t targetId = 0;
        try {
            if (!names_)
                names_ = file_.get_name_id_map();
            const uint32_t index = id - MAPI_NAMED_PROP_FIRST_ID;
            if (names_ && index < names_->get_entry_count()) {
                const pstsdk::named_prop name = names_->named_prop_at(index);
                GUID set {name.set_guid.data1, name.set_guid.data2, name.set_guid.data3, {}};
                std::memcpy(set.Data4, name.set_guid.data4.data(), 8);
                targetId = name.is_string ? MAPIGetNamedPropIdByName(target, name.name, set)
                                          : MAPIGetNamedPropId(target, name.id, set);
            }
        } catch (const std::exception& e) {
            DV_LOG(DraveneCommon::LogError, "%s [Error] The named property 0x%04X cannot be read: %s\n", static_cast<unsigned>(id), e.what());
        }
        known = translated_.emplace(id, targetId).first;
    }
    if (known->second == 0) {
        DV_LOG(DraveneCommon::LogError, "%s [Error] The named property 0x%08X has no id on the target and is left out.\n",
               tag);
        return std::nullopt;
    }
    return CHANGE_PROP_TYPE(PROP_TAG(0, known->second), PROP_TYPE(tag));
}

bool Migration::Property(pstsdk::const_property_object& source, IMAPIProp* target, uint32_t sourceTag)
{
    try {
        if (!source.prop_exists(sourceTag))
            return true;
        const uint32_t type = PROP_TYPE(sourceTag);
        if (type == PT_OBJECT)
            return true;
        const std::optional<uint32_t> translated = Translate(sourceTag, target);
        if (!translated)
            return false;
        const uint32_t tag = *translated;
        HRESULT hr = S_OK;
        switch (type) {
        case PT_I2:
            hr = MAPISetShortProp(target, tag, static_cast<int16_t>(source.read_2byte_value(sourceTag)));
            break;
        case PT_LONG:
            hr = MAPISetLongProp(target, tag, static_cast<int32_t>(source.read_4byte_value(sourceTag)));
            break;
        case PT_R4:
            hr = MAPISetFloatProp(target, tag, std::bit_cast<float>(static_cast<uint32_t>(source.read_4byte_value(sourceTag))));
            break;
        case PT_DOUBLE:
            hr = MAPISetDoubleProp(target, tag, std::bit_cast<double>(source.read_8byte_value(sourceTag)));
            break;
        case PT_BOOLEAN:
            hr = MAPISetBoolProp(target, tag, source.read_4byte_value(sourceTag) != 0 ? 1 : 0);
            break;
        case PT_I8:
        case PT_SYSTIME:
            // The FILETIME goes over unchanged: every date Outlook stores, 4500-08-31 too.
            hr = MAPISetInt64Prop(target, tag, static_cast<int64_t>(source.read_8byte_value(sourceTag)));
            break;
        case PT_STRING8:
        case PT_UNICODE:
            hr = MAPISetUnicodeProp(target, tag, source.read_string_prop(sourceTag));
            break;
        case PT_BINARY: {
            const std::vector<uint8_t> bytes = source.read_variable_value(sourceTag);
            if (!bytes.empty())
                hr = MAPISetBinaryProp(target, tag, static_cast<uint32_t>(bytes.size()), bytes.data());
            break;
        }
        case PT_MV_I2: {
            const std::vector<uint8_t> bytes = source.read_variable_value(sourceTag);
            std::vector<int16_t> values;
            for (size_t i = 0; i + 2 <= bytes.size(); i += 2)
                values.push_back(static_cast<int16_t>(LE16(bytes.data() + i)));
            hr = MAPISetShortArrayProp(target, tag, values);
            break;
        }
        case PT_MV_LONG:
        case PT_MV_R4: {
            const std::vector<uint8_t> bytes = source.read_variable_value(sourceTag);
            std::vector<int32_t> values;
            for (size_t i = 0; i + 4 <= bytes.size(); i += 4)
                values.push_back(static_cast<int32_t>(LE32(bytes.data() + i)));
            hr = MAPISetLongArrayProp(target, tag, values);
            break;
        }
        case PT_MV_DOUBLE:
        case PT_MV_I8:
        case PT_MV_SYSTIME: {
            const std::vector<uint8_t> bytes = source.read_variable_value(sourceTag);
            std::vector<uint64_t> values;
            for (size_t i = 0; i + 8 <= bytes.size(); i += 8)
                values.push_back(LE64(bytes.data() + i));
            hr = MAPISetPointerArrayProp(target, tag, values);
            break;
        }
        case PT_MV_STRING8:
        case PT_MV_UNICODE:
            hr = MAPISetUnicodeArrayProp(target, tag, source.read_mv_string_prop(sourceTag));
            break;
        case PT_MV_BINARY:
            hr = MAPISetBinaryArrayProp(target, tag, source.read_mv_binary_prop(sourceTag));
            break;
        default:
            DV_LOG(DraveneCommon::LogDiagnostic, "%s No migration for this property : %ld\n",
                   static_cast<long>(static_cast<int32_t>(sourceTag)));
            return true;
        }
        return Check(hr, tag, "a message");
    } catch (const std::exception& e) {
        DV_LOG(DraveneCommon::LogError, "%s [Error] The property 0x%08X cannot be read from the PST file: %s\n",
               sourceTag, e.what());
        return false;
    }
}

bool Migration::Recipients(pstsdk::message& source, IMessage* target)
{
    if (source.recipient_count() == 0)
        return true;
    bool complete = true;
    size_t number = 0;
    for (auto it = source.recipient_begin(); it != source.recipient_end(); ++it, ++number) {
        try {
            std::shared_ptr<pstsdk::recipient> row = *it;
            std::vector<SPropValue> values;
            std::deque<std::u16string> texts;
            std::deque<std::vector<uint8_t>> binaries;
            for (uint32_t sourceTag : row->list_prop_tags()) {
                if (Contains(kSkippedRecipientTags, sourceTag) || !row->prop_exists(sourceTag))
                    continue;
                const uint32_t type = PROP_TYPE(sourceTag);
                if (type != PT_I2 && type != PT_LONG && type != PT_BOOLEAN && type != PT_I8 && type != PT_SYSTIME &&
                    type != PT_STRING8 && type != PT_UNICODE && type != PT_BINARY)
                    continue;
                const std::optional<uint32_t> translated = Translate(sourceTag, target);
                if (!translated) {
                    complete = false;
                    continue;
                }
                SPropValue value {};
                value.ulPropTag = *translated;
                switch (type) {
                case PT_I2:
                    value.Value.i = static_cast<int16_t>(row->read_2byte_value(sourceTag));
                    break;
                case PT_LONG:
                    value.Value.l = static_cast<LONG>(row->read_4byte_value(sourceTag));
                    break;
                case PT_BOOLEAN:
                    value.Value.b = row->read_4byte_value(sourceTag) != 0 ? 1 : 0;
                    break;
                case PT_I8:
                    value.Value.li = static_cast<int64_t>(row->read_8byte_value(sourceTag));
                    break;
                case PT_SYSTIME: {
                    const uint64_t ft = row->read_8byte_value(sourceTag);
                    value.Value.ft = FILETIME {static_cast<ULONG>(ft), static_cast<ULONG>(ft >> 32)};
                    break;
                }
                case PT_STRING8:
                case PT_UNICODE:
                    // Recipient text goes over as Unicode, as the message's own does.
                    value.ulPropTag = CHANGE_PROP_TYPE(value.ulPropTag, PT_UNICODE);
                    texts.push_back(row->read_string_prop(sourceTag));
                    value.Value.lpszW = texts.back().data();
                    break;
                case PT_BINARY:
                    binaries.push_back(row->read_variable_value(sourceTag));
                    if (binaries.back().empty())
                        continue;
                    value.Value.bin = SBinary {static_cast<ULONG>(binaries.back().size()), binaries.back().data()};
                    break;
                }
                values.push_back(value);
            }
            if (values.empty())
                continue;
            ADRLIST list {1, {{0, static_cast<ULONG>(values.size()), values.data()}}};
            const HRESULT hr = target->ModifyRecipients(MODRECIP_ADD, &list);
            if (FAILED(hr)) {
                DV_LOG(DraveneCommon::LogError, "%s [Error] The recipient %zu could not be added: 0x%08X\n", number + 1,
                       static_cast<uint32_t>(hr));
                complete = false;
            }
        } catch (const std::exception& e) {
            DV_LOG(DraveneCommon::LogError, "%s [Error] The recipient %zu cannot be read from the PST file: %s\n",
                   number + 1, e.what());
            complete = false;
        }
    }
    return complete;
}

bool Migration::Data(pstsdk::attachment& source, IAttach* target)
{
    Held<IStream> stream;
    HRESULT hr = target->OpenProperty(PR_ATTACH_DATA_BIN, &IID_IStream, STGM_WRITE, MAPI_MODIFY | MAPI_CREATE,
                                      stream.unknown());
    if (FAILED(hr) || stream.get() == nullptr) {
        DV_LOG(DraveneCommon::LogError, "%s [Error] The attachment's data stream could not be opened: 0x%08X\n",
               static_cast<uint32_t>(hr));
        return false;
    }
    pstsdk::hnid_stream_device data = source.open_content_stream();
    char piece[kStreamPiece];
    for (;;) {
        std::memset(piece, 0, sizeof piece);
        const std::streamsize got = data.read(piece, kStreamPiece);
        if (got <= 0)
            break;
        ULONG written = 0;
        hr = stream.get()->Write(piece, static_cast<ULONG>(got), &written);
        if (FAILED(hr) || written != static_cast<ULONG>(got)) {
            DV_LOG(DraveneCommon::LogError, "%s [Error] The attachment's data could not be written whole: 0x%08X\n",
                   static_cast<uint32_t>(hr));
            return false;
        }
    }
    hr = stream.get()->Commit(STGC_DEFAULT);
    if (FAILED(hr)) {
        DV_LOG(DraveneCommon::LogError, "%s [Error] The attachment's data could not be stored: 0x%08X\n",
               static_cast<uint32_t>(hr));
        return false;
    }
    return true;
}

bool Migration::Attachment(pstsdk::attachment& source, IMessage* target, size_t index)
{
    pstsdk::property_bag& bag = source.get_property_bag();
    const std::vector<uint32_t> tags = bag.list_prop_tags();
    const bool embedded = bag.prop_exists(PR_ATTACH_METHOD) && bag.read_4byte_value(PR_ATTACH_METHOD) == ATTACH_EMBEDDED_MSG;

    Held<IAttach> attachment;
    ULONG number = 0;
    HRESULT hr = target->CreateAttach(nullptr, 0, &number, attachment.out());
    if (FAILED(hr) || attachment.get() == nullptr) {
        DV_LOG(DraveneCommon::LogError, "%s [Error] The attachment %zu could not be created: 0x%08X\n", index + 1,
               static_cast<uint32_t>(hr));
        return false;
    }
    bool complete = true;
    // An OLE object's storage goes as the attachment's data, the bytes other readers give for it.
    const bool hasData = !embedded && source.has_content();
    for (uint32_t tag : tags) {
        if (hasData && (tag == kAttachDataBinary || tag == kAttachDataObject))
            continue;
        complete = Property(bag, attachment.get(), tag) && complete;
    }
    if (hasData)
        complete = Data(source, attachment.get()) && complete;
    if (embedded) {
        Held<IMessage> inner;
        hr = attachment.get()->OpenProperty(kAttachDataObject, &IID_IMessage, 0, MAPI_MODIFY | MAPI_CREATE, inner.unknown());
        if (FAILED(hr) || inner.get() == nullptr) {
            DV_LOG(DraveneCommon::LogError, "%s [Error] The embedded message of attachment %zu could not be created: 0x%08X\n",
                   index + 1, static_cast<uint32_t>(hr));
            return false;
        }
        std::shared_ptr<pstsdk::message> message = source.open_as_message();
        complete = Message(*message, inner.get()) && complete;
        hr = inner.get()->SaveChanges(FORCE_SAVE);
        if (FAILED(hr)) {
            DV_LOG(DraveneCommon::LogError, "%s [Error] The embedded message of attachment %zu could not be saved: 0x%08X\n",
                   index + 1, static_cast<uint32_t>(hr));
            return false;
        }
    }
    hr = attachment.get()->SaveChanges(FORCE_SAVE);
    if (FAILED(hr)) {
        DV_LOG(DraveneCommon::LogError, "%s [Error] The attachment %zu could not be saved: 0x%08X\n", index + 1,
               static_cast<uint32_t>(hr));
        return false;
    }
    return complete;
}

bool Migration::Message(pstsdk::message& source, IMessage* target)
{
    bool complete = true;
    pstsdk::property_bag& bag = source.get_property_bag();
    for (uint32_t tag : bag.list_prop_tags()) {
        if (!Contains(kSkippedTopLevelTags, tag))
            complete = Property(bag, target, tag) && complete;
    }
    complete = Recipients(source, target) && complete;
    if (source.attachment_count() > 0) {
        size_t index = 0;
        for (auto it = source.attachment_begin(); it != source.attachment_end(); ++it, ++index) {
            try {
                std::shared_ptr<pstsdk::attachment> attachment = *it;
                complete = Attachment(*attachment, target, index) && complete;
            } catch (const std::exception& e) {
                DV_LOG(DraveneCommon::LogError, "%s [Error] The attachment %zu cannot be read from the PST file: %s\n",
                       index + 1, e.what());
                complete = false;
            }
        }
    }
    return complete;
}

}  // namespace

int MigratePSTMessageToMAPI(pstsdk::message& source, pstsdk::pst& file, IMessage* target)
{
    if (target == nullptr)
        return 2;
    Migration migration(file);
    return migration.Message(source, target) ? 0 : 2;
}

}  // namespace DraveneMIMEEngineCommon
