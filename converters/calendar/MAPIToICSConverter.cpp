/*
 * Turns one Outlook appointment, read through MAPI, into iCalendar VEVENT text, with a changed
 * occurrence of a series as a further VEVENT under the same UID. Convert resolves the named
 * properties, reads them in one go into an Event, and then builds the text in a single string in
 * which each appended piece brings its own leading line break. The Write methods append
 * recipients, body and attachments to that string straight from the message. The order matters:
 * the lines between the times and the place are cut out as a block and repeated for the changed
 * occurrences. The output stream gets its text only at the very end, so a failure on the way
 * leaves it untouched.
 */
#include "converters/calendar/MAPIToICSConverter.h"

#include <algorithm>
#include <cstdio>
#include <sstream>
#include <vector>

#include "converters/calendar/EventLines.h"
#include "converters/calendar/MAPIEventZone.h"
#include "converters/contacts/CardText.h"
#include "converters/mail/MAPIMessageReading.h"
#include "converters/mail/MAPIToMimeConverter.h"
#include "converters/recurrence/RecurrenceLines.h"
#include "core/log/GlobalLog.h"
#include "core/text/AddressFormatting.h"
#include "core/text/Base64.h"
#include "core/text/StringConversions.h"
#include "core/text/UnicodeText.h"
#include "core/text/UUID.h"
#include "core/time/CivilDates.h"
#include "core/time/VTimeZoneWriter.h"
#include "core/types/OperationResultCode.h"

namespace DraveneMIMEEngineCommon {

namespace {
namespace mapiics {

using namespace mapiread;

// Read beside the names: the entry id makes the UID, the SMTP address stands in for an
// Exchange sender's address.
enum Plain : size_t { kEntryId, kSenderSMTP };
// The positions match the Plain enum, so a new tag needs its enumerator in the same place.
const std::vector<ULONG> kPlainTags = {PR_ENTRYID, 0x5D01001F};

// The values are positions in the list of NamedProps, not property ids. An enumerator added,
// removed or moved here without the same change there makes the names after it read a neighbour's
// property.
enum Named : size_t {
    kSenderName, kSenderAddressType, kSenderAddress, kSubject, kHasAttachments, kResponseRequested, kCreated,
    kModified, kStart, kEnd, kLocation, kPrivate, kReminderSet, kReminderDelta, kDuration, kRecurring, kKeywords,
    kBusyStatus, kImportance, kSequence, kRecurrence, kZoneDescription, kZoneRule, kSubType
};

const std::vector<NamedProp>& NamedProps()
{
    // Kept in the order of Named: the ninth entry, 0x820D, is what kStart (value 8) reads. The
    // type beside each id has to suit the accessor used on it, such as Time for PT_SYSTIME.
    static const std::vector<NamedProp> names = {
        {&PS_MAPI, 0x0C1A, nullptr, PT_UNICODE},          {&PS_MAPI, 0x0C1E, nullptr, PT_UNICODE},
        {&PS_MAPI, 0x0C1F, nullptr, PT_UNICODE},          {&PS_MAPI, 0x0037, nullptr, PT_UNICODE},
        {&PS_MAPI, 0x0E1B, nullptr, PT_BOOLEAN},          {&PS_MAPI, 0x0063, nullptr, PT_BOOLEAN},
        {&PS_MAPI, 0x3007, nullptr, PT_SYSTIME},          {&PS_MAPI, 0x3008, nullptr, PT_SYSTIME},
        {&PSETID_Appointment, 0x820D, nullptr, PT_SYSTIME}, {&PSETID_Appointment, 0x820E, nullptr, PT_SYSTIME},
        {&PSETID_Appointment, 0x8208, nullptr, PT_UNICODE}, {&PSETID_Common, 0x8506, nullptr, PT_BOOLEAN},
        {&PSETID_Common, 0x8503, nullptr, PT_BOOLEAN},    {&PSETID_Common, 0x8501, nullptr, PT_LONG},
        {&PSETID_Appointment, 0x8213, nullptr, PT_LONG},  {&PSETID_Appointment, 0x8223, nullptr, PT_BOOLEAN},
        {&PS_PUBLIC_STRINGS, 0, u"Keywords", PT_MV_UNICODE}, {&PSETID_Appointment, 0x8205, nullptr, PT_LONG},
        {&PS_MAPI, 0x0017, nullptr, PT_LONG},             {&PSETID_Appointment, 0x8201, nullptr, PT_LONG},
        {&PSETID_Appointment, 0x8216, nullptr, PT_BINARY}, {&PSETID_Appointment, 0x8234, nullptr, PT_UNICODE},
        {&PSETID_Appointment, 0x8233, nullptr, PT_BINARY}, {&PSETID_Appointment, 0x8215, nullptr, PT_BOOLEAN},
    };
    return names;
}

// An address as a CAL-ADDRESS value: nothing in it may end the line.
std::string AddressValue(const DVWString& address)
{
    return CardParameterValue(DraveneStringUtilities::UTF16ToUTF8(address));
}

// Joins little-endian byte pairs into UTF-16 units, with a last odd byte dropped: 41 00 42 gives
// just "A". The casts to unsigned char keep a byte such as E9 from being sign-extended into FFE9.
std::u16string TextOfUTF16(const std::string& bytes)
{
    std::u16string text;
    text.reserve(bytes.size() / 2);
    for (size_t k = 0; k + 1 < bytes.size(); k += 2)
        text += static_cast<char16_t>(static_cast<unsigned char>(bytes[k]) |
                                      static_cast<unsigned char>(bytes[k + 1]) << 8);
    return text;
}

}  // namespace mapiics
}  // namespace

// The values of one appointment together with the request that says at which position each one was
// read. The request must be resolved before the values are read, since the accessors look
// positions up in it.
struct MAPIToICSConverter::Event {
    mapiread::PropSet values;
    mapiread::PropRequest request{mapiics::kPlainTags};

