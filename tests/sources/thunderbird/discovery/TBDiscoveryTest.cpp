// Accounts and mail folders of a profile from its settings and folder cache, the profile moved
// or written on Windows, hostile settings, and the directory walk without settings.
#include <gtest/gtest.h>

#include <functional>

#include "core/text/StringConversions.h"
#include "sources/thunderbird/store/TBPathText.h"
#include "tests/sources/thunderbird/TBStoreFixture.h"

using namespace TBTest;
using DraveneStringUtilities::UTF8ToWide;

namespace {

constexpr int64_t kDiscoveryTime = 1797000000;

// Lists the tree: one line per folder, "indent name kind attributes count".
void ListTree(const std::shared_ptr<IAssetFolder>& folder, int depth, std::string& out)
{
    auto tb = std::dynamic_pointer_cast<TBMorkFolder>(folder);
    out += std::string(static_cast<size_t>(depth) * 2, ' ') + DraveneStringUtilities::WideToUTF8(folder->GetName()) +
           " kind=" + std::to_string(tb ? tb->GetServerKind() : -1) +
           " attr=" + std::to_string(folder->GetAttributes()) + " count=" + std::to_string(folder->GetAssetCount()) +
           "\n";
    auto children = folder->GetSubFolders();
    std::sort(children.begin(), children.end(), [](const auto& a, const auto& b) { return a->GetName() < b->GetName(); });
    for (const auto& child : children)
        ListTree(child, depth + 1, out);
}

std::string Tree(const std::shared_ptr<TBAssetStore>& store)
{
    std::string out;
    if (auto root = store->GetRootFolder(0))
        ListTree(root, 0, out);
    return out;
}

class TBDiscoveryTest : public ::testing::Test {
protected:
    fs::path P() const { return dir_ / "abcd.default"; }

    // A mail folder of `messages` messages with its summary.
    void MailFolder(const fs::path& mbox, int messages)
    {
        auto headers = WriteMbox(mbox, messages, MboxOptions{false, true, false, false, 1, mbox.filename().string()});
        fs::path summary = mbox;
        summary += ".msf";
        WriteBytes(summary, MorkSummary(headers));
        SetFileTime(summary, kDiscoveryTime);
    }

