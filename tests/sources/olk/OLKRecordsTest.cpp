// Record objects: the factory, folders, refresh, the store's lists and content paths, and the
// message, contact and event accessors, in both layouts.
#include <gtest/gtest.h>

#include <chrono>
#include <set>

#include <unicode/timezone.h>

#include "core/text/CRC32.h"
#include "sources/olk/OLKCalendar.h"
#include "sources/olk/OLKContact.h"
#include "sources/olk/OLKMessage.h"
#include "sources/olk/OLKMessageSource.h"
#include "sources/olk/OLKRecordFactory.h"
#include "tests/sources/olk/OLKTestSupport.h"
#include "tests/support/TempDir.h"

namespace {

using namespace olkintp;
using namespace OLKTest;
using olkbuild::Bytes;
using olkbuild::Id;

// Sets the process's default time zone for one scope.
class OLKFixedZone {
public:
    explicit OLKFixedZone(const char* id) : saved_(icu::TimeZone::createDefault())
    {
        icu::TimeZone::adoptDefault(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(id)));
    }
    ~OLKFixedZone() { icu::TimeZone::adoptDefault(saved_); }

private:
    icu::TimeZone* saved_;
};

std::string RecordExtension(int v, const char* kind)
{
    return std::string(v == 1 ? ".olk15" : ".olk14") + kind;
}

// Writes a record of layout v and opens it through the factory.
std::shared_ptr<OLKAsset> MakeRecord(const VelmoorTest::TempDir& dir, int v, const std::string& name, uint32_t signature,
                                     const olkbuild::Table& table)
{
    const Bytes bytes = olkbuild::RecordFile(v, signature, olkbuild::BuildTable(v, table));
    const auto path = dir.WriteFile(name, std::string(bytes.begin(), bytes.end()));
    return CreateOLKRecord(SystemPath(path));
}

TEST(OLKRecords, FactoryByNameAndSignature)
{
    VelmoorTest::TempDir dir;
    const olkbuild::Table table{{{Id(1, 0x03000000, 0x2000), olkbuild::U32(1, 5)}}};
    LogCapture log;
    EXPECT_FALSE(MakeRecord(dir, 0, "._Inbox.olk14folder", olkbuild::kFolder, table));
    EXPECT_FALSE(MakeRecord(dir, 1, ".olk15message", olkbuild::kMessage, table));
    EXPECT_FALSE(MakeRecord(dir, 1, "x.olk15other", olkbuild::kMessage, table));
    EXPECT_EQ(log.Text(), "");
    auto upper = MakeRecord(dir, 1, "Item.OLK15MESSAGE", olkbuild::kMessage, table);
    EXPECT_TRUE(std::dynamic_pointer_cast<OLKMessage<1>>(upper));
    EXPECT_FALSE(MakeRecord(dir, 1, "c.olk15contact", olkbuild::kMessage, table));
    EXPECT_EQ(log.Count("Unable to construct an object from"), 1u);
    EXPECT_EQ(log.Count("OLKInvalidAssetException : Invalid source file for Asset"), 1u);
    // A bare header has no data section.
    const Bytes bare = olkbuild::RecordFile(1, olkbuild::kMessage, {});
    const auto barePath = dir.WriteFile("bare.olk15message", std::string(bare.begin(), bare.end()));
    EXPECT_FALSE(CreateOLKRecord(SystemPath(barePath)));

    struct Kind {
        const char* extension;
        uint32_t signature;
        int32_t kind;
    } kinds[] = {{"message", olkbuild::kMessage, 0}, {"contact", olkbuild::kContact, 1}, {"event", olkbuild::kEvent, 2},
                 {"task", olkbuild::kTask, 5},       {"note", olkbuild::kNote, 4},       {"folder", olkbuild::kFolder, 0}};
    for (int v : {0, 1})
        for (const auto& k : kinds) {
            auto record = MakeRecord(dir, v, std::string("r") + RecordExtension(v, k.extension), k.signature,
                                     {{{Id(v, 0x03000000, 0x2000), olkbuild::U32(v, 9)}}});
            ASSERT_TRUE(record) << k.extension;
            EXPECT_EQ(GetAssetKind(record), k.kind);
            EXPECT_EQ(record->GetRecordId(), 9);
        }
}

