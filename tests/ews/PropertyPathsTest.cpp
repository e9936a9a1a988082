// The 297 property paths and the 18 extended field URIs of contacts, with their XML forms.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "ews/BasicService.h"
#include "ews/Credentials.h"
#include "ews/Exceptions.h"
#include "ews/ExtendedProperties.h"
#include "ews/PropertyPaths.h"
#include "tests/ews/ItemFixtures.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TempDir.h"

namespace {

// The request shape that carries field names: GetAttachment's AdditionalProperties.
bool PathsPassTheRequestSchema(const std::string& paths)
{
    ews::basic_service service("https://127.0.0.1:1/EWS/Exchange.asmx", ews::basic_credentials("u", "p"));
    VelmoorTest::TempDir dir;
    const auto file = dir.WriteFile(
        "paths.xml", service.envelope("<m:GetAttachment><m:AttachmentShape><t:AdditionalProperties>" + paths +
                                      "</t:AdditionalProperties></m:AttachmentShape><m:AttachmentIds><t:AttachmentId Id=\"a\"/>"
                                      "</m:AttachmentIds></m:GetAttachment>"));
    return VelmoorTest::RunCommand({"/usr/bin/xmllint", "--noout", "--schema",
                                    std::string(VELMOOR_TEST_SUPPORT_DIR) + "/../ews/schemas/request.xsd", file.string()});
}

}  // namespace

TEST(PropertyPaths, CountsNamesAndBothXmlForms)
{
    const std::map<std::string, std::string> classes = {
        {"folder", "Folder"}, {"item", "Item"}, {"message", "Message"}, {"meeting", "Meeting"},
        {"meetingRequest", "MeetingRequest"}, {"calendar", "CalendarItem"}, {"task", "Task"}, {"contacts", "Contact"},
        {"distributionlist", "DistributionList"}, {"postitem", "PostItem"}, {"conversation", "Conversation"}};
    const std::map<std::string, int> plainCounts = {
        {"folder", 12}, {"item", 57}, {"message", 19}, {"meeting", 7}, {"meetingRequest", 3}, {"calendar", 50},
        {"task", 22}, {"contacts", 45}, {"distributionlist", 1}, {"postitem", 1}, {"conversation", 40}};
    const std::map<std::string, int> indexedCounts = {
        {"contacts:EmailAddress", 3}, {"contacts:ImAddress", 3}, {"contacts:PhoneNumber", 19},
        {"contacts:PhysicalAddress:Street", 3}, {"contacts:PhysicalAddress:City", 3}, {"contacts:PhysicalAddress:State", 3},
        {"contacts:PhysicalAddress:CountryOrRegion", 3}, {"contacts:PhysicalAddress:PostalCode", 3}};

    const auto& paths = ews::all_property_paths();
    ASSERT_EQ(paths.size(), 297u);
    std::map<std::string, int> plain, indexed;
    std::set<std::string> seen;
    std::string allXml;
    for (const ews::property_path* path : paths) {
        SCOPED_TRACE(path->uri());
        const std::string prefix = path->uri().substr(0, path->uri().find(':'));
        const std::string name = path->uri().substr(path->uri().rfind(':') + 1);
        EXPECT_EQ(path->class_name(), classes.at(prefix));
        EXPECT_EQ(path->property_name(), name);
        const auto* indexedPath = dynamic_cast<const ews::indexed_property_path*>(path);
        const std::string key = path->uri() + (indexedPath ? "#" + indexedPath->index() : "");
        EXPECT_TRUE(seen.insert(key).second) << "twice";
        // Through the base: the form of the object's own class.
        const std::string xml = path->to_xml();
        const std::string updated = path->to_xml("v");
        if (indexedPath != nullptr) {
            ++indexed[path->uri()];
            EXPECT_EQ(xml, "<t:IndexedFieldURI FieldURI=\"" + path->uri() + "\" FieldIndex=\"" + indexedPath->index() + "\"/>");
            EXPECT_EQ(updated, xml + "<t:Contact>v </t:Contact>");
        } else {
            ++plain[prefix];
            EXPECT_EQ(xml, "<t:FieldURI FieldURI=\"" + path->uri() + "\"/>");
            const std::string c = classes.at(prefix);
            EXPECT_EQ(updated, xml + "<t:" + c + "><t:" + name + ">v</t:" + name + "></t:" + c + ">");
        }
        allXml += xml;
    }
    EXPECT_EQ(plain, plainCounts);
    EXPECT_EQ(indexed, indexedCounts);
    EXPECT_TRUE(seen.count("meeting:PropsedEnd"));
    EXPECT_TRUE(seen.count("contacts:EmailAddress") && seen.count("contacts:EmailAddress#EmailAddress2"));
    // Every naming element is a path element of the published request shape.
    EXPECT_TRUE(PathsPassTheRequestSchema(allXml));

    // The named constants are the table's.
    const ews::property_path& city = ews::contact_property_path::physical_address_city_home;
    EXPECT_EQ(city.class_name(), "Contact");
    EXPECT_EQ(city.property_name(), "City");
    EXPECT_EQ(city.to_xml(), R"(<t:IndexedFieldURI FieldURI="contacts:PhysicalAddress:City" FieldIndex="Home"/>)");
    EXPECT_EQ(ews::calendar_property_path::start.class_name(), "CalendarItem");
    EXPECT_EQ(ews::item_property_path::subject.to_xml("Hi"),
              R"(<t:FieldURI FieldURI="item:Subject"/><t:Item><t:Subject>Hi</t:Subject></t:Item>)");
}

