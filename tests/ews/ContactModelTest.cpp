// Contact getters, extended properties and the item's attachment list over hand-written fixtures
// (tests/ews/ItemFixtures.h), which all pass the shape schema.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "ews/Exceptions.h"
#include "ews/Items.h"
#include "tests/ews/ItemFixtures.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TempDir.h"

namespace {

// The parsed document ends with this function, so the contact returned can't depend on it.
ews::contact Contact(const std::string& fixture)
{
    const EwsItemFixtures::Parsed parsed = EwsItemFixtures::Parse(EwsItemFixtures::Text(fixture));
    return ews::contact(parsed.Root());
}

// Puts a bar between the parts and none at the ends. Empty parts keep their place: the eight empty
// parts of a missing complete name give seven bars. An empty list and a list of one empty string
// both give an empty result.
std::string Join(const std::vector<std::string>& parts)
{
    std::string out;
    for (size_t i = 0; i < parts.size(); ++i)
        out += (i == 0 ? "" : "|") + parts[i];
    return out;
}

using EwsItemFixtures::Outcome;

using Getter = std::function<std::string(const ews::contact&)>;

const Getter kDisplayName = [](const ews::contact& c) { return c.get_display_name(); };
// Written as type number, "truncated" or "whole", then the content. A missing body gives "1 whole
// " with the space at the end, since no content follows it.
const Getter kBody = [](const ews::contact& c) {
    const ews::body body = c.get_body();
    return std::to_string(static_cast<int>(body.type())) + (body.is_truncated() ? " truncated " : " whole ") + body.content();
};
// Each entry is written as key number, equals sign and value. Only entries that are present are
// listed, so the keys 0 and 2 can follow each other with nothing for 1.
const Getter kEmails = [](const ews::contact& c) {
    std::vector<std::string> out;
    for (const auto& entry : c.get_email_addresses())
        out.push_back(std::to_string(static_cast<int>(entry.entry_key)) + "=" + entry.value);
    return Join(out);
};
const Getter kIms = [](const ews::contact& c) {
    std::vector<std::string> out;
    for (const auto& entry : c.get_im_addresses())
        out.push_back(std::to_string(static_cast<int>(entry.entry_key)) + "=" + entry.value);
    return Join(out);
};
// The key numbers are positions in the PhoneKeyTable test below: 11 is MobilePhone and 18 is
// TtyTddPhone. An entry without text is kept, as "1=" shows for BusinessFax.
const Getter kPhones = [](const ews::contact& c) {
    std::vector<std::string> out;
    for (const auto& entry : c.get_phone_numbers())
        out.push_back(std::to_string(static_cast<int>(entry.entry_key)) + "=" + entry.value);
    return Join(out);
};
// Written as key number, colon, then street, city, state, country and postal code. Missing parts
// leave their commas, so an address with only a city reads "0:,Shelbyville,,,".
const Getter kPostal = [](const ews::contact& c) {
    std::vector<std::string> out;
    for (const auto& a : c.get_physical_addresses())
        out.push_back(std::to_string(static_cast<int>(a.entry_key)) + ":" + a.street + "," + a.city + "," + a.state +
                      "," + a.country_or_region + "," + a.postal_code);
    return Join(out);
};
const Getter kCompleteName = [](const ews::contact& c) {
    const ews::complete_name n = c.get_complete_name();
    return Join({n.title, n.first_name, n.middle_name, n.last_name, n.suffix, n.initials, n.full_name, n.nickname});
};
// The six parts of the field URI are separated by slashes, followed by an equals sign and the
// values. Unused parts stay empty between their slashes, which shows whether a property was named
// by set, tag, name or id. The bar separates values as well as properties, so "red|blue" at the
// end is one property with two values.
const Getter kExtended = [](const ews::contact& c) {
    std::vector<std::string> out;
    for (const auto& property : c.get_extended_properties()) {
        const ews::extended_field_uri& uri = property.get_extended_field_uri();
        out.push_back(uri.distinguished_property_set_id() + "/" + uri.property_set_id() + "/" + uri.property_tag() +
                      "/" + uri.property_name() + "/" + uri.property_id() + "/" + uri.property_type() + "=" +
                      Join(property.get_values()));
    }
    return Join(out);
};

// One getter applied to one fixture. The getter text is only a label for the trace; read is what
// runs.
struct GetterRow {
    const char* fixture;
    const char* getter;
    Getter read;
    std::string expected;
};

// The rows copy the function objects defined above. Objects in one source file are initialised in
// the order of their definitions, so the table has to stay below them. For errors, the part before
// the colon is the kind of exception. Where a street comes twice the row expects a single address
// holding "second", not two addresses and not an error.
const GetterRow kRows[] = {
    // Present elements.
    {"contact_full", "display name", kDisplayName, "Alice Doe & Co"},
    {"contact_full", "given name", [](const ews::contact& c) { return c.get_given_name(); }, "Alice"},
    // The top-level MiddleName and Nickname come before the ones inside CompleteName.
    {"contact_full", "middle name", [](const ews::contact& c) { return c.get_middle_name(); }, "Quinn"},
    {"contact_full", "nickname", [](const ews::contact& c) { return c.get_nickname(); }, "Al"},
    {"contact_full", "surname", [](const ews::contact& c) { return c.get_surname(); }, "Doe"},
    {"contact_full", "prefix", [](const ews::contact& c) { return c.get_display_name_prefix(); }, "Dr"},
    {"contact_full", "postal index", [](const ews::contact& c) { return c.get_postal_address_index(); }, "Business"},
    {"contact_full", "children", [](const ews::contact& c) { return Join(c.get_children()); }, "Bob|Carol"},
    {"contact_full", "categories", [](const ews::contact& c) { return Join(c.get_categories()); }, "Friends|Chess club"},
    {"contact_full", "complete name", kCompleteName, "Dr|Alice|Q.|Doe|PhD|A.Q.D.|Dr Alice Q. Doe PhD|Ally"},
    {"contact_full", "emails", kEmails, "0=alice@example.com|2=a.doe@example.org"},
    {"contact_full", "ims", kIms, "1=alice@im.example"},
    {"contact_full", "phones", kPhones, "11=+1 (555) 010-0000|18=555 0101|1="},
    {"contact_full", "postal", kPostal, "1:1 Main St,Springfield,IL,USA,62701|0:,Shelbyville,,,"},
    {"contact_full", "body", kBody, "2 truncated <p>Hello</p>"},
    {"contact_full", "extended", kExtended,
     "/00020328-0000-0000-c000-000000000046///14915/String=Chess|PublicStrings///Tags//StringArray=red|blue"},
    // Missing elements give the defaults.
    {"contact_empty", "display name", kDisplayName, ""},
    {"contact_empty", "body", kBody, "1 whole "},
    {"contact_empty", "complete name", kCompleteName, "|||||||"},
    {"contact_empty", "emails", kEmails, ""},
    {"contact_empty", "phones", kPhones, ""},
    {"contact_empty", "extended", kExtended, ""},
    {"contact_empty_lists", "phones", kPhones, ""},
    {"contact_empty_lists", "postal", kPostal, ""},
    {"contact_empty_lists", "children", [](const ews::contact& c) { return Join(c.get_children()); }, ""},
    // Another namespace is not the EWS types namespace; another prefix for it is.
    {"contact_foreign_display_name", "display name", kDisplayName, ""},
    {"contact_default_types_namespace", "display name", kDisplayName, "Default"},
    {"contact_default_types_namespace", "extended", kExtended,
     "/00062004-0000-0000-c000-000000000046///32847/String=user one"},
    {"contact_other_prefix", "extended", kExtended, "//0x3A45///String=Ms|//0x3A4E///String=Boss"},
    // Body attributes.
    {"body_plain", "body", kBody, "1 whole plain text"},
    {"body_best_truncated_True", "body", kBody, "0 whole x"},
    {"body_html_lower", "body", kBody, "assertion_error: Unexpected attribute value for BodyType"},
    {"body_empty_type", "body", kBody, "assertion_error: Unexpected attribute value for BodyType"},
    {"body_other_attribute", "body", kBody, "assertion_error: Unexpected attribute in <Body> element"},
    // Key tables and their errors; no partial list.
    {"email_fourth_slot", "emails", kEmails, "exception: Unrecognized key: EmailAddress4"},
    {"email_no_key", "emails", kEmails, "assertion_error: Expected attribute 'Key'"},
    {"email_foreign_child", "emails", kEmails, "assertion_error: Expected <Entry> element"},
    {"im_lower_case_key", "ims", kIms, "exception: Unrecognized key: imaddress1"},
    {"im_foreign_child", "ims", kIms, "assertion_error: Expected <Entry>, got something else"},
    {"phone_unknown_key", "phones", kPhones, "exception: Unrecognized key: Fax"},
    {"phone_foreign_child", "phones", kPhones, "assertion_error: Expected <Entry>, got something else"},
    // The postal first-attribute rule.
    {"postal_key_second", "postal", kPostal, "assertion_error: Expected <Entry> to have an attribute 'Key'"},
    {"postal_no_attribute", "postal", kPostal, "assertion_error: Expected <Entry> to have an attribute"},
    {"postal_two_streets", "postal", kPostal, "2:second,,,,1"},
    {"postal_unknown_key", "postal", kPostal, "exception: Unrecognized key: Work"},
};

}  // namespace