TEST(OLKRecords, RecordIdsParentsAndCategories)
{
    VelmoorTest::TempDir dir;
    for (int v : {0, 1}) {
        SCOPED_TRACE(v);
        auto none = MakeRecord(dir, v, "a" + RecordExtension(v, "message"), olkbuild::kMessage,
                               {{{0x7777, olkbuild::U32(v, 1)}}});
        ASSERT_TRUE(none);
        EXPECT_EQ(none->GetRecordId(), -1);
        int32_t parent = 55;
        EXPECT_FALSE(none->GetParentId(parent));
        EXPECT_EQ(parent, 55);
        EXPECT_TRUE(none->GetCategoryIds().empty());
        auto empty = MakeRecord(dir, v, "b" + RecordExtension(v, "message"), olkbuild::kMessage,
                                {{{Id(v, 0x03000000, 0x2000), {}},
                                  {Id(v, 0x03000152, 0x0301), olkbuild::U32(v, 10)},
                                  {Id(v, 0x0D000080, 0x0D80), olkbuild::Concat({olkbuild::U32(v, 5), olkbuild::U32(v, 9), {1, 2}})}}});
        ASSERT_TRUE(empty);
        EXPECT_EQ(empty->GetRecordId(), 0);
        EXPECT_TRUE(empty->GetParentId(parent));
        EXPECT_EQ(parent, 10);
        EXPECT_EQ(empty->GetCategoryIds(), (std::vector<uint32_t>{5, 9}));
        auto folder = MakeRecord(dir, v, "f" + RecordExtension(v, "folder"), olkbuild::kFolder,
                                 {{{Id(v, 0x03000152, 0x0303), olkbuild::U32(v, 0xFFFFFFFF)}}});
        ASSERT_TRUE(folder);
        EXPECT_TRUE(folder->GetParentId(parent));
        EXPECT_EQ(parent, -1);
    }
}

TEST(OLKRecords, FolderNamesAndCodes)
{
    VelmoorTest::TempDir dir;
    struct Case {
        int v;
        std::u16string stored;
        std::u16string name;
    } cases[] = {{1, u"Placeholder_Deleted_Items_Placeholder", u"Deleted Items"},
                 {1, u"Placeholder__Placeholder", u""},
                 {1, u"Placeholder_Placeholder", u"Placeholder_Placeholder"},
                 {0, u"Placeholder__Placeholder", u"Placeholder__Placeholder"},
                 {0, u"Inbox", u"Inbox"}};
    for (const auto& c : cases) {
        auto record = MakeRecord(dir, c.v, "n" + RecordExtension(c.v, "folder"), olkbuild::kFolder,
                                 {{{Id(c.v, 0x03000000, 0x2000), olkbuild::U32(c.v, 0xFFFFFFFE)},
                                   {Id(c.v, 0x1F000136, 0x1F01), olkbuild::Wide(c.v, c.stored)},
                                   {Id(c.v, 0x0300014F, 0x0306), olkbuild::U32(c.v, 3)}}});
        auto container = std::dynamic_pointer_cast<OLKContainer>(record);
        ASSERT_TRUE(container);
        EXPECT_EQ(container->name, c.name);
        EXPECT_EQ(container->kind, 3);
        EXPECT_EQ(container->id, 0xFFFFFFFFFFFFFFFEull);
        uint16_t special = 0;
        EXPECT_FALSE(container->GetSpecialFolderType(special));
        EXPECT_FALSE(CheckFolderClass(container));
    }
    OLKContainer plain(u"x", 7, 1);
    uint16_t special = 0;
    EXPECT_FALSE(plain.GetSpecialFolderType(special));
    auto item = std::make_shared<OLKContainer>(u"y", 0, 2);
    EXPECT_TRUE(CheckFolderClass(item));
    plain.AddSubContainer(item);
    plain.AddSubContainer(item);
    EXPECT_EQ(plain.subContainers.size(), 2u);
}

TEST(OLKRecords, RefreshAfterTheFileChanges)
{
    VelmoorTest::TempDir dir;
    auto record = MakeRecord(dir, 1, "r.olk15message", olkbuild::kMessage,
                             {{{0x03000000, olkbuild::U32(1, 1)}, {0x1F000001, olkbuild::Wide(1, u"before")}}});
    auto message = std::dynamic_pointer_cast<OLKMessage<1>>(record);
    ASSERT_TRUE(message);
    EXPECT_FALSE(message->RefreshIfModified());
    const Bytes after = olkbuild::RecordFile(
        1, olkbuild::kMessage,
        olkbuild::BuildTable(1, {{{0x03000000, olkbuild::U32(1, 1)}, {0x1F000001, olkbuild::Wide(1, u"after!")}}}));
    dir.WriteFile("r.olk15message", std::string(after.begin(), after.end()));
    std::filesystem::last_write_time(dir / "r.olk15message",
                                     std::filesystem::last_write_time(dir / "r.olk15message") + std::chrono::hours(1));
    EXPECT_TRUE(message->RefreshIfModified());
    EXPECT_FALSE(message->RefreshIfModified());
    std::u16string subject;
    EXPECT_TRUE(message->GetSubject(subject));
    EXPECT_EQ(subject, u"after!");
    std::filesystem::remove(dir / "r.olk15message");
    EXPECT_FALSE(message->RefreshIfModified());
}

