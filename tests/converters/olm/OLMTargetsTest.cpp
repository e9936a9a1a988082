// The two targets of the archive items' copy helpers: one item copied into a PST appointment
// (saved, committed and read back from the engine's file) and into a message of the in-memory
// MAPI gives the same values, named properties compared by name; refused and failed SetProps
// calls on the MAPI side are told apart and logged.
#include <gtest/gtest.h>

#include <map>

#include "converters/olm/OLMMAPITarget.h"
#include "converters/olm/OLMPSTTarget.h"
#include "core/log/Logger.h"
#include "core/text/StringConversions.h"
#include "pst/messaging/Guid.h"
#include "pst/messaging/TimeValues.h"
#include "sources/mapi/props/MAPIPropHelpers.h"
#include "tests/converters/calendar/CalendarTestFile.h"
#include "tests/platform/mapi/SimTestSupport.h"

using namespace DraveneMIMEEngineCommon;

namespace {

// PSETID_Appointment as its stored bytes and as the PST layer's GUID.
constexpr OLMPropertySet kAppointmentSet {0x02, 0x20, 0x06, 0x00, 0x00, 0x00, 0x00, 0x00,
                                          0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46};
// The first three fields of a stored GUID are little-endian, so the bytes 02 20 06 00 above are
// the number 0x00062002 here; the last eight bytes keep their order.
constexpr pstsdk::guid kAppointmentGuid {0x00062002, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

// A full tag holds the property id in its upper 16 bits and the type in the lower: 0x0037001F is
// id 0x0037 with type 0x001F, a Unicode string. The constants from kBusyStatus on are bare 16-bit
// ids within the appointment set, without a type.
constexpr uint32_t kSubject = 0x0037001F;
constexpr uint32_t kSensitivity = 0x00360003;
constexpr uint32_t kResponseRequested = 0x0063000B;
constexpr uint32_t kCreationTime = 0x30070040;
constexpr uint16_t kBusyStatus = 0x8205;     // PT_LONG
constexpr uint16_t kLocation = 0x8208;       // PT_UNICODE
constexpr uint16_t kRecurring = 0x8223;      // PT_BOOLEAN
constexpr uint16_t kStartWhole = 0x820D;     // PT_SYSTIME

// Gives the inherited copy helpers a small XML item to read, with GetTagName linking a property to
// its element. The node they read from points into document_, so it is set only after loading and
// is valid as long as the item lives.
class Item : public IXMLPropertyContainer {
public:
    explicit Item(const std::string& xml)
    {
        LoadOLMDocument(document_, xml.data(), xml.size());
        node = document_.child("item");
    }
    const char* GetTagName(uint32_t tag) override
    {
        // Full tags and bare named ids share one map without clashing, since each full tag here is
        // above 0xFFFF and each named id is below it. Other tags give nullptr.
        static const std::map<uint32_t, const char*> names {
            {kSubject, "subject"}, {kSensitivity, "sensitivity"}, {kResponseRequested, "response"},
            {kCreationTime, "created"}, {kBusyStatus, "busy"}, {kLocation, "location"},
            {kRecurring, "recurring"}, {kStartWhole, "start"}};
        const auto found = names.find(tag);
        return found == names.end() ? nullptr : found->second;
    }

private:
    pugi::xml_document document_;
};

// The values are picked to show conversion errors: a character outside ASCII, a start time with an
// offset (10:00+02:00 is 08:00 UTC), and a false flag, which has to arrive as a stored 0 and not
// as an absent property.
const char* const kItem =
    "<item><subject>Plan &#x263A;</subject><sensitivity>2</sensitivity><response>1</response>"
    "<created>2021-03-04T05:06:07Z</created><busy>3</busy><location>Room 4</location>"
    "<recurring>0</recurring><start>2021-03-05T10:00:00+02:00</start></item>";

// Runs the same eight copies against either target. The helpers differ in name and partly in
// arguments, so the choice is made with if constexpr: only the branch that fits the target's type
// is instantiated. A property added to one branch needs its twin in the other, and entries in both
// expected tables.
template <typename Target>
void CopyAll(Item& item, Target& target)
{
    if constexpr (std::is_base_of_v<IOLMPSTTarget, Target>) {
        EXPECT_TRUE(item.CopyStringToPST(target, kSubject));
        EXPECT_TRUE(item.CopyLongToPST(target, kSensitivity));
        EXPECT_TRUE(item.CopyBoolToPST(target, kResponseRequested, false));
        EXPECT_TRUE(item.CopyTimeToPST(target, kCreationTime));
        EXPECT_TRUE(item.CopyNamedLongToPST(target, kBusyStatus, kAppointmentSet));
        EXPECT_TRUE(item.CopyNamedStringToPST(target, kLocation, kAppointmentSet));
        EXPECT_TRUE(item.CopyNamedBoolToPST(target, kRecurring, kAppointmentSet));
        EXPECT_TRUE(item.CopyNamedTimeToPST(target, kStartWhole, kAppointmentSet));
    } else {
        EXPECT_TRUE(item.CopyStringToMAPI(target, kSubject));
        EXPECT_TRUE(item.CopyLongToMAPI(target, kSensitivity, 0));
        EXPECT_TRUE(item.CopyBoolToMAPI(target, kResponseRequested, false));
        EXPECT_TRUE(item.CopyTimeToMAPI(target, kCreationTime));
        EXPECT_TRUE(item.CopyNamedLongToMAPI(target, kBusyStatus, kAppointmentSet));
        EXPECT_TRUE(item.CopyNamedStringToMAPI(target, kLocation, kAppointmentSet));
        EXPECT_TRUE(item.CopyNamedBoolToMAPI(target, kRecurring, kAppointmentSet));
        EXPECT_TRUE(item.CopyNamedTimeToMAPI(target, kStartWhole, kAppointmentSet));
    }
}

// Property values as text, keyed by a name that is the same on both sides: a plain tag, or
// "lid:XXXX" for a named property of the appointment set.
using Values = std::map<std::string, std::string>;

// For named properties only the type in the low half is used when reading, as in 0x82050003 for
// busy status. The id in the file or message is assigned there, so both readers look it up from
// the hex digits in the key.
const std::vector<std::pair<std::string, uint32_t>> kExpectedKeys {
    {"subject", kSubject}, {"sensitivity", kSensitivity}, {"response", kResponseRequested},
    {"created", kCreationTime}, {"lid:8205", (uint32_t(kBusyStatus) << 16) | 0x0003},
    {"lid:8208", (uint32_t(kLocation) << 16) | 0x001F}, {"lid:8223", (uint32_t(kRecurring) << 16) | 0x000B},
    {"lid:820D", (uint32_t(kStartWhole) << 16) | 0x0040}};

const Values kExpected {
    {"subject", "Plan \xE2\x98\xBA"}, {"sensitivity", "2"}, {"response", "1"},
    // 2021-03-04T05:06:07Z and 2021-03-05T08:00:00Z as FILETIMEs.
    {"created", std::to_string(pstsdk::time_t_to_filetime(1614834367))},
    {"lid:8205", "3"}, {"lid:8208", "Room 4"}, {"lid:8223", "0"},
    {"lid:820D", std::to_string(pstsdk::time_t_to_filetime(1614931200))}};

// Keeps messages in the order logged and ignores the two flags; the tests tell warnings from
// errors by the prefix in the text.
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

using OLMMAPITargetTest = mapisimtest::SimTest;

// Reads the expected properties back one at a time and turns them into text. Those the message
// does not have are left out of the result, so a comparison with kExpected also reveals a missing
// value.
Values ReadMAPI(IMessage* message)
{
    Values values;
    for (const auto& [key, plainTag] : kExpectedKeys) {
        uint32_t tag = plainTag;
        if (key.rfind("lid:", 0) == 0) {
            // "lid:8205" is parsed as hexadecimal 0x8205 and resolved to the id this message uses.
            // If that were 0x8012, the tag to read would be 0x80120003.
            const uint16_t id = MAPIGetNamedPropId(message, std::stoul(key.substr(4), nullptr, 16),
                                                   OLMPropertySetGuid(kAppointmentSet));
            tag = (uint32_t(id) << 16) | (plainTag & 0xFFFF);
        }
        auto read = mapisimtest::GetProps(message, mapisimtest::TagArray {tag});
        const SPropValue& v = (*read)[0];
        // MAPI reports an unreadable property by putting PT_ERROR in the type of the returned tag,
        // so the returned tag is tested here and the requested one chooses the union member below.
        if (PROP_TYPE(v.ulPropTag) == PT_ERROR)
            continue;
        switch (PROP_TYPE(tag)) {
        case PT_UNICODE:
            values[key] = DraveneStringUtilities::WideToUTF8(v.Value.lpszW);
            break;
        case PT_LONG:
            values[key] = std::to_string(v.Value.l);
            break;
        case PT_BOOLEAN:
            values[key] = std::to_string(v.Value.b);
            break;
        case PT_SYSTIME:
            // The high half is widened to 64 bits before the shift; a shift by 32 on the 32-bit
            // value would be undefined.
            values[key] = std::to_string(uint64_t(v.Value.ft.dwHighDateTime) << 32 | v.Value.ft.dwLowDateTime);
            break;
        }
    }
    return values;
}

}  // namespace

TEST(OLMPSTTargetTest, CopiesEveryKindIntoAnEngineWrittenFile)
{
    VelmoorTest::calendar::CalendarFile file;
    Item item(kItem);
    // The callback fills the message and the target lives only inside it. The values are then read
    // from the message that Make returns, which has to be checked before its property bag is used.
    auto m = file.Make([&](std::shared_ptr<pstsdk::message> message) {
        OLMPSTTarget target(*message, file.file);
        CopyAll(item, target);
    });
    ASSERT_TRUE(m);
    const auto& bag = m->get_property_bag();
    Values values;
    for (const auto& [key, plainTag] : kExpectedKeys) {
        uint32_t tag = plainTag;
        if (key.rfind("lid:", 0) == 0)
            tag = file.Named(kAppointmentGuid, uint16_t(std::stoul(key.substr(4), nullptr, 16)), plainTag & 0xFFFF);
        // A tag of 0 means there is no property to ask for, so the test stops before reading the
        // bag.
        ASSERT_NE(tag, 0u) << key;
        switch (tag & 0xFFFF) {
        case 0x001F:
            values[key] = DraveneStringUtilities::WideToUTF8(bag.read_string_prop(tag));
            break;
        case 0x0040:
            values[key] = std::to_string(bag.read_8byte_value(tag));
            break;
        // Long and boolean values both end up here, read as four bytes; true and false come out as
        // "1" and "0", the same text the MAPI reader produces.
        default:
            values[key] = std::to_string(bag.read_4byte_value(tag));
            break;
        }
    }
    // Whole maps are compared, so a difference in any one property fails the test and both sets
    // are printed.
    EXPECT_EQ(values, kExpected);
}

TEST_F(OLMMAPITargetTest, CopiesTheSameValuesAsThePSTSide)
{
    mapisimtest::Ref<IMessage> message(NewMessage());
    Item item(kItem);
    auto log = std::make_shared<RecordingLog>();
    OLMMAPITarget target(message.get(), log);
    CopyAll(item, target);
    // Matching values alone are not enough: a clean copy must also leave no failure, no refusal
    // count and no log line.
    EXPECT_EQ(target.Failure(), S_OK);
    EXPECT_EQ(target.Refused(), 0);
    EXPECT_EQ(ReadMAPI(message.get()), kExpected);
    EXPECT_TRUE(log->lines.empty());
}

// Runs each way a SetProps call can go wrong on a new message and target. A property refused
// inside a successful call counts as copied, with a warning and a raised refusal count; a call
// that fails makes the helper answer false and its code is kept.
TEST_F(OLMMAPITargetTest, RefusedValuesAreLoggedAndFailedCallsKept)
{
    struct Case {
        SCODE code;
        bool asWarning;
        bool copied;        // what the copy helper answers
        HRESULT failure;    // the target's failure afterwards
        const char* logged;
    };
    // MAPI_E_NO_ACCESS appears both ways, which shows that the way it is reported decides the
    // outcome and not the code itself. The logged text is compared as a prefix, so the first one
    // may stop partway through the tag 0x0037001F.
    const Case cases[] = {
        {MAPI_E_NO_ACCESS, true, true, S_OK, "[Warning] The item's property 0x00370"},
        {MAPI_E_NO_ACCESS, false, false, MAPI_E_NO_ACCESS, "[Error] SetProps failed with 0x80070005."},
        {MAPI_E_CALL_FAILED, false, false, MAPI_E_CALL_FAILED, "[Error] SetProps failed with 0x80004005."},
    };
    for (const Case& c : cases) {
        mapisimtest::Ref<IMessage> message(NewMessage());
        // The provider outlives a single round, so the previous fault is removed first. Faults are
        // keyed by property id, here 0x0037, which leaves the sensitivity copy below unaffected.
        provider.faults().refuseSetProps.clear();
        provider.faults().refuseSetProps[PROP_ID(kSubject)] = {c.code, c.asWarning};
        auto log = std::make_shared<RecordingLog>();
        OLMMAPITarget target(message.get(), log);
        Item item(kItem);
        EXPECT_EQ(item.CopyStringToMAPI(target, kSubject), c.copied) << c.logged;
        // A later success does not hide the first failure.
        EXPECT_TRUE(item.CopyLongToMAPI(target, kSensitivity, 0));
        EXPECT_EQ(target.Failure(), c.failure) << c.logged;
        EXPECT_EQ(target.Refused(), c.asWarning ? 1 : 0);
        // Exactly one line: the refused or failed subject is logged once and the successful copy
        // after it adds nothing.
        ASSERT_EQ(log->lines.size(), 1u);
        EXPECT_EQ(log->lines[0].rfind(c.logged, 0), 0u) << log->lines[0];
        Values values = ReadMAPI(message.get());
        // The subject must be absent in all three cases, including the one where the helper
        // answered true.
        EXPECT_EQ(values.count("subject"), 0u);
        EXPECT_EQ(values["sensitivity"], "2");
    }
    provider.faults().refuseSetProps.clear();
}

// Calls SetProp directly with a tag of id 0 and boolean type 0x000B. The target has to report this
// as a failed name lookup, in its return value, its kept failure and its log, instead of handing
// the tag on as an ordinary property.
TEST_F(OLMMAPITargetTest, AnUnmappedNameIsAFailureNotASilentLoss)
{
    mapisimtest::Ref<IMessage> message(NewMessage());
    auto log = std::make_shared<RecordingLog>();
    OLMMAPITarget target(message.get(), log);
    OLMMAPIValue value;
    value.tag = 0x0000000B;  // the id GetNamedPropId gives for a name MAPI cannot map
    value.boolValue = true;
    EXPECT_EQ(target.SetProp(value), MAPI_E_NOT_FOUND);
    EXPECT_EQ(target.Failure(), MAPI_E_NOT_FOUND);
    ASSERT_EQ(log->lines.size(), 1u);
    EXPECT_EQ(log->lines[0], "[Error] GetIDsFromNames failed with 0x8004010F.");
}
