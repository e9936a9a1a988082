// Attachment accessors, attachment ids, the item's attachment list and the GetAttachment request
// and answer (the exchange with the stand-in is in EwsStandInTest.cpp).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ews/Attachments.h"
#include "ews/BasicService.h"
#include "ews/Credentials.h"
#include "ews/Exceptions.h"
#include "ews/Items.h"
#include "tests/ews/ItemFixtures.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TempDir.h"

namespace {

// Wraps the given response messages in a SOAP envelope with status 200. The prefixes m and t are
// bound here, so the callers' fragments can use them without declaring them.
ews::internal::http_response AttachmentAnswer(const std::string& messages)
{
    const std::string body =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?><s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\">"
        "<s:Body><m:GetAttachmentResponse xmlns:m=\"http://schemas.microsoft.com/exchange/services/2006/messages\""
        " xmlns:t=\"http://schemas.microsoft.com/exchange/services/2006/types\"><m:ResponseMessages>" +
        messages + "</m:ResponseMessages></m:GetAttachmentResponse></s:Body></s:Envelope>";
    std::vector<char> bytes(body.begin(), body.end());
    // The range above leaves out the string's terminator, so a zero byte is added to let the
    // buffer be read as a C string.
    bytes.push_back('\0');
    return ews::internal::http_response(std::move(bytes), 200);
}

// Folds a parse into one string: class number and attachment count as "1:2", or the exception's
// text. When names is given, each attachment adds its type number, its name and a semicolon, so a
// file "a" and an item "b" give "1a;0b;". If the parse throws, names stays as it was. Exceptions
// outside ews::exception pass through and fail the test.
std::string ParseOutcome(const std::string& messages, std::string* names = nullptr)
{
    try {
        const ews::get_attachment_response_message message =
            ews::get_attachment_response_message::parse(AttachmentAnswer(messages));
        std::string out = std::to_string(static_cast<int>(message.result.cls)) + ":" +
                          std::to_string(message.attachments.size());
        if (names != nullptr) {
            for (const ews::attachment& a : message.attachments)
                *names += std::to_string(static_cast<int>(a.get_type())) + a.name() + ";";
        }
        return out;
    } catch (const ews::exception& error) {
        return error.what();
    }
}

}  // namespace

// Reads one message with three attachments (a full file, a nested item, one without an id), then
// the empty list and the refused one.
TEST(Attachments, ItemListAndAccessors)
{
    const EwsItemFixtures::Parsed parsed = EwsItemFixtures::Parse(EwsItemFixtures::Text("attachments"));
    const ews::item message(parsed.Root());
    const std::vector<ews::attachment> list = message.get_attachments();
    // An ASSERT, because the lines below index the list and must not run on a shorter one.
    ASSERT_EQ(list.size(), 3u);

    EXPECT_EQ(list[0].get_type(), ews::attachment::type::file);
    EXPECT_EQ(list[0].name(), "photo.jpg");
    EXPECT_EQ(list[0].content_type(), "image/jpeg");
    // The content comes back as its Base64 text, not as decoded bytes.
    EXPECT_EQ(list[0].content(), "/9j/4AAQ");
    EXPECT_EQ(list[0].id().id(), "AAMkAtt1");
    // The id also carries the item the attachment hangs on, and to_xml below writes both parts
    // back as attributes.
    EXPECT_EQ(list[0].id().root_item_id().id(), "AAMkMsg");
    EXPECT_EQ(list[0].id().root_item_id().change_key(), "CQAAAB");
    EXPECT_EQ(list[0].id().to_xml(), R"(<t:AttachmentId Id="AAMkAtt1" RootItemId="AAMkMsg" RootItemChangeKey="CQAAAB"/>)");

    // Only direct children: the nested message's attachment has a Content, this one has none.
    EXPECT_EQ(list[1].get_type(), ews::attachment::type::item);
    EXPECT_EQ(list[1].name(), "Forwarded");
    EXPECT_EQ(list[1].content(), "");
    EXPECT_EQ(list[1].content_type(), "");
    // Without a root item the two Root attributes are left out altogether, not written empty.
    EXPECT_EQ(list[1].id().to_xml(), R"(<t:AttachmentId Id="AAMkAtt2"/>)");

    // No AttachmentId: three empty strings, written with an empty Id only.
    EXPECT_EQ(list[2].id().id(), "");
    EXPECT_EQ(list[2].id().root_item_id().id(), "");
    EXPECT_EQ(list[2].id().to_xml(), R"(<t:AttachmentId Id=""/>)");

    // A copy owns its fragment.
    const ews::attachment copy = list[0];
    EXPECT_EQ(copy.content(), "/9j/4AAQ");

    // Items without attachments, or with a child of another kind.
    EXPECT_TRUE(ews::item(EwsItemFixtures::Parse(EwsItemFixtures::Text("contact_full")).Root()).get_attachments().empty());
    // One child of an unknown kind makes the whole call throw; the attachments that could be read
    // are not returned.
    try {
        ews::item(EwsItemFixtures::Parse(EwsItemFixtures::Text("attachments_foreign_child")).Root()).get_attachments();
        // Reached only if nothing was thrown; without it a silent success would pass.
        ADD_FAILURE();
    } catch (const ews::assertion_error& error) {
        EXPECT_STREQ(error.what(), "Expected <FileAttachment> or <ItemAttachment>");
    }
}