TEST(OLKRecords, ContentPathsOfBothLayouts)
{
    struct Case {
        OLKContentKind kind;
        uint32_t n;
        std::u16string path;
    } numbered[] = {{OLKContentKind::MessageSource, 1234567, u"Message Sources/0T/0B/1M/234K/x27_1234567.olk14MsgSource"},
                    {OLKContentKind::Image, 42, u"Images/0T/0B/0M/0K/x22_42.olk14Image"},
                    {OLKContentKind::Attachment, 4294967294u,
                     u"Message Attachments/0T/4B/294M/967K/x26_4294967294.olk14MsgAttach"}};
    for (const auto& c : numbered)
        EXPECT_EQ(OLKContentRelativePath(c.kind, c.n), c.path);
    const OLKSourceId id = {0x0A, 0x1B, 0x2C, 0x3D, 0x4E, 0x5F, 0x60, 0x71, 0x82, 0x93, 0xA4, 0xB5, 0xC6, 0xD7, 0xE8, 0xF9};
    EXPECT_EQ(OLKContentRelativePath(OLKContentKind::MessageSource, id),
              u"Message Sources/10/0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9.olk15MsgSource");
    OLKSourceId high{};
    high[0] = 0xFF;
    EXPECT_EQ(OLKContentRelativePath(OLKContentKind::Image, high).substr(0, 11), u"Images/255/");
    EXPECT_EQ(OLKContentRelativePath(OLKContentKind::Attachment, OLKSourceId{}),
              u"Message Attachments/0/00000000-0000-0000-0000-000000000000.olk15MsgAttachment");
    OLKStore store(u"\\root", 0);
    EXPECT_EQ(store.GetMessageSourcePath(0xFFFFFFFFu), u"");
    EXPECT_EQ(store.GetMessageSourcePath(OLKSourceId{}), u"");
    EXPECT_EQ(store.GetMessageSourcePath(42u), u"\\root\\Message Sources/0T/0B/0M/0K/x27_42.olk14MsgSource");
}

TEST(OLKRecords, ContentFilesExactCaseAndRelocated)
{
    VelmoorTest::TempDir dir;
    const std::string root = dir.Path().string();
    const Bytes source = olkbuild::RecordFile(0, olkbuild::kSource, olkbuild::Narrow("Subject: x\r\n\r\nbody"));
    olkbuild::WriteFile(root + "/message sources/0t/0b/0m/0k/X27_5.OLK14MSGSOURCE", source);
    olkbuild::WriteFile(root + "/Moved/elsewhere.olk14MsgSource", source);
    OLKStore plain(SystemPath(dir.Path()), 0);
    EXPECT_EQ(ReadAll(plain.OpenMessageSource(5u)), "Subject: x\r\n\r\nbody");
    EXPECT_EQ(plain.OpenMessageSource(6u), nullptr);
    EXPECT_EQ(plain.OpenImageData(6u), nullptr);
    plain.RelocatedSourcesV0()[6] = SystemPath(root + "/Moved/elsewhere.olk14MsgSource");
    EXPECT_EQ(plain.OpenMessageSource(6u), nullptr);
    OLKStore sources(SystemPath(dir.Path()), MessageSources);
    sources.RelocatedSourcesV0()[6] = SystemPath(root + "/Moved/elsewhere.olk14MsgSource");
    sources.RelocatedSourcesV0()[7] = SystemPath(root + "/Moved/gone.olk14MsgSource");
    EXPECT_EQ(ReadAll(sources.OpenMessageSource(6u)), "Subject: x\r\n\r\nbody");
    EXPECT_EQ(sources.OpenMessageSource(7u), nullptr);
    // A content file shorter than its header gives an empty content stream.
    olkbuild::WriteFile(root + "/Images/0T/0B/0M/0K/x22_9.olk14Image", Bytes(7, 1));
    LogCapture log;
    EXPECT_EQ(ReadAll(plain.OpenImageData(9u)), "");
}

