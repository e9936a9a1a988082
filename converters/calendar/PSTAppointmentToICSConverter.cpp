#include "converters/calendar/PSTAppointmentToICSConverter.h"

#include <exception>
#include <sstream>
#include <vector>

#include "converters/PSTCategories.h"
#include "converters/PSTItemConversion.h"
#include "converters/calendar/AppointmentZoneBlobs.h"
#include "converters/calendar/EventLines.h"
#include "converters/calendar/PSTAppointmentProperties.h"
#include "converters/contacts/CardText.h"
#include "converters/mail/PSTNamedTags.h"
#include "converters/mail/PSTPropertyHelpers.h"
#include "core/log/GlobalLog.h"
#include "core/text/AddressFormatting.h"
#include "core/text/Base64.h"
#include "core/text/CodePageRegistry.h"
#include "core/text/StringConversions.h"
#include "core/text/UUID.h"
#include "core/text/UnicodeText.h"
#include "core/time/VTimeZoneWriter.h"
#include "pst/ltp/Folder.h"
#include "pst/messaging/Guid.h"
#include "pst/messaging/Message.h"
#include "pst/messaging/NameIdMap.h"
#include "pst/messaging/TimeValues.h"

namespace DraveneMIMEEngineCommon {

namespace {
namespace pstics {

using namespace PSTAppointment;

// The namespace of the UIDs of PST events: the same appointment of the same store gets the same
// UID on every run (the backup finds unchanged events by content), its changed occurrences share
// it, and no other store's events take it.
constexpr const char* kPSTEventNamespace = "0c6e2d1a-8f4b-5a37-b2d9-4e1f6a7c8b30";
constexpr uint32_t kMessageCodepage = 0x3FFD0003;

bool Has(const pstsdk::const_property_object& bag, uint32_t tag)
{
    return HasPSTValueOfType(bag, tag);
}

std::string Raw(const pstsdk::const_property_object& bag, uint32_t tag)
{
    return Has(bag, tag) ? DraveneStringUtilities::WideToUTF8(bag.read_string_prop(tag)) : std::string();
}

int32_t Long(const pstsdk::const_property_object& bag, uint32_t tag, int32_t fallback)
{
    return Has(bag, tag) ? int32_t(bag.read_4byte_value(tag)) : fallback;
}

bool Bool(const pstsdk::const_property_object& bag, uint32_t tag)
{
    return Has(bag, tag) && bag.read_4byte_value(tag) != 0;
}

std::vector<uint8_t> Bytes(const pstsdk::const_property_object& bag, uint32_t tag)
{
    return Has(bag, tag) ? bag.read_variable_value(tag) : std::vector<uint8_t>();
}

// An address as a CAL-ADDRESS value: nothing in it may end the line or break a parameter.
std::string AddressValue(const std::string& utf8)
{
    return CardParameterValue(utf8);
}

}  // namespace pstics
}  // namespace

struct PSTAppointmentToICSConverter::Event {
    std::shared_ptr<const icu::TimeZone> zone;
    std::string zoneParameter;  // the zone's TZID value, made once for all the item's times
    bool allDay = false;
    std::string uid;
    std::string stampLine;
    std::shared_ptr<AppointmentRecurrencePatternStruct> pattern;
    // The lines every event of the item has alike (class to description), read once.
    std::string sharedLines;
    bool sharedRead = false;
};

PSTAppointmentToICSConverter::PSTAppointmentToICSConverter(bool unicode, int32_t codePage)
    : unicode_(unicode), codePage_(codePage != 0 ? codePage : 1252)
{
}

void PSTAppointmentToICSConverter::ResolveNamedProperties(pstsdk::pst& file)
{
    using namespace pstics;
    const PSTNamedTags resolve(file, "PSTAppointmentToICSConverter");
    const auto appointment = [&](uint16_t id, uint16_t type) {
        return resolve(pstsdk::named_prop(kPSETIDAppointment, id), type);
    };
    const auto common = [&](uint16_t id, uint16_t type) { return resolve(pstsdk::named_prop(kPSETIDCommon, id), type); };
    named_[kStart] = appointment(kStartWhole, kSysTime);
    named_[kEnd] = appointment(kEndWhole, kSysTime);
    named_[kLocation] = appointment(PSTAppointment::kLocation, kUnicode);
    named_[kBusyStatus] = appointment(PSTAppointment::kBusyStatus, kLong);
    named_[kSequence] = appointment(PSTAppointment::kSequence, kLong);
    named_[kRecur] = appointment(PSTAppointment::kRecur, kBinary);
    named_[kSubType] = appointment(PSTAppointment::kSubType, kBoolean);
    named_[kZoneStruct] = appointment(kTimeZoneStruct, kBinary);
    named_[kZoneDescription] = appointment(kTimeZoneDescription, kUnicode);
    named_[kZoneStartDisplay] = appointment(kZoneDefinitionStartDisplay, kBinary);
    named_[kPrivate] = common(PSTAppointment::kPrivate, kBoolean);
    named_[kReminderSet] = common(PSTAppointment::kReminderSet, kBoolean);
    named_[kReminderDelta] = common(PSTAppointment::kReminderDelta, kLong);
    named_[kKeywords] = resolve(pstsdk::named_prop(pstsdk::ps_public_strings, DVWString(kKeywordsName)), kMultiUnicode);

    storeIdentity_ = PSTStoreIdentity(file, "PSTAppointmentToICSConverter");
}

int PSTAppointmentToICSConverter::Convert(std::ostream& out, pstsdk::message& message)
{
    using namespace pstics;
    const auto& bag = message.get_property_bag();
    Event event;
    event.allDay = Bool(bag, named_[kSubType]);
    event.zone = ZoneOf(bag);
    if (event.zone)
        event.zoneParameter = EventZoneParameter(*event.zone);
    event.uid = Utilities::GetNameBasedUUID(kPSTEventNamespace, storeIdentity_ + ":" + std::to_string(message.get_id()));
    // DTSTAMP is required: the creation time, else the last change.
    if (Has(bag, kCreationTimeTag))
        event.stampLine = EventTimeLine("DTSTAMP", pstsdk::ReadPSTTimeAsUnixSeconds(bag, kCreationTimeTag), nullptr, false);
    else if (Has(bag, kLastModificationTimeTag))
        event.stampLine =
            EventTimeLine("DTSTAMP", pstsdk::ReadPSTTimeAsUnixSeconds(bag, kLastModificationTimeTag), nullptr, false);

    // A zone of the appointment's own rules comes with its definition: no reader knows it by name.
    std::string text = event.zone ? Utilities::OwnVTimeZone(*event.zone) : std::string();
    const std::shared_ptr<RepeatInformationList> moved = WriteEvent(text, message, event, nullptr);
    if (moved && event.pattern)
        for (const RepeatInformation_& occurrence : *moved)
            WriteEvent(text, message, event, &occurrence);
    out.write(text.data(), std::streamsize(text.size()));
    return 0;
}

std::shared_ptr<const icu::TimeZone> PSTAppointmentToICSConverter::ZoneOf(const pstsdk::const_property_object& bag)
{
    using namespace pstics;
    const std::vector<uint8_t> definition = Bytes(bag, named_[kZoneStartDisplay]);
    const std::string description = Raw(bag, named_[kZoneDescription]);
    const std::vector<uint8_t> rule = Bytes(bag, named_[kZoneStruct]);
    std::string key = std::to_string(definition.size()) + ":" + std::string(definition.begin(), definition.end()) +
                      std::to_string(description.size()) + ":" + description + std::string(rule.begin(), rule.end());
    if (const auto found = zones_.find(key); found != zones_.end())
        return found->second;
    std::shared_ptr<const icu::TimeZone> zone = AppointmentZoneFromProperties(definition, description, rule);
    if (zones_.size() < 64)
        zones_.emplace(std::move(key), zone);
    return zone;
}

std::shared_ptr<RepeatInformationList> PSTAppointmentToICSConverter::WriteEvent(std::string& text,
                                                                                pstsdk::message& message,
                                                                                Event& event,
                                                                                const RepeatInformation_* occurrence)
{
    using namespace pstics;
    const auto& bag = message.get_property_bag();
    const icu::TimeZone* zone = event.zone.get();
    std::string subject = DraveneStringUtilities::WideToUTF8(bag.read_subject());
    std::string location = Raw(bag, named_[kLocation]);
    if (occurrence)
        ExceptionSubjectAndLocation(*event.pattern, occurrence->ExceptionIndex, subject, location);

    text += "BEGIN:VEVENT\r\nUID:" + event.uid;
    text += "\r\nX-ENTOURAGE_UUID:" + event.uid;
    if (occurrence)
        text += EventTimeLine("RECURRENCE-ID", occurrence->OriginalStart, zone, event.allDay, event.zoneParameter);
    if (const std::string summary = CardTextValue(subject); !summary.empty())
        text += "\r\nSUMMARY:" + summary;
    if (Has(bag, kCreationTimeTag))
        text += EventTimeLine("CREATED", pstsdk::ReadPSTTimeAsUnixSeconds(bag, kCreationTimeTag), nullptr, false);
    text += event.stampLine;
    if (Has(bag, kLastModificationTimeTag))
        text += EventTimeLine("LAST-MODIFIED", pstsdk::ReadPSTTimeAsUnixSeconds(bag, kLastModificationTimeTag), nullptr,
                              false);
    if (occurrence) {
        // The RECURRENCE-ID above takes the series' form; the occurrence's own times its own.
        const bool allDay = ExceptionAllDay(*event.pattern, occurrence->ExceptionIndex, event.allDay);
        text += EventTimeLine("DTSTART", occurrence->Start, zone, allDay, event.zoneParameter);
        text += EventTimeLine("DTEND", occurrence->End, zone, allDay, event.zoneParameter);
    } else {
        if (Has(bag, named_[kStart]))
            text += EventTimeLine("DTSTART", pstsdk::ReadPSTTimeAsUnixSeconds(bag, named_[kStart]), zone, event.allDay,
                                  event.zoneParameter);
        if (Has(bag, named_[kEnd]))
            text += EventTimeLine("DTEND", pstsdk::ReadPSTTimeAsUnixSeconds(bag, named_[kEnd]), zone, event.allDay,
                                  event.zoneParameter);
    }
    if (!event.sharedRead) {
        std::string& lines = event.sharedLines;
        if (Has(bag, named_[kPrivate]))
            lines += Bool(bag, named_[kPrivate]) ? "\r\nCLASS:PRIVATE" : "\r\nCLASS:PUBLIC";
        if (Has(bag, named_[kBusyStatus]))
            lines += Long(bag, named_[kBusyStatus], 0) != 0 ? "\r\nTRANSP:OPAQUE" : "\r\nTRANSP:TRANSPARENT";
        if (Has(bag, kImportanceTag)) {
            // RFC 5545 reads 1-4 as high and 5 as normal: an appointment of normal importance must not
            // come back important.
            const int32_t importance = Long(bag, kImportanceTag, 1);
            const CardImportance level =
                importance == 0 ? CardImportance::Low : importance == 2 ? CardImportance::High : CardImportance::Normal;
            lines += "\r\nPRIORITY:" + std::to_string(CardPriority(level));
        }
        if (Has(bag, named_[kSequence]))
            lines += "\r\nSEQUENCE:" + std::to_string(Long(bag, named_[kSequence], 0));
        if (const auto categories = ReadPSTCategories(bag, named_[kKeywords]); !categories.empty())
            lines += "\r\nCATEGORIES:" + CardTextList(categories);
        if (const std::string address = GetSMTPAddress(bag, kSenderEmailAddressTag, kSenderAddressTypeTag); !address.empty()) {
            lines += "\r\nORGANIZER";
            if (const std::string name = CardParameterValue(Raw(bag, kSenderNameTag)); !name.empty())
                lines += ";CN=\"" + name + "\"";
            lines += ":MAILTO:" + address;
        }
        WriteAttendees(lines, message, !Has(bag, kResponseRequestedTag) || Bool(bag, kResponseRequestedTag));
        WriteDescription(lines, message);
        event.sharedRead = true;
    }
    text += event.sharedLines;
    if (const std::string place = CardTextValue(location); !place.empty())
        text += "\r\nLOCATION:" + place;

    std::shared_ptr<RepeatInformationList> moved;
    if (!occurrence) {
        if (const std::vector<uint8_t> blob = Bytes(bag, named_[kRecur]); !blob.empty()) {
            auto pattern = BinToAppointmentRecurrencePatternStruct(blob.size(), blob.data());
            if (pattern) {
                std::ostringstream lines;
                moved = AppointmentRecurrencePatternToRRule(*pattern, zone, lines, false, event.allDay);
                text += lines.str();
                event.pattern = std::move(pattern);
            }
        }
    }
    if (Bool(bag, named_[kReminderSet])) {
        // Each event's alarm has its own id; the same event's the same one on every run.
        std::string alarm = event.uid + ":alarm";
        if (occurrence)
            alarm.append(":").append(std::to_string(occurrence->OriginalStart));
        text += "\r\nBEGIN:VALARM\r\nX-WR-ALARMUID:" + Utilities::GetNameBasedUUID(kPSTEventNamespace, alarm);
        // A VALARM needs its TRIGGER: without a stored delta, Outlook's own default of 15 minutes.
        const int32_t delta = Long(bag, named_[kReminderDelta], 15);
        text += "\r\nTRIGGER:-PT" + std::to_string(delta >= 0 ? delta : 15) + "M";
        text += "\r\nACTION:DISPLAY\r\nDESCRIPTION:Reminder\r\nEND:VALARM";
    }
    // A changed occurrence's own attachments live in its exception message; the series' are
    // written once, with the series.
    if (!occurrence && message.attachment_count() > 0)
        WriteAttachments(text, message);
    text += "\r\nEND:VEVENT\r\n";
    return moved;
}

std::string PSTAppointmentToICSConverter::GetSMTPAddress(const pstsdk::const_property_object& bag,
                                                         uint32_t addressTag, uint32_t addressTypeTag)
{
    using namespace pstics;
    std::string address;
    if (Has(bag, addressTypeTag) && EqualsAsciiIgnoringCase(bag.read_string_prop(addressTypeTag), "EX")) {
        if (Has(bag, kSmtpAddressTag)) {
            address = Raw(bag, kSmtpAddressTag);
        } else if (Has(bag, kSecondSmtpAddressTag) &&
                   DraveneStringUtilities::LooksLikeEmailAddressW(bag.read_string_prop(kSecondSmtpAddressTag).c_str())) {
            address = Raw(bag, kSecondSmtpAddressTag);
        } else if (Has(bag, kRecipientDisplayNameTag) &&
                   DraveneStringUtilities::LooksLikeEmailAddressW(bag.read_string_prop(kRecipientDisplayNameTag).c_str())) {
            address = Raw(bag, kRecipientDisplayNameTag);
        }
    }
    if (address.empty())
        address = Raw(bag, addressTag);
    return AddressValue(address);
}

void PSTAppointmentToICSConverter::WriteAttendees(std::string& text, pstsdk::message& message, bool rsvp)
{
    using namespace pstics;
    if (message.recipient_count() == 0)
        return;
    for (auto it = message.recipient_begin(); it != message.recipient_end(); ++it) {
        const std::shared_ptr<pstsdk::recipient> recipient = *it;
        const pstsdk::const_property_object& row = *recipient;
        if (Has(row, kRecipientFlagsTag) && (row.read_4byte_value(kRecipientFlagsTag) & 0x2) != 0)
            continue;
        text += "\r\nATTENDEE";
        bool resource = false;
        if (!Has(row, kRecipientTypeTag)) {
            DV_LOG(DraveneCommon::LogDiagnostic,
                   "%s PSTAppointmentToICSConverter: a recipient of appointment %u has no type; written without a role\n",
                   unsigned(message.get_id()));
        } else {
            const int32_t type = Long(row, kRecipientTypeTag, 0);
            if (type == 1) {
                text += ";ROLE=REQ-PARTICIPANT";
            } else if (type == 2) {
                text += ";ROLE=OPT-PARTICIPANT";
            } else if (type == 3) {
                text += ";ROLE=REQ-PARTICIPANT";
                resource = true;
            }
        }
        const bool group = Has(row, kObjectTypeTag) && Long(row, kObjectTypeTag, 0) == 8;
        if (const std::string name = CardParameterValue(Raw(row, kDisplayNameTag)); !name.empty())
            text += ";CN=\"" + name + "\"";
        text += rsvp ? ";RSVP=TRUE" : ";RSVP=FALSE";
        if (Has(row, kRecipientTrackStatusTag)) {
            const int32_t track = Long(row, kRecipientTrackStatusTag, 0);
            text += track == 2   ? ";PARTSTAT=TENTATIVE"
                    : track == 3 ? ";PARTSTAT=ACCEPTED"
                    : track == 4 ? ";PARTSTAT=DECLINED"
                                 : "";
        }
        if (group)
            text += ";CUTYPE=GROUP";
        else if (resource)
            text += ";CUTYPE=RESOURCE";
        text += ":MAILTO:" + GetSMTPAddress(row, kEmailAddressTag, kAddressTypeTag);
    }
}

void PSTAppointmentToICSConverter::WriteDescription(std::string& text, pstsdk::message& message)
{
    using namespace pstics;
    const auto& bag = message.get_property_bag();
    if (!Has(bag, kBodyTag))
        return;
    std::string body;
    if (bag.get_prop_type(kBodyTag) == 0x001E) {
        // 8-bit text in the message's own code page, else the store's.
        int32_t codePage = unicode_ ? 0 : Long(bag, kInternetCodepageTag, 0);
        if (codePage == 0)
            codePage = Long(bag, kMessageCodepage, 0);
        auto encoding = codePage != 0 ? DraveneStringUtilities::EncodingForCodePage(codePage) : nullptr;
        if (!encoding)
            encoding = DraveneStringUtilities::EncodingForCodePage(codePage_);
        if (!encoding) {
            DV_LOG(DraveneCommon::LogDiagnostic,
                   "%s Calendar description can not be written because of invalid Code-Page : %i\n", int(codePage_));
            return;
        }
        body = DraveneStringUtilities::BytesToUTF8(bag.read_variable_value(kBodyTag), encoding);
    } else {
        body = DraveneStringUtilities::WideToUTF8(bag.read_string_prop(kBodyTag));
    }
    if (const size_t nul = body.find('\0'); nul != std::string::npos)
        body.resize(nul);
    // A body of nothing but line breaks is no description.
    if (body.find_first_not_of("\r\n") == std::string::npos)
        return;
    text += "\r\nDESCRIPTION:" + CardTextValue(body);
}

void PSTAppointmentToICSConverter::WriteAttachments(std::string& text, pstsdk::message& message)
{
    using namespace pstics;
    // Inline attachments (with a content id) first, in the reverse of their order, then the rest.
    std::vector<std::shared_ptr<pstsdk::attachment>> ordered;
    std::vector<std::shared_ptr<pstsdk::attachment>> rest;
    for (auto it = message.attachment_begin(); it != message.attachment_end(); ++it) {
        std::shared_ptr<pstsdk::attachment> attachment = *it;
        const auto& bag = attachment->get_property_bag();
        if (!Raw(bag, kAttachContentIdTag).empty())
            ordered.insert(ordered.begin(), attachment);
        else
            rest.push_back(attachment);
    }
    ordered.insert(ordered.end(), rest.begin(), rest.end());
    for (const auto& attachment : ordered) {
        try {
            const auto& bag = attachment->get_property_bag();
            // Hidden attachments (bit 0x2) belong to Outlook, not to the event.
            if (Has(bag, kAttachmentFlagsTag) && (bag.read_4byte_value(kAttachmentFlagsTag) & 0x2) != 0)
                continue;
            if (Long(bag, kAttachMethodTag, 1) == 1)
                WriteAttachment(text, *attachment);
        } catch (const std::exception& e) {
            DV_LOG(DraveneCommon::LogDiagnostic, "%s Corrupt VALUE attachment: %s\n", e.what());
        }
    }
}

void PSTAppointmentToICSConverter::WriteAttachment(std::string& text, pstsdk::attachment& attachment)
{
    using namespace pstics;
    const auto& bag = attachment.get_property_bag();
    if (!Has(bag, kAttachDataTag))
        return;
    const std::vector<uint8_t> data = bag.read_variable_value(kAttachDataTag);
    // A binary value cannot be empty; an attachment without data has nothing to keep.
    if (data.empty())
        return;
    std::string line = "\r\nATTACH";
    if (const std::string type = Raw(bag, kAttachMimeTag); IsEventMediaToken(type))
        line += ";FMTYPE=" + type;
    const std::string name = Has(bag, kAttachLongFilenameTag) ? Raw(bag, kAttachLongFilenameTag) : Raw(bag, kAttachFilenameTag);
    if (const std::string safe = CardParameterValue(name); !safe.empty())
        line += ";X-FILENAME=\"" + safe + "\"";
    line += ";ENCODING=BASE64;VALUE=BINARY:";
    AppendBase64Lines(DraveneStringUtilities::Base64Encode(data.data(), data.size()), line);
    text += line;
}

int ConvertPSTAppointmentToICS(std::ostream& out, pstsdk::message& message, pstsdk::pst& file, bool unicode,
                               int32_t codePage)
{
    return ConvertPSTItem<PSTAppointmentToICSConverter>(out, message, file, unicode, codePage, "appointment");
}

}  // namespace DraveneMIMEEngineCommon