TEST(ContactModel, GetterTable)
{
    for (const GetterRow& row : kRows) {
        SCOPED_TRACE(std::string(row.fixture) + " / " + row.getter);
        // Built outside Outcome, so that only the getter's own errors can match an expected text.
        // The same object serves both calls below.
        const ews::contact contact = Contact(row.fixture);
        EXPECT_EQ(Outcome([&] { return row.read(contact); }), row.expected);
        // Getters keep no cache and change nothing: a second call gives the same.
        EXPECT_EQ(Outcome([&] { return row.read(contact); }), row.expected);
    }
}

// The item id with its change key, and reading through a copy.
TEST(ContactModel, ItemIdAndCopies)
{
    const ews::contact contact = Contact("contact_full");
    EXPECT_EQ(contact.get_item_id().id(), "AAMkContact1");
    EXPECT_EQ(contact.get_item_id().change_key(), "EQAAAB");
    // A copy owns its own fragment and reads the same.
    const ews::contact copy = contact;
    EXPECT_EQ(copy.get_display_name(), "Alice Doe & Co");
    // A contact without an ItemId gives an empty id and doesn't throw.
    EXPECT_EQ(ews::contact(Contact("contact_empty")).get_item_id().id(), "");
}

// Fixes the number of each phone key and the error for a text that is not a key.
TEST(ContactModel, PhoneKeyTable)
{
    // The order is the order of the enumerators, and the phone rows of the getter table depend on
    // it too: a key inserted in the middle would shift the numbers after it.
    const char* const keys[] = {"AssistantPhone", "BusinessFax", "BusinessPhone", "BusinessPhone2", "Callback",
                                "CarPhone", "CompanyMainPhone", "HomeFax", "HomePhone", "HomePhone2", "Isdn",
                                "MobilePhone", "OtherFax", "OtherTelephone", "Pager", "PrimaryPhone", "RadioPhone",
                                "Telex", "TtyTddPhone"};
    for (int i = 0; i < 19; ++i)
        EXPECT_EQ(static_cast<int>(ews::phone_number_key_from_string(keys[i])), i) << keys[i];
    // The match is exact: another case or a trailing space is enough to be refused, as nothing is
    // trimmed or folded.
    for (const char* bad : {"", "mobilephone", "MobilePhone ", "Fax"}) {
        try {
            ews::phone_number_key_from_string(bad);
            ADD_FAILURE() << bad;
        } catch (const ews::assertion_error&) {
            // This handler has to come first, because the one for ews::exception would take an
            // assertion_error as well and hide the difference.
            ADD_FAILURE() << "not an assertion";
        } catch (const ews::exception& error) {
            // The message repeats the text just as it was given, including the trailing space.
            EXPECT_EQ(error.what(), std::string("Unrecognized key: ") + bad);
        }
    }
}