TEST(PropertyPaths, ConstructionErrorsAndEscaping)
{
    const struct {
        const char* uri;
        const char* error;
        bool assertion;
    } rows[] = {
        {"itemSubject", "Expected a ':' in URI", true},
        {":Subject", "Unknown property path: ", false},
        {"Item:Subject", "Unknown property path: Item", false},
        {"contact:Surname", "Unknown property path: contact", false},
    };
    for (const auto& row : rows) {
        try {
            ews::property_path path(row.uri);
            ADD_FAILURE() << row.uri;
        } catch (const ews::assertion_error& error) {
            EXPECT_TRUE(row.assertion) << row.uri;
            EXPECT_STREQ(error.what(), row.error);
        } catch (const ews::exception& error) {
            EXPECT_FALSE(row.assertion) << row.uri;
            EXPECT_STREQ(error.what(), row.error);
        }
    }
    const ews::property_path trailing("item:");
    EXPECT_EQ(trailing.property_name(), "");
    EXPECT_THROW(ews::indexed_property_path("nocolon", "Home"), ews::assertion_error);

    // Values, URIs and indexes are escaped; an indexed update takes its entry element as markup.
    EXPECT_EQ(ews::item_property_path::subject.to_xml("<b>\"Tom & Jerry's\"</b>"),
              "<t:FieldURI FieldURI=\"item:Subject\"/><t:Item><t:Subject>&lt;b&gt;&quot;Tom &amp; Jerry&apos;s&quot;"
              "&lt;/b&gt;</t:Subject></t:Item>");
    EXPECT_EQ(ews::property_path("item:A\"<&").to_xml(), R"(<t:FieldURI FieldURI="item:A&quot;&lt;&amp;"/>)");
    EXPECT_EQ(ews::indexed_property_path("contacts:PhoneNumber", "x\"y").to_xml(),
              R"(<t:IndexedFieldURI FieldURI="contacts:PhoneNumber" FieldIndex="x&quot;y"/>)");
    EXPECT_EQ(ews::contact_property_path::phone_number_business_phone.to_xml("<t:Entry Key=\"BusinessPhone\">1</t:Entry>"),
              "<t:IndexedFieldURI FieldURI=\"contacts:PhoneNumber\" FieldIndex=\"BusinessPhone\"/><t:Contact>"
              "<t:Entry Key=\"BusinessPhone\">1</t:Entry> </t:Contact>");
}