TEST(OLKRecords, CategoryAndAccountLists)
{
    VelmoorTest::TempDir dir;
    const std::string root = dir.Path().string();
    auto write = [&](const std::string& name, int v, uint32_t signature, const olkbuild::Table& table) {
        olkbuild::WriteFile(root + "/" + name, olkbuild::RecordFile(v, signature, olkbuild::BuildTable(v, table)));
    };
    write("Categories/a.olk14category", 0, 1, {{{0x2000, olkbuild::U32(0, 5)}, {0x1F01, olkbuild::Wide(0, u"Red")}}});
    write("Categories/b/c.OLK15CATEGORY", 1, 1, {{{0x03000000, olkbuild::U32(1, 7)}, {0x1F000135, olkbuild::Wide(1, u"Teal")}}});
    write("Categories/nameless.olk15category", 1, 1, {{{0x03000000, olkbuild::U32(1, 8)}}});
    write("Categories/noid.olk15category", 1, 1, {{{0x1F000135, olkbuild::Wide(1, u"x")}}});
    write("Mail Accounts/a.olk15mailaccount", 1, 1, {{{0x03000000, olkbuild::U32(1, 3)}}});
    write("Mail Accounts/b.olk14mailaccount", 0, 1, {{{0x2000, olkbuild::U32(0, 4)}, {0x1F10, olkbuild::Wide(0, u"Home")}}});
    OLKStore store(SystemPath(dir.Path()), 7);
    store.PrepareCategoryList();
    store.PrepareAccountList();
    EXPECT_EQ(store.GetCategories(), (std::map<uint32_t, std::u16string>{{5, u"Red"}, {7, u"Teal"}}));
    EXPECT_EQ(store.GetCategoryNames({5, 9, 5}), (std::vector<std::u16string>{u"Red", u"Red"}));
    EXPECT_EQ(store.GetAccountName(3), u"");
    EXPECT_EQ(store.GetAccountName(4), u"Home");
    EXPECT_EQ(store.GetAccountName(99), u"[Root]");
    LogCapture log(300);
    OLKStore missing(u"\\nonexistent-olk-root", 7);
    missing.PrepareCategoryList();
    EXPECT_EQ(log.Count("OLKStore::PrepareCategoryList - unable to search directory"), 1u);
}

template <int V>
std::shared_ptr<OLKMessage<V>> MakeMessage(const VelmoorTest::TempDir& dir, const olkbuild::Table& table)
{
    return std::dynamic_pointer_cast<OLKMessage<V>>(
        MakeRecord(dir, V, "m" + RecordExtension(V, "message"), olkbuild::kMessage, table));
}