// The rules for reading and writing an attachment id: which attributes must be there, what an
// empty root id means, and how values are escaped.
TEST(Attachments, IdRules)
{
    {
        const EwsItemFixtures::Parsed parsed = EwsItemFixtures::Parse(EwsItemFixtures::Text("attachment_root_without_change_key"));
        // Building the attachment stands outside the try block, because the id is not checked
        // until id() is called.
        const ews::attachment file = ews::internal::attachment_from_element(&parsed.Root());
        try {
            file.id();
            ADD_FAILURE();
        } catch (const ews::assertion_error& error) {
            EXPECT_STREQ(error.what(), "Expected attribute 'RootItemChangeKey'");
        }
    }
    {
        const EwsItemFixtures::Parsed parsed = EwsItemFixtures::Parse(EwsItemFixtures::Text("attachment_empty_root_id"));
        // An empty root id counts as no root item: both of its parts read as empty, and to_xml
        // writes the Id alone.
        const ews::attachment_id id = ews::internal::attachment_from_element(&parsed.Root()).id();
        EXPECT_EQ(id.id(), "AAMkAtt4");
        EXPECT_EQ(id.root_item_id().id(), "");
        EXPECT_EQ(id.root_item_id().change_key(), "");
        EXPECT_EQ(id.to_xml(), R"(<t:AttachmentId Id="AAMkAtt4"/>)");
    }
    {
        // The root attributes are complete here, so the missing Id is what the error has to name.
        const EwsItemFixtures::Parsed parsed = EwsItemFixtures::Parse(R"(<AttachmentId RootItemId="r" RootItemChangeKey="c"/>)");
        try {
            ews::attachment_id::from_xml_element(parsed.Root());
            ADD_FAILURE();
        } catch (const ews::assertion_error& error) {
            EXPECT_STREQ(error.what(), "Missing attribute Id in <AttachmentId>");
        }
    }
    // Values are escaped.
    EXPECT_EQ(ews::attachment_id("a<\"&'>", ews::item_id("r&", "c\"")).to_xml(),
              R"(<t:AttachmentId Id="a&lt;&quot;&amp;&apos;&gt;" RootItemId="r&amp;" RootItemChangeKey="c&quot;"/>)");
}