TEST(ExtendedFieldUris, TheEighteenContactConstants)
{
    const char* const mapi = "00020328-0000-0000-c000-000000000046";
    const char* const common = "00062008-0000-0000-c000-000000000046";
    const char* const address = "00062004-0000-0000-c000-000000000046";
    const struct {
        const ews::extended_field_uri* uri;
        const char* set;
        unsigned hex;
    } rows[] = {
        {&ews::contact_property::language, mapi, 0x3A0C},
        {&ews::contact_property::account, mapi, 0x3A00},
        {&ews::contact_property::billing_information, common, 0x8535},
        {&ews::contact_property::customer_id, mapi, 0x3A4A},
        {&ews::contact_property::ftp_site, mapi, 0x3A4C},
        {&ews::contact_property::government_id_number, mapi, 0x3A07},
        {&ews::contact_property::hobbies, mapi, 0x3A43},
        {&ews::contact_property::home_post_office_box, mapi, 0x3A5E},
        {&ews::contact_property::initials, mapi, 0x3A0A},
        {&ews::contact_property::location, mapi, 0x3A0D},
        {&ews::contact_property::organizational_id_number, mapi, 0x3A10},
        {&ews::contact_property::other_post_office_box, mapi, 0x3A64},
        {&ews::contact_property::preferred_by_name, mapi, 0x3A47},
        {&ews::contact_property::user_field_1, address, 0x804F},
        {&ews::contact_property::user_field_2, address, 0x8050},
        {&ews::contact_property::user_field_3, address, 0x8051},
        {&ews::contact_property::user_field_4, address, 0x8052},
        {&ews::contact_property::business_post_office_box, address, 0x804A},
    };
    ASSERT_EQ(ews::contact_property::all().size(), std::size(rows));
    std::string allXml;
    for (size_t i = 0; i < std::size(rows); ++i) {
        const ews::extended_field_uri& uri = *rows[i].uri;
        SCOPED_TRACE(i + 1);
        EXPECT_EQ(ews::contact_property::all()[i], rows[i].uri);
        EXPECT_EQ(uri.distinguished_property_set_id(), "");
        EXPECT_EQ(uri.property_tag(), "");
        EXPECT_EQ(uri.property_name(), "");
        EXPECT_EQ(uri.property_set_id(), rows[i].set);
        EXPECT_EQ(uri.property_type(), "String");
        // Decimal digits only, the same number as the hexadecimal id.
        EXPECT_EQ(uri.property_id().find_first_not_of("0123456789"), std::string::npos);
        EXPECT_EQ(std::stoul(uri.property_id()), rows[i].hex);
        EXPECT_EQ(uri.property_id(), std::to_string(rows[i].hex));
        EXPECT_EQ(uri.to_xml(), "<t:ExtendedFieldURI PropertyId=\"" + std::to_string(rows[i].hex) + "\" PropertySetId=\"" +
                                    rows[i].set + "\" PropertyType=\"String\"/>");
        // Copies are member-wise.
        const ews::extended_field_uri copy = uri;
        EXPECT_EQ(copy.to_xml(), uri.to_xml());
        allXml += uri.to_xml();
    }
    EXPECT_EQ(ews::contact_property::language.property_id(), "14860");
    EXPECT_TRUE(PathsPassTheRequestSchema(allXml));
}