template <int V>
void CheckMessageAccessors()
{
    VelmoorTest::TempDir dir;
    const int v = V;
    // Message-ID abc: <abc>, and the seed is the CRC-32 of those five bytes.
    auto withId = MakeMessage<V>(dir, {{{Id(v, 0x1E000002, 0x1E02), olkbuild::Narrow("abc")},
                                        {Id(v, 0x1E000022, 0x1E22), olkbuild::Narrow("<id-1>")}}});
    ASSERT_TRUE(withId);
    std::string text;
    EXPECT_TRUE(withId->GetMessageId(text));
    EXPECT_EQ(text, "<abc>");
    EXPECT_EQ(withId->GetBoundarySeed(), 3851094141u);
    EXPECT_EQ(withId->GetBoundarySeed(), withId->GetBoundarySeed());
    EXPECT_TRUE(withId->GetInReplyTo(text));
    EXPECT_EQ(text, "<id-1>");
    EXPECT_EQ(withId->GetPriority(), 3);
    std::u16string body = u"untouched";
    EXPECT_FALSE(withId->GetHTMLBody(body));
    EXPECT_FALSE(withId->GetPlainTextBody(body));
    EXPECT_EQ(body, u"untouched");

    auto onlyOld = MakeMessage<V>(dir, {{{Id(v, 0x1E00001E, 0x1E1E), olkbuild::Narrow("id-1")},
                                         {Id(v, 0x1E000024, 0x1E24), olkbuild::Narrow("<r2>")}}});
    EXPECT_TRUE(onlyOld->GetInReplyTo(text));
    EXPECT_EQ(text, "<id-1>");
    EXPECT_TRUE(onlyOld->GetReferences(text));
    EXPECT_EQ(text, "<r2>");
    EXPECT_FALSE(onlyOld->GetMessageId(text));

    // Body selection.
    struct BodyCase {
        bool body;
        std::optional<uint8_t> flag;
        bool html;
        bool plain;
    } bodies[] = {{true, 1, true, false}, {true, 0, false, true}, {true, std::nullopt, false, true},
                  {false, 1, false, false}};
    for (const auto& c : bodies) {
        olkbuild::Table t;
        if (c.body)
            t.entries.push_back({Id(v, 0x1F00001E, 0x1F1E), olkbuild::Wide(v, u"body")});
        if (c.flag)
            t.entries.push_back({Id(v, 0x0B00001F, 0x0B1F), olkbuild::U8(*c.flag)});
        t.entries.push_back({Id(v, 0x02000081, 0x0281), olkbuild::U16(v, 5)});
        auto m = MakeMessage<V>(dir, t);
        EXPECT_EQ(m->HasHTMLBody(), c.html);
        EXPECT_EQ(m->HasPlainTextBody(), c.plain);
        std::u16string out;
        EXPECT_EQ(m->GetHTMLBody(out), c.html);
        EXPECT_EQ(m->GetPlainTextBody(out), c.plain);
        if (c.body) {
            EXPECT_EQ(out, u"body");
        }
        EXPECT_EQ(m->GetPriority(), 5);
    }

    // Status bits (2011) and flags (2015).
    if constexpr (V == 0) {
        for (auto [status, partial, read] : {std::tuple{0x02020002u, true, true}, std::tuple{0x00020000u, false, false}}) {
            auto m = MakeMessage<0>(dir, {{{0x0303, olkbuild::U32(0, status)}}});
            EXPECT_EQ(m->IsPartiallyDownloaded(), partial);
            EXPECT_EQ(m->IsRead(), read);
        }
        EXPECT_EQ(MakeMessage<0>(dir, {{{0x1111, olkbuild::U8(1)}}})->GetMessageSourceRef(), 0xFFFFFFFFu);
    } else {
        auto m = MakeMessage<1>(dir, {{{0x0B00004B, olkbuild::U8(1)}, {0x0B00017D, olkbuild::U8(0)},
                                       {0x03000007, Bytes(19, 1)}}});
        EXPECT_TRUE(m->IsPartiallyDownloaded());
        EXPECT_FALSE(m->IsRead());
        EXPECT_EQ(m->GetMessageSourceRef(), OLKSourceId{});
    }

    // No key at all: one diagnostic line and seed 0; no source and no writer yet: no stream.
    auto bare = MakeMessage<V>(dir, {{{0x1111, olkbuild::U8(1)}}});
    LogCapture log(300);
    EXPECT_EQ(bare->GetBoundarySeed(), 0u);
    EXPECT_EQ(log.Count("couldn't generate a unique boundary fixer"), 1u);
    OLKStore store(SystemPath(dir.Path()), 0);
    EXPECT_EQ(bare->GetMIMEStream(store), nullptr);

    // The subject's UTF-16LE code units key the seed when there is no Message-ID.
    auto subject = MakeMessage<V>(dir, {{{Id(v, 0x1F000001, 0x1F01), olkbuild::Wide(v, u"Hi")}}});
    const uint8_t hi[] = {'H', 0, 'i', 0};
    EXPECT_EQ(subject->GetBoundarySeed(), DraveneStringUtilities::CRC32Update(0, hi, sizeof hi));

    // Sent time in the 2011 form is corrected by the default zone's raw offset (+05:30 here).
    OLKFixedZone zone("Asia/Kolkata");
    int64_t sent = 0;
    auto dated = MakeMessage<V>(dir, {{{Id(v, 0x4D000001, 0x0701),
                                        V == 1 ? olkbuild::Double(0.0) : olkbuild::U64(0, 2082844800)}}});
    EXPECT_TRUE(dated->GetSentTime(sent));
    EXPECT_EQ(sent, V == 1 ? 978307200 : -19800);
    EXPECT_FALSE(dated->GetReceivedTime(sent));
}

TEST(OLKRecords, MessageAccessorsV0)
{
    CheckMessageAccessors<0>();
}

TEST(OLKRecords, MessageAccessorsV1)
{
    CheckMessageAccessors<1>();
}

template <int V>
void CheckAttachments()
{
    VelmoorTest::TempDir dir;
    const int v = V;
    std::vector<Bytes> records;
    for (int i = 0; i < 2; ++i) {
        olkbuild::Table a;
        a.idsInUpperHalf = V == 0;
        a.entries.push_back({Id(v, 0x1F000134, 0x1F01), olkbuild::Wide(v, i == 0 ? u"a.txt" : u"b.txt")});
        if (i == 1)
            a.entries.push_back({Id(v, 0x1E000004, 0x1E04), olkbuild::Narrow("cid-b")});
        OLKSourceId id{};
        id[0] = 3;
        a.entries.push_back({Id(v, 0x1400012C, 0x0305),
                             V == 1 ? olkbuild::Concat({olkbuild::U32(1, 0), Bytes(id.begin(), id.end())})
                                    : olkbuild::U32(0, 77)});
        records.push_back(olkbuild::BuildTable(v, a));
    }
    auto m = MakeMessage<V>(dir, {{{Id(v, 0x0D000021, 0x0D21), olkbuild::RecordList(v, records)}}});
    const auto attachments = m->GetAttachments();
    ASSERT_EQ(attachments.size(), 2u);
    std::u16string name;
    std::string cid = "old";
    EXPECT_TRUE(OLKAttachmentGetName(*attachments[1], name));
    EXPECT_EQ(name, u"b.txt");
    EXPECT_FALSE(OLKAttachmentGetContentId(*attachments[0], cid));
    EXPECT_EQ(cid, "old");
    EXPECT_TRUE(OLKAttachmentGetContentId(*attachments[1], cid));
    EXPECT_EQ(cid, "cid-b");
    OLKSourceId id{};
    id[0] = 3;
    const std::string relative = DVPlatform::ToHostPath(V == 1 ? OLKContentRelativePath(OLKContentKind::Attachment, id)
                                                              : OLKContentRelativePath(OLKContentKind::Attachment, 77u));
    olkbuild::WriteFile(dir.Path().string() + "/" + relative,
                        olkbuild::RecordFile(v, 1, olkbuild::Narrow("Content-Type: text/plain\r\n\r\nA")));
    OLKStore store(SystemPath(dir.Path()), 0);
    EXPECT_EQ(ReadAll(OLKAttachmentGetContent(*attachments[0], store)), "Content-Type: text/plain\r\n\r\nA");
}

