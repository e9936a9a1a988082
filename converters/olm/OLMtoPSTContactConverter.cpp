#include "converters/olm/OLMtoPSTContactConverter.h"

#include <array>
#include <cstdio>

#include "converters/contacts/ContactPhoto.h"
#include "converters/olm/OLMContactFields.h"
#include "core/log/Logger.h"
#include "core/text/Base64.h"
#include "core/text/StringConversions.h"
#include "pst/ltp/Folder.h"
#include "pst/messaging/Guid.h"
#include "pst/messaging/NameIdMap.h"
#include "pst/messaging/NamedProp.h"
#include "pst/messaging/OneOffEntryId.h"

namespace DraveneMIMEEngineCommon {

namespace {

using namespace olmcontact;

std::u16string Wide(const std::string& utf8)
{
    return DraveneStringUtilities::UTF8ToWide(utf8);
}

}  // namespace

OLMtoPSTContactConverter::OLMtoPSTContactConverter(PSTContextPtr file) : file_(std::move(file)) {}

int OLMtoPSTContactConverter::Convert(OLMContact& contact, pstsdk::message& message, CancelPtr, LoggerPtr logger)
{
    logger_ = std::move(logger);
    OLMPSTTarget target(message, file_);
    target.WriteString(kMessageClass, u"IPM.Contact");
    target.WriteLong(kMessageFlags, 0);
    for (uint32_t tag : kStringTags)
        contact.CopyStringToPST(target, tag);
    std::u16string displayName;
    if (contact.GetWString(kDisplayName, displayName) && !displayName.empty())
        target.WriteString(uint32_t(target.LookupOrAddNamedProperty(kFileUnder, kAddressSet)) << 16 | 0x001F,
                           displayName);
    for (uint16_t id : kWorkAddressIds)
        contact.CopyNamedStringToPST(target, id, kAddressSet);
    for (uint32_t tag : kTimeTags)
        contact.CopyTimeToPST(target, tag);

    if (const auto categories = contact.GetCategories(); !categories.empty()) {
        std::vector<DVWString> keywords;
        for (const auto& name : categories)
            keywords.push_back(Wide(name));
        const pstsdk::named_prop name(pstsdk::ps_public_strings, DVWString(u"Keywords"));
        auto map = file_->get_name_id_map();
        if (!map->exists(name))
            map->add(name);
        const std::vector<DVWString>* pointer = &keywords;
        message.write_prop(uint32_t(map->lookup(name)) << 16 | 0x101F, &pointer);
    }
    if (const auto children = contact.GetChildren(); !children.empty()) {
        std::vector<DVWString> names;
        for (const auto& name : children)
            names.push_back(Wide(name));
        const std::vector<DVWString>* pointer = &names;
        message.write_prop(kChildren, &pointer);
    }

    std::u16string overflow;
    CopyEmailAddresses(contact, target, overflow, displayName);
    overflow += OverflowLines(contact);
    WriteNote(contact, overflow, message);
    WritePhoto(contact, message);
    return 0;
}

void OLMtoPSTContactConverter::CopyEmailAddresses(OLMContact& contact, OLMPSTTarget& target,
                                                  std::u16string& overflow, const std::u16string& displayName)
{
    bool used[4] = {false, false, false, false};
    const auto named = [&target](uint16_t id, uint16_t type) {
        return uint32_t(target.LookupOrAddNamedProperty(id, kAddressSet)) << 16 | type;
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
                target.WriteString(named(kInstantMessaging, 0x001F), address);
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
        target.WriteString(named(slot.address, 0x001F), address);
        target.WriteString(named(slot.displayName, 0x001F), address);
        target.WriteString(named(slot.addressType, 0x001F), u"SMTP");
        std::u16string name, trimmedAddress;
        EntryIdNameAndAddress(displayName, address, name, trimmedAddress);
        const std::vector<uint8_t> entryId = pstsdk::MakeOneOffEntryId(name, u"SMTP", trimmedAddress);
        const std::vector<uint8_t>* pointer = &entryId;
        target.Message().write_prop(named(slot.entryId, 0x0102), &pointer);
    }
}

void OLMtoPSTContactConverter::WriteNote(OLMContact& contact, const std::u16string& overflow,
                                         pstsdk::message& message)
{
    std::u16string body = BodyText(contact, overflow);
    if (body.empty())
        return;
    const DVWString* pointer = &body;
    message.write_prop(kBody, &pointer);
}

void OLMtoPSTContactConverter::WritePhoto(OLMContact& contact, pstsdk::message& message)
{
    std::vector<uint8_t> text;
    if (!contact.GetPicture(text) || text.empty())
        return;
    std::vector<uint8_t> image;
    DraveneStringUtilities::Base64Decode(std::vector<char>(text.begin(), text.end()), image);
    if (image.empty())
        return;
    std::vector<uint8_t> jpeg;
    ConvertTIFFToJpeg(image, jpeg);
    if (jpeg.empty()) {
        if (logger_)
            logger_->Log(u"[Info] The contact's picture could not be read as an image and was left out.", true, true);
        return;
    }
    message.add_attachment(u"ContactPicture.jpg", u"", u"", u"ContactPicture.jpg", u"ContactPicture.jpg", u"", jpeg,
                           u".jpg", true);
    OLMPSTTarget target(message, file_);
    target.WriteBool(uint32_t(target.LookupOrAddNamedProperty(kHasPicture, kAddressSet)) << 16 | 0x000B, true);
}

}  // namespace DraveneMIMEEngineCommon