// Holds the fixtures to the item schema, so the getter tests don't rest on elements of a shape the
// schema refuses. The files are first checked together in one run of xmllint, and one by one only
// if that fails.
TEST(ItemFixtures, AllPassTheShapeSchema)
{
    VelmoorTest::TempDir dir;
    const std::string schema = std::string(VELMOOR_TEST_SUPPORT_DIR) + "/../ews/schemas/items.xsd";
    std::vector<std::string> command = {"/usr/bin/xmllint", "--noout", "--schema", schema};
    // Writes each fixture to its own file and adds the path to the one command. The files stay in
    // dir, where the second loop finds them again by name.
    for (const auto& [name, text] : EwsItemFixtures::All())
        command.push_back(dir.WriteFile(name + ".xml", EwsItemFixtures::Text(name)).string());
    if (VelmoorTest::RunCommand(command))
        return;
    // Name the ones that fail.
    for (const auto& [name, text] : EwsItemFixtures::All())
        EXPECT_TRUE(VelmoorTest::RunCommand({"/usr/bin/xmllint", "--noout", "--schema", schema, (dir.Path() / (name + ".xml")).string()}))
            << name;
    // Keeps the test failing even if each file passes when checked alone.
    ADD_FAILURE();
}

// The counterpart of the test above: a schema that accepted everything would pass that one, but
// not this.
TEST(ItemFixtures, TheSchemaRefusesWrongShapes)
{
    VelmoorTest::TempDir dir;
    const std::string schema = std::string(VELMOOR_TEST_SUPPORT_DIR) + "/../ews/schemas/items.xsd";
    const std::string t = "xmlns:t=\"http://schemas.microsoft.com/exchange/services/2006/types\"";
    // Three faults, one in each text: children in the wrong order, a list entry with the wrong
    // element name, and an extended property that has a value but no field URI.
    const std::string bad[] = {
        "<t:Contact " + t + "><t:Surname>a</t:Surname><t:DisplayName>b</t:DisplayName></t:Contact>",
        "<t:Contact " + t + "><t:EmailAddresses><t:Address Key=\"EmailAddress1\"/></t:EmailAddresses></t:Contact>",
        "<t:Contact " + t + "><t:ExtendedProperty><t:Value>x</t:Value></t:ExtendedProperty></t:Contact>",
    };
    // Checked one at a time, because in a joint run a single refused file would hide one that was
    // accepted.
    for (size_t i = 0; i < std::size(bad); ++i) {
        const auto file = dir.WriteFile("bad" + std::to_string(i) + ".xml", bad[i]);
        EXPECT_FALSE(VelmoorTest::RunCommand({"/usr/bin/xmllint", "--noout", "--schema", schema, file.string()})) << bad[i];
    }
}