TEST(OLKRecords, AttachmentsV0)
{
    CheckAttachments<0>();
}

TEST(OLKRecords, AttachmentsV1)
{
    CheckAttachments<1>();
}

template <int V>
void CheckContactAccessors()
{
    VelmoorTest::TempDir dir;
    const int v = V;
    olkbuild::Table t;
    t.entries.push_back({Id(v, 0x03000064, 0x0364), olkbuild::U32(v, 3)});
    t.entries.push_back({Id(v, 0x030000E4, 0x03E4), olkbuild::U32(v, 0x24)});
    for (int i = 0; i < 3; ++i)
        t.entries.push_back({Id(v, 0x1D000066u + i, 0x1D66u + i), olkbuild::Narrow("e" + std::to_string(i))});
    t.entries.push_back({Id(v, 0x03000076, 0x0376), olkbuild::U32(v, 4)});
    t.entries.push_back({Id(v, 0x030000E5, 0x03E5), olkbuild::U32(v, 0xE4)});  // codes 0, 1, 2, 3
    for (int i = 0; i < 4; ++i)
        t.entries.push_back({Id(v, 0x1D000078u + i, 0x1D78u + i), olkbuild::Narrow("im" + std::to_string(i))});
    t.entries.push_back({Id(v, 0x1F000042, 0x1F42), olkbuild::Wide(v, u"c2")});
    t.entries.push_back({Id(v, 0x1F000045, 0x1F45), olkbuild::Wide(v, u"c5")});
    t.entries.push_back({Id(v, 0x020000D4, 0x02D4), olkbuild::U16(v, 2)});
    t.entries.push_back({Id(v, 0x1F0000CA, 0x1FCA), olkbuild::Wide(v, u"Kid")});
    t.entries.push_back({Id(v, 0x1F000017, 0x1F17), olkbuild::Wide(v, u"Berlin")});
    t.entries.push_back({Id(v, 0x1F000001, 0x1F01), {}});
    t.entries.push_back({Id(v, 0x030003E8, 0x03E8), V == 1 ? Bytes(12, 1) : Bytes{}});
    auto contact = std::dynamic_pointer_cast<OLKContact<V>>(
        MakeRecord(dir, v, "c" + RecordExtension(v, "contact"), olkbuild::kContact, t));
    ASSERT_TRUE(contact);
    EXPECT_EQ(contact->GetEmailAddresses(OLKEmailWork), (std::vector<std::string>{"e0"}));
    EXPECT_EQ(contact->GetEmailAddresses(OLKEmailHome), (std::vector<std::string>{"e1"}));
    EXPECT_EQ(contact->GetEmailAddresses(OLKEmailOther), (std::vector<std::string>{"e2"}));
    EXPECT_EQ(contact->GetIMAddresses(), (std::vector<std::string>{"im2", "im3"}));
    EXPECT_EQ(contact->GetCustomFields(), (std::vector<std::u16string>{u"c2", u"c5"}));
    EXPECT_EQ(contact->GetChildren(), (std::vector<std::u16string>{u"Kid"}));
    std::u16string text = u"old";
    EXPECT_TRUE(contact->GetAddressCity(22, text));
    EXPECT_EQ(text, u"Berlin");
    EXPECT_FALSE(contact->GetFirstName(text));  // present but empty: nothing to read
    EXPECT_FALSE(contact->GetLastName(text));
    EXPECT_EQ(text, u"");
    EXPECT_FALSE(contact->IsContactGroup());
    EXPECT_TRUE(contact->GetGroupMembers().empty());
    OLKStore store(SystemPath(dir.Path()), 0);
    EXPECT_EQ(contact->GetPhoto(store), nullptr);

    // Without the kind-code word every address is a work address; a count of 2^32 - 1 is cut to
    // the numbered tags that exist.
    auto noCodes = std::dynamic_pointer_cast<OLKContact<V>>(
        MakeRecord(dir, v, "d" + RecordExtension(v, "contact"), olkbuild::kContact,
                   {{{Id(v, 0x03000064, 0x0364), olkbuild::U32(v, 0xFFFFFFFFu)},
                     {Id(v, 0x1D000066, 0x1D66), olkbuild::Narrow("a")},
                     {Id(v, 0x1D000067, 0x1D67), olkbuild::Narrow("b")},
                     {Id(v, 0x1F000001, 0x1F01), olkbuild::Wide(v, u"Name")}}}));
    EXPECT_EQ(noCodes->GetEmailAddresses(OLKEmailWork), (std::vector<std::string>{"a", "b"}));

    // Groups: members read, a mismatching length logged but kept, hostile counts bounded.
    Bytes odd = olkbuild::AddressEntry(v, "bob@example.org", u"Bob");
    odd.resize(odd.size() + 4, 0);
    const Bytes members = olkbuild::RecipientList(v, {olkbuild::AddressEntry(v, "ann@example.org", u"Ann"), odd}, 0xFFFFFFFFu);
    auto group = std::dynamic_pointer_cast<OLKContact<V>>(
        MakeRecord(dir, v, "g" + RecordExtension(v, "contact"), olkbuild::kContact,
                   {{{Id(v, 0x0D00009F, 0x0D9F), members}}}));
    LogCapture log;
    const auto read = group->GetGroupMembers();
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(read[0].address, "ann@example.org");
    EXPECT_EQ(read[0].name, u"Ann");
    EXPECT_EQ(read[1].address, "bob@example.org");
    EXPECT_EQ(read[0].memberId.substr(0, 9), "urn:uuid:");
    EXPECT_EQ(read[0].memberId.size(), 45u);
    EXPECT_NE(group->GetGroupMembers()[0].memberId, read[0].memberId);
    EXPECT_EQ(log.Count("Contact group details were not properly read"), 2u);
    EXPECT_TRUE(group->IsContactGroup());
}