    // `root` is how the settings name the profile folder; `sep` the separator they use in it.
    void WriteAccountsProfile(const std::string& root, const std::string& prefsSep, const std::string& keySep)
    {
        auto prefsPath = [&](const std::string& rel) {
            std::string text = root;
            for (char c : rel)
                text += c == '/' ? prefsSep : std::string(1, c);
            return text;
        };
        // The cache holds the paths themselves: the settings' backslash pairs are single there.
        auto key = [&](const std::string& rel) {
            std::string text;
            for (size_t i = 0; i < root.size(); ++i) {
                text += root[i];
                if (root[i] == '\\' && i + 1 < root.size() && root[i + 1] == '\\')
                    ++i;
            }
            for (char c : rel)
                text += c == '/' ? keySep : std::string(1, c);
            // JSON escapes of the backslash.
            std::string json;
            for (char c : text)
                json += c == '\\' ? std::string("\\\\") : std::string(1, c);
            return json;
        };
        std::string prefs = "// Mozilla User Preferences\n\n";
        auto pref = [&](const std::string& name, const std::string& value) {
            prefs += "user_pref(\"" + name + "\", \"" + value + "\");\n";
        };
        pref("mail.root.none", prefsPath("/Mail"));
        pref("mail.root.none-rel", "[ProfD]Mail");
        pref("mail.server.server1.directory", prefsPath("/Mail/Local Folders"));
        pref("mail.server.server1.directory-rel", "[ProfD]Mail/Local Folders");
        pref("mail.server.server1.name", "Local Folders");
        pref("mail.server.server1.type", "none");
        pref("mail.server.server2.directory", prefsPath("/ImapMail/imap.example.org"));
        pref("mail.server.server2.directory-rel", "[ProfD]ImapMail/imap.example.org");
        pref("mail.server.server2.name", "Work \xE2\x9C\x89 me@example.org");
        pref("mail.server.server2.type", "IMAP");
        pref("mail.server.server3.directory-rel", "[ProfD]Mail/pop.example.org");
        pref("mail.server.server3.name", "Home");
        pref("mail.server.server3.type", "pop3");
        pref("mail.server.server4.directory-rel", "[ProfD]Mail/news");
        pref("mail.server.server4.group", "TRUE");
        pref("mail.server.server5.hostname", "nowhere.example.org");
        pref("mail.server.server6.directory-rel", "[ProfD]../../outside");
        prefs += "user_pref(\"mail.identity.id1.htmlSigText\", \"" + std::string(30000, 'n') + "\");\n";
        prefs += "user_pref(\"mail.server.server1.name\", \"Ignored\"); // trailing text\n";
        WriteBytes(P() / "prefs.js", prefs);

        const std::string json =
            "{\n"
            "\"" + key("/Mail/Local Folders/Inbox.msf") + "\": {\"folderName\": \"Inbox\", \"flags\": 4096},\n"
            "\"" + key("/Mail/Local Folders/Projects.msf") + "\": {\"folderName\": \"Projects\", \"flags\": 0},\n"
            "\"" + key("/Mail/Local Folders/Projects.sbd/2024.msf") + "\": {\"folderName\": \"2024\"},\n"
            "\"" + key("/Mail/Local Folders/Archive.msf") + "\": {\"folderName\": \"Archive\"},\n"
            "\"" + key("/Mail/Local Folders/Archive.sbd/2024.msf") + "\": {\"folderName\": \"2024\"},\n"
            "\"" + key("/Mail/Local Folders/Trash.msf") + "\": {\"folderName\": \"Trash\", \"flags\": \" 256 \"},\n"
            "\"" + key("/Mail/Local Folders/Hidden.msf") + "\": {\"folderName\": \"Hidden\", \"flags\": 134217728},\n"
            "\"" + key("/Mail/Local Folders/Shown.msf") + "\": {\"folderName\": \"Shown\", \"flags\": 134742016},\n"
            "\"" + key("/Mail/Local Folders/Missing.msf") + "\": {\"folderName\": \"Missing\", \"flags\": 4096},\n"
            "\"" + key("/Mail/Local Folders/../../../etc/passwd.msf") + "\": {\"folderName\": \"x\", \"flags\": 1},\n"
            "\"" + key("/ImapMail/imap.example.org/INBOX.msf") + "\": {\"onlineName\": \"INBOX\", \"hierDelim\": 47, "
            "\"flags\": 4096},\n"
            "\"" + key("/ImapMail/imap.example.org/INBOX.sbd/Sent.msf") + "\": {\"onlineName\": \"INBOX/Sent&AOQ-\", "
            "\"hierDelim\": \"47\", \"flags\": 512},\n"
            "\"" + key("/ImapMail/imap.example.org/INBOX.sbd/Drafts.msf") + "\": {\"onlineName\": \"INBOX/Drafts/\", "
            "\"hierDelim\": 47, \"flags\": 1024},\n"
            "\"" + key("/ImapMail/imap.example.org/a.b.msf") + "\": {\"folderName\": \"x.y.z\", \"hierDelim\": 46},\n"
            "\"" + key("/ImapMail/imap.example.org/c.msf") + "\": {\"folderName\": \"x.y\", \"hierDelim\": \"4x6\"},\n"
            "\"" + key("/Mail/pop.example.org/Inbox.sbd/Sub.msf") + "\": {\"folderName\": \"Sub\"}\n"
            "}\n";
        WriteBytes(P() / "folderCache.json", json);

        const fs::path local = P() / "Mail/Local Folders";
        MailFolder(local / "Inbox", 3);
        MailFolder(local / "Projects", 1);
        MailFolder(local / "Projects.sbd/2024", 2);
        MailFolder(local / "Archive", 1);
        MailFolder(local / "Archive.sbd/2024", 4);
        MailFolder(local / "Trash", 1);
        MailFolder(local / "Hidden", 1);
        MailFolder(local / "Shown", 1);
        const fs::path imap = P() / "ImapMail/imap.example.org";
        MailFolder(imap / "INBOX", 2);
        MailFolder(imap / "INBOX.sbd/Sent", 1);
        MailFolder(imap / "INBOX.sbd/Drafts", 1);
        MailFolder(imap / "a.b", 1);
        MailFolder(imap / "c", 1);
        MailFolder(P() / "Mail/pop.example.org/Inbox.sbd/Sub", 2);
        WriteBytes(P() / "Mail/pop.example.org/Inbox.msf", MorkSummary({}));
    }

