#include "converters/olm/OLMtoMAPIContactConverter.h"

#include <algorithm>

#include "converters/contacts/ContactPhoto.h"
#include "converters/mail/MAPIMessageReading.h"
#include "converters/olm/OLMContactFields.h"
#include "core/log/Logger.h"
#include "core/text/Base64.h"
#include "core/text/StringConversions.h"
#include "pst/messaging/OneOffEntryId.h"
#include "sources/mapi/props/MAPIPropHelpers.h"

namespace DraveneMIMEEngineCommon {

namespace {

using namespace olmcontact;

constexpr GUID kPublicStrings {0x00020329, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
constexpr size_t kWriteChunk = 1 << 16;

std::u16string Wide(const std::string& utf8)
{
    return DraveneStringUtilities::UTF8ToWide(utf8);
}

}  // namespace

bool WriteOLMPropertyStream(IMAPIProp* object, uint32_t tag, const void* bytes, size_t size, OLMMAPITarget& target)
{
    mapiread::Held<IStream> stream;
    if (!target.Check(object->OpenProperty(tag, &IID_IStream, STGM_WRITE, MAPI_CREATE | MAPI_MODIFY,
                                           stream.ReceiveUnknown()),
                      tag, "OpenProperty"))
        return false;
    if (!stream) {
        target.NoteResult(MAPI_E_CALL_FAILED, "OpenProperty");
        return false;
    }
    const auto* data = static_cast<const uint8_t*>(bytes);
    for (size_t at = 0; at < size;) {
        const ULONG count = ULONG(std::min(kWriteChunk, size - at));
        ULONG written = 0;
        if (!target.Check(stream->Write(data + at, count, &written), tag, "IStream::Write"))
            return false;
        // A stream that takes less than it was given would keep a cut value.
        if (written != count) {
            target.NoteResult(MAPI_E_CALL_FAILED, "IStream::Write");
            return false;
        }
        at += count;
    }
    return target.Check(stream->Commit(0), tag, "IStream::Commit");
}

int OLMtoMAPIContactConverter::Convert(OLMContact& contact, IMessage* message, CancelPtr, LoggerPtr logger)
{
    logger_ = std::move(logger);
    if (message == nullptr)
        return 2;
    OLMMAPITarget target(message, logger_);
    const auto named = [&target](uint16_t id, uint16_t type) {
        return uint32_t(target.GetNamedPropId(id, kAddressSet)) << 16 | type;
    };
    const auto setText = [&target](uint32_t tag, const std::u16string& text) {
        OLMMAPIValue value;
        value.tag = tag;
        value.stringValue = text;
        if (!text.empty())
            target.SetProp(value);
    };
    setText(kMessageClass, u"IPM.Contact");
    target.Check(MAPISetLongProp(message, kMessageFlags, 0), kMessageFlags, "SetProps");
    for (uint32_t tag : kStringTags)
        contact.CopyStringToMAPI(target, tag);
    std::u16string displayName;
    if (contact.GetWString(kDisplayName, displayName) && !displayName.empty())
        setText(named(kFileUnder, 0x001F), displayName);
    for (uint16_t id : kWorkAddressIds)
        contact.CopyNamedStringToMAPI(target, id, kAddressSet);
    for (uint32_t tag : kTimeTags)
        contact.CopyTimeToMAPI(target, tag);

    if (const auto categories = contact.GetCategories(); !categories.empty()) {
        std::vector<std::u16string> keywords;
        for (const auto& name : categories)
            keywords.push_back(Wide(name));
        const uint16_t id = MAPIGetNamedPropIdByName(message, u"Keywords", kPublicStrings);
        if (id == 0) {
            target.NoteResult(MAPI_E_NOT_FOUND, "GetIDsFromNames");
        } else {
            const uint32_t tag = uint32_t(id) << 16 | 0x101F;
            target.Check(MAPISetUnicodeArrayProp(message, tag, keywords), tag, "SetProps");
        }
    }
    if (const auto children = contact.GetChildren(); !children.empty()) {
        std::vector<std::u16string> names;
        for (const auto& name : children)
            names.push_back(Wide(name));
        target.Check(MAPISetUnicodeArrayProp(message, kChildren, names), kChildren, "SetProps");
    }

    std::u16string overflow;
    CopyEmailAddresses(contact, message, target, overflow, displayName);
    overflow += OverflowLines(contact);
    WriteNote(contact, overflow, message, target);
    WritePhoto(contact, message, target);
    return FAILED(target.Failure()) ? 2 : 0;
}

void OLMtoMAPIContactConverter::CopyEmailAddresses(OLMContact& contact, IMessage* message, OLMMAPITarget& target,
                                                   std::u16string& overflow, const std::u16string& displayName)
{
    bool used[4] = {false, false, false, false};
    const auto named = [&target](uint16_t id, uint16_t type) {
        return uint32_t(target.GetNamedPropId(id, kAddressSet)) << 16 | type;
    };
    const auto setText = [&target](uint32_t tag, const std::u16string& text) {
        OLMMAPIValue value;
        value.tag = tag;
        value.stringValue = text;
        if (!text.empty())
            target.SetProp(value);
    };
    for (auto it = contact.EmailAddressesBegin(); it != contact.EmailAddressesEnd(); ++it) {
        if (it->kind < 0 || it->kind > 3)
            continue;
        const std::u16string address = Wide(std::string(it->address));
        if (it->kind == 3) {
            if (used[3]) {
                overflow += u"Instant Messaging Address : " + address + u"\r\n";
            } else {
                used[3] = true;
                setText(named(kInstantMessaging, 0x001F), address);
            }
            continue;
        }
        const EmailSlot& slot = kEmailSlots[it->kind];
        if (used[it->kind]) {
            overflow += slot.overflowLabel + address + u"\r\n";
            continue;
        }
        used[it->kind] = true;
        if (address.empty())
            continue;
        setText(named(slot.address, 0x001F), address);
        setText(named(slot.displayName, 0x001F), address);
        setText(named(slot.addressType, 0x001F), u"SMTP");
        std::u16string name, trimmedAddress;
        EntryIdNameAndAddress(displayName, address, name, trimmedAddress);
        const std::vector<uint8_t> entryId = pstsdk::MakeOneOffEntryId(name, u"SMTP", trimmedAddress);
        const uint32_t tag = named(slot.entryId, 0x0102);
        if (PROP_ID(tag) == 0)
            target.NoteResult(MAPI_E_NOT_FOUND, "GetIDsFromNames");
        else
            target.Check(MAPISetBinaryProp(message, tag, uint32_t(entryId.size()), entryId.data()), tag, "SetProps");
    }
}

void OLMtoMAPIContactConverter::WriteNote(OLMContact& contact, const std::u16string& overflow, IMessage* message,
                                          OLMMAPITarget& target)
{
    const std::u16string body = BodyText(contact, overflow);
    if (body.empty())
        return;
    std::vector<uint8_t> bytes;
    bytes.reserve(body.size() * 2);
    for (char16_t c : body) {
        bytes.push_back(uint8_t(c));
        bytes.push_back(uint8_t(c >> 8));
    }
    WriteOLMPropertyStream(message, kBody, bytes.data(), bytes.size(), target);
}

void OLMtoMAPIContactConverter::WritePhoto(OLMContact& contact, IMessage* message, OLMMAPITarget& target)
{
    std::vector<uint8_t> text;
    if (!contact.GetPicture(text) || text.empty())
        return;
    std::vector<uint8_t> image;
    DraveneStringUtilities::Base64Decode(std::vector<char>(text.begin(), text.end()), image);
    std::vector<uint8_t> jpeg;
    if (!image.empty())
        ConvertTIFFToJpeg(image, jpeg);
    if (jpeg.empty()) {
        if (logger_)
            logger_->Log(u"[Info] The contact's picture could not be read as an image and was left out.", true, true);
        return;
    }
    mapiread::Held<IAttach> attachment;
    ULONG number = 0;
    if (!target.Check(message->CreateAttach(nullptr, 0, &number, attachment.Receive()), PR_NULL, "CreateAttach"))
        return;
    if (!attachment) {
        target.NoteResult(MAPI_E_CALL_FAILED, "CreateAttach");
        return;
    }
    SPropValue values[6] {};
    values[0].ulPropTag = PR_ATTACH_METHOD;
    values[0].Value.l = ATTACH_BY_VALUE;
    values[1].ulPropTag = 0x7FFF000B;  // PidTagAttachmentContactPhoto
    values[1].Value.b = 1;
    const char16_t* const name = u"ContactPicture.jpg";
    values[2].ulPropTag = 0x3703001F;  // PidTagAttachExtension
    values[2].Value.lpszW = const_cast<char16_t*>(u".jpg");
    values[3].ulPropTag = 0x3704001F;  // PidTagAttachFilename
    values[3].Value.lpszW = const_cast<char16_t*>(name);
    values[4].ulPropTag = 0x3707001F;  // PidTagAttachLongFilename
    values[4].Value.lpszW = const_cast<char16_t*>(name);
    values[5].ulPropTag = PR_DISPLAY_NAME_W;
    values[5].Value.lpszW = const_cast<char16_t*>(name);
    DVPlatform::MAPIBufferPtr<SPropProblemArray> problems;
    HRESULT result = attachment->SetProps(6, values, problems.Receive());
    if (result == S_OK && problems && problems->cProblem > 0)
        result = MAPI_W_ERRORS_RETURNED;
    if (!target.Check(result, PR_ATTACH_METHOD, "SetProps") ||
        !WriteOLMPropertyStream(attachment.get(), PR_ATTACH_DATA_BIN, jpeg.data(), jpeg.size(), target) ||
        !target.Check(attachment->SaveChanges(KEEP_OPEN_READWRITE), PR_NULL, "SaveChanges"))
        return;
    const uint32_t hasPicture = uint32_t(target.GetNamedPropId(kHasPicture, kAddressSet)) << 16 | 0x000B;
    OLMMAPIValue value;
    value.tag = hasPicture;
    value.boolValue = true;
    target.SetProp(value);
}

}  // namespace DraveneMIMEEngineCommon
