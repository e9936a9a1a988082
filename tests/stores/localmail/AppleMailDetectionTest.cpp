// Which Apple Mail store reads a data folder: the Envelope Index search over the layout folders,
// the V2 layout test and the mailbox walk.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include "stores/localmail/AppleMailStoreHelper.h"
#include "tests/stores/localmail/AppleMailTestSupport.h"
#include "tests/support/TempDir.h"

using namespace VelmoorAppleMailTest;
namespace fs = std::filesystem;

namespace {

void MakeIndex(const fs::path& path)
{
    fs::create_directories(path.parent_path());
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.string().c_str(), &db), SQLITE_OK);
    sqlite3_exec(db, "CREATE TABLE properties(key TEXT, value TEXT)", nullptr, nullptr, nullptr);
    sqlite3_close(db);
}

void Touch(const fs::path& path)
{
    WriteBytes(path, "x");
}

struct DetectionCase {
    const char* name;
    std::function<void(const fs::path&)> build;
    int result;
    int version;
    // Relative to the root; "" when the path is empty.
    const char* index;
    int kind;
};

}  // namespace

TEST(AppleMailDetection, TableOfDataFolders)
{
    const std::vector<DetectionCase> cases = {
        {"V2, V3 and V10 take the highest number, not the last name",
         [](const fs::path& r) {
             MakeIndex(r / "V10/MailData/Envelope Index");
             MakeIndex(r / "V2/MailData/Envelope Index");
             MakeIndex(r / "V3/MailData/Envelope Index");
         },
         0, 10, "V10/MailData/Envelope Index", 0},
        {"Vx, V2old and V are passed over",
         [](const fs::path& r) {
             MakeIndex(r / "Vx/MailData/Envelope Index");
             MakeIndex(r / "V2old/MailData/Envelope Index");
             MakeIndex(r / "V/MailData/Envelope Index");
             MakeIndex(r / "V4/MailData/Envelope Index");
         },
         0, 4, "V4/MailData/Envelope Index", 0},
        {"an index directly in the data folder needs no Accounts.plist",
         [](const fs::path& r) { MakeIndex(r / "Envelope Index"); }, 0, 1, "Envelope Index", 0},
        {"version 2 without V2/MailData/Accounts.plist empties the path",
         [](const fs::path& r) {
             MakeIndex(r / "V2/MailData/Envelope Index");
             Mkdir(r / "V2/Mailboxes");
         },
         0, 2, "", 39},
        {"version 2 with Accounts.plist",
         [](const fs::path& r) {
             MakeIndex(r / "V2/MailData/Envelope Index");
             Touch(r / "V2/MailData/Accounts.plist");
         },
         0, 2, "V2/MailData/Envelope Index", 0},
        {"the user picks V3 itself: MailData gives version 2, no Accounts.plist, folder walk",
         [](const fs::path& r) {
             MakeIndex(r / "MailData/Envelope Index");
             Mkdir(r / "INBOX.mbox/Messages");
         },
         0, 2, "", 38},
        {"lower-case fixed names",
         [](const fs::path& r) { MakeIndex(r / "v5/maildata/envelope index"); }, 0, 5,
         "v5/maildata/envelope index", 0},
        {"a damaged index gives 2 and kind 255",
         [](const fs::path& r) { WriteBytes(r / "V3/MailData/Envelope Index", std::string(4096, 'z')); }, 2, 3,
         "V3/MailData/Envelope Index", 255},
        {"nothing at all", [](const fs::path&) {}, 0, 0, "", 38},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        VelmoorTest::TempDir dir;
        c.build(dir.Path());
        int version = -7;
        std::u16string index;
        EXPECT_EQ(AppleMailStoreHelper::DeterminEnvelopIndexInfo(Sys(dir.Path()), version, index), c.result);
        EXPECT_EQ(version, c.version);
        EXPECT_EQ(index, std::string(c.index).empty() ? std::u16string() : Sys(dir.Path() / c.index));
        int kind = -1;
        AppleMailStoreHelper::DetermineStoreType(Sys(dir.Path()), nullptr, kind);
        EXPECT_EQ(kind, c.kind);
    }
}