// Compares the request text exactly, then has xmllint check it against the request schema, with
// and without a root item, and finally checks that the schema does refuse a bad shape.
TEST(Attachments, RequestBodyPassesTheSchemaThatRefusesTheEmptyShape)
{
    // The test uses the service only to wrap bodies with envelope(); it makes no request to this
    // address.
    ews::basic_service service("https://127.0.0.1:1/EWS/Exchange.asmx", ews::basic_credentials("u", "p"));
    const std::string body = ews::internal::get_attachment_request(ews::attachment_id("AAMk", ews::item_id("r", "c")));
    EXPECT_EQ(body, "<m:GetAttachment><m:AttachmentShape/><m:AttachmentIds><t:AttachmentId Id=\"AAMk\" RootItemId=\"r\" "
                    "RootItemChangeKey=\"c\"/></m:AttachmentIds></m:GetAttachment>");
    VelmoorTest::TempDir dir;
    // The schema is found relative to the support directory, whose path the build passes in as a
    // macro.
    const std::string schema = std::string(VELMOOR_TEST_SUPPORT_DIR) + "/../ews/schemas/request.xsd";
    const auto good = dir.WriteFile("good.xml", service.envelope(body));
    EXPECT_TRUE(VelmoorTest::RunCommand({"/usr/bin/xmllint", "--noout", "--schema", schema, good.string()}));
    // An id without a root item takes the shorter form, with only the Id attribute, which the
    // schema has to accept too.
    const auto plain = dir.WriteFile("plain.xml", service.envelope(ews::internal::get_attachment_request(ews::attachment_id("AAMk"))));
    EXPECT_TRUE(VelmoorTest::RunCommand({"/usr/bin/xmllint", "--noout", "--schema", schema, plain.string()}));
    // The shape with empty messages-namespace children is what a validating server refuses.
    const auto empty = dir.WriteFile(
        "empty.xml",
        service.envelope("<m:GetAttachment><m:AttachmentShape><m:IncludeMimeContent/><m:BodyType/><m:FilterHtmlContent/>"
                         "<m:AdditionalProperties/></m:AttachmentShape><m:AttachmentIds><t:AttachmentId Id=\"AAMk\"/>"
                         "</m:AttachmentIds></m:GetAttachment>"));
    // The two accepted files above show that xmllint and the schema path work, so a refusal here
    // is about the shape.
    EXPECT_FALSE(VelmoorTest::RunCommand({"/usr/bin/xmllint", "--noout", "--schema", schema, empty.string()}));
}

// Runs whole answers through ParseOutcome. An error class alone doesn't make parse throw: with an
// empty Attachments element it gives "0:0", so a caller has to look at the result's class. A
// missing Attachments element throws whatever the class is.
TEST(Attachments, ResponseParsing)
{
    const std::string file = "<t:FileAttachment><t:Name>a</t:Name></t:FileAttachment>";
    const std::string item = "<t:ItemAttachment><t:Name>b</t:Name></t:ItemAttachment>";
    const std::string success = "<m:GetAttachmentResponseMessage ResponseClass=\"Success\"><m:ResponseCode>NoError</m:ResponseCode>";
    const std::string end = "</m:GetAttachmentResponseMessage>";
    // expected holds either "class:count" or the exception's text; names is empty wherever no
    // attachment is read.
    struct Row {
        std::string messages;
        std::string expected;
        std::string names;
    } rows[] = {
        {success + "<m:Attachments>" + file + item + "</m:Attachments>" + end, "1:2", "1a;0b;"},
        {success + "<m:Attachments/>" + end, "1:0", ""},
        {success + "<m:Attachments><t:ReferenceAttachment/></m:Attachments>" + end,
         "Expected <FileAttachment> or <ItemAttachment>", ""},
        // Attachments in the types namespace is not the messages one; it is looked for before the class.
        {success + "<t:Attachments>" + file + "</t:Attachments>" + end, "Expected <Attachments> element", ""},
        {"<m:GetAttachmentResponseMessage ResponseClass=\"Error\"><m:ResponseCode>ErrorItemNotFound</m:ResponseCode>" + end,
         "Expected <Attachments> element", ""},
        {"<m:GetAttachmentResponseMessage ResponseClass=\"Error\"><m:ResponseCode>ErrorItemNotFound</m:ResponseCode>"
         "<m:Attachments/>" + end,
         "0:0", ""},
        {"<m:GetItemResponseMessage ResponseClass=\"Success\"/>", "Expected <GetAttachmentResponseMessage>", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.messages);
        // Fresh for each row, since ParseOutcome appends to it.
        std::string names;
        EXPECT_EQ(ParseOutcome(row.messages, &names), row.expected);
        EXPECT_EQ(names, row.names);
    }
}
