/*
 * Builds small XML documents in memory, wraps their nodes in message, contact and appointment
 * objects, and checks what those read by property tag and by element number. The contact and
 * appointment tests often read the same item twice, once after PrepareForManyReads and once by a
 * plain search, and require equal answers. Copy helpers write into two recording targets whose
 * logs are then compared, and the assets are driven through converters put into the hooks that
 * GetOLMConversionHooks returns. Those hooks and the TZ environment variable outlive a single
 * test, so a test that installs a converter has to take it out again before its local variables go
 * away.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "sources/olm/OLMAppointment.h"
#include "sources/olm/OLMAssets.h"
#include "sources/olm/OLMContact.h"
#include "sources/olm/OLMConversionHooks.h"
#include "sources/olm/OLMEmailMessage.h"
#include "streams/ContainerData.h"

using namespace DraveneMIMEEngineCommon;

namespace {

// Wraps the given elements as the first email of a list. The caller passes only the inside of an
// email, already escaped as XML.
std::shared_ptr<OLMEmailMessage> Message(const std::string& body)
{
    // The second email is a decoy: a reader that searched the whole list instead of the first
    // email would come back with the subject "second" where a test expects the field to be absent.
    const std::string text = "<emails><email>" + body + "</email><email><OPFMessageCopySubject>second" +
                             "</OPFMessageCopySubject></email></emails>";
    // Parsed in its own place, as the archive's messages are.
    return std::make_shared<OLMEmailMessage>(std::vector<uint8_t>(text.begin(), text.end()), nullptr);
}

// A node in pugixml is only a handle into its document, so the two travel together: first is
// usable as long as some shared pointer keeps the document alive. The item constructors therefore
// take both.
struct ParsedList {
    std::shared_ptr<pugi::xml_document> document = std::make_shared<pugi::xml_document>();
    pugi::xml_node first;
};

// Goes down two levels, for example contacts and then contact, and keeps the first match; later
// items are reached through next_sibling. If either level is absent, first is a null node, because
// child on a null node gives a null node again.
ParsedList Parse(const std::string& text, const char* top, const char* item)
{
    ParsedList parsed;
    LoadOLMDocument(*parsed.document, text.data(), text.size());
    parsed.first = parsed.document->child(top).child(item);
    return parsed;
}

// Stands in for a PST file and keeps each write as one text line, in call order, so that a test
// can compare a whole sequence of writes, and the absence of one, with a single list.
class RecordingPST : public IOLMPSTTarget {
public:
    // Gives a fixed id made from the low byte of the lid and ignores the property set: 0x8046
    // becomes 0x8000 + 0x46 = 0x8046. Two lids with the same low byte would get the same id, so a
    // test should not mix such lids.
    uint16_t LookupOrAddNamedProperty(uint16_t lid, const OLMPropertySet&) override
    {
        return static_cast<uint16_t>(0x8000 + (lid & 0xFF));
    }
    void WriteBool(uint32_t tag, bool value) override { writes.push_back(Line(tag, value ? "true" : "false")); }
    void WriteLong(uint32_t tag, int32_t value) override { writes.push_back(Line(tag, std::to_string(value))); }
    // Each UTF-16 unit is narrowed to one char, which keeps only ASCII text intact. Tests that go
    // through here have to use ASCII values.
    void WriteString(uint32_t tag, const std::u16string& value) override
    {
        writes.push_back(Line(tag, std::string(value.begin(), value.end())));
    }
    void WriteInt64(uint32_t tag, int64_t value) override { writes.push_back(Line(tag, std::to_string(value))); }
    std::vector<std::string> writes;

private:
    // Writes the tag as eight upper-case hex digits with leading zeros, so 0x0037001F with the
    // value S gives "0037001F=S". Digits, equals sign and terminator take 10 of the 16 bytes.
    static std::string Line(uint32_t tag, const std::string& value)
    {
        char text[16];
        std::snprintf(text, sizeof text, "%08X=", tag);
        return text + value;
    }
};

// Stands in for a MAPI object: it keeps the values whole, so that a test can look at the member
// that belongs to the value's type, and counts the name lookups.
class RecordingMAPI : public IOLMMAPITarget {
public:
    // The base 0x9000 differs from the 0x8000 of the PST recorder, so an id from one target cannot
    // be taken for an id from the other.
    uint16_t GetNamedPropId(uint16_t lid, const OLMPropertySet&) override
    {
        ++lookups;
        return static_cast<uint16_t>(0x9000 + (lid & 0xFF));
    }
    // Answers 0, which is success in MAPI, so these tests follow the path on which the target
    // accepts each value.
    int32_t SetProp(const OLMMAPIValue& value) override
    {
        values.push_back(value);
        return 0;
    }
    int lookups = 0;
    std::vector<OLMMAPIValue> values;
};

}  // namespace

// Feeds one message with all its list kinds and checks which children count as entries, in which
// order the lists are joined and which defaults fill absent attributes.
TEST(OLMEmailMessageTest, ReadsTheFirstEmailAndItsLists)
{
    auto message = Message(
        "<OPFMessageCopySubject>Hi</OPFMessageCopySubject><OPFMessageGetIsRead>1</OPFMessageGetIsRead>"
        "<OPFMessageCopyToAddresses><emailAddress OPFContactEmailAddressAddress=\"t@x\"/><!-- c --><other/>"
        "</OPFMessageCopyToAddresses>"
        "<OPFMessageCopyReplyToAddresses><emailAddress OPFContactEmailAddressAddress=\"r@x\"/>"
        "</OPFMessageCopyReplyToAddresses>"
        "<OPFMessageCopyCCAddresses><emailAddress OPFContactEmailAddressName=\"C\" "
        "OPFContactEmailAddressType=\"3\"/></OPFMessageCopyCCAddresses>"
        "<OPFMessageCopySenderAddress><emailAddress OPFContactEmailAddressAddress=\"s@x\"/>"
        "</OPFMessageCopySenderAddress>"
        "<OPFMessageCopyCategoryList><category OPFCategoryCopyName=\"Red\"/><category/>"
        "<category OPFCategoryCopyName=\"\"/><category OPFCategoryCopyName=\"Blue\"/></OPFMessageCopyCategoryList>"
        "<OPFMessageCopyAttachmentList>"
        "<a OPFAttachmentContentType=\"message/rfc822\" OPFAttachmentContentFileSize=\"9\"/>"
        "<a OPFAttachmentContentType=\"message/rfc822\"/>"
        "<a OPFAttachmentContentType=\"Message/RFC822\" OPFAttachmentContentFileSize=\"9\"/>"
        "<a OPFAttachmentContentFileSize=\"9\" OPFAttachmentName=\"n\" OPFAttachmentURL=\"u\"/>"
        "</OPFMessageCopyAttachmentList>");
    std::u16string subject;
    EXPECT_TRUE(message->GetWString(0x0037001F, subject));
    EXPECT_EQ(subject, u"Hi");
    EXPECT_TRUE(message->IsRead());
    std::vector<std::pair<int, std::string>> recipients;
    for (auto it = message->RecipientsBegin(); it != message->RecipientsEnd(); ++it)
        recipients.emplace_back(it->kind, it->address + "|" + it->name + "|" + std::to_string(it->addressType));
    // The order is To, CC, Reply-To, although Reply-To stands before CC in the XML. In the To list
    // each child node counts, so the comment and the element named other both give a recipient
    // with empty texts and type 0. The sender is not among them; it is asked for separately and
    // has kind 4.
    const std::vector<std::pair<int, std::string>> expected {
        {1, "t@x||0"}, {1, "||0"}, {1, "||0"}, {2, "|C|3"}, {6, "r@x||0"}};
    EXPECT_EQ(recipients, expected);
    ASSERT_TRUE(message->GetSenderAddress());
    EXPECT_EQ(message->GetSenderAddress()->kind, 4);
    EXPECT_FALSE(message->GetFromAddresses());
    // Categories are stricter than recipients: one without a name and one with an empty name are
    // both left out, which leaves two of the four.
    EXPECT_EQ(message->GetCategories(), (std::vector<std::string> {"Red", "Blue"}));
    std::vector<std::pair<int, std::string>> attachments;
    for (auto it = message->AttachmentsBegin(); it != message->AttachmentsEnd(); ++it)
        attachments.emplace_back(it->attachMethod, it->contentType);
    // The method depends on the exact lower-case type "message/rfc822" and on the file size: with
    // a size it is 5, without one 4. "Message/RFC822" does not match and gets 1, as does the
    // attachment without a type, which also receives the default type text.
    const std::vector<std::pair<int, std::string>> expectedAttachments {
        {5, "message/rfc822"}, {4, "message/rfc822"}, {1, "Message/RFC822"}, {1, "application/octetstream"}};
    EXPECT_EQ(attachments, expectedAttachments);
    // The two tags share the property number 0x1013 and differ only in the type in their low word,
    // binary against Unicode string; both lead to the same element name.
    EXPECT_EQ(std::string(message->GetTagName(0x10130102)), message->GetTagName(0x1013001F));
    // An unknown tag gives a null pointer, so a caller has to test the result before it makes a
    // string of it.
    EXPECT_EQ(message->GetTagName(0x12345678), nullptr);
}

// Checks how the HTML and rich text flags decide what the plain body is, and that a document cut
// off in the middle of a tag acts like a message with no fields.
TEST(OLMEmailMessageTest, BodiesAndDamagedDocuments)
{
    struct Case {
        const char* what;
        std::string body;
        bool hasPlain;
        std::string plain;
    };
    // In the second case both bodies are present and the flag makes the answer come from the HTML
    // one, so the text holds "html" and not "plain". In the third case the rich text flag alone
    // makes the call answer false even though a plain body element is there.
    const Case cases[] = {
        {"text only", "<OPFMessageCopyBody>plain</OPFMessageCopyBody>", true, "plain"},
        {"html flag converts the html", "<OPFMessageGetHasHTML>1</OPFMessageGetHasHTML><OPFMessageCopyBody>plain"
         "</OPFMessageCopyBody><OPFMessageCopyHTMLBody>&lt;p&gt;html&lt;/p&gt;</OPFMessageCopyHTMLBody>", true, "html"},
        {"rich text without html has no plain body", "<OPFMessageGetHasRichText>1</OPFMessageGetHasRichText>"
         "<OPFMessageCopyBody>plain</OPFMessageCopyBody>", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string plain;
        EXPECT_EQ(Message(c.body)->GetPlainBody(plain), c.hasPlain);
        // Only the presence of the word is checked, so what a conversion puts around it is left
        // open. Where the expected text is empty the search matches at once, and the case rests on
        // the returned flag.
        EXPECT_NE(plain.find(c.plain), std::string::npos);
    }
    // The text ends inside a closing tag. The size still reports all the bytes handed in, while
    // the lists are empty ranges and both body queries answer false.
    const std::string broken = "<emails><email><OPFMessageGetIsRead>1</OPFMess";
    OLMEmailMessage damaged(broken.data(), broken.size(), nullptr);
    EXPECT_EQ(damaged.GetXMLSize(), broken.size());
    EXPECT_EQ(damaged.RecipientsBegin(), damaged.RecipientsEnd());
    EXPECT_EQ(damaged.AttachmentsEnd(), damaged.AttachmentsBegin());
    std::string text;
    EXPECT_FALSE(damaged.GetPlainBody(text));
    EXPECT_FALSE(damaged.HasHTMLBody());
    // A recipient made on a null node can be constructed, but asking it for a tag name throws,
    // unlike the message, which answers an unknown tag with a null pointer.
    OLMRecipient recipient(pugi::xml_node(), 1);
    EXPECT_THROW(recipient.GetTagName(0x0037001F), std::runtime_error);
}

// One contact carries the odd cases of every list and field kind, so each expectation below rests
// on particular elements of this XML.
TEST(OLMContactTest, AddressesFieldsPhonesAndPicture)
{
    const auto parsed = Parse(
        "<contacts><contact><OPFContactCopyDisplayName>Ann</OPFContactCopyDisplayName>"
        "<OPFContactCopyEmailAddressList><e OPFContactEmailAddressAddress=\"a@x\" OPFContactEmailAddressType=\"5\"/>"
        "<e OPFContactEmailAddressAddress=\"b@x\" OPFContactEmailAddressType=\"3\" OPFContactEmailAddressIsDefault=\"true\"/>"
        "<e OPFContactEmailAddressType=\"1\"/><e OPFContactEmailAddressIsDefault=\"Y\" OPFContactEmailAddressAddress=\"c@x\"/>"
        "<e OPFContactEmailAddressAddress=\"d@x\" OPFContactEmailAddressIsDefault=\"0\" OPFContactEmailAddressType=\"1\"/>"
        "</OPFContactCopyEmailAddressList>"
        "<OPFContactCopyIMAddressList><e OPFContactEmailAddressAddress=\"im\" OPFContactEmailAddressType=\"0\"/>"
        "</OPFContactCopyIMAddressList>"
        "<OPFContactCopyCustom4Data>four</OPFContactCopyCustom4Data><OPFContactCustomData5>five</OPFContactCustomData5>"
        "<OPFContactCopyCustom5Data>no</OPFContactCopyCustom5Data><OPFContactCopyBloodType></OPFContactCopyBloodType>"
        "<OPFContactCopyCustomPhone1>1</OPFContactCopyCustomPhone1><OPFContactCopyCustomPhone2>2</OPFContactCopyCustomPhone2>"
        "<OPFContactCopyCustomPhone4>4</OPFContactCopyCustomPhone4>"
        "<OPFContactAddPicture>" + std::string(73, 'A') + "</OPFContactAddPicture>"
        "<OPFContactCopyChildren><string>x</string><string/></OPFContactCopyChildren>"
        "</contact></contacts>",
        "contacts", "contact");
    OLMContact contact(parsed.first, parsed.document);
    std::vector<std::string> addresses;
    for (auto it = contact.EmailAddressesBegin(); it != contact.EmailAddressesEnd(); ++it)
        addresses.push_back(std::string(it->address) + ":" + std::to_string(it->kind) + (it->isDefault ? "*" : ""));
    // The instant messaging address comes first although its list stands second. Address types are
    // mapped to kinds: 5 gives 3, 3 gives 2, 1 stays 1, and an absent type gives 0. The entry
    // without an address is dropped, and the star shows that "true" and "Y" mark a default while
    // "0" does not.
    EXPECT_EQ(addresses, (std::vector<std::string> {"im:0", "a@x:3", "b@x:2*", "c@x:0*", "d@x:1"}));
    // An element that is present but empty keeps its entry, as Blood Type shows. Custom field 5 is
    // read from OPFContactCustomData5, a different name pattern from that of field 4; the text
    // "no" sits under the pattern of field 4 and must not appear.
    const auto fields = contact.GetExtraFieldsText();
    EXPECT_EQ(fields, (std::map<std::string, std::string> {{"Blood Type", ""}, {"Custom 4", "four"},
                                                           {"Custom 5", "five"}}));
    // The phones are read as a run from 1 upwards that ends at the first number without an
    // element: 3 is absent, so 4 is not reached.
    EXPECT_EQ(contact.GetCustomPhones(), (std::vector<std::string> {"1", "2"}));
    // Phones count from 1 by their names' plain numbers, the first element of a name each.
    const auto phones = Parse(
        "<contacts><contact><OPFContactCopyCustomPhone2>2</OPFContactCopyCustomPhone2>"
        "<OPFContactCopyCustomPhone1>1</OPFContactCopyCustomPhone1><OPFContactCopyCustomPhone1>x</OPFContactCopyCustomPhone1>"
        "<OPFContactCopyCustomPhone03>3</OPFContactCopyCustomPhone03><OPFContactCopyCustomPhone4>4</OPFContactCopyCustomPhone4>"
        "</contact></contacts>",
        "contacts", "contact");
    OLMContact numbered(phones.first, phones.document);
    // The document order 2, 1 does not matter, and the second element for phone 1 is ignored. "03"
    // is not the plain number 3, so the run again ends after 2.
    EXPECT_EQ(numbered.GetCustomPhones(), (std::vector<std::string> {"1", "2"}));
    // An empty child name stays as an empty entry, in contrast to the empty category names of a
    // message, which are dropped.
    EXPECT_EQ(contact.GetChildren(), (std::vector<std::string> {"x", ""}));
    std::ostringstream picture;
    EXPECT_TRUE(contact.WritePictureBase64(picture));
    // The 73 characters are broken after 72: the first line is full, then come a line end and a
    // space, the one character left over, and again a line end and a space. The trailing space is
    // part of what the method writes, so a caller has to go on from there.
    EXPECT_EQ(picture.str(), std::string(72, 'A') + "\r\n A\r\n ");
    EXPECT_EQ(std::string(contact.GetTagName(0x8045)), "OPFContactCopyBusinessStreetAddress");
}

// A container read field after field (it marks its children's names after a few reads and
// answers absent names without a scan) finds what a fresh container finds with one read, for
// present, absent, empty, repeated and prefix-sharing elements, in any order.
TEST(OLMContactTest, ManyReadsFindWhatOneReadFinds)
{
    // The contact holds a name that is a prefix of another (HomePhone and HomePhone2), a repeated
    // city, an empty title, and a processing instruction and a comment that contain field names
    // without being elements.
    const auto parsed = Parse(
        "<contacts><contact><OPFContactCopyDisplayName>Ann</OPFContactCopyDisplayName>"
        "<OPFContactCopyHomePhone>1</OPFContactCopyHomePhone><OPFContactCopyHomePhone2>2</OPFContactCopyHomePhone2>"
        "<OPFContactCopyBusinessCity>Leeds</OPFContactCopyBusinessCity>"
        "<OPFContactCopyBusinessCity>second</OPFContactCopyBusinessCity><OPFContactCopyTitle/>"
        "<?OPFContactCopyNickName pi?><!-- OPFContactCopyLastName -->"
        "<OPFContactCopyBusinessZip>LS1</OPFContactCopyBusinessZip></contact></contacts>",
        "contacts", "contact");
    const uint32_t tags[] = {0x3A09001F, 0x3A2F001F, 0x3A27001F, 0x8046, 0x3A45001F, 0x3A4F001F, 0x3A11001F,
                             0x3A2A001F, 0x8048, 0x3001001F, 0x3A06001F, 0x3A1C001F, 0x3A5D001F, 0x8045};
    // Forward, backward, and forward with the names marked before the first read.
    for (int pass = 0; pass < 3; ++pass) {
        // Each pass starts with a new object, so whatever the earlier pass made it remember about
        // its children does not help the next one.
        OLMContact many(parsed.first, parsed.document);
        if (pass == 2)
            many.PrepareForManyReads();
        for (size_t k = 0; k < std::size(tags); ++k) {
            // Pass 1 walks the list from its end: with k at 0 it takes the last tag, 0x8045.
            const uint32_t tag = tags[pass != 1 ? k : std::size(tags) - 1 - k];
            // A new contact for every tag means that the expected value comes from an object's
            // very first read.
            OLMContact fresh(parsed.first, parsed.document);
            std::string expected, read;
            const bool present = fresh.GetString(tag, expected);
            EXPECT_EQ(many.GetString(tag, read), present) << std::hex << tag;
            EXPECT_EQ(read, expected) << std::hex << tag;
            // The raw pointer tells an absent element, which is null, from an empty one, which is
            // an empty string. RawTextOf below answers empty for both, so a caller that needs the
            // difference has to use this form.
            const char* raw = many.GetRawText(tag);
            EXPECT_EQ(raw != nullptr, present) << std::hex << tag;
            EXPECT_EQ(raw ? std::string(raw) : std::string(), expected) << std::hex << tag;
            // By number, as a converter reads: the same text.
            EXPECT_EQ(std::string(many.RawTextOf(OLMContact::ElementOfTag(tag))), expected) << std::hex << tag;
        }
        // A number that names no element answers empty, whether the children are filed or not.
        for (const int element : {-1, 64, 1000})
            EXPECT_TRUE(many.RawTextOf(element).empty()) << element;
    }
}

// The filing walk tries first the name that came next in the items filed before. Contacts filed
// one after another, each in an order that breaks what the ones before taught it (a name cut
// short, one longer by a byte, one byte changed, names the kind does not list, a name twice,
// reversed), read every field as a search of a container never filed finds it; again with two
// threads filing opposite orders at once.
TEST(OLMContactTest, FiledInAnyOrderAsBySearch)
{
    // Wraps a text in one element; names and texts are put in as they are, so they must need no
    // escaping.
    const auto field = [](const std::string& name, const std::string& text) {
        return "<" + name + ">" + text + "</" + name + ">";
    };
    const std::string name = field("OPFContactCopyDisplayName", "Ann"), home = field("OPFContactCopyHomePhone", "1"),
                      city = field("OPFContactCopyBusinessCity", "Leeds"),
                      last = field("OPFContactCopyLastName", "Lee");
    // The first two orders are equal, so the second contact confirms what the first one taught;
    // each of the next ones departs from it at a chosen place. The last order returns to the first
    // one, after the reversed order has taught something else.
    const std::vector<std::string> orders = {
        name + home + city + last,
        name + home + city + last,
        name + field("OPFContactCopyHomePhon", "cut") + city + last,
        name + field("OPFContactCopyHomePhone2", "2") + home + city + last,
        name + field("OPFContactCopyHomePhome", "changed") + city + last,
        name + field("Unlisted", "x") + home + field("OPFContactCopyBusinessCityX", "y") + city + last,
        name + field("OPFContactCopyDisplayName", "second") + home + home + last,
        last + city + home + name,
        name + home + city + last,
    };
    std::string list = "<contacts>";
    for (const std::string& order : orders)
        list += "<contact>" + order + "</contact>";
    const auto parsed = Parse(list + "</contacts>", "contacts", "contact");
    const uint32_t tags[] = {0x3A09001F, 0x3A2F001F, 0x3A27001F, 0x8046, 0x3A45001F, 0x3A4F001F, 0x3A11001F,
                             0x3A2A001F, 0x8048, 0x3001001F, 0x3A06001F, 0x3A1C001F, 0x3A5D001F, 0x8045};
    // Files every contact of the list and compares each field with a search. Reversing the order
    // of the contacts changes which one is filed before which, and so what the filing walk has
    // learned when it meets the next.
    const auto fileInTurn = [&](bool reversed, int rounds) {
        for (int round = 0; round < rounds; ++round) {
            std::vector<pugi::xml_node> items;
            for (pugi::xml_node item = parsed.first; item; item = item.next_sibling())
                items.push_back(item);
            if (reversed)
                std::reverse(items.begin(), items.end());
            for (const pugi::xml_node item : items) {
                OLMContact filed(item, parsed.document);
                filed.PrepareForManyReads();
                for (const uint32_t tag : tags) {
                    std::string expected;
                    // This contact is a temporary that reads one field and is dropped without
                    // being filed, so the expected value owes nothing to the names learned by
                    // filing.
                    OLMContact(item, parsed.document).GetString(tag, expected);
                    EXPECT_EQ(filed.RawTextOf(OLMContact::ElementOfTag(tag)), expected) << std::hex << tag;
                }
            }
        }
    };
    // The single-threaded round comes first, so a fault in the order handling alone shows up
    // before two threads are at work.
    fileInTurn(false, 1);
    std::thread other(fileInTurn, true, 20);
    fileInTurn(false, 20);
    // The other thread uses local variables of this test through the lambda's references, so it
    // has to end before they do; destroying a thread that is still joinable would also end the
    // program.
    other.join();
}

// The look-up of a kind's element names against a plain search of the list, by length and as the
// filing walk looks up a zero-ended name, and the search of an item's children for a listed name
// against pugi's: names of every length around a word and around 32 bytes, look-alikes that
// differ in one byte anywhere, the same ending on a name longer by a multiple of 256, a name
// listed twice (its first number) and names not listed.
TEST(OLMElementNamesTest, FindsWhatASearchOfTheListFinds)
{
    // Lengths run from 1 to 20 and then 27 and 34. From 3 on, two letters are added, so the names
    // are 1, 2, 5 to 22, 29 and 36 bytes long, and many differ from their neighbours in length
    // alone.
    std::vector<std::string> listed;
    for (size_t length = 1; length <= 40; length += (length < 20 ? 1 : 7))
        listed.push_back(std::string(length, 'a') + (length > 2 ? "Zy" : ""));
    // About the 32 bytes a name is compared by at once.
    for (size_t length : {30, 31, 32, 33})
        listed.push_back(std::string(length - 2, 'b') + "Zy");
    // Listed twice on purpose. The 26 names before it have the numbers 0 to 25, so a look-up has
    // to answer 26 and not 27.
    listed.push_back("OPFContactCopyBusinessCity");
    listed.push_back("OPFContactCopyBusinessCity");
    listed.push_back("OPFContactCopyHomeCity");
    // The pointers are collected only after the list is complete, since a later push_back could
    // move the strings and leave the pointers dangling. The list must stay unchanged as long as
    // names is used.
    std::vector<const char*> pointers;
    for (const std::string& name : listed)
        pointers.push_back(name.c_str());
    const OLMElementNames names(pointers.data(), static_cast<int>(pointers.size()));
    // The reference answer: a walk from the front, so a repeated name gives its lowest number and
    // an unknown one gives -1.
    const auto search = [&](const std::string& name) {
        for (size_t k = 0; k < listed.size(); ++k)
            if (listed[k] == name)
                return static_cast<int>(k);
        return -1;
    };
    // The last probe is 256 + 22 = 278 bytes long. A length kept in one byte would be 22, the
    // length of OPFContactCopyHomeCity, and the endings agree as well, so only a comparison of the
    // full length tells them apart.
    std::vector<std::string> probes = {"", "OPFContactCopyBusinessCit", "OPFContactCopyBusinessCityX",
                                       std::string(256, 'Q') + "OPFContactCopyHomeCity"};
    for (const std::string& name : listed) {
        probes.push_back(name);
        for (size_t at = 0; at < name.size(); ++at) {
            std::string changed = name;
            // Flips the bit that separates upper from lower case in ASCII. All listed names
            // consist of letters, so each changed name is again made of letters and can serve as
            // an element name further down.
            changed[at] ^= 0x20;
            probes.push_back(changed);
        }
    }
    // The probes also one after another in one text, so that a look-up that reads past a
    // probe's end reads the next probe rather than what the program does not hold.
    std::string pool;
    // Offsets are kept instead of pointers because the pool moves in memory while it grows.
    std::vector<size_t> starts;
    for (const std::string& probe : probes) {
        starts.push_back(pool.size());
        pool += probe;
        pool += '\0';
    }
    // Gives the last probe something to be followed by as well.
    pool += std::string(64, 'P');
    for (size_t k = 0; k < probes.size(); ++k) {
        const std::string& probe = probes[k];
        EXPECT_EQ(names.Find(probe.c_str(), probe.size()), search(probe)) << probe;
        size_t length = 0;
        // This form gets no length: it finds the zero byte itself and hands the length back,
        // whether the name is listed or not.
        EXPECT_EQ(names.FindEnded(pool.c_str() + starts[k], length), search(probe)) << probe;
        EXPECT_EQ(length, probe.size()) << probe;
    }
    // The first child of each listed name, as pugi's search by name finds it, among children
    // that are every probe (a look-alike of each name before it), and again with texts, a
    // processing instruction of a listed name and names listed twice among them.
    std::string children;
    // The empty probe cannot be an element name, and the 278-byte one is left out by the limit of
    // 100. The attribute records how long the text was before this child, so that children with
    // equal names still differ.
    for (const std::string& probe : probes)
        if (!probe.empty() && probe.size() < 100)
            children += "<" + probe + " n=\"" + std::to_string(children.size()) + "\"/>";
    // The second document puts a text and a processing instruction named aaaZy before the elements
    // and repeats the element aaaZy after them, so the search has to pass over nodes that are not
    // elements and still stop at the first match.
    for (const std::string& xml : {"<item>" + children + "</item>",
                                   "<item>text<?aaaZy pi?>" + children + "<aaaZy n=\"again\"/>tail</item>"}) {
        pugi::xml_document document;
        ASSERT_TRUE(LoadOLMDocument(document, xml.data(), xml.size()));
        const pugi::xml_node item = document.child("item");
        // Nodes compare equal in pugixml only when they are the same node, so finding a later
        // child of the same name would fail here. For the name listed twice, both numbers have to
        // lead to the same child.
        for (size_t k = 0; k < listed.size(); ++k)
            EXPECT_EQ(names.FindChild(item, static_cast<int>(k)), item.child(listed[k].c_str())) << listed[k];
    }
    EXPECT_EQ(names.FindChild(pugi::xml_node(), 0), pugi::xml_node());
    // A listed name's digest is the one its bytes give; names that differ anywhere differ in it.
    std::map<uint64_t, std::string> digests;
    // Covers every listed number, the repeated name included, whose two numbers have to give the
    // same digest.
    for (size_t k = 0; k < listed.size(); ++k)
        EXPECT_EQ(names.Digest(static_cast<int>(k)), OLMElementNameDigest(listed[k].data(), listed[k].size()));
    for (const std::string& probe : probes) {
        // The map keeps the first probe seen for a digest. A digest met again is accepted only for
        // the same text, which happens because the repeated name is among the probes twice; two
        // different texts with one digest fail.
        const auto [at, isNew] = digests.emplace(OLMElementNameDigest(probe.data(), probe.size()), probe);
        EXPECT_TRUE(isNew || at->second == probe) << probe << " and " << at->second;
    }
}

// Items of both kinds filed and let go in turns, on this thread and another, held at once or one
// after another: each reads its own fields and none of the one filed before it.
TEST(OLMContactTest, FiledItemsInTurnsReadOnlyTheirOwnFields)
{
    // The two contacts have no field in common: the first has a display name and a city, the
    // second only a last name. A value carried over from one to the other is therefore visible at
    // once.
    const auto contacts = Parse("<contacts><contact><OPFContactCopyDisplayName>Ann</OPFContactCopyDisplayName>"
                                "<OPFContactCopyHomeCity>York</OPFContactCopyHomeCity></contact>"
                                "<contact><OPFContactCopyLastName>Lee</OPFContactCopyLastName></contact></contacts>",
                                "contacts", "contact");
    const auto events = Parse("<appointments><appointment><OPFCalendarEventCopySummary>Meet"
                              "</OPFCalendarEventCopySummary></appointment></appointments>",
                              "appointments", "appointment");
    const auto readAll = [&] {
        for (int round = 0; round < 3; ++round) {
            // The contact called ann stays alive to the end of the round, so the event and the
            // second contact are filed while it still holds its own filing.
            OLMContact ann(contacts.first, contacts.document);
            ann.PrepareForManyReads();
            EXPECT_EQ(ann.GetRawTextView(0x3001001F), "Ann");
            EXPECT_EQ(ann.GetRawTextView(0x3A59001F), "York");
            {
                // The inner block lets the event go before the next contact is filed, so an item
                // of the other kind has just been released at that point.
                OLMAppointment meeting(events.first, events.document);
                meeting.PrepareForManyReads();
                EXPECT_EQ(meeting.GetRawTextView(0x0037001F), "Meet");
            }
            OLMContact lee(contacts.first.next_sibling(), contacts.document);
            lee.PrepareForManyReads();
            EXPECT_EQ(lee.GetRawTextView(0x3A11001F), "Lee");
            // These two fields exist only in the first contact. Null here shows that nothing filed
            // for it is found through the second.
            EXPECT_EQ(lee.GetRawText(0x3001001F), nullptr);
            EXPECT_EQ(lee.GetRawText(0x3A59001F), nullptr);
        }
    };
    readAll();
    // The same rounds on a new thread, joined at once, so the two runs do not overlap and only the
    // change of thread is tested.
    std::thread(readAll).join();
    // Filed on another thread, let go on this one.
    auto filed = std::make_unique<OLMContact>(contacts.first, contacts.document);
    // Waiting for the thread makes its filing complete and visible before this thread reads from
    // the same contact.
    std::thread([&] { filed->PrepareForManyReads(); }).join();
    EXPECT_EQ(filed->GetRawTextView(0x3A59001F), "York");
    // Released on a thread other than the one that filed it; the rounds that follow check that
    // filing here still works after that.
    filed.reset();
    readAll();
}

// An event's getters by element number read what those by tag read: numbers, flags and times
// that read, that do not, and fields the event lacks, before its children are filed and after.
TEST(OLMAppointmentTest, ReadsByNumberAsByTag)
{
    // Holds a good number (900), an unreadable one (x1), the flags 1, 0 and the non-numeric "yes",
    // a good time, and an end on 30 February, a day that does not exist.
    const auto parsed = Parse("<appointments><appointment>"
                              "<OPFCalendarEventCopyReminderDelta>900</OPFCalendarEventCopyReminderDelta>"
                              "<OPFCalendarEventCopyFreeBusyStatus>x1</OPFCalendarEventCopyFreeBusyStatus>"
                              "<OPFCalendarEventGetHasReminder>1</OPFCalendarEventGetHasReminder>"
                              "<OPFCalendarEventGetIsPrivate>0</OPFCalendarEventGetIsPrivate>"
                              "<OPFCalendarEventIsRecurring>yes</OPFCalendarEventIsRecurring>"
                              "<OPFCalendarEventCopyStartTime>2021-03-10T09:00:00Z</OPFCalendarEventCopyStartTime>"
                              "<OPFCalendarEventCopyEndTime>2021-02-30T10:00:00Z</OPFCalendarEventCopyEndTime>"
                              "</appointment></appointments>",
                              "appointments", "appointment");
    // Every tag goes through all three typed getters, so a time is also asked for as a number and
    // a number as a time. The two ways of reading have to agree on those mismatches too.
    const uint32_t tags[] = {0x8501, 0x8205, 0x8503, 0x8506, 0x8223, 0x8215, 0x820D, 0x820E, 0x30080040, 0x0037001F};
    for (const bool filed : {false, true}) {
        OLMAppointment byTag(parsed.first, parsed.document), byNumber(parsed.first, parsed.document);
        if (filed) {
            byTag.PrepareForManyReads();
            byNumber.PrepareForManyReads();
        }
        for (const uint32_t tag : tags) {
            const int element = OLMAppointment::ElementOfTag(tag);
            // Both sides start from the same values, so the comparison after the calls also covers
            // failed reads: if one way changed its output on failure and the other did not, they
            // would differ.
            int32_t longByTag = -7, longByNumber = -7;
            bool flagByTag = false, flagByNumber = false;
            int64_t timeByTag = -7, timeByNumber = -7;
            EXPECT_EQ(byNumber.GetLongOf(element, longByNumber), byTag.GetLong(tag, longByTag)) << std::hex << tag;
            EXPECT_EQ(byNumber.GetBoolOf(element, flagByNumber), byTag.GetBool(tag, flagByTag)) << std::hex << tag;
            EXPECT_EQ(byNumber.GetTimeOf(element, timeByNumber), byTag.GetTime(tag, timeByTag)) << std::hex << tag;
            EXPECT_EQ(longByNumber, longByTag) << std::hex << tag;
            EXPECT_EQ(flagByNumber, flagByTag) << std::hex << tag;
            EXPECT_EQ(timeByNumber, timeByTag) << std::hex << tag;
        }
        int32_t delta = 0;
        EXPECT_TRUE(byNumber.GetLongOf(OLMAppointment::ElementOfTag(0x8501), delta));
        EXPECT_EQ(delta, 900);
        // An element number of -1 is answered with false.
        EXPECT_FALSE(byNumber.GetLongOf(-1, delta));
    }
}

// Checks that names alike in length and ending are told apart, that the first of two equal
// elements wins, and that absent names stay absent over repeated reads.
TEST(OLMContactTest, ManyChildrenWithLookAlikeNames)
{
    // Sixty children whose names match the city's in length and ending, then the city twice.
    std::string items;
    for (int i = 0; i < 60; ++i) {
        // Q and two digits take the place of OPF, so each name has the 26 bytes of
        // OPFContactCopyBusinessCity and differs only in its first three. With the terminator that
        // fits into the 32 bytes.
        char name[32];
        std::snprintf(name, sizeof name, "Q%02dContactCopyBusinessCity", i);
        items += std::string("<") + name + ">" + std::to_string(i) + "</" + name + ">";
    }
    const auto parsed = Parse("<contacts><contact>" + items +
                                  "<OPFContactCopyBusinessCity>Leeds</OPFContactCopyBusinessCity>"
                                  "<OPFContactCopyBusinessCity>second</OPFContactCopyBusinessCity></contact></contacts>",
                              "contacts", "contact");
    OLMContact contact(parsed.first, parsed.document);
    contact.PrepareForManyReads();
    // Eight rounds on one object ask for a present and two absent names in turn, so an answer that
    // changed with the number of earlier reads would show.
    for (int read = 0; read < 8; ++read) {
        std::string city;
        EXPECT_TRUE(contact.GetString(0x8046, city));
        EXPECT_EQ(city, "Leeds");
        EXPECT_EQ(contact.GetRawText(0x3A59001F), nullptr);
        EXPECT_EQ(contact.GetRawText(0x8047), nullptr);
    }
}

TEST(OLMAppointmentTest, ZoneAttendeesAndRecurrenceMinutes)
{
    // Sets the machine's zone for the whole process, and it stays set for the tests that run later
    // in it.
    setenv("TZ", "UTC", 1);
    struct Case {
        const char* what;
        std::string zones;
        std::string expectedZone;
    };
    // Without a zone of its own an event is read in UTC, never in the machine's zone, so that its
    // conversions do not depend on the machine.
    const std::string defaultName = "UTC";
    // The third case is the subtle one: an event zone element that is present but empty still
    // counts as given, so the start zone is not consulted and the result is the default. Only when
    // the event zone element is absent does the start zone take its place.
    const Case cases[] = {
        {"display name", "<OPFCalendarEventCopyTimeZone>(UTC+01:00) Amsterdam, Berlin, Bern, Rome, Stockholm, Vienna"
                         "</OPFCalendarEventCopyTimeZone>", "Europe/Berlin"},
        {"start zone when the event zone is missing", "<OPFCalendarEventCopyStartTimeZone>(UTC-05:00) Eastern Time "
                                                      "(US &amp; Canada)</OPFCalendarEventCopyStartTimeZone>",
         "America/New_York"},
        {"empty event zone does not fall back", "<OPFCalendarEventCopyTimeZone/><OPFCalendarEventCopyStartTimeZone>"
                                                "(UTC-05:00) Eastern Time (US &amp; Canada)"
                                                "</OPFCalendarEventCopyStartTimeZone>", defaultName},
        {"unknown name", "<OPFCalendarEventCopyTimeZone>Nowhere</OPFCalendarEventCopyTimeZone>", defaultName},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto parsed = Parse("<appointments><appointment>" + c.zones +
                                      "<OPFCalendarEventCopyStartTime>2021-07-01T08:30:00</OPFCalendarEventCopyStartTime>"
                                      "<OPFCalendarEventCopyEndTime>2021-07-01T09:45:00</OPFCalendarEventCopyEndTime>"
                                      "</appointment></appointments>",
                                  "appointments", "appointment");
        OLMAppointment appointment(parsed.first, parsed.document);
        icu::UnicodeString id;
        appointment.GetTimeZone()->getID(id);
        std::string name;
        id.toUTF8String(name);
        EXPECT_EQ(name, c.expectedZone);
        if (c.expectedZone == "Europe/Berlin") {
            int start = 0;
            int end = 0;
            // The times carry no offset and are taken as UTC, then moved into the event's zone.
            // Berlin is two hours ahead in July, so 08:30 becomes 10:30, which is 630 minutes
            // after midnight, and 09:45 becomes 11:45, which is 705.
            ASSERT_TRUE(appointment.GetRecurrenceMinutes(start, end));
            EXPECT_EQ(start, 10 * 60 + 30);
            EXPECT_EQ(end, 11 * 60 + 45);
        }
    }
    const auto parsed = Parse("<appointments><appointment><OPFCalendarEventCopyStartTime>2021-07-01T08:30:00"
                              "</OPFCalendarEventCopyStartTime><OPFCalendarEventCopyAttendeeList>"
                              "<appointmentAttendee OPFCalendarAttendeeAddress=\"a@x\" OPFCalendarAttendeeType=\"2\"/>"
                              "<appointmentAttendee OPFCalendarAttendeeName=\"no address\"/>"
                              "<other OPFCalendarAttendeeAddress=\"skipped@x\"/>"
                              "<appointmentAttendee OPFCalendarAttendeeAddress=\"b@x\" "
                              "OPFCalendarAttendeeResponseRequested=\"1\"/>"
                              "</OPFCalendarEventCopyAttendeeList></appointment></appointments>",
                              "appointments", "appointment");
    OLMAppointment appointment(parsed.first, parsed.document);
    int start = 0;
    int end = 0;
    // This event has a start but no end, and without both the call reports failure.
    EXPECT_FALSE(appointment.GetRecurrenceMinutes(start, end));
    std::vector<std::string> attendees;
    for (auto it = appointment.AttendeesBegin(); it != appointment.AttendeesEnd(); ++it)
        attendees.push_back(it->address + ":" + std::to_string(it->type) + ":" + std::to_string(it->role) +
                            (it->responseRequested ? "!" : ""));
    // An attendee without an address is left out, and so is a child element with another name even
    // though it has one. Type 2 is given the role 1; an absent type reads as 0 and gives the role
    // 0. The mark at the end shows that a response is requested.
    EXPECT_EQ(attendees, (std::vector<std::string> {"a@x:2:1", "b@x:0:0!"}));
    EXPECT_EQ(std::string(appointment.GetTagName(0x8234)), "OPFCalendarEventCopyTimeZone");
}

// The copy helpers against recording PST and MAPI targets.
TEST(OLMCopyHelpersTest, WriteWhatIsPresent)
{
    // Sets up one field of each situation the helpers tell apart: a text, a number, a time, and a
    // thread topic that is present but empty.
    auto message = Message("<OPFMessageCopySubject>S</OPFMessageCopySubject><OPFMessageGetPriority>2"
                           "</OPFMessageGetPriority><OPFMessageCopyThreadTopic></OPFMessageCopyThreadTopic>"
                           "<OPFMessageCopySentTime>2021-03-04T05:06:07</OPFMessageCopySentTime>");
    RecordingPST pst;
    EXPECT_TRUE(message->CopyStringToPST(pst, 0x0037001F));
    EXPECT_FALSE(message->CopyStringToPST(pst, 0x0070001F));  // present but empty
    EXPECT_TRUE(message->CopyLongToPST(pst, 0x00170003));
    EXPECT_FALSE(message->CopyLongToPST(pst, 0x12340003));
    // The tag 0x12340003 has no element. The plain helper above writes nothing for it and answers
    // false, while this one writes the default and answers true.
    EXPECT_TRUE(message->CopyLongToPSTOrDefault(pst, 0x12340003, 7));
    EXPECT_TRUE(message->CopyBoolToPST(pst, 0x12340003, true));
    EXPECT_TRUE(message->CopyTimeToPST(pst, 0x00390040));
    EXPECT_FALSE(message->CopyNamedTimeToPST(pst, 0x8101, OLMPropertySet {}));
    // Eight calls leave five lines: the three that answered false left no trace, not even an empty
    // value. The time is written as seconds since 1970.
    EXPECT_EQ(pst.writes, (std::vector<std::string> {"0037001F=S", "00170003=2", "12340003=7", "12340003=true",
                                                      "00390040=1614834367"}));
    RecordingMAPI mapi;
    EXPECT_FALSE(message->CopyStringToMAPI(mapi, 0x0070001F));
    EXPECT_TRUE(message->CopyTimeToMAPI(mapi, 0x00390040));
    EXPECT_TRUE(message->CopyLongToMAPI(mapi, 0x12340003, 9));
    EXPECT_TRUE(message->CopyShortToMAPI(mapi, 0x00170003));
    EXPECT_FALSE(message->CopyNamedLongToMAPI(mapi, 0x8102, OLMPropertySet {}));
    // The lookup is counted although the named copy answered false and added no value, so the name
    // is resolved even when the message lacks the field.
    EXPECT_EQ(mapi.lookups, 1);
    ASSERT_EQ(mapi.values.size(), 3u);
    // A FILETIME counts steps of 100 nanoseconds from 1601, and 11644473600 seconds lie between
    // 1601 and 1970. The sum is 13259307967 seconds, and times ten million that gives
    // 132593079670000000.
    EXPECT_EQ(mapi.values[0].fileTime, (1614834367ull + 11644473600ull) * 10000000ull);
    EXPECT_EQ(mapi.values[1].longValue, 9);
    EXPECT_EQ(mapi.values[2].shortValue, 2);

    const auto parsed = Parse("<contacts><contact><OPFContactCopyBusinessCity>Bern</OPFContactCopyBusinessCity>"
                              "</contact></contacts>", "contacts", "contact");
    OLMContact contact(parsed.first, parsed.document);
    RecordingPST named;
    EXPECT_TRUE(contact.CopyNamedStringToPST(named, 0x8046, OLMPropertySet {}));
    // The helper puts the id it got from the target into the high word and the Unicode string type
    // 001F into the low one, which gives 8046001F.
    EXPECT_EQ(named.writes, (std::vector<std::string> {"8046001F=Bern"}));
}

// The assets: names worked out at construction, conversions through the hooks, and nothing
// written when a conversion fails.
TEST(OLMAssetsTest, NamesAndConversions)
{
    setenv("TZ", "UTC", 1);
    // A message without the original source text: sender and subject come from the XML, and the
    // date stays blank in the display name. The source path is then the bare subject, without a
    // date before it.
    auto xmlOnly = std::make_shared<OLMEmailAsset>(Message("<OPFMessageCopySubject>Hello</OPFMessageCopySubject>"
                                                           "<OPFMessageCopyFromAddresses><emailAddress "
                                                           "OPFContactEmailAddressAddress=\"f@x\"/>"
                                                           "</OPFMessageCopyFromAddresses>"),
                                                   nullptr);
    EXPECT_EQ(xmlOnly->GetDisplayName(), u"From : f@x\r\nDate : \r\nSubject : Hello");
    EXPECT_EQ(xmlOnly->GetSourcePath(), u"Hello");
    // The message holds no sent time, yet the answer lies after September 2020, so a caller cannot
    // take this value as proof that the message was dated.
    EXPECT_GT(xmlOnly->GetSentDate(), 1600000000);
    EXPECT_EQ(xmlOnly->GetAssetId(), "");

    // Here the message also carries its source text with headers of its own, and its subject
    // differs from the one in the XML, so each expectation shows which of the two a getter uses.
    auto withSource = std::make_shared<OLMEmailAsset>(
        Message("<OPFMessageCopySubject>xml subject</OPFMessageCopySubject><OPFMessageCopySource>From: A &lt;a@x&gt;"
                "\nSubject: from source\nMessage-ID: &lt;id@x&gt;\nDate: Thu, 04 Mar 2021 05:06:07 +0000\n\nbody"
                "</OPFMessageCopySource>"),
        nullptr);
    EXPECT_EQ(withSource->GetDate(), 1614834367);
    EXPECT_EQ(withSource->GetAssetId(), "id@x");
    // The subject getter keeps the XML text, while the display name and the source path take the
    // subject from the headers. The id is the Message-ID without its angle brackets, and the time
    // in the path is written with hyphens instead of colons.
    EXPECT_EQ(withSource->GetSubject(), u"xml subject");
    EXPECT_NE(withSource->GetDisplayName().find(u"Subject : from source"), std::u16string::npos);
    EXPECT_EQ(withSource->GetSourcePath(), u"2021-03-04 05-06-07 from source");
    EXPECT_EQ(withSource->GetMboxFromLine(), "From - Thu Mar 04 05:06:07 2021\n");

    // Without converters every conversion answers 2 and writes nothing.
    GetOLMConversionHooks() = OLMConversionHooks();
    std::ostringstream out;
    EXPECT_EQ(withSource->ConvertToMBOX(out, nullptr, nullptr), 2);
    EXPECT_EQ(out.str(), "");
    // A converter that fails leaves the mbox untouched; one that succeeds gets the "From - " line.
    int answer = 3;
    GetOLMConversionHooks().messageToRFC = [&](std::ostream& text, OLMEmailMessage&, const std::shared_ptr<OLMFileProxy>&,
                                               bool, bool lineFeedsOnly, int32_t seed, CancelPtr, LoggerPtr) {
        text << "converted " << (lineFeedsOnly ? "lf " : "crlf ") << seed;
        return answer;
    };
    // The converter answers 3, but the asset reports 2, the same answer as when no converter is
    // installed.
    EXPECT_EQ(withSource->ConvertToMBOX(out, nullptr, nullptr), 2);
    EXPECT_EQ(out.str(), "");
    answer = 0;
    EXPECT_EQ(withSource->ConvertToMBOX(out, nullptr, nullptr), 0);
    // The message date is passed on as the seed, and line feeds alone are asked for. The converter
    // writes no line end, so both at the end come from the asset: one closes the text and one
    // leaves the blank line that separates messages in an mbox.
    EXPECT_EQ(out.str(), "From - Thu Mar 04 05:06:07 2021\nconverted lf 1614834367\n\n");
    auto eml = std::make_shared<DVStringData>(std::make_shared<std::string>());
    EXPECT_EQ(withSource->ConvertToEML(eml, nullptr, nullptr), 0);
    GetOLMConversionHooks() = OLMConversionHooks();

    const auto contacts = Parse("<contacts><contact/></contacts>", "contacts", "contact");
    OLMContactAsset contact(std::make_shared<OLMContact>(contacts.first, contacts.document), nullptr);
    // With an empty contact the labels still appear, followed by nothing, so the name never
    // depends on a field being there.
    EXPECT_EQ(contact.GetDisplayName(), u"\r\nContact\r\nName : ");
    EXPECT_EQ(contact.GetSize(), 0u);
    EXPECT_EQ(contact.ConvertToVCF(out, 2, nullptr, nullptr), 2);
    const auto events = Parse("<appointments><appointment><OPFCalendarEventCopySummary>S</OPFCalendarEventCopySummary>"
                              "</appointment></appointments>", "appointments", "appointment");
    OLMCalendarAsset event(std::make_shared<OLMAppointment>(events.first, events.document), nullptr);
    EXPECT_EQ(event.GetDisplayName(), u"Calendar Event\r\nSubject : S\r\nStart Date : ");
    EXPECT_EQ(event.ConvertToICS(out, 0, false, nullptr, nullptr), 2);
}

// Date-times of the item XML: offsets and "Z" are applied, a fraction is dropped, a date alone
// is its midnight; an empty or damaged text is no date at all rather than 1969 or 1970.
TEST(OLMItemModel, TimesReadOnlyWhatTheyHold)
{
    // The refused texts include characters next to the digits in ASCII, such as the slash and the
    // colon, which a loose digit test would let through. A second of 60 is read as 59: 05:06:07 is
    // 1614834367, and 52 seconds later is 1614834419; a second of 61 is refused. An offset is
    // subtracted, so 03:36:07 at -0130 is 05:06:07 in UTC. February 29 passes in 2000 and 2020 but
    // not in 1900 or 2021.
    struct Case {
        const char* text;
        bool read;
        int64_t seconds;
    } cases[] = {
        {"2021-03-04T05:06:07", true, 1614834367},
        {"2021-03-04T05:06:07Z", true, 1614834367},
        {"2021-03-04T05:06:07.250Z", true, 1614834367},
        {"2021-03-04T06:06:07+01:00", true, 1614834367},
        {"2021-03-04T03:36:07-0130", true, 1614834367},
        {" 2021-03-04T05:06:07 ", true, 1614834367},
        {"2021-03-04", true, 1614816000},
        {"2020-02-29T00:00:00", true, 1582934400},
        {"", false, 0},
        {"garbage", false, 0},
        {"2021-13-04T05:06:07", false, 0},
        {"2021-02-29T05:06:07", false, 0},
        {"2021-03-04T25:06:07", false, 0},
        {"2021-03-04T05:06:07+01:00 trailing", false, 0},
        {"2021-03-04T05", false, 0},
        {"2021-03-04T05:06:07z", true, 1614834367},
        {"2021-03-04T05:06:07Z ", true, 1614834367},
        {"2021-03-04T05:06:60Z", true, 1614834419},
        {"2000-02-29T00:00:00Z", true, 951782400},
        {"0000-01-01T00:00:00", true, -62167219200},
        {"1900-02-29T00:00:00", false, 0},
        {"2021-03-04T05:60:07", false, 0},
        {"2021-03-04T05:06:61", false, 0},
        {"2021-03-00T05:06:07", false, 0},
        {"2021-03-04T05:06:0", false, 0},
        {"2021-03-04T05:06:07ZZ", false, 0},
        {"2021-03-04X05:06:07", false, 0},
        {"2021-3-04T05:06:07", false, 0},
        {"2021-03-04T05:06:07+", false, 0},
        {"2021-03-04 05:06:07", true, 1614834367},
        {"2021-03-04T05:06:0:", false, 0},
        {"2021-0/-04T05:06:07", false, 0},
        {"2021-03-04T05:0?:07", false, 0},
        {"2021-03-04T05-06:07", false, 0},
        {"2021-03-04T05:06:07Zx", false, 0},
        {"9999-12-31T23:59:59Z", true, 253402300799},
    };
    for (const Case& c : cases) {
        const auto message = Message(std::string("<OPFMessageCopySentTime>") + c.text + "</OPFMessageCopySentTime>");
        // 77 is no expected result, so it shows that a failed read leaves the caller's variable as
        // it was.
        int64_t value = 77;
        EXPECT_EQ(message->GetTime(0x00390040, value), c.read) << c.text;
        EXPECT_EQ(value, c.read ? c.seconds : 77) << c.text;
    }
}

// Checks that a number is read only when the whole text is a number and fits the requested type;
// it is neither cut at the first odd character nor wrapped around.
TEST(XMLPropertyGetterTest, NumbersReadWholeAndInRangeOrNotAtAll)
{
    // An empty optional means that the read has to fail. 70000 fits 32 bits but not 16, so only
    // the short read fails. The flag is true for anything but 0 and reads the full 64-bit range:
    // 9223372036854775807 is still true, one more is refused. The word "true" is not a number and
    // gives no flag.
    struct Case {
        const char* text;
        std::optional<int16_t> asShort;
        std::optional<int32_t> asLong;
        std::optional<bool> asBool;
    } cases[] = {
        {"42", 42, 42, true},
        {" -7 ", -7, -7, true},
        {"+3", 3, 3, true},
        {"0", 0, 0, false},
        {"-1", -1, -1, true},
        {"32767", 32767, 32767, true},
        {"70000", std::nullopt, 70000, true},
        {"-32769", std::nullopt, -32769, true},
        {"2147483648", std::nullopt, std::nullopt, true},
        {"99999999999999999999", std::nullopt, std::nullopt, std::nullopt},
        {"007", 7, 7, true},
        {"999999999999999999", std::nullopt, std::nullopt, true},
        {"9223372036854775807", std::nullopt, std::nullopt, true},
        {"9223372036854775808", std::nullopt, std::nullopt, std::nullopt},
        {"", std::nullopt, std::nullopt, std::nullopt},
        {"abc", std::nullopt, std::nullopt, std::nullopt},
        {"42abc", std::nullopt, std::nullopt, std::nullopt},
        {"- 4", std::nullopt, std::nullopt, std::nullopt},
        {"0x10", std::nullopt, std::nullopt, std::nullopt},
        {"true", std::nullopt, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        const auto message = Message(std::string("<OPFMessageGetPriority>") + c.text + "</OPFMessageGetPriority>");
        // The starting values differ from what the table expects, and value_or falls back to them,
        // so one comparison covers both a value that was read and a variable that must stay
        // untouched. The flag starts as true, so only "0" changes it.
        int16_t s = 11;
        int32_t l = 12;
        bool b = true;
        EXPECT_EQ(message->GetShort(0x00170003, s), c.asShort.has_value()) << c.text;
        EXPECT_EQ(s, c.asShort.value_or(11)) << c.text;
        EXPECT_EQ(message->GetLong(0x00170003, l), c.asLong.has_value()) << c.text;
        EXPECT_EQ(l, c.asLong.value_or(12)) << c.text;
        EXPECT_EQ(message->GetBool(0x00170003, b), c.asBool.has_value()) << c.text;
        EXPECT_EQ(b, c.asBool.value_or(true)) << c.text;

        // An unreadable number is written nowhere; where the helper names a default, the default.
        RecordingPST pst;
        RecordingMAPI mapi;
        EXPECT_EQ(message->CopyLongToPST(pst, 0x00170003), c.asLong.has_value()) << c.text;
        // The last argument is the default, so this call succeeds for every text and always leaves
        // exactly one value: the number if it could be read as 32 bits, and otherwise 1.
        EXPECT_TRUE(message->CopyLongToMAPI(mapi, 0x00170003, 1));
        ASSERT_EQ(mapi.values.size(), 1u);
        EXPECT_EQ(mapi.values[0].longValue, c.asLong.value_or(1)) << c.text;
    }
}