    VelmoorTest::TempDir dir_;
};

const char* const kAccountsTree = R"(Store Root kind=0 attr=0 count=0
  Home kind=3 attr=0 count=0
    Inbox kind=3 attr=0 count=0
      Sub kind=3 attr=0 count=2
  Local Folders kind=1 attr=0 count=0
    Archive kind=1 attr=0 count=1
      2024 kind=1 attr=0 count=4
    Inbox kind=1 attr=2 count=3
    Projects kind=1 attr=0 count=1
      2024 kind=1 attr=0 count=2
    Shown kind=1 attr=0 count=1
    Trash kind=1 attr=256 count=1
  Work ✉ me@example.org kind=2 attr=0 count=0
    INBOX kind=2 attr=2 count=2
      Drafts kind=2 attr=8 count=1
      Sentä kind=2 attr=128 count=1
    x.y kind=2 attr=0 count=1
    z kind=2 attr=0 count=1
)";

TEST_F(TBDiscoveryTest, AccountsAndFoldersFromSettingsAndCache)
{
    WriteAccountsProfile(P().string(), "/", "/");
    auto store = OpenStore(P(), false);
    EXPECT_EQ(Tree(store), kAccountsTree);
    EXPECT_EQ(TBPathText::Narrow(store->GetRecordedProfileDirectory()), P().string() + "/");

    // Same-named folders under different parents keep rows, ids and messages of their own.
    auto projects = FolderAt(store, {u"Local Folders", u"Projects", u"2024"});
    auto archive = FolderAt(store, {u"Local Folders", u"Archive", u"2024"});
    ASSERT_TRUE(projects && archive);
    EXPECT_NE(projects->GetFolderId(), archive->GetFolderId());
    EXPECT_NE(projects->GetFolderRowId(), archive->GetFolderRowId());
    for (int round = 0; round < 2; ++round) {
        for (const auto& folder : {projects, archive}) {
            SetFileTime(fs::path(folder->GetSummaryPath()), kDiscoveryTime + 10 + round);
            ASSERT_EQ(folder->SyncWithSummary(nullptr), 0);
        }
    }
    const std::string rows = "SELECT COUNT(*) FROM `TBStore.MorkAssetsV1` WHERE QUERYSTATUS = 0 AND FOLDERID = ";
    EXPECT_EQ(QueryInt(store->GetDatabase(), rows + FolderRow(projects)), 2);
    EXPECT_EQ(QueryInt(store->GetDatabase(), rows + FolderRow(archive)), 4);

    // A second store over the same database finds the same folder rows again.
    auto dbPath = dir_ / "state.db";
    auto first = OpenStore(P(), false, 0, dbPath);
    const auto firstRow = FolderAt(first, {u"Local Folders", u"Archive", u"2024"})->GetFolderRowId();
    first.reset();
    auto again = OpenStore(P(), false, 0, dbPath);
    EXPECT_EQ(FolderAt(again, {u"Local Folders", u"Archive", u"2024"})->GetFolderRowId(), firstRow);
}