    size_t At(size_t name) const { return request.Named(name); }
    // Two ways to be absent count the same: a name the store could not resolve has no position,
    // and a resolved name may have no value on this message.
    bool Has(size_t name) const { return At(name) != mapiread::PropRequest::npos && values.Has(At(name)); }
    DVWString Wide(size_t name) const { return Has(name) ? values.Text(At(name)) : DVWString(); }
    std::string Raw(size_t name) const { return DraveneStringUtilities::UTF16ToUTF8(Wide(name)); }
    // Unlike Long and Bool, this does not ask Has first, so callers check it themselves.
    int64_t Time(size_t name) const { return values.Time(At(name)); }
    int32_t Long(size_t name, int32_t fallback) const { return Has(name) ? values.Long(At(name), fallback) : fallback; }
    bool Bool(size_t name) const { return Has(name) && values.Bool(At(name)); }
};

// Convert passes on only whether the flag is zero or not, to the MIME converter.
MAPIToICSConverter::MAPIToICSConverter(uint8_t flag) : flag_(flag) {}

// The subject prefix and both handles go to the MIME copy alone; SUMMARY takes the subject without
// the prefix. The extra text, when given, is appended to DESCRIPTION. The unnamed integer has no
// effect.
int32_t MAPIToICSConverter::Convert(std::ostream& out, std::ostream* mimeOut, IMessage* message,
                                    const DVWString* subjectPrefix, const DVWString* extraText, int32_t,
                                    std::shared_ptr<void> handle1, std::shared_ptr<void> handle2)
{
    using namespace mapiics;
    if (!message)
        return DraveneCommon::OperationFailed;
    Event item;
    HRESULT resolved = S_OK;
    // There are two outcomes to tell apart: false ends the conversion, while true with a code
    // other than S_OK is only logged, and names left without a position are then treated as
    // absent.
    const bool named = item.request.Resolve(message, NamedProps(), resolved);
    if (resolved != S_OK)
        DV_LOG(DraveneCommon::LogDiagnostic, "%s Error in some tags.\n");
    if (!named) {
        DV_LOG(DraveneCommon::LogError, "%s MAPIToICSConverter: the named properties of the appointment could not be resolved (0x%08X).\n",
               static_cast<unsigned>(resolved));
        return DraveneCommon::OperationFailed;
    }
    if (!item.values.Read(message, item.request.get()))
        return DraveneCommon::OperationFailed;

    const bool allDay = item.Bool(kSubType) || item.Long(kSubType, 0) == 1;
    // A null zone stands for UTC and is handed on as such to the time lines and the recurrence
    // rule. The rule bytes are fetched only when present; otherwise the description alone has to
    // name the zone.
    const std::unique_ptr<icu::TimeZone> zone =
        AppointmentZone(item.Raw(kZoneDescription), item.Has(kZoneRule) ? item.values.Bytes(item.At(kZoneRule)) : "");
    std::string uid;
    // With an entry id, the UID is worked out from its hexadecimal text, high half of the byte
    // first: 0x1F becomes "1F". Without one, a new UUID is made, so two conversions of such a
    // message give different UIDs.
    if (const std::string entry = item.values.Bytes(item.request.Plain(kEntryId)); !entry.empty()) {
        static const char kHex[] = "0123456789ABCDEF";
        std::string hex;
        for (const unsigned char c : entry) {
            hex += kHex[c >> 4];
            hex += kHex[c & 15];
        }
        uid = CardStableUID(hex);
    } else {
        uid = Utilities::GetUUID();
    }

    std::string event = "BEGIN:VEVENT\r\nUID:" + CardTextValue(uid);
    const std::string subject = CardTextValue(item.Raw(kSubject));
    if (!subject.empty())
        event += "\r\nSUMMARY:" + subject;
    // The creation time wins over the modification time for DTSTAMP. The stamp stays 0 when
    // neither exists, and the line is then left out instead of showing a date of 1970 or 1601.
    int64_t stamp = 0;
    std::string timeLines;
    if (item.Has(kCreated)) {
        // Created, modified and stamp times are instants, so they are given no zone and are never
        // all-day, whatever the appointment is.
        timeLines += EventTimeLine("CREATED", item.Time(kCreated), nullptr, false);
        stamp = item.Time(kCreated);
    }
    if (item.Has(kModified)) {
        timeLines += EventTimeLine("LAST-MODIFIED", item.Time(kModified), nullptr, false);
        if (!item.Has(kCreated))
            stamp = item.Time(kModified);
    }
    event += timeLines;
    const std::string stampLine = item.Has(kCreated) || item.Has(kModified) ? EventTimeLine("DTSTAMP", stamp, nullptr, false)
                                                                             : std::string();
    event += stampLine;
    if (item.Has(kStart))
        event += EventTimeLine("DTSTART", item.Time(kStart), zone.get(), allDay);
    if (item.Has(kEnd))
        event += EventTimeLine("DTEND", item.Time(kEnd), zone.get(), allDay);
    // From here to the description, the lines hold for every occurrence of a series, the changed
    // ones too: a RECURRENCE-ID event replaces its occurrence whole in every reader.
    const size_t sharedFrom = event.size();
    if (item.Has(kPrivate))
        event += item.Bool(kPrivate) ? "\r\nCLASS:PRIVATE" : "\r\nCLASS:PUBLIC";
    // Only status 0 leaves the time free; every other value, a tentative one included, blocks it.
    if (item.Has(kBusyStatus))
        event += item.Long(kBusyStatus, 0) != 0 ? "\r\nTRANSP:OPAQUE" : "\r\nTRANSP:TRANSPARENT";
    if (item.Has(kImportance)) {
        // PRIORITY runs from 1, the highest, to 9, so the order turns round: importance 2 becomes
        // 1, importance 0 becomes 7, and any other value becomes 4.
        const int32_t importance = item.Long(kImportance, 1);
        event += importance == 0 ? "\r\nPRIORITY:7" : importance == 2 ? "\r\nPRIORITY:1" : "\r\nPRIORITY:4";
    }
    if (item.Has(kKeywords)) {
        std::vector<std::string> categories;
        for (const auto& category : item.values.Texts(item.At(kKeywords)))
            // An empty entry is no category, and a list cannot hold one.
            if (!category.empty())
                categories.push_back(DraveneStringUtilities::UTF16ToUTF8(category));
        if (!categories.empty())
            event += "\r\nCATEGORIES:" + CardTextList(categories);
    }
    // The line is written even without a sender: the name is optional, but the property needs a
    // value, so a placeholder address fills in for an empty one.
    event += "\r\nORGANIZER";
    if (const std::string name = CardParameterValue(item.Raw(kSenderName)); !name.empty())
        event += ";CN=\"" + name + "\"";
    DVWString sender = item.Wide(kSenderAddress);
    const DVWString senderSMTP = item.values.Text(item.request.Plain(kSenderSMTP));
    // An address of type EX is an Exchange directory name, which no mail program outside can
    // reach. It is kept only when there is no SMTP address to replace it.
    if (EqualsAsciiIgnoringCase(item.Wide(kSenderAddressType), "EX") && !senderSMTP.empty())
        sender = senderSMTP;
    const std::string senderAddress = AddressValue(sender);
    event += ":MAILTO:" + (senderAddress.empty() ? std::string(kUnknownCalendarAddress) : senderAddress);
    // Attendees are asked to answer unless the message says otherwise; a missing property counts
    // as yes.
    WriteAttendees(event, message, !item.Has(kResponseRequested) || item.Bool(kResponseRequested));
    // A failed MIME copy ends the conversion with its own result code. Whatever it wrote to its
    // stream by then stays there, while the calendar stream is still empty.
    if (mimeOut) {
        MAPIToMimeConverter mime(true, flag_ != 0);
        if (const int32_t result = mime.Convert(*mimeOut, message, subjectPrefix, handle1, handle2);
            result != DraveneCommon::OperationSuccess)
            return result;
    }
    if (!WriteDescription(event, message, extraText))
        return DraveneCommon::OperationFailed;
    // The cut must come before LOCATION, which an occurrence may have of its own, and before the
    // recurrence lines, which would turn a changed occurrence into a series. Attachments also stay
    // with the first event alone.
    const std::string sharedLines = event.substr(sharedFrom);
    const std::string location = CardTextValue(item.Raw(kLocation));
    if (!location.empty())
        event += "\r\nLOCATION:" + location;

    std::shared_ptr<RepeatInformationList> moved;
    std::shared_ptr<AppointmentRecurrencePatternStruct> pattern;
    // If the blob yields no pattern, no rule is added and the appointment is written as a single
    // event.
    if (item.Has(kRecurrence)) {
        const std::string blob = item.values.Bytes(item.At(kRecurrence));
        pattern = BinToAppointmentRecurrencePatternStruct(blob.size(), reinterpret_cast<const uint8_t*>(blob.data()));
        if (pattern) {
            // Changed occurrences become events of their own below, with their own fields.
            std::ostringstream lines;
            moved = AppointmentRecurrencePatternToRRule(*pattern, zone.get(), lines, false, allDay);
            event += lines.str();
        }
    }
    // Kept apart from the event text because each changed occurrence repeats it. A delta of 30
    // gives TRIGGER:-PT30M and 0 fires at the start; a negative one falls back to 15, as the minus
    // sign is already in the text.
    std::string alarm;
    if (item.Bool(kReminderSet)) {
        const int32_t delta = item.Long(kReminderDelta, 15);
        alarm = "\r\nBEGIN:VALARM\r\nTRIGGER:-PT" + std::to_string(delta >= 0 ? delta : 15) +
                "M\r\nACTION:DISPLAY\r\nDESCRIPTION:Reminder\r\nEND:VALARM";
    }
    event += alarm;
    if (!WriteAttachments(event, message))
        return DraveneCommon::OperationFailed;
    event += "\r\nEND:VEVENT";

    // The list is empty for a single event. It is set only where the pattern was read, so the
    // pattern can be dereferenced in the loop.
    for (const RepeatInformation_& occurrence : moved ? *moved : RepeatInformationList()) {
        // The series' subject and place are the starting values, taken unescaped: escaping follows
        // once the exception has been applied, so that it happens exactly once.
        std::string ownSubject = item.Raw(kSubject);
        std::string ownLocation = item.Raw(kLocation);
        ExceptionSubjectAndLocation(*pattern, occurrence.ExceptionIndex, ownSubject, ownLocation);
        ownSubject = CardTextValue(ownSubject);
        ownLocation = CardTextValue(ownLocation);
        event += "\r\nBEGIN:VEVENT\r\nUID:" + CardTextValue(uid);
        // RECURRENCE-ID names the slot the occurrence had in the series, so it follows the series'
        // all-day state, not the occurrence's own. An all-day series with one occurrence moved to
        // 10:00 still needs a plain date here, or readers find no match.
        event += EventTimeLine("RECURRENCE-ID", occurrence.OriginalStart, zone.get(), allDay);
        if (!ownSubject.empty())
            event += "\r\nSUMMARY:" + ownSubject;
        event += timeLines + stampLine;
        const bool ownAllDay = ExceptionAllDay(*pattern, occurrence.ExceptionIndex, allDay);
        event += EventTimeLine("DTSTART", occurrence.Start, zone.get(), ownAllDay);
        event += EventTimeLine("DTEND", occurrence.End, zone.get(), ownAllDay);
        event += sharedLines;
        if (!ownLocation.empty())
            event += "\r\nLOCATION:" + ownLocation;
        event += alarm + "\r\nEND:VEVENT";
    }
    // A zone of the appointment's own rules comes with its definition: no reader knows it by name.
    if (zone)
        event.insert(0, Utilities::OwnVTimeZone(*zone));
    out.write(event.data(), static_cast<std::streamsize>(event.size()));
    return DraveneCommon::OperationSuccess;
}

// Adds one ATTENDEE line for each recipient row that is kept. A recipient table that cannot be
// read, or is empty, adds none and does not fail the conversion.
void MAPIToICSConverter::WriteAttendees(std::string& out, IMessage* message, bool rsvp)
{
    using namespace mapiics;
    Held<IMAPITable> table;
    if (FAILED(message->GetRecipientTable(MAPI_UNICODE, table.Receive())) || !table)
        return;
    // These are positions in the column list below, so both must change together.
    enum { kFlags, kName, kType, kAddressType, kAddress, kSMTP, kSecond, kObjectType, kTrack, kDisplay };
    static const TagList<10> columns{10,
                                     {0x5FFD0003, 0x3001001F, 0x0C150003, 0x3002001F, 0x3003001F, 0x39FE001F,
                                      0x403E001F, 0x0FFE0003, 0x5FFF0003, 0x5FF6001F}};
    ULONG count = 0;
    if (FAILED(table->SetColumns(columns.get(), 0)) || FAILED(table->GetRowCount(0, &count)) || count == 0)
        return;
    DVPlatform::MAPIRowSetPtr rows;
    // The count is unsigned but QueryRows takes a signed number, and a negative one would read
    // backwards; hence the cap at the largest LONG.
    if (FAILED(table->QueryRows(static_cast<LONG>(std::min<ULONG>(count, 0x7FFFFFFF)), 0, rows.Receive())) || !rows)
        return;
    for (ULONG r = 0; r < rows->cRows; ++r) {
        PropSet row;
        row.Over(rows->aRow[r].lpProps, rows->aRow[r].cValues, columns.get());
        // Flags of 3 contain bit 0x2, so that row is skipped; flags of 1 do not, and a row without
        // flags is kept.
        if (row.Has(kFlags) && (row.Long(kFlags) & 0x2) != 0)
            continue;
        out += "\r\nATTENDEE";
        const int32_t type = row.Long(kType, 0);
        bool resource = false;
        if (type == 1)
            out += ";ROLE=REQ-PARTICIPANT";
        else if (type == 2)
            out += ";ROLE=OPT-PARTICIPANT";
        else if (type == 3) {
            // A resource has no role of its own here, so it is marked as required and told apart
            // by CUTYPE further down.
            out += ";ROLE=REQ-PARTICIPANT";
            resource = true;
        }
        const bool group = row.Has(kObjectType) && row.Long(kObjectType) == 8;
        if (const std::string name = CardParameterValue(DraveneStringUtilities::UTF16ToUTF8(row.Text(kName)));
            !name.empty())
            out += ";CN=\"" + name + "\"";
        out += rsvp ? ";RSVP=TRUE" : ";RSVP=FALSE";
        if (row.Has(kTrack)) {
            const int32_t track = row.Long(kTrack);
            // Other track values add no PARTSTAT, which readers take as NEEDS-ACTION, the
            // standard's default.
            out += track == 2 ? ";PARTSTAT=TENTATIVE" : track == 3 ? ";PARTSTAT=ACCEPTED" : track == 4 ? ";PARTSTAT=DECLINED" : "";
        }
        // The parameter may appear once, so a group that is also a resource is written as a group.
        if (group)
            out += ";CUTYPE=GROUP";
        else if (resource)
            out += ";CUTYPE=RESOURCE";
        std::string address;
        // The address is sought from the most to the least usable source: the SMTP address of an
        // Exchange recipient, then the two further columns if their text looks like a mail
        // address, then the plain address column, and last the placeholder.
        if (EqualsAsciiIgnoringCase(row.Text(kAddressType), "EX") && row.Has(kSMTP)) {
            address = AddressValue(row.Text(kSMTP));
        } else if (row.Has(kSecond) || row.Has(kDisplay)) {
            const DVWString second = row.Text(kSecond);
            const DVWString display = row.Text(kDisplay);
            if (row.Has(kSecond) && DraveneStringUtilities::LooksLikeEmailAddressW(second.c_str()))
                address = AddressValue(second);
            else if (row.Has(kDisplay) && DraveneStringUtilities::LooksLikeEmailAddressW(display.c_str()))
                address = AddressValue(display);
        }
        if (address.empty())
            address = AddressValue(row.Text(kAddress));
        out += ":MAILTO:" + (address.empty() ? std::string(kUnknownCalendarAddress) : address);
    }
}

// Returns false only when reading the body fails. A message without a body still gets a
// DESCRIPTION when there is extra text, and none otherwise.
bool MAPIToICSConverter::WriteDescription(std::string& out, IMessage* message, const DVWString* extraText)
{
    using namespace mapiics;
    std::string bytes;
    const StreamRead read = ReadPropStream(message, PR_BODY_W, bytes);
    if (read == StreamRead::Failed) {
        DV_LOG(DraveneCommon::LogError, "%s MAPIToICSConverter: the body of the appointment could not be read.\n");
        return false;
    }
    std::string text = DraveneStringUtilities::UTF16ToUTF8(TextOfUTF16(bytes));
    if (extraText)
        text += DraveneStringUtilities::UTF16ToUTF8(*extraText);
    // The line break followed by a space is a folded line: readers remove both, so the space does
    // not become part of the text.
    if (read == StreamRead::Read || extraText)
        out += "\r\nDESCRIPTION:\r\n " + CardTextValue(text);
    return true;
}

// Returns false when the attachments could not all be handled, which makes Convert give up the
// whole event.
bool MAPIToICSConverter::WriteAttachments(std::string& out, IMessage* message)
{
    using namespace mapiics;
    // The filter below reads by position in this list: 5 is the last tag and 1 the second. An
    // attachment without a value at position 1 counts as 1 and is kept.
    static const TagList<6> columns{6, {0x0E210003, 0x37050003, 0x3712001F, 0x3713001F, 0x37140003, 0x7FFD0003}};
    return ForEachAttachment(
        message, columns.get(),
        // Hidden attachments (bit 0x2) belong to Outlook, not to the event; only data held in the
        // message is written.
        [](const PropSet& row) { return !(row.Has(5) && (row.Long(5) & 0x2) != 0) && row.Long(1, 1) == 1; },
        [&](IAttach* attachment) { return WriteAttachment(out, attachment); },
        "MAPIToICSConverter: an attachment of the appointment could not be opened.");
}

// True also covers an attachment that is passed over, because its properties cannot be read or it
// has no data; false is kept for data that fails to read.
bool MAPIToICSConverter::WriteAttachment(std::string& out, IAttach* attachment)
{
    using namespace mapiics;
    static const TagList<2> tags{2, {0x3707001F, 0x370E001F}};
    PropSet values;
    if (!values.Read(attachment, tags.get()))
        return true;
    std::string bytes;
    if (ReadPropStream(attachment, PR_ATTACH_DATA_BIN, bytes) == StreamRead::Failed) {
        DV_LOG(DraveneCommon::LogError, "%s MAPIToICSConverter: an attachment of the appointment could not be read.\n");
        return false;
    }
    // A binary value cannot be empty; an attachment without data has nothing to keep.
    if (bytes.empty())
        return true;
    out += "\r\nATTACH";
    // The type is written without quotes, so it goes in only if it passes the token check;
    // otherwise the attachment is kept without FMTYPE.
    if (const std::string type = DraveneStringUtilities::UTF16ToUTF8(values.Text(1)); IsEventMediaToken(type))
        out += ";FMTYPE=" + type;
    if (const std::string name = CardParameterValue(DraveneStringUtilities::UTF16ToUTF8(values.Text(0))); !name.empty())
        out += ";X-FILENAME=\"" + name + "\"";
    // Inline data needs both parameters, since a reader would otherwise take the value of ATTACH
    // for a URI. They end the line's head, and the encoded data follows the colon.
    out += ";ENCODING=BASE64;VALUE=BINARY:";
    AppendBase64Lines(DraveneStringUtilities::Base64Encode(bytes.data(), bytes.size()), out);
    return true;
}

}  // namespace DraveneMIMEEngineCommon
