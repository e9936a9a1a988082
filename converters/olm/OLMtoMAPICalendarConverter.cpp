#include "converters/olm/OLMtoMAPICalendarConverter.h"

#include "converters/calendar/PSTAppointmentProperties.h"
#include "converters/olm/OLMPSTTarget.h"
#include "converters/olm/OLMtoMAPIContactConverter.h"
#include "core/log/Logger.h"
#include "core/text/StringConversions.h"
#include "core/time/EpochConversions.h"
#include "platform/mapi/MAPIMemory.h"
#include "pst/messaging/OneOffEntryId.h"
#include "sources/mapi/props/MAPIPropHelpers.h"
#include "sources/mapi/props/MAPITextHelpers.h"

namespace DraveneMIMEEngineCommon {

namespace {

using namespace PSTAppointment;

constexpr GUID kPublicStrings {0x00020329, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
constexpr uint32_t kMessageClass = 0x001A001F;
constexpr uint32_t kRowType = 0x0FF50003;
constexpr uint32_t kMessageFlags = 0x0E070003;
constexpr uint32_t kSensitivity = 0x00360003;
constexpr uint32_t kMessageStatus = 0x0E170003;
constexpr uint32_t kHasAttachments = 0x0E1B000B;
constexpr uint32_t kAccess = 0x0FF40003;
constexpr uint32_t kStartDate = 0x00600040;
constexpr uint32_t kEndDate = 0x00610040;
constexpr uint32_t kEntryIdTag = 0x0FFF0102;

uint64_t FileTimeOf(int64_t seconds)
{
    const Utilities::DVFileTime time = Utilities::UnixToFileTime(seconds);
    return (static_cast<uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

}  // namespace

OLMtoMAPICalendarConverter::OLMtoMAPICalendarConverter(IMAPISession* session)
{
    if (session && FAILED(session->OpenAddressBook(0, nullptr, 0, &addressBook_)))
        addressBook_ = nullptr;
}

OLMtoMAPICalendarConverter::~OLMtoMAPICalendarConverter()
{
    if (addressBook_)
        addressBook_->Release();
}

int OLMtoMAPICalendarConverter::Convert(OLMAppointment& appointment, IMessage* message, CancelPtr, LoggerPtr logger)
{
    logger_ = std::move(logger);
    if (message == nullptr)
        return 2;
    OLMMAPITarget target(message, logger_);
    const OLMPropertySet appointmentSet = OLMPropertySetOf(kPSETIDAppointment);
    const OLMPropertySet commonSet = OLMPropertySetOf(kPSETIDCommon);
    const auto named = [&](uint16_t id, const OLMPropertySet& set, uint16_t type) {
        return uint32_t(target.GetNamedPropId(id, set)) << 16 | type;
    };
    const auto setLong = [&](uint32_t tag, int32_t value) {
        OLMMAPIValue v;
        v.tag = tag;
        v.longValue = value;
        target.SetProp(v);
    };
    const auto setBool = [&](uint32_t tag, bool value) {
        OLMMAPIValue v;
        v.tag = tag;
        v.boolValue = value;
        target.SetProp(v);
    };
    const auto setTime = [&](uint32_t tag, int64_t seconds) {
        OLMMAPIValue v;
        v.tag = tag;
        v.fileTime = FileTimeOf(seconds);
        target.SetProp(v);
    };

    OLMMAPIValue messageClass;
    messageClass.tag = kMessageClass;
    messageClass.stringValue = u"IPM.Appointment";
    target.SetProp(messageClass);
    setLong(kRowType, 1);
    setLong(kObjectTypeTag, 5);
    setLong(kMessageFlags, 1);
    setLong(named(kSequence, appointmentSet, kLong), 0);
    setLong(named(kAuxiliaryFlags, appointmentSet, kLong), 0);
    setLong(named(kSideEffects, commonSet, kLong), 0x171);
    setBool(named(kAgingDontAgeMe, commonSet, kBoolean), false);

    appointment.CopyStringToMAPI(target, kSubjectTag);
    appointment.CopyStringToMAPI(target, kSenderEmailAddressTag);
    appointment.CopyLongToMAPI(target, kImportanceTag, 1);
    appointment.CopyLongToMAPI(target, kSensitivity, 0);
    appointment.CopyLongToMAPI(target, kMessageStatus, 0);
    appointment.CopyBoolToMAPI(target, kHasAttachments, false);
    appointment.CopyLongToMAPI(target, kAccess, 7);
    appointment.CopyTimeToMAPI(target, kLastModificationTimeTag);
    appointment.CopyNamedStringToMAPI(target, kLocation, appointmentSet);
    appointment.CopyTimeToMAPI(target, kStartDate);
    appointment.CopyNamedTimeToMAPI(target, kStartWhole, appointmentSet);
    appointment.CopyTimeToMAPI(target, kEndDate);
    appointment.CopyNamedTimeToMAPI(target, kEndWhole, appointmentSet);
    int64_t start = 0, end = 0;
    const bool hasStart = appointment.GetTime(kStartDate, start);
    const bool hasEnd = appointment.GetTime(kEndDate, end);
    if (hasStart && hasEnd)
        setLong(named(kDuration, appointmentSet, kLong), int32_t((end - start) / 60));
    appointment.CopyNamedBoolToMAPI(target, kSubType, appointmentSet);
    appointment.CopyNamedBoolToMAPI(target, kPrivate, commonSet);
    appointment.CopyNamedLongToMAPI(target, kBusyStatus, appointmentSet);

    if (const auto categories = appointment.GetCategories(); !categories.empty()) {
        std::vector<std::u16string> keywords;
        for (const auto& name : categories)
            keywords.push_back(DraveneStringUtilities::UTF8ToWide(name));
        const uint16_t id = MAPIGetNamedPropIdByName(message, kKeywordsName, kPublicStrings);
        if (id == 0) {
            target.NoteResult(MAPI_E_NOT_FOUND, "GetIDsFromNames");
        } else {
            const uint32_t tag = uint32_t(id) << 16 | kMultiUnicode;
            target.Check(MAPISetUnicodeArrayProp(message, tag, keywords), tag, "SetProps");
        }
    }
    WriteAttendees(appointment, message, target);
    std::string description;
    appointment.GetDescriptionPlain(description);
    if (!description.empty()) {
        const std::u16string body = DraveneStringUtilities::UTF8ToWide(description);
        std::vector<uint8_t> bytes;
        bytes.reserve(body.size() * 2);
        for (char16_t c : body) {
            bytes.push_back(uint8_t(c));
            bytes.push_back(uint8_t(c >> 8));
        }
        WriteOLMPropertyStream(message, kBodyTag, bytes.data(), bytes.size(), target);
    }

    bool recurring = false;
    appointment.GetBool(kRecurring, recurring);
    if (recurring && !WriteRecurrenceRules(appointment, message, target)) {
        recurring = false;
        if (logger_)
            logger_->Log(u"[Info] The event's recurrence could not be read; it is written as a single appointment.",
                         true, true);
    }
    setBool(named(kRecurring, appointmentSet, kBoolean), recurring);
    setLong(kIconIndexTag, recurring ? 0x401 : 0x400);
    if (!recurring) {
        if (hasStart)
            setTime(named(kClipStart, appointmentSet, kSysTime), start);
        if (hasEnd)
            setTime(named(kClipEnd, appointmentSet, kSysTime), end);
    }
    bool reminder = false;
    appointment.GetBool(kReminderSet, reminder);
    setBool(named(kReminderSet, commonSet, kBoolean), reminder);
    if (reminder) {
        const uint32_t deltaTag = named(kReminderDelta, commonSet, kLong);
        int32_t seconds = 0;
        appointment.GetLong(kReminderDelta, seconds);
        setLong(deltaTag, seconds / 60);
    }
    return FAILED(target.Failure()) ? 2 : 0;
}

void OLMtoMAPICalendarConverter::WriteAttendees(OLMAppointment& appointment, IMessage* message,
                                                OLMMAPITarget& target)
{
    for (auto it = appointment.AttendeesBegin(); it != appointment.AttendeesEnd(); ++it) {
        const LONG type = it->type == 0 ? 1 : it->type == 1 ? 2 : 3;
        std::u16string name = DraveneStringUtilities::UTF8ToWide(it->name);
        std::u16string address = DraveneStringUtilities::UTF8ToWide(it->address);
        NormalizeNameAndAddress(name, address, false);
        std::vector<uint8_t> entryId;
        if (addressBook_) {
            ULONG size = 0;
            DVPlatform::MAPIBufferPtr<ENTRYID> id;
            if (!target.Check(addressBook_->CreateOneOff(name.c_str(), u"SMTP", address.c_str(), MAPI_UNICODE, &size,
                                                         id.Receive()),
                              kEntryIdTag, "CreateOneOff") ||
                !id)
                continue;
            const auto* bytes = reinterpret_cast<const uint8_t*>(id.get());
            entryId.assign(bytes, bytes + size);
        } else {
            entryId = pstsdk::MakeOneOffEntryId(name, u"SMTP", address);
        }
        SPropValue values[10] {};
        values[0].ulPropTag = kRecipientTypeTag;
        values[0].Value.l = type;
        values[1].ulPropTag = kRecipientDisplayNameTag;
        values[1].Value.lpszW = name.data();
        values[2].ulPropTag = kDisplayNameTag;
        values[2].Value.lpszW = name.data();
        values[3].ulPropTag = kEmailAddressTag;
        values[3].Value.lpszW = address.data();
        values[4].ulPropTag = kSmtpAddressTag;
        values[4].Value.lpszW = address.data();
        values[5].ulPropTag = kAddressTypeTag;
        values[5].Value.lpszW = const_cast<char16_t*>(u"SMTP");
        values[6].ulPropTag = kRecipientTrackStatusTag;
        values[6].Value.l = 0;
        values[7].ulPropTag = kResponseRequestedTag;
        values[7].Value.b = it->responseRequested ? 1 : 0;
        values[8].ulPropTag = kEntryIdTag;
        values[8].Value.bin.cb = ULONG(entryId.size());
        values[8].Value.bin.lpb = entryId.data();
        values[9].ulPropTag = kObjectTypeTag;
        values[9].Value.l = 6;
        ADRLIST list {1, {{0, 10, values}}};
        target.Check(message->ModifyRecipients(MODRECIP_ADD, &list), kRecipientTypeTag, "ModifyRecipients");
    }
}

bool OLMtoMAPICalendarConverter::WriteRecurrenceRules(OLMAppointment& appointment, IMessage* message,
                                                      OLMMAPITarget& target)
{
    const auto pattern = appointment.GetRecurrencePattern();
    if (!pattern || !pattern->RecurrencePattern)
        return false;
    std::vector<uint8_t> blob;
    AppointmentRecurrencePatternStructToBin(*pattern, blob);
    if (blob.empty())
        return false;
    const OLMPropertySet appointmentSet = OLMPropertySetOf(kPSETIDAppointment);
    const uint32_t recurTag = uint32_t(target.GetNamedPropId(kRecur, appointmentSet)) << 16 | kBinary;
    if (PROP_ID(recurTag) == 0) {
        target.NoteResult(MAPI_E_NOT_FOUND, "GetIDsFromNames");
        return false;
    }
    const HRESULT result = MAPISetBinaryProp(message, recurTag, uint32_t(blob.size()), blob.data());
    if (!target.Check(result, recurTag, "SetProps") || result == MAPI_W_ERRORS_RETURNED)
        return false;
    int32_t type = 0;
    switch (pattern->RecurrencePattern->RecurFrequency) {
    case kRecurFrequencyDaily: type = 1; break;
    case kRecurFrequencyWeekly: type = 2; break;
    case kRecurFrequencyMonthly: type = 3; break;
    case kRecurFrequencyYearly: type = 4; break;
    default: break;
    }
    OLMMAPIValue v;
    if (type != 0) {
        v.tag = uint32_t(target.GetNamedPropId(kRecurrenceType, appointmentSet)) << 16 | kLong;
        v.longValue = type;
        target.SetProp(v);
    }
    v = OLMMAPIValue {};
    v.tag = uint32_t(target.GetNamedPropId(kClipStart, appointmentSet)) << 16 | kSysTime;
    v.fileTime = FileTimeOf(Utilities::MinutesValueSince1601ToUnix(pattern->RecurrencePattern->StartDate));
    target.SetProp(v);
    v.tag = uint32_t(target.GetNamedPropId(kClipEnd, appointmentSet)) << 16 | kSysTime;
    v.fileTime = FileTimeOf(Utilities::MinutesValueSince1601ToUnix(pattern->RecurrencePattern->EndDate));
    target.SetProp(v);
    return true;
}

}  // namespace DraveneMIMEEngineCommon