TEST_F(TBDiscoveryTest, TbLsPrintsFoldersWithKindsAndCounts)
{
    WriteAccountsProfile(P().string(), "/", "/");
    const std::string out = RunCommand(std::string(VELMOOR_TB_LS) + " '" + P().string() + "' 2>/dev/null");
    for (const char* line : {"Store Root\tkind=0\tattributes=0\tmessages=0\n",
                             "  Local Folders\tkind=1\tattributes=0\tmessages=0\n",
                             "    Inbox\tkind=1\tattributes=2\tmessages=3\n",
                             "      Sent\xC3\xA4\tkind=2\tattributes=128\tmessages=1\n"})
        EXPECT_NE(out.find(line), std::string::npos) << line << "\n" << out;
    EXPECT_EQ(RunCommand(std::string(VELMOOR_TB_LS) + " '" + (dir_ / "none").string() + "' 2>&1"),
              "tb-ls: the profile could not be opened (2)\n");
}

TEST_F(TBDiscoveryTest, MovedAndWindowsWrittenProfilesAreReRooted)
{
    struct Variant {
        const char* what;
        std::string root;
        std::string prefsSep;
        std::string keySep;
    };
    const Variant variants[] = {
        {"copied from another folder", "/old/home/.thunderbird/abcd.default", "/", "/"},
        {"written on Windows", "C:\\\\Users\\\\Me\\\\AppData\\\\Roaming\\\\Thunderbird\\\\Profiles\\\\abcd.default",
         "\\\\", "\\"},
    };
    for (const auto& variant : variants) {
        SCOPED_TRACE(variant.what);
        fs::remove_all(P());
        WriteAccountsProfile(variant.root, variant.prefsSep, variant.keySep);
        auto store = OpenStore(P(), false);
        EXPECT_EQ(Tree(store), kAccountsTree);
    }
}

TEST_F(TBDiscoveryTest, ProfileRelativeSettingsAloneAndRefusedProfiles)
{
    // Only "-rel" settings: the profile is taken where the store was pointed.
    WriteBytes(P() / "prefs.js",
               "user_pref(\"mail.server.server1.directory-rel\", \"[ProfD]Mail/Local Folders\");\n"
               "user_pref(\"mail.server.server1.name\", \"Local Folders\");");
    WriteBytes(P() / "folderCache.json", "{\"" + (P() / "Mail/Local Folders/Inbox.msf").string() +
                                             "\": {\"folderName\": \"Inbox\", \"flags\": 4096}}");
    MailFolder(P() / "Mail/Local Folders/Inbox", 2);
    auto store = OpenStore(P(), false);
    EXPECT_EQ(Tree(store), "Store Root kind=0 attr=0 count=0\n  Local Folders kind=1 attr=0 count=0\n"
                           "    Inbox kind=1 attr=2 count=2\n");

    struct Refused {
        const char* what;
        std::string prefs;
        std::string cache;
    };
    const Refused refused[] = {
        {"no directory setting at all", "user_pref(\"mail.server.server1.name\", \"x\");\n", "{}"},
        {"a cache nested too deep", "user_pref(\"mail.server.server1.directory-rel\", \"[ProfD]Mail\");\n",
         "{\"k\": " + std::string(100000, '[') + std::string(100000, ']') + "}"},
        {"a malformed cache", "user_pref(\"mail.server.server1.directory-rel\", \"[ProfD]Mail\");\n", "{\"k\": "},
        {"a short relative directory", "user_pref(\"mail.server.server1.directory-rel\", \"[ProfD\");\n", "{}"},
    };
    for (const auto& r : refused) {
        SCOPED_TRACE(r.what);
        WriteBytes(P() / "prefs.js", r.prefs);
        WriteBytes(P() / "folderCache.json", r.cache);
        auto rejected = OpenStore(P(), false, 2);
        EXPECT_FALSE(rejected->GetOpenState());
        EXPECT_FALSE(rejected->GetRootFolder(0));
    }
    // Without the settings files a store that may not scan refuses the folder.
    fs::remove(P() / "prefs.js");
    OpenStore(P(), false, 2);
}

