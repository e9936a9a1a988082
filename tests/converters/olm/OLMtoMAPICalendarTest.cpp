// Archive appointments into messages of the in-memory MAPI: the same series converted to a PST
// appointment (engine-written file) and to a MAPI appointment agrees property by property, named
// properties compared by name, PidLidRecurring and the blob included; failed and refused calls
// give 2 or a logged warning, with nothing left alive.
#include <gtest/gtest.h>

#include <functional>

#include "converters/calendar/PSTAppointmentProperties.h"
#include "converters/olm/OLMConvertersRegistration.h"
#include "core/log/Logger.h"
#include "core/text/StringConversions.h"
#include "sources/mapi/props/MAPIPropHelpers.h"
#include "sources/olm/OLMAppointment.h"
#include "sources/olm/OLMConversionHooks.h"
#include "tests/converters/calendar/CalendarTestFile.h"
#include "tests/platform/mapi/SimTestSupport.h"

using namespace DraveneMIMEEngineCommon;
using namespace DraveneMIMEEngineCommon::PSTAppointment;

namespace {

// ReadMAPI resolves its named keys with these, while ReadPST uses kPSETIDAppointment and
// kPSETIDCommon. The two spellings must denote the same sets, or a named property would be found
// in one form only.
constexpr GUID kAppointmentGuid {0x00062002, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
constexpr GUID kCommonGuid {0x00062008, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

// A daily series of 15-minute meetings from 2021-03-10 to 2021-06-30 with one attendee. The
// agreement test demands a value for each row of kKeys, so taking a field out here can fail it
// even though the converters still agree.
const std::string kSeries =
    "<OPFCalendarEventCopySummary>Stand-up</OPFCalendarEventCopySummary>"
    "<OPFCalendarEventCopyLocation>Room 4</OPFCalendarEventCopyLocation>"
    "<OPFCalendarEventCopyStartTime>2021-03-10T09:00:00Z</OPFCalendarEventCopyStartTime>"
    "<OPFCalendarEventCopyEndTime>2021-03-10T09:15:00Z</OPFCalendarEventCopyEndTime>"
    "<OPFCalendarEventGetHasReminder>1</OPFCalendarEventGetHasReminder>"
    "<OPFCalendarEventCopyReminderDelta>600</OPFCalendarEventCopyReminderDelta>"
    "<OPFCalendarEventCopyDescriptionPlain>Daily</OPFCalendarEventCopyDescriptionPlain>"
    "<OPFCalendarEventCopyAttendeeList>"
    "<appointmentAttendee OPFCalendarAttendeeAddress=\"r@example.com\" OPFCalendarAttendeeName=\"R\" "
    "OPFCalendarAttendeeType=\"0\"/></OPFCalendarEventCopyAttendeeList>"
    "<OPFCalendarEventIsRecurring>1</OPFCalendarEventIsRecurring>"
    "<OPFCalendarEventCopyRecurrence xml:space=\"preserve\">"
    "<OPFRecurrenceCopyEndDate>2021-06-30T00:00:00</OPFRecurrenceCopyEndDate>"
    "<OPFRecurrenceCopyStartDate>2021-03-10T00:00:00</OPFRecurrenceCopyStartDate>"
    "<OPFRecurrenceGetOccurenceCount>0</OPFRecurrenceGetOccurenceCount>"
    "<OPFRecurrenceHasEndDate>1</OPFRecurrenceHasEndDate><OPFRecurrenceIsNoEnd>0</OPFRecurrenceIsNoEnd>"
    "<OPFRecurrenceIsNumbered>0</OPFRecurrenceIsNumbered><OPFRecurrencePattern>"
    "<OPFRecurrencePatternType>OPFRecurrencePatternDaily</OPFRecurrencePatternType>"
    "<OPFRecurrencePatternInterval>1</OPFRecurrencePatternInterval>"
    "</OPFRecurrencePattern></OPFCalendarEventCopyRecurrence>";

// Wraps the fields in the archive's nesting, parses them and builds the item from the inner node.
// A pugixml node is only a handle into its document, so the document has to outlive the item: it
// is declared first and hence destroyed last.
struct Appointment {
    std::shared_ptr<pugi::xml_document> document = std::make_shared<pugi::xml_document>();
    std::unique_ptr<OLMAppointment> item;
    explicit Appointment(const std::string& body)
    {
        const std::string text = "<appointments><appointment>" + body + "</appointment></appointments>";
        LoadOLMDocument(*document, text.data(), text.size());
        item = std::make_unique<OLMAppointment>(document->child("appointments").child("appointment"), document);
    }
};

// One compared property. With set 0, idOrTag is a full tag whose low 16 bits repeat the type; with
// set 1 or 2 it is just the 16-bit id within the named set, because the tag of a named property
// can differ between the PST file and the MAPI provider.
struct Key {
    const char* name;
    uint32_t idOrTag;
    uint16_t type;
    int set;  // 0 plain, 1 appointment, 2 common
};
// The names become the keys of the compared maps and must be unique, since a repeated one would
// overwrite the earlier value.
const Key kKeys[] {
    {"class", 0x001A001F, kUnicode, 0}, {"subject", kSubjectTag, kUnicode, 0}, {"body", kBodyTag, kUnicode, 0},
    {"icon", kIconIndexTag, kLong, 0}, {"importance", kImportanceTag, kLong, 0}, {"start", 0x00600040, kSysTime, 0},
    {"end", 0x00610040, kSysTime, 0}, {"location", kLocation, kUnicode, 1}, {"startWhole", kStartWhole, kSysTime, 1},
    {"endWhole", kEndWhole, kSysTime, 1}, {"duration", kDuration, kLong, 1}, {"recurring", kRecurring, kBoolean, 1},
    {"recur", kRecur, kBinary, 1}, {"recurrenceType", kRecurrenceType, kLong, 1},
    {"clipStart", kClipStart, kSysTime, 1}, {"clipEnd", kClipEnd, kSysTime, 1},
    {"reminderSet", kReminderSet, kBoolean, 2}, {"reminderDelta", kReminderDelta, kLong, 2},
    {"sideEffects", kSideEffects, kLong, 2}};

using Values = std::map<std::string, std::string>;

std::string Hex(const uint8_t* bytes, size_t size)
{
    std::string out;
    char two[3];
    for (size_t k = 0; k < size; ++k) {
        std::snprintf(two, sizeof two, "%02X", bytes[k]);
        out += two;
    }
    return out;
}

// Gives the properties as text by key name, in the same text form as ReadMAPI, so that the two
// maps can be compared whole. A missing property leaves no entry instead of an empty one, which
// makes an absence in just one form show up as a difference.
Values ReadPST(VelmoorTest::calendar::CalendarFile& file, pstsdk::message& m)
{
    Values values;
    const auto& bag = m.get_property_bag();
    for (const Key& k : kKeys) {
        uint32_t tag = k.idOrTag;
        if (k.set == 1)
            tag = file.Named(kPSETIDAppointment, uint16_t(k.idOrTag), k.type);
        if (k.set == 2)
            tag = file.Named(kPSETIDCommon, uint16_t(k.idOrTag), k.type);
        if (tag == 0 || !bag.prop_exists(tag))
            continue;
        switch (k.type) {
        case kUnicode:
            values[k.name] = DraveneStringUtilities::WideToUTF8(bag.read_string_prop(tag));
            break;
        case kBinary: {
            const auto bytes = bag.read_variable_value(tag);
            values[k.name] = Hex(bytes.data(), bytes.size());
            break;
        }
        case kSysTime:
            values[k.name] = std::to_string(bag.read_8byte_value(tag));
            break;
        case kBoolean:
            values[k.name] = std::to_string(bag.read_1byte_value(tag) != 0);
            break;
        default:
            // Cast to signed because MAPI's Value.l is signed: 0xFFFFFFFF has to print as -1 in
            // both forms.
            values[k.name] = std::to_string(int32_t(bag.read_4byte_value(tag)));
            break;
        }
    }
    values["recipients"] = std::to_string(m.recipient_count());
    return values;
}

Values ReadMAPI(IMessage* message)
{
    Values values;
    for (const Key& k : kKeys) {
        uint32_t tag = k.idOrTag;
        // The provider supplies the id of the named property; it goes into the high 16 bits and
        // the type into the low ones, so id 0x8005 with type 0x001F becomes 0x8005001F.
        if (k.set != 0)
            tag = uint32_t(MAPIGetNamedPropId(message, k.idOrTag, k.set == 1 ? kAppointmentGuid : kCommonGuid)) << 16 |
                  k.type;
        auto read = mapisimtest::GetProps(message, mapisimtest::TagArray {tag});
        // A reference into the array held by read, which therefore has to stay in scope through
        // the switch. A property that cannot be given comes back with the type PT_ERROR in its
        // tag, and the row is then left out as in ReadPST.
        const SPropValue& v = (*read)[0];
        if (PROP_TYPE(v.ulPropTag) == PT_ERROR)
            continue;
        switch (k.type) {
        case kUnicode:
            values[k.name] = DraveneStringUtilities::WideToUTF8(v.Value.lpszW);
            break;
        case kBinary:
            values[k.name] = Hex(v.Value.bin.lpb, v.Value.bin.cb);
            break;
        case kSysTime:
            // The high half is widened before the shift, since shifting a 32-bit value by 32 is
            // undefined. The result is the 64-bit count that ReadPST reads directly.
            values[k.name] = std::to_string(uint64_t(v.Value.ft.dwHighDateTime) << 32 | v.Value.ft.dwLowDateTime);
            break;
        case kBoolean:
            values[k.name] = std::to_string(v.Value.b != 0);
            break;
        default:
            values[k.name] = std::to_string(v.Value.l);
            break;
        }
    }
    mapisimtest::Ref<IMAPITable> table;
    // Stays in place when the recipient table cannot be opened; it equals no number, so the
    // comparison fails instead of passing without a count.
    values["recipients"] = "?";
    if (message->GetRecipientTable(0, table.out()) == S_OK) {
        ULONG count = 0;
        table->GetRowCount(0, &count);
        values["recipients"] = std::to_string(count);
    }
    return values;
}

// Keeps the logged lines as UTF-8 in call order so that the failure test can search them; the
// other members answer empty because the test needs only Log.
class RecordingLog : public DraveneCommon::ILogger {
public:
    void Log(const std::u16string& message, bool, bool) override
    {
        lines.push_back(DraveneStringUtilities::WideToUTF8(message));
    }
    std::shared_ptr<DVDataReadWrite> GetDataStream() override { return nullptr; }
    std::u16string GetLogPath() override { return {}; }
    std::u16string ReadTail(uint64_t) override { return {}; }
    std::vector<std::string> lines;
};

using OLMtoMAPICalendarTest = mapisimtest::SimTest;

}  // namespace

TEST_F(OLMtoMAPICalendarTest, AgreesWithThePSTFormPropertyByProperty)
{
    RegisterOLMConverters();
    Appointment source(kSeries);
    VelmoorTest::calendar::CalendarFile file;
    auto pst = file.Make([&](std::shared_ptr<pstsdk::message> m) {
        EXPECT_EQ(GetOLMConversionHooks().appointmentToPST(*source.item, *m, file.file, true, nullptr, nullptr), 0);
    });
    ASSERT_TRUE(pst);
    mapisimtest::Ref<IMessage> message(NewMessage());
    EXPECT_EQ(GetOLMConversionHooks().appointmentToMAPI(*source.item, message.get(), nullptr, nullptr, nullptr), 0);
    const Values fromPST = ReadPST(file, *pst);
    EXPECT_EQ(ReadMAPI(message.get()), fromPST);
    // Two forms that both lack a property would agree; this makes sure the rows were really
    // compared.
    for (const Key& k : kKeys)
        EXPECT_EQ(fromPST.count(k.name), 1u) << k.name;
    EXPECT_EQ(fromPST.at("recurring"), "1");
    EXPECT_EQ(fromPST.at("recurrenceType"), "1");
    // 600 seconds in the archive become 10 minutes in the property.
    EXPECT_EQ(fromPST.at("reminderDelta"), "10");
    EXPECT_EQ(fromPST.at("recipients"), "1");
}

TEST_F(OLMtoMAPICalendarTest, FailedCallsAnswerTwoAndRefusalsAreLogged)
{
    // Arms one fault per case and says what the conversion must return and log. For the subject,
    // 0x0037, a refusal with false has to give 2 and an error, one with true 0 and a warning.
    // MAPI_E_NO_ACCESS is 0x80070005, the code the error lines show.
    struct Case {
        const char* name;
        std::function<void(mapisim::Faults&)> arm;
        int answer;
        const char* logged;
    } cases[] = {
        {"ModifyRecipients", [](mapisim::Faults& f) { f.modifyRecipients = MAPI_E_NO_ACCESS; }, 2,
         "[Error] ModifyRecipients failed with 0x80070005."},
        {"OpenProperty body", [](mapisim::Faults& f) { f.openProperty = {{PR_BODY_W, MAPI_E_NO_ACCESS}}; }, 2,
         "[Error] OpenProperty failed with 0x80070005."},
        {"SetProps error", [](mapisim::Faults& f) { f.refuseSetProps[0x0037] = {MAPI_E_NO_ACCESS, false}; }, 2,
         "[Error] SetProps failed with 0x80070005."},
        {"SetProps warning", [](mapisim::Faults& f) { f.refuseSetProps[0x0037] = {MAPI_E_NO_ACCESS, true}; }, 0,
         "[Warning] The item's property 0x0037001F was refused"},
    };
    RegisterOLMConverters();
    for (const Case& c : cases) {
        provider.faults() = mapisim::Faults {};
        c.arm(provider.faults());
        Appointment source(kSeries);
        auto log = std::make_shared<RecordingLog>();
        mapisimtest::Ref<IMessage> message(NewMessage());
        EXPECT_EQ(GetOLMConversionHooks().appointmentToMAPI(*source.item, message.get(), nullptr, nullptr, log),
                  c.answer)
            << c.name;
        bool found = false;
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test; the rest of the line and any further lines are free to differ.
        for (const auto& line : log->lines)
            found = found || line.rfind(c.logged, 0) == 0;
        EXPECT_TRUE(found) << c.name << ": " << (log->lines.empty() ? "" : log->lines[0]);
        // Cleared while the message still exists, so its release at the end of the round runs
        // without faults.
        provider.faults() = mapisim::Faults {};
    }
}
