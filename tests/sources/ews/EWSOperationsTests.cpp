// The store's request bodies (golden texts, also read by Python's XML parser), the readers of
// their answers, the EWS date-time reader against Python's datetime and the MIME-content decoder
// against base64 -d.
#include <gtest/gtest.h>
#include <unicode/timezone.h>

#include <memory>

#include <cstdlib>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "ews/Exceptions.h"
#include "ews/xml/ElementSearch.h"
#include "sources/ews/EWSItemAssets.h"
#include "sources/ews/EWSItemReaders.h"
#include "sources/ews/EWSStoreOperations.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TempDir.h"

namespace {

using namespace ews;

std::string RunPython(const std::string& script, const std::vector<std::string>& arguments = {},
                      const std::vector<std::string>& environment = {})
{
    VelmoorTest::TempDir dir;
    const auto file = dir.WriteFile("script.py", script);
    std::vector<std::string> argv;
    if (!environment.empty()) {
        argv.push_back("/usr/bin/env");
        argv.insert(argv.end(), environment.begin(), environment.end());
    }
    argv.push_back("/usr/bin/python3");
    argv.push_back(file.string());
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    VelmoorTest::ChildProcess process(argv);
    std::string line, out;
    while (process.ReadLine(line))
        out += line + "\n";
    return out;
}

struct BodyCase {
    const char* name;
    std::function<std::string()> make;
    const char* expected;
};

const BodyCase kBodies[] = {
    {"GetItem of a message",
     [] {
         return get_item_body(item_id("AAMk<1>", ""), {base_shape::default_shape, body_type::best, {}, false, true, true});
     },
     "<m:GetItem><m:ItemShape><t:BaseShape>Default</t:BaseShape><t:BodyType>Best</t:BodyType><t:AdditionalProperties>"
     "</t:AdditionalProperties><t:FilterHtmlContent>false</t:FilterHtmlContent><t:IncludeMimeContent>true"
     "</t:IncludeMimeContent><t:ConvertHtmlCodePageToUTF8>true</t:ConvertHtmlCodePageToUTF8></m:ItemShape>"
     "<m:ItemIds><t:ItemId Id=\"AAMk&lt;1&gt;\"/></m:ItemIds></m:GetItem>"},
    {"GetItem of a contact with an extended property",
     [] {
         return get_item_body(item_id("C1", "K1"),
                              {base_shape::all_properties, body_type::plain_text,
                               {extended_field_uri("00020328-0000-0000-c000-000000000046", "14860", "String")}, false,
                               false, true});
     },
     "<m:GetItem><m:ItemShape><t:BaseShape>AllProperties</t:BaseShape><t:BodyType>Text</t:BodyType>"
     "<t:AdditionalProperties><t:ExtendedFieldURI PropertyId=\"14860\" "
     "PropertySetId=\"00020328-0000-0000-c000-000000000046\" PropertyType=\"String\"/></t:AdditionalProperties>"
     "<t:FilterHtmlContent>false</t:FilterHtmlContent><t:IncludeMimeContent>false</t:IncludeMimeContent>"
     "<t:ConvertHtmlCodePageToUTF8>true</t:ConvertHtmlCodePageToUTF8></m:ItemShape><m:ItemIds><t:ItemId Id=\"C1\" "
     "ChangeKey=\"K1\"/></m:ItemIds></m:GetItem>"},
    {"first SyncFolderItems: no SyncState, no Ignore",
     [] { return sync_folder_items_body(folder_id("F1"), "", {}, 512); },
     "<m:SyncFolderItems><m:ItemShape><t:BaseShape>IdOnly</t:BaseShape></m:ItemShape><m:SyncFolderId>"
     "<t:FolderId Id=\"F1\"/></m:SyncFolderId><m:MaxChangesReturned>512</m:MaxChangesReturned></m:SyncFolderItems>"},
    {"next SyncFolderItems with an escaped state and an ignored id",
     [] { return sync_folder_items_body(folder_id("F1", "CK"), "H4sI<&>", {item_id("I1", "")}, 10); },
     "<m:SyncFolderItems><m:ItemShape><t:BaseShape>IdOnly</t:BaseShape></m:ItemShape><m:SyncFolderId>"
     "<t:FolderId Id=\"F1\" ChangeKey=\"CK\"/></m:SyncFolderId><m:SyncState>H4sI&lt;&amp;&gt;</m:SyncState>"
     "<m:Ignore><t:ItemId Id=\"I1\"/></m:Ignore><m:MaxChangesReturned>10</m:MaxChangesReturned></m:SyncFolderItems>"},
    {"SyncFolderHierarchy of a distinguished folder",
     [] { return sync_folder_hierarchy_body(distinguished_folder_id(standard_folder::msg_folder_root), ""); },
     "<m:SyncFolderHierarchy><m:FolderShape><t:BaseShape>AllProperties</t:BaseShape><t:AdditionalProperties>"
     "<t:ExtendedFieldURI PropertyTag = \"4340\" PropertyType = \"Boolean\"/></t:AdditionalProperties>"
     "</m:FolderShape><m:SyncFolderId><t:DistinguishedFolderId Id=\"msgfolderroot\"/></m:SyncFolderId>"
     "</m:SyncFolderHierarchy>"},
    {"CreateFolder",
     [] {
         new_properties folder;
         folder.set_or_update("DisplayName", "R&D <new>");
         folder.set_or_update("FolderClass", "");
         return create_folder_body(folder, folder_id("P1"));
     },
     "<m:CreateFolder ><m:ParentFolderId><t:FolderId Id=\"P1\"/></m:ParentFolderId><m:Folders><t:Folder>"
     "<t:DisplayName>R&amp;D &lt;new&gt;</t:DisplayName><t:FolderClass></t:FolderClass></t:Folder></m:Folders>"
     "</m:CreateFolder>"},
    {"CreateItem SaveOnly with delivery time and flags after the content",
     [] {
         new_properties message;
         message.set_extended_property(extended_field_uri("00020328-0000-0000-c000-000000000046", "3590", "SystemTime"),
                                       {"2021-03-16T08:00:05Z"});
         message.set_or_update("MimeContent", "TWFu");
         message.set_extended_property(extended_field_uri("00020328-0000-0000-c000-000000000046", "3591", "Integer"),
                                       {"1"});
         return create_item_body(message, message_disposition::save_only, folder_id("F1"));
     },
     "<m:CreateItem MessageDisposition=\"SaveOnly\"><m:SavedItemFolderId><t:FolderId Id=\"F1\"/></m:SavedItemFolderId>"
     "<m:Items><t:Message><t:MimeContent>TWFu</t:MimeContent><t:ExtendedProperty><t:ExtendedFieldURI "
     "PropertyId=\"3590\" PropertySetId=\"00020328-0000-0000-c000-000000000046\" PropertyType=\"SystemTime\"/>"
     "<t:Value>2021-03-16T08:00:05Z</t:Value></t:ExtendedProperty><t:ExtendedProperty><t:ExtendedFieldURI "
     "PropertyId=\"3591\" PropertySetId=\"00020328-0000-0000-c000-000000000046\" PropertyType=\"Integer\"/>"
     "<t:Value>1</t:Value></t:ExtendedProperty></t:Message></m:Items></m:CreateItem>"},
    {"CreateItem without a folder",
     [] { return create_item_body(new_properties(), message_disposition::send_only, folder_id()); },
     "<m:CreateItem MessageDisposition=\"SendOnly\"><m:Items><t:Message></t:Message></m:Items></m:CreateItem>"},
    {"DeleteItem",
     [] {
         return delete_item_body(item_id("I\"1", ""), delete_type::hard_delete,
                                 affected_task_occurrences::all_occurrences, send_meeting_cancellations::send_to_none);
     },
     "<m:DeleteItem DeleteType=\"HardDelete\" SendMeetingCancellations=\"SendToNone\" "
     "AffectedTaskOccurrences=\"AllOccurrences\"><m:ItemIds><t:ItemId Id=\"I&quot;1\"/></m:ItemIds></m:DeleteItem>"},
};

TEST(EWSOperations, RequestBodiesAreExactAndWellFormed)
{
    VelmoorTest::TempDir dir;
    std::vector<std::string> files;
    for (const auto& c : kBodies) {
        SCOPED_TRACE(c.name);
        const std::string body = c.make();
        EXPECT_EQ(body, c.expected);
        // Wrapped in a root that declares both prefixes, as the envelope does.
        files.push_back(dir.WriteFile(std::to_string(files.size()) + ".xml",
                                      "<r xmlns:m=\"urn:m\" xmlns:t=\"urn:t\">" + body + "</r>")
                            .string());
    }
    const std::string out = RunPython("import sys, xml.etree.ElementTree as ET\n"
                                      "for f in sys.argv[1:]:\n"
                                      "    ET.parse(f)\n"
                                      "print(len(sys.argv) - 1)\n",
                                      files);
    EXPECT_EQ(out, std::to_string(files.size()) + "\n");
}

TEST(EWSOperations, BadEnumValuesAreRefusedBeforeAnythingIsSent)
{
    EXPECT_THROW(
        {
            try {
                delete_item_body(item_id("I", ""), static_cast<delete_type>(2), static_cast<affected_task_occurrences>(2),
                                 send_meeting_cancellations::send_to_none);
            } catch (const ews::exception& e) {
                EXPECT_STREQ(e.what(), "Bad enum value for affected_task_occurrences: 2");
                throw;
            }
        },
        ews::exception);
    EXPECT_THROW(create_folder_body(new_properties(), folder_id()), ews::assertion_error);
}

internal::http_response Response(const std::string& body)
{
    std::string text = "<?xml version=\"1.0\"?><s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><s:Body>"
                       "<m:R xmlns:m=\"http://schemas.microsoft.com/exchange/services/2006/messages\" "
                       "xmlns:t=\"http://schemas.microsoft.com/exchange/services/2006/types\">" +
                       body + "</m:R></s:Body></s:Envelope>";
    std::vector<char> bytes(text.begin(), text.end());
    bytes.push_back('\0');
    return internal::http_response(std::move(bytes), 200);
}

std::string SyncMessage(const char* cls, const char* state, const char* last, const char* changes)
{
    return std::string("<m:SyncFolderItemsResponseMessage ResponseClass=\"") + cls +
           "\"><m:ResponseCode>NoError</m:ResponseCode><m:SyncState>" + state +
           "</m:SyncState><m:IncludesLastItemInRange>" + last + "</m:IncludesLastItemInRange><m:Changes>" + changes +
           "</m:Changes></m:SyncFolderItemsResponseMessage>";
}

// The SyncFolderItems reader: flags, change kinds and the elements it requires.
struct SyncCase {
    const char* name;
    std::string body;
    const char* error;  // null: parses
    bool last;
    size_t created, updated, deleted, readFlags;
};

TEST(EWSOperations, TheSyncFolderItemsReaderFollowsTheResponseShape)
{
    const SyncCase cases[] = {
        {"all four kinds", SyncMessage("Success", "S1", "true",
                                       "<t:Create><t:Message><t:ItemId Id=\"a\" ChangeKey=\"k\"/></t:Message></t:Create>"
                                       "<t:Update><t:CalendarItem><t:ItemId Id=\"b\" ChangeKey=\"k\"/></t:CalendarItem></t:Update>"
                                       "<t:Delete><t:ItemId Id=\"c\" ChangeKey=\"k\"/></t:Delete>"
                                       "<t:ReadFlagChange><t:ItemId Id=\"d\" ChangeKey=\"k\"/><t:IsRead>true</t:IsRead>"
                                       "</t:ReadFlagChange><t:Other/>"),
         nullptr, true, 1, 1, 1, 1},
        {"True is not true", SyncMessage("Warning", "S1", "True", ""), nullptr, false, 0, 0, 0, 0},
        {"read flag without IsRead",
         SyncMessage("Success", "S1", "1", "<t:ReadFlagChange><t:ItemId Id=\"d\" ChangeKey=\"k\"/></t:ReadFlagChange>"),
         "Expected <IsRead> element", false, 0, 0, 0, 0},
        {"create without item", SyncMessage("Success", "S1", "true", "<t:Create/>"), "Expected <ItemId> element", false, 0,
         0, 0, 0},
        {"no changes element",
         "<m:SyncFolderItemsResponseMessage ResponseClass=\"Success\"><m:ResponseCode>NoError</m:ResponseCode>"
         "<m:SyncState>S</m:SyncState><m:IncludesLastItemInRange>true</m:IncludesLastItemInRange>"
         "</m:SyncFolderItemsResponseMessage>",
         "Expected <Changes> element", false, 0, 0, 0, 0},
        {"no message", "<m:Other/>", "Expected <SyncFolderItemsResponseMessage>", false, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            const sync_folder_items_result result = sync_folder_items_result::parse(Response(c.body));
            ASSERT_EQ(c.error, nullptr);
            EXPECT_EQ(result.includes_last_item_in_range, c.last);
            EXPECT_EQ(result.created.size(), c.created);
            EXPECT_EQ(result.updated.size(), c.updated);
            EXPECT_EQ(result.deleted.size(), c.deleted);
            EXPECT_EQ(result.read_flag_changed.size(), c.readFlags);
            EXPECT_NE(result.raw_text.find("SyncFolderItemsResponseMessage"), std::string::npos);
            if (c.created) {
                EXPECT_EQ(result.created[0].element_name, "Message");
                EXPECT_EQ(result.updated[0].element_name, "CalendarItem");
                EXPECT_TRUE(result.read_flag_changed[0].is_read);
            }
        } catch (const ews::assertion_error& error) {
            ASSERT_NE(c.error, nullptr) << error.what();
            EXPECT_STREQ(error.what(), c.error);
        }
    }
    EXPECT_THROW(sync_folder_items_result::parse(Response(SyncMessage("Error", "S", "true", ""))), exchange_error);
}

TEST(EWSOperations, TheHierarchyReaderAcceptsOnlyFolderUpdatesAndSeesHiddenFolders)
{
    const std::string hidden =
        "<t:Folder><t:FolderId Id=\"h\"/><t:ExtendedProperty><t:ExtendedFieldURI PropertyTag=\"0x10f4\" "
        "PropertyType=\"Boolean\"/><t:Value>true</t:Value></t:ExtendedProperty></t:Folder>";
    auto message = [](const std::string& changes) {
        return "<m:SyncFolderHierarchyResponseMessage ResponseClass=\"Success\"><m:ResponseCode>NoError</m:ResponseCode>"
               "<m:SyncState>H1</m:SyncState><m:IncludesLastFolderInRange>true</m:IncludesLastFolderInRange><m:Changes>" +
               changes + "</m:Changes></m:SyncFolderHierarchyResponseMessage>";
    };
    const auto result = sync_folder_hierarchy_result::parse(Response(message(
        "<t:Create>" + hidden + "</t:Create><t:Create><t:CalendarFolder><t:FolderId Id=\"c\"/></t:CalendarFolder></t:Create>")));
    ASSERT_EQ(result.created.size(), 2u);
    EXPECT_TRUE(IsHiddenFolder(result.created[0]));
    EXPECT_FALSE(IsHiddenFolder(result.created[1]));
    try {
        sync_folder_hierarchy_result::parse(
            Response(message("<t:Update><t:CalendarFolder><t:FolderId Id=\"c\"/></t:CalendarFolder></t:Update>")));
        ADD_FAILURE() << "an updated calendar folder was read";
    } catch (const ews::assertion_error& error) {
        EXPECT_STREQ(error.what(), "Expected <Folder> element");
    }
}

// to_epoch against Python's datetime with the same fixed zone.
TEST(EWSOperations, DateTimesReadAsPythonReadsThem)
{
    const char* zone = "Europe/Berlin";
    std::unique_ptr<icu::TimeZone> saved(icu::TimeZone::createDefault());
    icu::TimeZone::adoptDefault(icu::TimeZone::createTimeZone(zone));
    const std::vector<std::string> texts = {"2021-03-15T10:25:00Z", "2021-03-15T12:25:00+02:00",
                                            "2021-03-15T10:25:59.999Z", "2021-03-15 10:25:00",
                                            "2021-03-15T10:25:00", "2021-07-01T00:00:00-05:30",
                                            "1969-12-31T23:59:59Z"};
    std::string expected;
    for (const auto& text : texts)
        expected += std::to_string(date_time::to_epoch(text)) + "\n";
    const std::string python = RunPython(
        "import sys, datetime\n"
        "utc = datetime.timezone.utc\n"
        "for t in sys.argv[1:]:\n"
        "    if t.endswith('Z'):\n"
        "        d = datetime.datetime.fromisoformat(t[:-1].split('.')[0]).replace(tzinfo=utc)\n"
        "    elif ' ' in t:\n"
        "        d = datetime.datetime.fromisoformat(t.replace(' ', 'T')).replace(tzinfo=utc)\n"
        "    else:\n"
        "        d = datetime.datetime.fromisoformat(t)\n"
        "    print(int(d.timestamp()))\n",
        texts, {std::string("TZ=") + zone});
    icu::TimeZone::adoptDefault(saved.release());
    EXPECT_EQ(expected, python);

    // Fields past their range carry over as the lenient Gregorian calendar carries them, and a
    // day before the Gregorian change is a day of the Julian calendar.
    const std::pair<const char*, int64_t> carried[] = {
        {"2021-02-29T10:00:00Z", 1614592800},      {"2024-01-31T23:59:60Z", 1706745600},
        {"2024-03-04T09:05:07.75+05:30", 1709523307}, {"1600-01-01T00:00:00Z", -11676096000},
        {"9999-12-31T23:59:59Z", 253402300799},     {"1582-10-10T00:00:00Z", -12218860800},
        {"2024-00-10T00:00:00Z", 1702166400},
    };
    for (const auto& [text, seconds] : carried)
        EXPECT_EQ(date_time::to_epoch(text), seconds) << text;

    struct ErrorCase {
        const char* text;
        const char* message;
    };
    const ErrorCase errors[] = {
        {"", "to_epoch called on empty date_time"},
        {"   ", "to_eoch: sscanf failed"},
        {"2021-03-15", "to_epoch: could not parse string2021-03-15"},
        {"2021-03-15T10:25:00X", "to_epoch: unexpected character at match 7: 2021-03-15T10:25:00X"},
        // Seconds that no int holds are refused, never converted.
        {"2-0-2T0:2:3e33", "to_epoch: could not parse string2-0-2T0:2:3e33"},
        {"2021-03-15T10:25:3.3e10Z", "to_epoch: could not parse string2021-03-15T10:25:3.3e10Z"},
        {"2021-03-15T10:25:-7.8e20Z", "to_epoch: could not parse string2021-03-15T10:25:-7.8e20Z"},
        {"2021-03-15T10:25:infZ", "to_epoch: could not parse string2021-03-15T10:25:infZ"},
        {"2021-03-15T10:25:nan+01:00", "to_epoch: could not parse string2021-03-15T10:25:nan+01:00"},
    };
    for (const auto& e : errors) {
        try {
            date_time::to_epoch(e.text);
            ADD_FAILURE() << e.text;
        } catch (const ews::exception& error) {
            EXPECT_STREQ(error.what(), e.message);
        }
    }
}

// MIME content against base64 -d; a foreign byte makes the content unusable.
TEST(EWSOperations, MimeContentDecodesAsBase64DashDDoes)
{
    const std::vector<std::string> texts = {"TWFu", "TWE=", "TQ==", "TWFu\nTWFu\n", "SGVsbG8gd29ybGQh"};
    VelmoorTest::TempDir dir;
    for (const auto& text : texts) {
        SCOPED_TRACE(text);
        std::vector<uint8_t> ours;
        ASSERT_TRUE(DraveneMIMEEngineCommon::DecodeEWSBase64(text, ours));
        const auto file = dir.WriteFile("in.b64", text);
        VelmoorTest::ChildProcess decoder({"/usr/bin/base64", "-d", file.string()});
        std::string line, theirs;
        while (decoder.ReadLine(line))
            theirs += line;
        EXPECT_EQ(std::string(ours.begin(), ours.end()), theirs);
    }
    std::vector<uint8_t> out;
    // Servers break lines with CR LF, which base64 -d does not take.
    ASSERT_TRUE(DraveneMIMEEngineCommon::DecodeEWSBase64("TWFu\r\nTWFu", out));
    EXPECT_EQ(std::string(out.begin(), out.end()), "ManMan");
    ASSERT_TRUE(DraveneMIMEEngineCommon::DecodeEWSBase64("SGVs bG8g\td29y\r\nbGQh", out));
    EXPECT_EQ(std::string(out.begin(), out.end()), "Hello world!");
    // Whatever follows the padding is not looked at.
    ASSERT_TRUE(DraveneMIMEEngineCommon::DecodeEWSBase64("TWE=!!", out));
    EXPECT_EQ(std::string(out.begin(), out.end()), "Ma");
    EXPECT_FALSE(DraveneMIMEEngineCommon::DecodeEWSBase64(std::string("TWFu\0TWFu", 9), out));
    EXPECT_FALSE(DraveneMIMEEngineCommon::DecodeEWSBase64("TWFu!TWFu", out));
    EXPECT_TRUE(out.empty());
}

// An item's own Size, not the first attachment's.
TEST(EWSOperations, ItemSizesAreTheItemsOwn)
{
    struct SizeCase {
        const char* size;
        uint64_t expected;
        const char* error;
    };
    const SizeCase cases[] = {{"", 0, nullptr}, {"12ab", 12, nullptr}, {"abc", 0, "invalid stoul argument"},
                              {"4294967296", 0, "stoul argument out of range"}, {"4294967295", 4294967295u, nullptr}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        const std::string text = std::string("<?xml version=\"1.0\"?><s:Envelope xmlns:s=\"x\"><s:Body><m:R xmlns:m=\"y\" "
                                             "xmlns:t=\"http://schemas.microsoft.com/exchange/services/2006/types\">"
                                             "<t:Message><t:ItemId Id=\"i\" ChangeKey=\"k\"/><t:Attachments>"
                                             "<t:FileAttachment><t:Size>7</t:Size></t:FileAttachment></t:Attachments>") +
                                 (*c.size ? std::string("<t:Size>") + c.size + "</t:Size>" : std::string()) +
                                 "</t:Message></m:R></s:Body></s:Envelope>";
        std::vector<char> bytes(text.begin(), text.end());
        bytes.push_back('\0');
        auto parsed = internal::parse_response(internal::http_response(std::move(bytes), 200));
        const auto* element = internal::for_each_element(parsed.document.get(),
                                                         "http://schemas.microsoft.com/exchange/services/2006/types",
                                                         "Message");
        ASSERT_NE(element, nullptr);
        const item fetched(*element);
        if (!*c.size) {
            // An attachment's size is never the item's.
            EXPECT_EQ(DraveneMIMEEngineCommon::EWSItemSize(fetched.xml()), 0u);
            continue;
        }
        try {
            EXPECT_EQ(DraveneMIMEEngineCommon::EWSItemSize(fetched.xml()), c.expected);
            EXPECT_EQ(c.error, nullptr);
        } catch (const std::exception& error) {
            ASSERT_NE(c.error, nullptr);
            EXPECT_STREQ(error.what(), c.error);
        }
    }
}

}  // namespace