TEST(OLKRecords, ContactAccessorsV0)
{
    CheckContactAccessors<0>();
}

TEST(OLKRecords, ContactAccessorsV1)
{
    CheckContactAccessors<1>();
}

template <int V>
void CheckEventAccessors()
{
    VelmoorTest::TempDir dir;
    const int v = V;
    std::vector<Bytes> attendees;
    for (auto [type, present] : {std::pair{2u, true}, std::pair{3u, true}, std::pair{0u, false}}) {
        olkbuild::Table a;
        a.entries.push_back({Id(v, 0x1E000001, 0x1E01), olkbuild::Narrow("x@y")});
        if (present)
            a.entries.push_back({Id(v, 0x03000001, 0x0301), olkbuild::U32(v, type)});
        attendees.push_back(olkbuild::BuildTable(v, a));
    }
    auto event = std::dynamic_pointer_cast<OLKCalenderEvent<V>>(MakeRecord(
        dir, v, "e" + RecordExtension(v, "event"), olkbuild::kEvent,
        {{{Id(v, 0x03000013, 0x0313), olkbuild::U32(v, 0)},
          {Id(v, 0x0B000003, 0x0B03), {}},
          {Id(v, 0x0B00000D, 0x0B0D), olkbuild::U8(1)},
          {Id(v, 0x0D000002, 0x0D02), olkbuild::BuildTable(v, {{{1, olkbuild::U32(v, 1)}}})},
          {Id(v, 0x4D000011, 0x0703), V == 1 ? olkbuild::Double(0) : olkbuild::U64(0, 2082844800)},
          {Id(v, 0x0D00000B, 0x0D0B), olkbuild::RecordList(v, attendees)}}}));
    ASSERT_TRUE(event);
    OLKFixedZone fixedZone("Asia/Kolkata");
    int64_t t = 0;
    EXPECT_TRUE(event->GetStartTime(t));
    EXPECT_EQ(t, -11644473600LL);
    EXPECT_FALSE(event->GetEndTime(t));
    EXPECT_TRUE(event->GetCreationTime(t));
    EXPECT_EQ(t, V == 1 ? 978307200 : 0);
    EXPECT_FALSE(event->IsRecurring());
    EXPECT_FALSE(event->IsAllDayEvent());
    EXPECT_FALSE(event->IsResponseRequested());
    std::string zone = "old";
    EXPECT_FALSE(event->GetTimeZoneName(zone));
    auto rule = event->GetRecurrence();
    ASSERT_TRUE(rule);
    EXPECT_EQ(rule->timeZone, "");
    EXPECT_EQ(rule->option, 0);
    const auto list = event->GetAttendees();
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(OLKAttendeeGetType<V>(*list[0]), 2u);
    EXPECT_EQ(OLKAttendeeGetType<V>(*list[1]), 3u);
    EXPECT_EQ(OLKAttendeeGetType<V>(*list[2]), 1u);
    EXPECT_EQ(OLKAttendeeGetAddress<V>(*list[0]), "x@y");
    EXPECT_EQ(OLKAttendeeGetName<V>(*list[0]), u"");

    auto plain = std::dynamic_pointer_cast<OLKCalenderEvent<V>>(
        MakeRecord(dir, v, "p" + RecordExtension(v, "event"), olkbuild::kEvent, {{{Id(v, 0x03000000, 0x2000), olkbuild::U32(v, 1)}}}));
    EXPECT_TRUE(plain->IsResponseRequested());
    EXPECT_EQ(plain->GetRecurrence(), nullptr);
    std::u16string subject = u"old";
    EXPECT_FALSE(plain->GetSubject(subject));
    EXPECT_EQ(subject, u"");

    // Tasks and notes.
    auto task = std::dynamic_pointer_cast<OLKTask<V>>(MakeRecord(
        dir, v, "t" + RecordExtension(v, "task"), olkbuild::kTask,
        {{{Id(v, 0x1F000001, 0x1F01), olkbuild::Wide(v, u"Do")},
          {Id(v, 0x4D000009, 0x070C), V == 1 ? olkbuild::Double(60) : olkbuild::U32(0, 1)}}}));
    EXPECT_TRUE(task->GetSubject(subject));
    EXPECT_EQ(subject, u"Do");
    EXPECT_TRUE(task->GetStartTime(t));
    EXPECT_EQ(t, V == 1 ? 978307260 : 60 - 11644473600LL);
    auto note = std::dynamic_pointer_cast<OLKNote<V>>(MakeRecord(
        dir, v, "n" + RecordExtension(v, "note"), olkbuild::kNote,
        {{{Id(v, 0x1F000137, 0x1F01), olkbuild::Wide(v, u"Title")}, {0x1F000001, olkbuild::Wide(v, u"Wrong")}}}));
    EXPECT_TRUE(note->GetSubject(subject));
    EXPECT_EQ(subject, u"Title");
    EXPECT_FALSE(note->GetStartTime(t));
}

