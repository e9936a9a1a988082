// Archive contacts into messages of the in-memory MAPI: the same contact converted to a PST
// contact (engine-written file) and to a MAPI contact agrees property by property, named
// properties compared by name; failed and refused MAPI calls give 2 or a logged warning, with
// nothing reported converted that lacks its body or picture, and nothing left alive.
#include <gtest/gtest.h>

#include "converters/olm/OLMConvertersRegistration.h"
#include "converters/olm/OLMtoMAPIContactConverter.h"
#include "core/log/Logger.h"
#include "core/text/StringConversions.h"
#include "pst/messaging/Guid.h"
#include "pst/messaging/NamedProp.h"
#include "sources/mapi/props/MAPIPropHelpers.h"
#include "sources/olm/OLMConversionHooks.h"
#include "tests/converters/calendar/CalendarTestFile.h"
#include "tests/platform/mapi/SimTestSupport.h"

using namespace DraveneMIMEEngineCommon;

namespace {

// The same set is needed twice, as a pstsdk guid to ask the PST file and as a GUID to ask MAPI;
// the two values must stay equal.
constexpr pstsdk::guid kAddress {0x00062004, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
constexpr GUID kAddressGuid {0x00062004, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
constexpr GUID kPublicStrings {0x00020329, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

// The picture text that kContact puts into OPFContactAddPicture. It yields the contact's single
// attachment, and the CreateAttach and PR_ATTACH_DATA_BIN faults can only strike because a picture
// is written.
const char* const kPNG = "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==";

const std::string kContact =
    "<OPFContactCopyDisplayName>Ann Lee</OPFContactCopyDisplayName>"
    "<OPFContactCopyFirstName>Ann</OPFContactCopyFirstName><OPFContactCopyLastName>Lee</OPFContactCopyLastName>"
    "<OPFContactCopyBusinessStreetAddress>1 Works Rd</OPFContactCopyBusinessStreetAddress>"
    "<OPFContactCopyBusinessTitle>Chemist</OPFContactCopyBusinessTitle>"
    "<OPFContactCopyBirthday>1955-03-10T00:00:00Z</OPFContactCopyBirthday>"
    "<OPFContactCopyEmailAddressList>"
    "<contactEmailAddress OPFContactEmailAddressAddress=\"a@example.com\" OPFContactEmailAddressType=\"0\"/>"
    "<contactEmailAddress OPFContactEmailAddressAddress=\"a2@example.com\" OPFContactEmailAddressType=\"0\"/>"
    "<contactEmailAddress OPFContactEmailAddressAddress=\"h@example.com\" OPFContactEmailAddressType=\"1\"/>"
    "</OPFContactCopyEmailAddressList>"
    "<OPFContactCopyIMAddressList>"
    "<contactEmailAddress OPFContactEmailAddressAddress=\"im:ann\" OPFContactEmailAddressType=\"5\"/>"
    "</OPFContactCopyIMAddressList>"
    "<OPFContactCopyCategoryList><category OPFCategoryCopyName=\"R\xC3\xB6t\"/></OPFContactCopyCategoryList>"
    "<OPFContactCopyChildren><string>Tom</string></OPFContactCopyChildren>"
    "<OPFContactCopyCustomDate1>2001-06-02T00:00:00</OPFContactCopyCustomDate1>"
    "<OPFContactCopyNotesPlain>Notes</OPFContactCopyNotesPlain>"
    "<OPFContactAddPicture>" +
    std::string(kPNG) + "</OPFContactAddPicture>";

// The node handed to OLMContact points into the document, and declaring document before contact
// makes it the last of the two to be destroyed.
struct Contact {
    std::shared_ptr<pugi::xml_document> document = std::make_shared<pugi::xml_document>();
    std::unique_ptr<OLMContact> contact;
    explicit Contact(const std::string& body)
    {
        const std::string text = "<contacts><contact>" + body + "</contact></contacts>";
        LoadOLMDocument(*document, text.data(), text.size());
        contact = std::make_unique<OLMContact>(document->child("contacts").child("contact"), document);
    }
};

// The compared properties: (key, plain tag or named id, type, set: 0 plain, 1 address, 2 Keywords).
struct Key {
    const char* name;
    // A full tag for set 0 and a 16-bit id for set 1. Set 2 ignores it, since the property is
    // looked up by the string Keywords; its row holds 0.
    uint32_t idOrTag;
    uint16_t type;
    int set;
};
// The readers switch on the type column: 0x001F is text, 0x101F a list of texts, 0x0102 bytes,
// 0x0040 a time, 0x000B a boolean and 0x0003 a number. The agreement test wants a value for each
// row, so a new row needs matching input in kContact.
const Key kKeys[] {
    {"class", 0x001A001F, 0x001F, 0}, {"subject", 0x0037001F, 0x001F, 0}, {"display", 0x3001001F, 0x001F, 0},
    {"given", 0x3A06001F, 0x001F, 0}, {"surname", 0x3A11001F, 0x001F, 0}, {"street", 0x3A29001F, 0x001F, 0},
    {"title", 0x3A17001F, 0x001F, 0}, {"profession", 0x3A46001F, 0x001F, 0}, {"body", 0x1000001F, 0x001F, 0},
    {"birthday", 0x3A420040, 0x0040, 0}, {"flags", 0x0E070003, 0x0003, 0}, {"children", 0x3A58101F, 0x101F, 0},
    {"fileUnder", 0x8005, 0x001F, 1}, {"workStreet", 0x8045, 0x001F, 1}, {"email1", 0x8083, 0x001F, 1},
    {"email1Name", 0x8084, 0x001F, 1}, {"email1Type", 0x8082, 0x001F, 1}, {"email1Id", 0x8085, 0x0102, 1},
    {"email2", 0x8093, 0x001F, 1}, {"email2Id", 0x8095, 0x0102, 1}, {"im", 0x8062, 0x001F, 1},
    {"hasPicture", 0x8015, 0x000B, 1}, {"keywords", 0, 0x101F, 2}};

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

// Reads the PST contact into text by key name, leaving absent properties out so that the map
// differs from ReadMAPI's when only one form has them. The attachment count joins the map as one
// more key.
Values ReadPST(VelmoorTest::calendar::CalendarFile& file, pstsdk::message& m)
{
    Values values;
    const auto& bag = m.get_property_bag();
    auto map = file.file->get_name_id_map();
    for (const Key& k : kKeys) {
        uint32_t tag = k.idOrTag;
        if (k.set == 1)
            tag = file.Named(kAddress, uint16_t(k.idOrTag), k.type);
        if (k.set == 2) {
            const pstsdk::named_prop keywords(pstsdk::ps_public_strings, DVWString(u"Keywords"));
            // The lookup runs only once the name is known to exist; otherwise tag 0 marks the
            // property as absent for the check below.
            tag = map->exists(keywords) ? uint32_t(map->lookup(keywords)) << 16 | k.type : 0;
        }
        if (tag == 0 || !bag.prop_exists(tag))
            continue;
        switch (k.type) {
        case 0x001F:
            values[k.name] = DraveneStringUtilities::WideToUTF8(bag.read_string_prop(tag));
            break;
        case 0x101F: {
            std::string joined;
            // A bar follows each text, the last one too, so a list with one empty text gives "|"
            // while an empty list gives an empty string.
            for (const auto& s : bag.read_mv_string_prop(tag))
                joined += DraveneStringUtilities::WideToUTF8(s) + "|";
            values[k.name] = joined;
            break;
        }
        case 0x0102: {
            const auto bytes = bag.read_variable_value(tag);
            values[k.name] = Hex(bytes.data(), bytes.size());
            break;
        }
        case 0x0040:
            values[k.name] = std::to_string(bag.read_8byte_value(tag));
            break;
        default:
            values[k.name] = std::to_string(bag.read_4byte_value(tag));
            break;
        }
    }
    values["attachments"] = std::to_string(m.attachment_count());
    return values;
}

Values ReadMAPI(IMessage* message)
{
    Values values;
    for (const Key& k : kKeys) {
        uint32_t tag = k.idOrTag;
        if (k.set == 1)
            tag = uint32_t(MAPIGetNamedPropId(message, k.idOrTag, kAddressGuid)) << 16 | k.type;
        if (k.set == 2)
            tag = uint32_t(MAPIGetNamedPropIdByName(message, u"Keywords", kPublicStrings)) << 16 | k.type;
        // An id of 0 means that the name was not resolved. The tag itself is not 0 then, as it
        // still carries the type, so the id part is tested.
        if (PROP_ID(tag) == 0)
            continue;
        auto read = mapisimtest::GetProps(message, mapisimtest::TagArray {tag});
        const SPropValue& v = (*read)[0];
        if (PROP_TYPE(v.ulPropTag) == PT_ERROR)
            continue;
        switch (k.type) {
        case 0x001F:
            values[k.name] = DraveneStringUtilities::WideToUTF8(v.Value.lpszW);
            break;
        case 0x101F: {
            std::string joined;
            for (ULONG i = 0; i < v.Value.MVszW.cValues; ++i)
                joined += DraveneStringUtilities::WideToUTF8(v.Value.MVszW.lppszW[i]) + "|";
            values[k.name] = joined;
            break;
        }
        case 0x0102:
            values[k.name] = Hex(v.Value.bin.lpb, v.Value.bin.cb);
            break;
        case 0x0040:
            values[k.name] =
                std::to_string(uint64_t(v.Value.ft.dwHighDateTime) << 32 | v.Value.ft.dwLowDateTime);
            break;
        // Value is a union and a boolean sits in its 16-bit member b; reading l instead would take
        // in bytes the property does not define.
        case 0x000B:
            values[k.name] = std::to_string(v.Value.b);
            break;
        default:
            values[k.name] = std::to_string(v.Value.l);
            break;
        }
    }
    mapisimtest::Ref<IMAPITable> table;
    // Left standing if the attachment table cannot be opened, and no count from the PST form can
    // match it.
    values["attachments"] = "?";
    if (message->GetAttachmentTable(0, table.out()) == S_OK) {
        ULONG count = 0;
        table->GetRowCount(0, &count);
        values["attachments"] = std::to_string(count);
    }
    return values;
}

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

using OLMtoMAPIContactTest = mapisimtest::SimTest;

}  // namespace

// Converts one contact twice, reads both results into maps and compares them whole. Agreement
// alone would also hold if both forms were wrong or empty in the same way, so it is followed by a
// presence check on the rows and by fixed expected texts.
TEST_F(OLMtoMAPIContactTest, AgreesWithThePSTFormPropertyByProperty)
{
    RegisterOLMConverters();
    Contact source(kContact);
    VelmoorTest::calendar::CalendarFile file;
    auto pst = file.Make([&](std::shared_ptr<pstsdk::message> m) {
        EXPECT_EQ(GetOLMConversionHooks().contactToPST(*source.contact, nullptr, *m, file.file, nullptr, nullptr), 0);
    });
    ASSERT_TRUE(pst);
    mapisimtest::Ref<IMessage> message(NewMessage());
    EXPECT_EQ(GetOLMConversionHooks().contactToMAPI(*source.contact, nullptr, message.get(), nullptr, nullptr, nullptr),
              0);
    const Values fromPST = ReadPST(file, *pst);
    EXPECT_EQ(ReadMAPI(message.get()), fromPST);
    // The table covers what the contact holds.
    for (const Key& k : kKeys)
        EXPECT_EQ(fromPST.count(k.name), 1u) << k.name;
    // The second type 0 address and the custom date are appended below the notes as labelled lines
    // ending in CR LF, the date without its time. The first type 0 address and the type 1 address
    // are not repeated here.
    EXPECT_EQ(fromPST.at("body"), "Notes\r\n---------------------------\r\nBusiness Email Address : a2@example.com\r\n"
                                  "Date 1 : 2001-06-02\r\n");
    // The trailing bar is the separator the readers add after each text.
    EXPECT_EQ(fromPST.at("keywords"), "R\xC3\xB6t|");
    EXPECT_EQ(fromPST.at("attachments"), "1");
}

TEST_F(OLMtoMAPIContactTest, FailedCallsAnswerTwoAndRefusalsAreLogged)
{
    // A write that comes up short has to count as a failure like a refused call.
    // MAPI_E_CALL_FAILED (0x80004005) on the picture data and MAPI_E_NO_ACCESS (0x80070005) on the
    // body tell the two OpenProperty cases apart in the log. For refuseSetProps, false must end in
    // 2 and true in 0 with a warning.
    struct Case {
        const char* name;
        std::function<void(mapisim::Faults&)> arm;
        int answer;
        const char* logged;  // the start of a line the log must hold
    } cases[] = {
        {"CreateAttach", [](mapisim::Faults& f) { f.createAttach = MAPI_E_NO_ACCESS; }, 2,
         "[Error] CreateAttach failed with 0x80070005."},
        {"OpenProperty body", [](mapisim::Faults& f) { f.openProperty = {{PR_BODY_W, MAPI_E_NO_ACCESS}}; }, 2,
         "[Error] OpenProperty failed with 0x80070005."},
        {"OpenProperty data", [](mapisim::Faults& f) { f.openProperty = {{PR_ATTACH_DATA_BIN, MAPI_E_CALL_FAILED}}; },
         2, "[Error] OpenProperty failed with 0x80004005."},
        {"short write", [](mapisim::Faults& f) { f.shortStreamWrite = 3; }, 2, "[Error] IStream::Write failed"},
        {"SetProps error", [](mapisim::Faults& f) { f.refuseSetProps[0x3A06] = {MAPI_E_NO_ACCESS, false}; }, 2,
         "[Error] SetProps failed with 0x80070005."},
        {"SetProps warning", [](mapisim::Faults& f) { f.refuseSetProps[0x3A06] = {MAPI_E_NO_ACCESS, true}; }, 0,
         "[Warning] The item's property 0x3A06001F was refused"},
    };
    RegisterOLMConverters();
    for (const Case& c : cases) {
        provider.faults() = mapisim::Faults {};
        c.arm(provider.faults());
        // A new contact, log and message per round keep a line logged by one case from satisfying
        // another.
        Contact source(kContact);
        auto log = std::make_shared<RecordingLog>();
        mapisimtest::Ref<IMessage> message(NewMessage());
        EXPECT_EQ(GetOLMConversionHooks().contactToMAPI(*source.contact, nullptr, message.get(), nullptr, nullptr, log),
                  c.answer)
            << c.name;
        bool found = false;
        for (const auto& line : log->lines)
            found = found || line.rfind(c.logged, 0) == 0;
        // The first logged line is shown on failure; an empty log is caught beforehand, because
        // lines[0] would then be out of range.
        EXPECT_TRUE(found) << c.name << ": " << (log->lines.empty() ? "" : log->lines[0]);
        // Done before the message goes out of scope, so its release runs without an armed fault.
        provider.faults() = mapisim::Faults {};
    }
}