// Settings whose folder cache is an empty "panacea.dat" (as a newer client leaves it): no folder
// cache, so the mail directories are walked, also by a store that scans only without settings.
TEST_F(TBDiscoveryTest, AnEmptyPanaceaIsNoFolderCache)
{
    WriteBytes(P() / "prefs.js",
               "user_pref(\"mail.server.server1.directory-rel\", \"[ProfD]Mail/Local Folders\");\n");
    WriteBytes(P() / "panacea.dat", "");
    MailFolder(P() / "Mail/Local Folders/Inbox", 2);
    auto store = OpenStore(P(), false);
    EXPECT_EQ(Tree(store), R"(Store Root kind=0 attr=0 count=0
  ImapMail kind=2 attr=0 count=0
  Mail kind=1 attr=0 count=0
    Local Folders kind=1 attr=0 count=0
      Inbox kind=1 attr=0 count=2
)");
}

TEST_F(TBDiscoveryTest, DirectoryWalkWithoutSettings)
{
    const fs::path mail = P() / "Mail/Local Folders";
    MailFolder(mail / "INBOX", 2);
    MailFolder(mail / "INBOX.sbd/Nested", 1);
    WriteBytes(mail / "Only.msf", MorkSummary({}));                  // a summary without its mbox
    WriteBytes(mail / "Upper.MSF", "not a summary, not an mbox");     // neither
    WriteBytes(mail / "Empty", "");                                   // an empty mbox
    WriteBytes(mail / "Text", "plain text\n");                        // no mbox
    WriteBytes(mail / ".DS_Store", "From x\n");
    fs::create_directories(mail / ".hidden");
    WriteBytes(mail / ".hidden/From", "From x\n");
    MailFolder(mail / "Box.SBD/Child", 1);
    fs::create_directories(mail / "Plain/Deeper");
    WriteBytes(mail / "Plain/Deeper/Mbox", "From y\n\nbody\n");
    fs::create_directories(mail / "Maildir/cur");
    WriteBytes(mail / "Maildir.msf", MorkSummary({}));
    fs::create_directories(mail / "NoMaildir/cur");
    // A link back up the tree, and a directory chain deeper than the walk goes.
    fs::create_directory_symlink(P() / "Mail", mail / "Loop");
    fs::path deep = mail / "Deep";
    for (int i = 0; i < 80; ++i)
        deep /= "d";
    WriteBytes(deep / "Mbox", "From z\n");
    MailFolder(P() / "ImapMail/imap.example.org/INBOX", 1);

    // "Mbox" holds mail but has no summary to list it by: it cannot be read (attribute 0x4000),
    // so that a backup names it as left out rather than passing it as empty.
    auto store = OpenStore(P(), true);
    EXPECT_EQ(Tree(store), R"(Store Root kind=0 attr=0 count=0
  ImapMail kind=2 attr=0 count=0
    imap.example.org kind=2 attr=0 count=0
      INBOX kind=2 attr=0 count=1
  Mail kind=1 attr=0 count=0
    Local Folders kind=1 attr=0 count=0
      Box kind=1 attr=0 count=0
        Child kind=1 attr=0 count=1
      Empty kind=1 attr=0 count=0
      INBOX kind=1 attr=0 count=2
        Nested kind=1 attr=0 count=1
      Maildir kind=1 attr=0 count=0
      Only kind=1 attr=0 count=0
      Plain kind=1 attr=0 count=0
        Deeper kind=1 attr=0 count=0
          Mbox kind=1 attr=16384 count=0
)");
}

}  // namespace