TEST(OLKRecords, EventTaskNoteAccessorsV0)
{
    CheckEventAccessors<0>();
}

TEST(OLKRecords, EventTaskNoteAccessorsV1)
{
    CheckEventAccessors<1>();
}

}  // namespace

namespace {

TEST(OLKRecords, MessageSourceItemsCarryTheirHeaderKey)
{
    VelmoorTest::TempDir dir;
    std::array<uint8_t, 16> key{};
    key[0] = 0x0A;
    key[15] = 0xF9;
    const Bytes v1 = olkbuild::RecordFile(1, olkbuild::kSource, olkbuild::Narrow("Subject: s\r\n\r\nx"), key);
    const Bytes v0 = olkbuild::RecordFile(0, olkbuild::kSource, olkbuild::Narrow("Subject: s\r\n\r\nx"), {}, 1234567);
    const auto p1 = dir.WriteFile("a.olk15MsgSource", std::string(v1.begin(), v1.end()));
    const auto p0 = dir.WriteFile("b.olk14MsgSource", std::string(v0.begin(), v0.end()));
    OLKMessageSource<1> newer(OpenOLKRecordStream(SystemPath(p1)), SystemPath(p1));
    OLKMessageSource<0> older(OpenOLKRecordStream(SystemPath(p0)), SystemPath(p0));
    EXPECT_EQ(newer.GetKey(), key);
    EXPECT_EQ(older.GetKey(), 1234567u);
    EXPECT_EQ(ReadAll(older.GetDataFile().GetDataStream()), "Subject: s\r\n\r\nx");
    int32_t parent = 0;
    EXPECT_FALSE(newer.GetParentId(parent));
    EXPECT_EQ(parent, -1);
    EXPECT_EQ(newer.GetRecordId(), -1);
    EXPECT_EQ(GetAssetKindOfSignature(newer.GetSignature()), 0);
    EXPECT_FALSE(newer.RefreshIfModified());
    const Bytes wrong = olkbuild::RecordFile(1, olkbuild::kMessage, olkbuild::Narrow("x"));
    const auto pw = dir.WriteFile("c.olk15MsgSource", std::string(wrong.begin(), wrong.end()));
    EXPECT_THROW(OLKMessageSource<1>(OpenOLKRecordStream(SystemPath(pw)), SystemPath(pw)), OLKInvalidAssetException);
}

}  // namespace