TEST(AppleMailDetection, UnlistableRootGives4)
{
    VelmoorTest::TempDir dir;
    int version = 0;
    std::u16string index;
    EXPECT_EQ(AppleMailStoreHelper::DeterminEnvelopIndexInfo(Sys(dir.Path() / "missing"), version, index), 4);
    int kind = 0;
    EXPECT_EQ(AppleMailStoreHelper::DetermineStoreType(Sys(dir.Path() / "missing"), nullptr, kind), 4);
    EXPECT_EQ(kind, 255);
}

TEST(AppleMailDetection, LayoutToKind)
{
    struct LayoutCase {
        const char* name;
        std::function<void(const fs::path&)> build;
        int layout;
        int kind;
    };
    const std::vector<LayoutCase> cases = {
        {"mbox form", [](const fs::path& r) { Touch(r / "Local/Inbox.mbox/mbox"); }, 0, 1},
        {"Messages", [](const fs::path& r) { Mkdir(r / "Acct/Inbox.imapmbox/Messages"); }, 1, 38},
        {"UUID directory",
         [](const fs::path& r) { Mkdir(r / "Acct/Inbox.mbox/0A1B2C3D-0000-4000-8000-00000000000A/Data"); }, 2, 39},
        {"uppercase MESSAGES", [](const fs::path& r) { Mkdir(r / "Inbox.MBOX/MESSAGES"); }, 1, 38},
        {"empty", [](const fs::path&) {}, 4, 38},
        {"V2 layout", [](const fs::path& r) {
             Mkdir(r / "V2/Mailboxes");
             Mkdir(r / "V2/MailData");
         }, 4, 39},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        VelmoorTest::TempDir dir;
        c.build(dir.Path());
        EXPECT_EQ(AppleMailStoreHelper::DetectMailboxLayout(Sys(dir.Path()), nullptr), c.layout);
        int kind = -1;
        EXPECT_EQ(AppleMailStoreHelper::DetermineStoreType(Sys(dir.Path()), nullptr, kind), 0);
        EXPECT_EQ(kind, c.kind);
    }
}

TEST(AppleMailDetection, CancelledWalkAndLinkLoop)
{
    // Cancelled after the first entry of P: what that entry held decides, nothing after it.
    VelmoorTest::TempDir dir;
    Mkdir(dir / "P/Empty");
    Touch(dir / "P/Inbox.mbox/mbox");
    const bool emptyFirst = fs::directory_iterator(dir / "P")->path().filename() == "Empty";
    auto cancel = std::make_shared<CountingCancel>(0);
    int kind = -1;
    EXPECT_EQ(AppleMailStoreHelper::DetermineStoreType(Sys(dir.Path()), cancel, kind), 0);
    EXPECT_EQ(kind, emptyFirst ? 38 : 1);

    VelmoorTest::TempDir loop;
    Mkdir(loop / "a/b");
    fs::create_directory_symlink(loop.Path() / "a", loop / "a/b/up");
    EXPECT_EQ(AppleMailStoreHelper::DetectMailboxLayout(Sys(loop.Path()), nullptr), 4);
}

TEST(AppleMailDetection, KindsAndShapes)
{
    for (int kind : {0, 1, 38, 39})
        EXPECT_TRUE(IsAppleMailStoreType(kind));
    for (int kind : {-1, 2, 6, 7, 37, 40, 255})
        EXPECT_FALSE(IsAppleMailStoreType(kind));
    EXPECT_TRUE(AppleMailStoreHelper::IsUUIDShaped(u"xxxxxxxx-xxxx-xxxxxxxxxxxxxxxxxxxxxx"));
    EXPECT_FALSE(AppleMailStoreHelper::IsUUIDText(u"xxxxxxxx-xxxx-xxxxxxxxxxxxxxxxxxxxxx"));
    EXPECT_TRUE(AppleMailStoreHelper::IsUUIDText(u"0a1b2c3d-0000-4000-8000-00000000000A"));
    EXPECT_FALSE(AppleMailStoreHelper::IsUUIDText(u"../../../../../../../../../../etc/xx"));
}
