// The reference data folders of both layouts: every record's accessors against the builder's
// manifest, message sources through GMime, and a read-only copy.
#include <gtest/gtest.h>

#include <gmime/gmime.h>

#include <filesystem>

#include "core/text/StringConversions.h"
#include "sources/olk/OLKCalendar.h"
#include "sources/olk/OLKContact.h"
#include "sources/olk/OLKMessage.h"
#include "sources/olk/OLKRecordFactory.h"
#include "tests/sources/olk/OLKTestSupport.h"
#include "tests/support/TempDir.h"

namespace {

using namespace olkintp;
using namespace OLKTest;

// The Subject and Message-ID headers as GMime reads them from the bytes.
std::pair<std::string, std::string> ParsedHeaders(const std::string& bytes)
{
    GMimeStream* stream = g_mime_stream_mem_new_with_buffer(bytes.data(), bytes.size());
    GMimeParser* parser = g_mime_parser_new_with_stream(stream);
    GMimeMessage* message = g_mime_parser_construct_message(parser, nullptr);
    std::pair<std::string, std::string> headers;
    if (message != nullptr) {
        const char* subject = g_mime_message_get_subject(message);
        const char* id = g_mime_message_get_message_id(message);
        headers = {subject ? subject : "", id ? id : ""};
        g_object_unref(message);
    }
    g_object_unref(parser);
    g_object_unref(stream);
    return headers;
}

template <class Address>
std::vector<olkbuild::ManifestAddress> ReadAddresses(const std::vector<std::shared_ptr<Address>>& list)
{
    std::vector<olkbuild::ManifestAddress> out;
    for (const auto& a : list) {
        olkbuild::ManifestAddress m;
        a->GetAddress(m.address);
        a->GetName(m.name);
        out.push_back(m);
    }
    return out;
}

template <int V>
void CheckReferenceFolder(const olkbuild::Manifest& m, const std::string& root)
{
    OLKStore store(SystemPath(root), 7 | MessageSources);
    store.PrepareAccountList();
    store.PrepareCategoryList();
    EXPECT_EQ(store.GetCategories(), m.categories);
    for (const auto& [id, name] : m.accounts)
        EXPECT_EQ(store.GetAccountName(id), name);
    auto open = [&](const std::string& relative) { return CreateOLKRecord(SystemPath(root + "/" + relative)); };

    for (const auto& [path, f] : m.folders) {
        SCOPED_TRACE(path);
        auto record = open(path);
        auto folder = std::dynamic_pointer_cast<OLKFolder<V>>(record);
        ASSERT_TRUE(folder);
        EXPECT_EQ(folder->GetRecordId(), f.id);
        EXPECT_EQ(folder->name, f.name);
        EXPECT_EQ(folder->kind, f.kind);
        EXPECT_EQ(folder->id, static_cast<uint64_t>(static_cast<int64_t>(f.id)));
        int32_t parent = -7;
        EXPECT_EQ(folder->GetParentId(parent), f.parent.has_value());
        if (f.parent) {
            EXPECT_EQ(parent, *f.parent);
        }
        uint16_t special = 0;
        EXPECT_EQ(folder->GetSpecialFolderType(special), f.special.has_value());
        if (f.special) {
            EXPECT_EQ(special, *f.special);
        }
        uint32_t account = 0;
        EXPECT_EQ(folder->GetAccountId(account), f.account.has_value());
        if (f.account) {
            EXPECT_EQ(account, *f.account);
            EXPECT_EQ(store.GetAccountName(account), u"Work");
        }
        EXPECT_TRUE(CheckFolderClass(std::dynamic_pointer_cast<OLKContainer>(record)));
    }
    for (const auto& path : m.nonRecords)
        EXPECT_FALSE(open(path)) << path;

    for (const auto& [path, expected] : m.messages) {
        SCOPED_TRACE(path);
        if (!expected.relocatedTo.empty()) {
            const std::u16string moved = SystemPath(expected.relocatedTo);
            if constexpr (V == 0)
                store.RelocatedSourcesV0()[expected.sourceNumber] = moved;
            else
                store.RelocatedSourcesV1()[expected.sourceId] = moved;
        }
        auto message = std::dynamic_pointer_cast<OLKMessage<V>>(open(path));
        ASSERT_TRUE(message);
        EXPECT_EQ(message->GetRecordId(), expected.id);
        int32_t parent = -7;
        EXPECT_EQ(message->GetParentId(parent), expected.parent.has_value());
        if (expected.parent) {
            EXPECT_EQ(parent, *expected.parent);
        }
        std::u16string subject;
        EXPECT_TRUE(message->GetSubject(subject));
        EXPECT_EQ(subject, expected.subject);
        std::string id;
        EXPECT_EQ(message->GetMessageId(id), expected.messageId.has_value());
        if (expected.messageId) {
            EXPECT_EQ(id, *expected.messageId);
        }
        EXPECT_EQ(ReadAddresses(message->GetFromAddresses()), expected.from);
        EXPECT_EQ(ReadAddresses(message->GetToRecipients()), expected.to);
        EXPECT_EQ(ReadAddresses(message->GetCcRecipients()), expected.cc);
        EXPECT_TRUE(message->GetBccRecipients().empty());
        std::u16string body;
        EXPECT_EQ(message->GetHTMLBody(body), expected.htmlBody.has_value());
        if (expected.htmlBody) {
            EXPECT_EQ(body, *expected.htmlBody);
        }
        EXPECT_EQ(message->GetPlainTextBody(body), expected.plainBody.has_value());
        if (expected.plainBody) {
            EXPECT_EQ(body, *expected.plainBody);
        }
        int64_t sent = 0;
        EXPECT_TRUE(message->GetSentTime(sent));
        EXPECT_EQ(sent, expected.sent);
        EXPECT_EQ(message->IsPartiallyDownloaded(), expected.partial);
        EXPECT_EQ(message->IsRead(), expected.read);
        EXPECT_EQ(message->GetCategoryIds(), expected.categories);
        std::vector<std::u16string> names;
        for (const auto& attachment : message->GetAttachments()) {
            std::u16string name;
            EXPECT_TRUE(OLKAttachmentGetName(*attachment, name));
            names.push_back(name);
        }
        EXPECT_EQ(names, expected.attachmentNames);
        const std::string mime = ReadAll(message->GetMIMEStream(store));
        EXPECT_EQ(mime, expected.source);
        if (!expected.source.empty()) {
            const auto headers = ParsedHeaders(mime);
            EXPECT_EQ(headers.first, DraveneStringUtilities::UTF16ToUTF8(expected.subject));
            EXPECT_EQ("<" + headers.second + ">", *expected.messageId);
        }
    }

    for (const auto& [path, expected] : m.contacts) {
        SCOPED_TRACE(path);
        auto contact = std::dynamic_pointer_cast<OLKContact<V>>(open(path));
        ASSERT_TRUE(contact);
        EXPECT_EQ(contact->GetRecordId(), expected.id);
        std::u16string text;
        EXPECT_TRUE(contact->GetFirstName(text));
        EXPECT_EQ(text, expected.firstName);
        EXPECT_EQ(contact->GetLastName(text), !expected.lastName.empty());
        EXPECT_EQ(text, expected.lastName);
        EXPECT_EQ(contact->GetEmailAddresses(OLKEmailWork), expected.workEmails);
        EXPECT_EQ(contact->GetEmailAddresses(OLKEmailHome), expected.homeEmails);
        EXPECT_EQ(contact->IsContactGroup(), expected.group);
        std::vector<olkbuild::ManifestAddress> members;
        for (const auto& member : contact->GetGroupMembers())
            members.push_back({member.address, member.name});
        EXPECT_EQ(members, expected.members);
        EXPECT_EQ(ReadAll(contact->GetPhoto(store)), expected.photo);
    }

    for (const auto& [path, expected] : m.events) {
        SCOPED_TRACE(path);
        auto event = std::dynamic_pointer_cast<OLKCalenderEvent<V>>(open(path));
        ASSERT_TRUE(event);
        EXPECT_EQ(event->GetRecordId(), expected.id);
        std::u16string text;
        EXPECT_TRUE(event->GetSubject(text));
        EXPECT_EQ(text, expected.subject);
        EXPECT_EQ(event->GetLocation(text), !expected.location.empty());
        EXPECT_EQ(text, expected.location);
        std::string uid;
        EXPECT_EQ(event->GetUID(uid), !expected.uid.empty());
        EXPECT_EQ(uid, expected.uid);
        int64_t t = 0;
        EXPECT_TRUE(event->GetStartTime(t));
        EXPECT_EQ(t, expected.start);
        EXPECT_TRUE(event->GetEndTime(t));
        EXPECT_EQ(t, expected.end);
        EXPECT_EQ(event->IsRecurring(), expected.recurring);
        std::string zone;
        EXPECT_EQ(event->GetTimeZoneName(zone), expected.timeZone.has_value());
        EXPECT_EQ(zone, expected.timeZone.value_or(""));
        auto rule = event->GetRecurrence();
        EXPECT_EQ(rule != nullptr, expected.recurring);
        if (rule) {
            EXPECT_EQ(rule->timeZone, expected.timeZone.value_or(""));
        }
        std::vector<std::string> addresses;
        std::vector<uint32_t> types;
        for (const auto& attendee : event->GetAttendees()) {
            addresses.push_back(OLKAttendeeGetAddress<V>(*attendee));
            types.push_back(OLKAttendeeGetType<V>(*attendee));
        }
        std::vector<std::string> expectedAddresses;
        std::vector<uint32_t> expectedTypes;
        for (const auto& a : expected.attendees) {
            expectedAddresses.push_back(a.address);
            expectedTypes.push_back(a.type);
        }
        EXPECT_EQ(addresses, expectedAddresses);
        EXPECT_EQ(types, expectedTypes);
    }
    for (const auto& [path, subject] : m.tasks) {
        auto task = std::dynamic_pointer_cast<OLKTask<V>>(open(path));
        ASSERT_TRUE(task);
        std::u16string text;
        EXPECT_TRUE(task->GetSubject(text));
        EXPECT_EQ(text, subject);
    }
    for (const auto& [path, subject] : m.notes) {
        auto note = std::dynamic_pointer_cast<OLKNote<V>>(open(path));
        ASSERT_TRUE(note);
        std::u16string text;
        EXPECT_TRUE(note->GetSubject(text));
        EXPECT_EQ(text, subject);
    }
}

// Copies the folder and takes write permission away from everything in the copy.
void CopyReadOnly(const std::filesystem::path& from, const std::filesystem::path& to)
{
    namespace fs = std::filesystem;
    fs::copy(from, to, fs::copy_options::recursive);
    std::vector<fs::path> all;
    for (const auto& entry : fs::recursive_directory_iterator(to))
        all.push_back(entry.path());
    for (const auto& path : all)
        fs::permissions(path, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                        fs::perm_options::remove);
}

void RestoreWritable(const std::filesystem::path& root)
{
    namespace fs = std::filesystem;
    fs::permissions(root, fs::perms::owner_all, fs::perm_options::add);
    for (const auto& entry : fs::recursive_directory_iterator(root))
        fs::permissions(entry.path(), fs::perms::owner_write | fs::perms::owner_exec, fs::perm_options::add);
}

template <int V>
void CheckBothCopies()
{
    VelmoorTest::TempDir dir;
    const std::string root = (dir / "Main Profile").string();
    const olkbuild::Manifest manifest = olkbuild::WriteReferenceFolder(V, root);
    {
        SCOPED_TRACE("original");
        CheckReferenceFolder<V>(manifest, root);
    }
    const auto copy = dir / "Read Only";
    CopyReadOnly(root, copy);
    {
        SCOPED_TRACE("read-only copy");
        olkbuild::Manifest moved = manifest;
        for (auto& [path, message] : moved.messages)
            if (!message.relocatedTo.empty())
                message.relocatedTo = copy.string() + message.relocatedTo.substr(root.size());
        CheckReferenceFolder<V>(moved, copy.string());
    }
    RestoreWritable(copy);
}

TEST(OLKReferenceFolder, Layout2011)
{
    CheckBothCopies<0>();
}

TEST(OLKReferenceFolder, Layout2015)
{
    CheckBothCopies<1>();
}

}  // namespace
