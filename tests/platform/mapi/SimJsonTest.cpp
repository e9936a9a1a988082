// The JSON form of in-memory messages: the fixtures load into the contents they describe, their
// dumps are canonical, and the loader refuses what is not a message without changing the store.
#include "tests/platform/mapi/SimTestSupport.h"

#include <fstream>
#include <sstream>

#include "tests/mapisim/SimJson.h"

namespace mapisimtest {
namespace {

// A file that cannot be opened yields an empty string and no error, so a caller that depends on
// the file has to check for that, as the round-trip test does. Binary mode matters because the
// dumps are compared byte for byte, and newline translation on Windows would alter the text.
std::string Fixture(const std::string& name)
{
    std::ifstream file(std::string(VELMOOR_MAPI_FIXTURES) + "/" + name, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

class SimJson : public SimTest {
protected:
    // Loads into the test's own store and reports the loader's message if nothing comes back. The
    // failure does not end the test, so callers still assert on the pointer before using it. The
    // returned message carries a reference that the caller must release, which the tests do by
    // wrapping it in a Ref.
    IMessage* Load(const std::string& json)
    {
        std::string error;
        IMessage* message = mapisim::LoadMessage(store, json, error);
        EXPECT_TRUE(message) << error;
        return message;
    }
};

// Two properties are checked apart: a dump loads back to the same dump, and the fixture itself
// already has that form. A fixture edited by hand into different spacing or key order can pass the
// first check and fail the second.
TEST_F(SimJson, FixturesAreCanonicalAndRoundTripByteForByte)
{
    for (const char* name : {"rich-mail.json", "contact.json", "appointment-all-day.json", "appointment-recurring.json"}) {
        SCOPED_TRACE(name);
        const std::string fixture = Fixture(name);
        ASSERT_FALSE(fixture.empty());
        Ref<IMessage> loaded(Load(fixture));
        ASSERT_TRUE(loaded.get());
        const std::string first = mapisim::DumpMessage(loaded.get());
        Ref<IMessage> again(Load(first));
        ASSERT_TRUE(again.get());
        EXPECT_EQ(mapisim::DumpMessage(again.get()), first);
        if (first != fixture) {
            // The dump is written out so that it can be compared with the fixture. The temporary
            // stream closes at the end of its statement, so the file is complete before the
            // failure names it.
            const std::string path = ::testing::TempDir() + name;
            std::ofstream(path, std::ios::binary) << first;
            ADD_FAILURE() << "the fixture is not in the canonical form; the dump is in " << path;
        }
    }
}

TEST_F(SimJson, EdgeValuesOfEveryTypeRoundTrip)
{
    const std::string text = R"({"properties": [
        {"tag": "0x0037001E", "value": "caf\u00e9"},
        {"tag": "0x3FDE0003", "value": 4294967295},
        {"tag": "0x00390040", "value": "1601-01-01T00:00:00.0000001Z"},
        {"tag": "0x3A58101F", "value": []},
        {"tag": "0x3A701102", "value": ["", "00FF"]},
        {"tag": "0x3A4D0002", "value": -32768},
        {"tag": "0x00140014", "value": "-9223372036854775808"},
        {"tag": "0x00150005", "value": 1e308},
        {"tag": "0x00170004", "value": 0.1},
        {"tag": "0x00180005", "value": "-Infinity"},
        {"tag": "0x00190007", "value": "NaN"},
        {"tag": "0x001B1040", "value": ["9999-12-31T23:59:59.9999999Z", "9223372036854775807", "18446744073709551615"]},
        {"tag": "0x00160048", "value": "{00062004-0000-0000-C000-000000000046}"}],
        "recipients": [{"properties": [{"tag": "0x30000003", "value": 7}]}]})";
    Ref<IMessage> loaded(Load(text));
    ASSERT_TRUE(loaded.get());
    // Results come back in the order of this tag list, not in the order of the JSON, so index 0 is
    // 0x3FDE0003 and index 3 is the 8-bit string.
    auto read = GetProps(loaded.get(), TagArray {0x3FDE0003, 0x00140014, 0x00390040, 0x0037001E}, 0);
    ASSERT_EQ(read->hr, S_OK);
    // 4294967295 is 0xFFFFFFFF, which a signed 32-bit LONG reads as -1. One more, 4294967296,
    // needs a 33rd bit and is refused in the loader test.
    EXPECT_EQ((*read)[0].Value.l, -1) << "an unsigned 32-bit number is the same LONG";
    EXPECT_EQ((*read)[1].Value.li, INT64_MIN);
    // A FILETIME counts 100-nanosecond ticks from 1601-01-01, so the seventh decimal of a second
    // is exactly one tick.
    EXPECT_EQ((*read)[2].Value.ft.dwLowDateTime, 1u);
    // U+00E9 becomes the single byte 0xE9, its Latin-1 code, rather than the two bytes it has in
    // UTF-8.
    EXPECT_EQ(std::string((*read)[3].Value.lpszA), "caf\xE9");
    const std::string first = mapisim::DumpMessage(loaded.get());
    Ref<IMessage> again(Load(first));
    ASSERT_TRUE(again.get());
    // Comparing the dumps as text also covers the NaN property, which would compare unequal to
    // itself as a number.
    EXPECT_EQ(mapisim::DumpMessage(again.get()), first);
    // A recipient added later gets a row id past the loaded ones.
    AddRecipient(again.get(), u"New", MAPI_TO);
    Ref<IMAPITable> table;
    ASSERT_EQ(again->GetRecipientTable(0, table.out()), S_OK);
    TagArray columns {PR_ROWID};
    ASSERT_EQ(table->SetColumns(columns.get(), 0), S_OK);
    MAPIRowSetPtr rows;
    // Five rows are requested where two are expected, so that a surplus recipient would show in
    // the count.
    ASSERT_EQ(table->QueryRows(5, 0, rows.Receive()), S_OK);
    ASSERT_EQ(rows->cRows, 2u);
    // The loaded recipient has row id 7, so the next one is 8. Numbering by position would give 1
    // here and could later collide with a loaded id.
    EXPECT_EQ(rows->aRow[1].lpProps[0].Value.l, 8);
}

TEST_F(SimJson, DumpsNameNamedPropertiesSoThatAnyStoreLoadsThem)
{
    // Built through the interfaces, with a name registered after an unrelated one in this store.
    Ref<IMessage> message(NewMessage());
    GUID common = PSETID_Common;
    MAPINAMEID unrelated {&common, MNID_ID, {}};
    unrelated.Kind.lID = 0x8101;
    MAPINAMEID category {&common, MNID_ID, {}};
    category.Kind.lID = 0x8580;
    // The unrelated name goes first so that the category is not the first name this store numbers.
    // In the other store it is, and a dump that carried this store's number instead of the name
    // would give itself away.
    MAPINAMEID* names[] = {&unrelated, &category};
    MAPIBufferPtr<SPropTagArray> tags;
    ASSERT_EQ(message->GetIDsFromNames(2, names, MAPI_CREATE, tags.Receive()), S_OK);
    // GetIDsFromNames returns tags without a type, so the type must be put in before the tag can
    // be used to set a value.
    ASSERT_EQ(SetProps(message.get(), {Unicode(PR_SUBJECT_W, u"outer"),
                                        Unicode(CHANGE_PROP_TYPE(tags->aulPropTag[1], PT_UNICODE), u"Work")}),
              S_OK);
    AddRecipient(message.get(), u"Ann", MAPI_TO);
    {
        Ref<IAttach> attachment;
        ULONG number = 0;
        ASSERT_EQ(message->CreateAttach(nullptr, 0, &number, attachment.out()), S_OK);
        // The method is set before the embedded object is opened, marking the attachment as one
        // that holds a message rather than bytes.
        ASSERT_EQ(SetProps(attachment.get(), {Long(PR_ATTACH_METHOD, ATTACH_EMBEDDED_MSG)}), S_OK);
        Ref<IMessage> inner;
        // The embedded message does not exist yet, hence MAPI_CREATE. The rich-mail test opens an
        // existing one with no flags at all.
        ASSERT_EQ(attachment->OpenProperty(PR_ATTACH_DATA_OBJ, &IID_IMessage, 0, MAPI_CREATE | MAPI_MODIFY,
                                           reinterpret_cast<IUnknown**>(inner.out())),
                  S_OK);
        ASSERT_EQ(SetProps(inner.get(), {Unicode(PR_SUBJECT_W, u"inner")}), S_OK);
        AddAttachment(inner.get(), "deep data", u"deep.txt");
        // Saving runs from the inside out: the inner message into its attachment, the attachment
        // into the outer message, and the outer message last. A parent saved before its child
        // would not contain the child's changes.
        ASSERT_EQ(inner->SaveChanges(0), S_OK);
        ASSERT_EQ(attachment->SaveChanges(0), S_OK);
    }
    ASSERT_EQ(message->SaveChanges(0), S_OK);
    const std::string dump = mapisim::DumpMessage(message.get());
    // The dump identifies the property by set and id, the pair that means the same in every store,
    // not by the 0x8000-range number this store gave it.
    EXPECT_NE(dump.find("\"set\": \"{00062008-0000-0000-C000-000000000046}\""), std::string::npos);
    EXPECT_NE(dump.find("\"id\": \"0x8580\""), std::string::npos);

    auto other = provider.CreateStore();
    std::string error;
    Ref<IMessage> loaded(mapisim::LoadMessage(other, dump, error));
    ASSERT_TRUE(loaded.get()) << error;
    EXPECT_EQ(mapisim::DumpMessage(loaded.get()), dump);
    mapisim::PropName name;
    name.guid = PSETID_Common;
    name.id = 0x8580;
    // With false, a name the store does not hold gives 0, as the refusal test expects, so a number
    // here means that the load registered the name. The unrelated name has no property on the
    // message and so is not in the dump, which leaves 0x8000, the first number, to the category.
    EXPECT_EQ(other->IdOfName(name, false), 0x8000u) << "the other store numbers the name itself";
}

TEST_F(SimJson, RichMailHasItsRecipientsAttachmentsAndEmbeddedMessage)
{
    Ref<IMessage> mail(Load(Fixture("rich-mail.json")));
    ASSERT_TRUE(mail.get());
    auto read = GetProps(mail.get(), TagArray {PR_HASATTACH, PR_DISPLAY_TO_W, PR_DISPLAY_CC_W, PR_MESSAGE_FLAGS, PR_ENTRYID});
    ASSERT_EQ(read->hr, S_OK);
    EXPECT_EQ((*read)[0].Value.b, 1);
    EXPECT_EQ(std::u16string((*read)[1].Value.lpszW), u"Ann Example; \u00C9lodie Marchand");
    EXPECT_EQ(std::u16string((*read)[2].Value.lpszW), u"Cas Vermeer");
    // The flags are compared whole, so an extra flag such as the unsent one would fail the test as
    // surely as a missing one.
    EXPECT_EQ((*read)[3].Value.l, LONG(MSGFLAG_READ | MSGFLAG_HASATTACH));

    Ref<IAttach> embedded;
    // The argument is an attachment number, not a row position in the attachment table.
    ASSERT_EQ(mail->OpenAttach(2, nullptr, 0, embedded.out()), S_OK);
    Ref<IMessage> inner;
    ASSERT_EQ(embedded->OpenProperty(PR_ATTACH_DATA_OBJ, &IID_IMessage, 0, 0, reinterpret_cast<IUnknown**>(inner.out())),
              S_OK);
    auto innerProps = GetProps(inner.get(), TagArray {PR_SUBJECT_W, PR_HASATTACH});
    ASSERT_EQ(innerProps->hr, S_OK);
    EXPECT_EQ(std::u16string((*innerProps)[0].Value.lpszW), u"Forwarded: the minutes");
    EXPECT_EQ((*innerProps)[1].Value.b, 1);
}

TEST_F(SimJson, ContactAnswersTheConvertersPropertyListAndNames)
{
    Ref<IMessage> contact(Load(Fixture("contact.json")));
    ASSERT_TRUE(contact.get());
    // The types are part of the request: 001F is Unicode text, 101F a list of such texts, 0040 a
    // time, 1102 a list of binaries. A property stored under another type would not answer under
    // these tags.
    TagArray list {0x0037001F, 0x3A11001F, 0x3A06001F, 0x3A44001F, 0x3A45001F, 0x3A4F001F, 0x3A05001F, 0x3A16001F,
                   0x3A18001F, 0x3A17001F, 0x3A46001F, 0x3A59001F, 0x3A5A001F, 0x3A5D001F, 0x3A5B001F, 0x3A5C001F,
                   0x3A5E001F, 0x3A5F001F, 0x3A60001F, 0x3A63001F, 0x3A61001F, 0x3A62001F, 0x3A64001F, 0x3A08001F,
                   0x3A1B001F, 0x3A57001F, 0x3A09001F, 0x3A2F001F, 0x3A1A001F, 0x3A1C001F, 0x3A1D001F, 0x3A1E001F,
                   0x3A21001F, 0x3A2D001F, 0x3A4B001F, 0x3A2C001F, 0x3A1F001F, 0x3A02001F, 0x3A50001F, 0x3A51001F,
                   0x3A23001F, 0x3A24001F, 0x3A25001F, 0x3A420040, 0x3A410040, 0x3A48001F, 0x3A58101F, 0x0E1B000B,
                   0x3A701102, 0x3003001F, 0x3A4E001F, 0x3A4D0002, 0x3A30001F, 0x3A2E001F, 0x3A43001F, 0x3A47001F,
                   0x3A10001F, 0x3A19001F, 0x3A0D001F, 0x3A0B001F, 0x3A0C001F, 0x3A07001F, 0x3A4C001F, 0x3A4A001F,
                   0x3A00001F, 0x3A0A001F, 0x3FDE0003};
    // Guards the fixed bound of the loop below; a tag added to or removed from the list has to
    // change both numbers.
    ASSERT_EQ(list.get()->cValues, 67u);
    auto read = GetProps(contact.get(), list);
    ASSERT_EQ(read->hr, S_OK) << "every one of the 67 properties is there";
    // A property that is missing comes back with its type replaced by PT_ERROR, so comparing whole
    // tags checks presence, type and order together.
    for (ULONG k = 0; k < 67; ++k)
        EXPECT_EQ((*read)[k].ulPropTag, list.get()->aulPropTag[k]) << k;

    GUID address = PSETID_Address, common = PSETID_Common, publicStrings = PS_PUBLIC_STRINGS;
    // The position in this list decides the type used below: entry 0 is read as a number and
    // entries 1 to 23 as text. Keywords then becomes entry 24 and billing entry 25.
    const LONG ids[] = {0x8022, 0x801A, 0x801B, 0x801C, 0x8046, 0x8049, 0x8045, 0x8048, 0x8047, 0x804A, 0x8084, 0x8094,
                        0x80A4, 0x8062, 0x800E, 0x8080, 0x8082, 0x8083, 0x8090, 0x8092, 0x8093, 0x80A0, 0x80A2, 0x80A3};
    std::vector<MAPINAMEID> names;
    for (LONG id : ids) {
        MAPINAMEID name {&address, MNID_ID, {}};
        name.Kind.lID = id;
        names.push_back(name);
    }
    char16_t keywords[] = u"Keywords";
    MAPINAMEID keywordName {&publicStrings, MNID_STRING, {}};
    keywordName.Kind.lpwstrName = keywords;
    names.push_back(keywordName);
    MAPINAMEID billing {&common, MNID_ID, {}};
    billing.Kind.lID = 0x8535;
    names.push_back(billing);
    // Pointers are taken only after the last push_back, since a growing vector may move its
    // elements and leave earlier pointers dangling.
    std::vector<MAPINAMEID*> pointers;
    for (MAPINAMEID& name : names)
        pointers.push_back(&name);
    ASSERT_EQ(pointers.size(), 26u);
    MAPIBufferPtr<SPropTagArray> tags;
    // MAPI_CREATE is left out on purpose of the check: an S_OK then shows that loading the contact
    // registered all 26 names, where creating them here would hide a missing one.
    ASSERT_EQ(contact->GetIDsFromNames(26, pointers.data(), 0, tags.Receive()), S_OK);
    for (ULONG k = 0; k < 26; ++k) {
        const ULONG type = k == 0 ? PT_LONG : (k == 24 ? PT_MV_UNICODE : PT_UNICODE);
        // One property is read per call, so a failure names its index instead of spoiling a single
        // large result.
        auto value = GetProps(contact.get(), TagArray {CHANGE_PROP_TYPE(tags->aulPropTag[k], type)});
        EXPECT_EQ(value->hr, S_OK) << k;
    }
}

TEST_F(SimJson, RecurringAppointmentKeepsAttendeesOfEveryTypeAndTheList)
{
    Ref<IMessage> appointment(Load(Fixture("appointment-recurring.json")));
    ASSERT_TRUE(appointment.get());
    Ref<IMAPITable> table;
    ASSERT_EQ(appointment->GetRecipientTable(0, table.out()), S_OK);
    TagArray columns {PR_RECIPIENT_TYPE, PR_OBJECT_TYPE};
    ASSERT_EQ(table->SetColumns(columns.get(), 0), S_OK);
    MAPIRowSetPtr rows;
    ASSERT_EQ(table->QueryRows(10, 0, rows.Receive()), S_OK);
    ASSERT_EQ(rows->cRows, 4u);
    std::vector<LONG> types;
    for (ULONG r = 0; r < rows->cRows; ++r)
        types.push_back(rows->aRow[r].lpProps[0].Value.l);
    // The values are MAPI_TO, MAPI_CC, MAPI_BCC and MAPI_TO again, in the order of the rows. The
    // last row is the distribution list, whose object type 8 is MAPI_DISTLIST.
    EXPECT_EQ(types, (std::vector<LONG> {1, 2, 3, 1}));
    EXPECT_EQ(rows->aRow[3].lpProps[1].Value.l, 8) << "the distribution list";
}

TEST_F(SimJson, LoaderRefusesWhatIsNotAMessageAndLeavesTheStoreAlone)
{
    // The text this builds begins with exactly the prefix that the loop below looks for, so
    // changing the spacing here would silently stop the extra property from being inserted.
    auto prop = [](const std::string& body) { return "{\"properties\": [" + body + "]}"; };
    const std::string named =
        R"({"name": {"set": "{00062004-0000-0000-C000-000000000046}", "id": "0x8083"}, "type": "0x001F", "value": "a"})";
    std::string deep = "{\"properties\": []}";
    // Each pass wraps the text so far as the embedded message of a new attachment, which leaves 17
    // levels of embedding under the outermost message.
    for (int k = 0; k < 17; ++k)
        deep = R"({"attachments": [{"properties": [{"tag": "0x0E210003", "value": 0}], "message": )" + deep + "}]}";
    // The brackets balance, so the text is not refused for being cut short. A parser that recursed
    // without a limit could exhaust the stack here instead of returning an error.
    const std::string nestedJson = std::string(5000, '[') + std::string(5000, ']');
    // Several cases sit just past a limit: 4294967296 is 2^32, 3.4e39 is above the largest float
    // of about 3.4e38, February 2024 has 29 days, U+20AC lies above 0xFF, and three hex digits do
    // not fill whole bytes.
    const struct {
        const char* why;
        std::string text;
    } cases[] = {
        {"not JSON", "{"},
        {"an array", "[]"},
        {"an unknown key", R"({"props": []})"},
        {"a short tag", prop(R"({"tag": "0x37001F", "value": "s"})")},
        {"a named id as a tag", prop(R"({"tag": "0x8000001F", "value": "s"})")},
        {"a repeated tag", prop(R"({"tag": "0x0037001F", "value": "a"}, {"tag": "0x0037001F", "value": "b"})")},
        {"a value of the wrong kind", prop(R"({"tag": "0x0E070003", "value": "1"})")},
        {"a long out of range", prop(R"({"tag": "0x0E070003", "value": 4294967296})")},
        {"a fraction for a long", prop(R"({"tag": "0x0E070003", "value": 1.5})")},
        {"a float beyond its range", prop(R"({"tag": "0x003A0004", "value": 3.4e39})")},
        {"a text for a double", prop(R"({"tag": "0x003A0005", "value": "1.5"})")},
        {"odd hex", prop(R"({"tag": "0x10130102", "value": "ABC"})")},
        {"a day the month lacks", prop(R"({"tag": "0x00390040", "value": "2024-02-30T00:00:00Z"})")},
        {"ticks where a date fits", prop(R"({"tag": "0x00390040", "value": "0"})")},
        {"a NUL in text", prop(R"({"tag": "0x0037001F", "value": "a\u0000b"})")},
        {"an 8-bit string beyond Latin-1", prop(R"({"tag": "0x0037001E", "value": "\u20AC"})")},
        {"an object property", prop(R"({"tag": "0x3701000D", "value": ""})")},
        {"a named property without its type", prop(R"({"name": {"set": "{00062004-0000-0000-C000-000000000046}", "id": "0x8083"}, "value": "a"})")},
        {"a PS_MAPI name in the named range", prop(R"({"name": {"set": "{00020328-0000-0000-C000-000000000046}", "id": "0x8001"}, "type": "0x001F", "value": "a"})")},
        {"a recipient without its row id", R"({"recipients": [{"properties": []}]})"},
        {"a repeated row id", R"({"recipients": [{"properties": [{"tag": "0x30000003", "value": 1}]}, {"properties": [{"tag": "0x30000003", "value": 1}]}]})"},
        {"a hash that does not match", R"({"attachments": [{"properties": [{"tag": "0x0E210003", "value": 0}, {"tag": "0x37010102", "value": "00"}], "sha256": "00"}]})"},
        {"a hash without data", R"({"attachments": [{"properties": [{"tag": "0x0E210003", "value": 0}], "sha256": "00"}]})"},
        {"embedding too deep", deep},
        {"JSON nested too deep", nestedJson},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        // Each text also names a property, so that a half-done load would show in the registry.
        std::string text = c.text;
        // The prefix is 16 characters long, so the named property lands right after the opening
        // bracket, ahead of the faulty one. A loader that registered names while reading would
        // have done so before reaching the fault. Texts that start with another key, such as the
        // recipient cases, stay as they are.
        if (text.rfind("{\"properties\": [", 0) == 0)
            text.insert(16, named + ", ");
        std::string error;
        IMessage* message = mapisim::LoadMessage(store, text, error);
        EXPECT_EQ(message, nullptr);
        if (message)
            message->Release();
        EXPECT_FALSE(error.empty());
    }
    mapisim::PropName email;
    email.guid = PSETID_Address;
    email.id = 0x8083;
    // One check after the loop covers all the cases, since they share one store: a name or message
    // left by any of them would still be there.
    EXPECT_EQ(store->IdOfName(email, false), 0u);
    EXPECT_EQ(store->MessageCount(), 0u);
    // The same texts' good neighbour loads.
    std::string error;
    // Shows that the named property is acceptable by itself; otherwise the zero above could mean
    // merely that it was the reason for each refusal.
    Ref<IMessage> good(mapisim::LoadMessage(store, prop(named), error));
    EXPECT_TRUE(good.get()) << error;
}

}  // namespace
}  // namespace mapisimtest