TEST(ExtendedFieldUris, ReadingTheFiveForms)
{
    const std::string t = "xmlns:t=\"http://schemas.microsoft.com/exchange/services/2006/types\"";
    const auto read = [&](const std::string& element) -> std::string {
        try {
            const EwsItemFixtures::Parsed parsed = EwsItemFixtures::Parse(element);
            const ews::extended_field_uri uri = ews::extended_field_uri::from_xml_element(parsed.Root());
            return uri.distinguished_property_set_id() + "|" + uri.property_set_id() + "|" + uri.property_tag() + "|" +
                   uri.property_name() + "|" + uri.property_id() + "|" + uri.property_type();
        } catch (const ews::assertion_error& error) {
            return std::string("assertion_error: ") + error.what();
        } catch (const ews::exception& error) {
            return std::string("exception: ") + error.what();
        }
    };
    const struct {
        std::string attributes;
        std::string expected;
    } rows[] = {
        {R"(DistinguishedPropertySetId="Address" PropertyId="32899" PropertyType="String")", "Address||||32899|String"},
        {R"(DistinguishedPropertySetId="PublicStrings" PropertyName="Tag" PropertyType="String")", "PublicStrings|||Tag||String"},
        {R"(PropertySetId="s" PropertyId="1" PropertyType="Integer")", "|s|||1|Integer"},
        {R"(PropertySetId="s" PropertyName="n" PropertyType="Integer")", "|s||n||Integer"},
        {R"(PropertyTag="0x3A45" PropertyType="String")", "||0x3A45|||String"},
        // The form found first wins; the rest of the attributes are not kept.
        {R"(DistinguishedPropertySetId="Address" PropertyId="1" PropertySetId="s" PropertyTag="0x1" PropertyType="String")",
         "Address||||1|String"},
        {R"(PropertyType="String")", "exception: Unexpected combination of <ExtendedFieldURI/> attributes: "},
        {R"(PropertyId="1" PropertyType="String")", "exception: Unexpected combination of <ExtendedFieldURI/> attributes: "},
        {R"(PropertyTag="0x1")", "assertion_error: 'PropertyType' attribute missing"},
        {R"(PropertyTag="0x1" PropertyType="String" Extra="1")", "exception: Unexpected attribute in <ExtendedFieldURI>: Extra"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(read("<t:ExtendedFieldURI " + t + " " + row.attributes + "/>"), row.expected) << row.attributes;
    // The namespace decides, not the prefix.
    EXPECT_EQ(read(R"(<e:ExtendedFieldURI xmlns:e="http://schemas.microsoft.com/exchange/services/2006/types" PropertyTag="1" PropertyType="String"/>)"),
              "||1|||String");
    EXPECT_EQ(read(R"(<t:ExtendedFieldURI xmlns:t="urn:other" PropertyTag="1" PropertyType="String"/>)"),
              "assertion_error: Expected a <ExtendedFieldURI>, got something else");
    EXPECT_EQ(read("<t:FieldURI " + t + " FieldURI=\"item:Subject\"/>"),
              "assertion_error: Expected a <ExtendedFieldURI>, got something else");

    // Writing escapes every member and writes the non-empty ones in the fixed order.
    const EwsItemFixtures::Parsed parsed = EwsItemFixtures::Parse(
        "<t:ExtendedFieldURI " + t + " PropertyType=\"St&amp;ring\" PropertyName=\"a&quot;b\" DistinguishedPropertySetId=\"P&lt;S\"/>");
    EXPECT_EQ(ews::extended_field_uri::from_xml_element(parsed.Root()).to_xml(),
              R"(<t:ExtendedFieldURI DistinguishedPropertySetId="P&lt;S" PropertyName="a&quot;b" PropertyType="St&amp;ring"/>)");
}

TEST(ExtendedFieldUris, ExtendedPropertyValues)
{
    const std::string t = "xmlns:t=\"http://schemas.microsoft.com/exchange/services/2006/types\"";
    const std::string uri = R"(<t:ExtendedFieldURI PropertyTag="0x1" PropertyType="String"/>)";
    const auto values = [&](const std::string& inner) -> std::string {
        try {
            const EwsItemFixtures::Parsed parsed = EwsItemFixtures::Parse("<t:ExtendedProperty " + t + ">" + inner + "</t:ExtendedProperty>");
            std::string out;
            const ews::extended_property property = ews::extended_property::from_xml_element(parsed.Root());
            for (const std::string& value : property.get_values())
                out += "[" + value + "]";
            return out;
        } catch (const ews::exception& error) {
            return error.what();
        }
    };
    EXPECT_EQ(values(uri + "<t:Value>one</t:Value>"), "[one]");
    EXPECT_EQ(values(uri + "<t:Values><t:Value>a</t:Value><t:Value/><t:Value>c</t:Value></t:Values>"), "[a][][c]");
    EXPECT_EQ(values(uri), "");
    EXPECT_EQ(values(uri + "<t:Other>x</t:Other>"), "");
    EXPECT_EQ(values(uri + "<x:Value xmlns:x=\"urn:other\">x</x:Value>"), "");
    EXPECT_EQ(values(uri + "<v:Value xmlns:v=\"http://schemas.microsoft.com/exchange/services/2006/types\">x</v:Value>"), "[x]");
    EXPECT_EQ(values(""), "Expected a <ExtendedFieldURI>, got something else");
    EXPECT_EQ(values("<t:Value>x</t:Value>"), "Expected a <ExtendedFieldURI>, got something else");
}
