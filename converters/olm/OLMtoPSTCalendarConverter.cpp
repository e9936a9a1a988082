#include "converters/olm/OLMtoPSTCalendarConverter.h"

#include "converters/calendar/ICSToPSTAppointmentConverter.h"
#include "converters/calendar/PSTAppointmentProperties.h"
#include "core/log/Logger.h"
#include "core/text/StringConversions.h"
#include "core/time/EpochConversions.h"
#include "pst/ltp/Folder.h"
#include "pst/messaging/NameIdMap.h"
#include "pst/messaging/NamedProp.h"

namespace DraveneMIMEEngineCommon {

namespace {

using namespace PSTAppointment;

constexpr uint32_t kMessageClass = 0x001A001F;
constexpr uint32_t kRowType = 0x0FF50003;
constexpr uint32_t kMessageFlags = 0x0E070003;
constexpr uint32_t kSensitivity = 0x00360003;
constexpr uint32_t kMessageStatus = 0x0E170003;
constexpr uint32_t kHasAttachments = 0x0E1B000B;
constexpr uint32_t kAccess = 0x0FF40003;
constexpr uint32_t kPriority = 0x00260003;
constexpr uint32_t kStartDate = 0x00600040;
constexpr uint32_t kEndDate = 0x00610040;

}  // namespace

OLMtoPSTCalendarConverter::OLMtoPSTCalendarConverter(PSTContextPtr file) : file_(std::move(file)) {}

int OLMtoPSTCalendarConverter::Convert(OLMAppointment& appointment, pstsdk::message& message, CancelPtr,
                                       LoggerPtr logger)
{
    logger_ = std::move(logger);
    OLMPSTTarget target(message, file_);
    const OLMPropertySet appointmentSet = OLMPropertySetOf(kPSETIDAppointment);
    const OLMPropertySet commonSet = OLMPropertySetOf(kPSETIDCommon);
    const auto named = [&](uint16_t id, const OLMPropertySet& set, uint16_t type) {
        return uint32_t(target.LookupOrAddNamedProperty(id, set)) << 16 | type;
    };

    target.WriteString(kMessageClass, u"IPM.Appointment");
    target.WriteLong(kRowType, 1);
    target.WriteLong(kObjectTypeTag, 5);
    target.WriteLong(kMessageFlags, 1);
    target.WriteLong(named(kSequence, appointmentSet, kLong), 0);
    target.WriteLong(named(kAuxiliaryFlags, appointmentSet, kLong), 0);
    target.WriteLong(named(kSideEffects, commonSet, kLong), 0x171);
    target.WriteBool(named(kAgingDontAgeMe, commonSet, kBoolean), false);

    appointment.CopyStringToPST(target, kSubjectTag);
    appointment.CopyStringToPST(target, kSenderEmailAddressTag);
    appointment.CopyLongToPSTOrDefault(target, kImportanceTag, 1);
    appointment.CopyLongToPSTOrDefault(target, kSensitivity, 0);
    appointment.CopyLongToPSTOrDefault(target, kMessageStatus, 0);
    appointment.CopyBoolToPST(target, kHasAttachments, false);
    appointment.CopyLongToPSTOrDefault(target, kAccess, 7);
    appointment.CopyLongToPSTOrDefault(target, kPriority, 0);
    appointment.CopyTimeToPST(target, kLastModificationTimeTag);
    appointment.CopyNamedStringToPST(target, kLocation, appointmentSet);
    appointment.CopyTimeToPST(target, kStartDate);
    appointment.CopyNamedTimeToPST(target, kStartWhole, appointmentSet);
    appointment.CopyTimeToPST(target, kEndDate);
    appointment.CopyNamedTimeToPST(target, kEndWhole, appointmentSet);
    int64_t start = 0, end = 0;
    const bool hasStart = appointment.GetTime(kStartDate, start);
    const bool hasEnd = appointment.GetTime(kEndDate, end);
    if (hasStart && hasEnd)
        target.WriteLong(named(kDuration, appointmentSet, kLong), int32_t((end - start) / 60));
    appointment.CopyNamedBoolToPST(target, kSubType, appointmentSet);
    appointment.CopyNamedBoolToPST(target, kPrivate, commonSet);
    appointment.CopyNamedLongToPST(target, kBusyStatus, appointmentSet);

    if (const auto categories = appointment.GetCategories(); !categories.empty()) {
        std::vector<DVWString> keywords;
        for (const auto& name : categories)
            keywords.push_back(DraveneStringUtilities::UTF8ToWide(name));
        const pstsdk::named_prop keywordsName(pstsdk::ps_public_strings, DVWString(kKeywordsName));
        auto map = file_->get_name_id_map();
        if (!map->exists(keywordsName))
            map->add(keywordsName);
        const std::vector<DVWString>* pointer = &keywords;
        message.write_prop(uint32_t(map->lookup(keywordsName)) << 16 | kMultiUnicode, &pointer);
    }
    WriteAttendees(appointment, message);
    std::string description;
    appointment.GetDescriptionPlain(description);
    if (!description.empty())
        target.WriteString(kBodyTag, DraveneStringUtilities::UTF8ToWide(description));

    bool recurring = false;
    appointment.GetBool(kRecurring, recurring);
    if (recurring && !WriteRecurrenceRules(appointment, target)) {
        // Outlook shows a series without its blob as a broken item: keep the single event.
        recurring = false;
        if (logger_)
            logger_->Log(u"[Info] The event's recurrence could not be read; it is written as a single appointment.",
                         true, true);
    }
    target.WriteBool(named(kRecurring, appointmentSet, kBoolean), recurring);
    target.WriteLong(kIconIndexTag, recurring ? 0x401 : 0x400);
    if (!recurring) {
        if (hasStart)
            target.WriteInt64(named(kClipStart, appointmentSet, kSysTime), start);
        if (hasEnd)
            target.WriteInt64(named(kClipEnd, appointmentSet, kSysTime), end);
    }

    bool reminder = false;
    appointment.GetBool(kReminderSet, reminder);
    target.WriteBool(named(kReminderSet, commonSet, kBoolean), reminder);
    if (reminder) {
        const uint32_t deltaTag = named(kReminderDelta, commonSet, kLong);
        int32_t seconds = 0;
        appointment.GetLong(kReminderDelta, seconds);
        target.WriteLong(deltaTag, seconds / 60);
    }
    return 0;
}

void OLMtoPSTCalendarConverter::WriteAttendees(OLMAppointment& appointment, pstsdk::message& message)
{
    for (auto it = appointment.AttendeesBegin(); it != appointment.AttendeesEnd(); ++it) {
        const int32_t type = it->type == 0 ? 1 : it->type == 1 ? 2 : 3;
        const DVWString address = DraveneStringUtilities::UTF8ToWide(it->address);
        DVWString name = DraveneStringUtilities::UTF8ToWide(it->name);
        if (name.empty())
            name = address;
        const uint64_t row = message.add_recipient(name, type, address, u"SMTP");
        SetPSTPropertyByType(message, row, kResponseRequestedTag, int64_t(it->responseRequested ? 1 : 0));
        SetPSTPropertyByType(message, row, kObjectTypeTag, int64_t(6));
    }
}

bool OLMtoPSTCalendarConverter::WriteRecurrenceRules(OLMAppointment& appointment, OLMPSTTarget& target)
{
    const auto pattern = appointment.GetRecurrencePattern();
    if (!pattern || !pattern->RecurrencePattern)
        return false;
    std::vector<uint8_t> blob;
    AppointmentRecurrencePatternStructToBin(*pattern, blob);
    if (blob.empty())
        return false;
    const OLMPropertySet appointmentSet = OLMPropertySetOf(kPSETIDAppointment);
    const auto named = [&](uint16_t id, uint16_t type) {
        return uint32_t(target.LookupOrAddNamedProperty(id, appointmentSet)) << 16 | type;
    };
    const std::vector<uint8_t>* pointer = &blob;
    target.Message().write_prop(named(kRecur, kBinary), &pointer);
    int32_t type = 0;
    switch (pattern->RecurrencePattern->RecurFrequency) {
    case kRecurFrequencyDaily: type = 1; break;
    case kRecurFrequencyWeekly: type = 2; break;
    case kRecurFrequencyMonthly: type = 3; break;
    case kRecurFrequencyYearly: type = 4; break;
    default: break;
    }
    if (type != 0)
        target.WriteLong(named(kRecurrenceType, kLong), type);
    target.WriteInt64(named(kClipStart, kSysTime),
                      Utilities::MinutesValueSince1601ToUnix(pattern->RecurrencePattern->StartDate));
    target.WriteInt64(named(kClipEnd, kSysTime),
                      Utilities::MinutesValueSince1601ToUnix(pattern->RecurrencePattern->EndDate));
    return true;
}

}  // namespace DraveneMIMEEngineCommon
