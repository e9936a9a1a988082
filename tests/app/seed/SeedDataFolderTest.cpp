// The desktop tests' seeding program over an account of the loopback Dovecot: the IMAP profile it
// writes is found by a fresh engine over the data folder, backed up with every folder and message.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "assets/AssetFolder.h"
#include "assets/AssetStoreBase.h"
#include "core/text/StringConversions.h"
#include "profiles/engine/IVMRProfile.h"
#include "profiles/engine/StoreInfo.h"
#include "tests/core/threads/ThreadTestSupport.h"
#include "tests/platform/ScopedConfigHome.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/DovecotServer.h"
#include "tests/support/TempDir.h"
#include "tests/support/engine/EngineStart.h"

namespace {

namespace fs = std::filesystem;

std::string Message(const std::string& name)
{
    return "From: Ann <ann@example.org>\r\nTo: Alice <alice@example.org>\r\nSubject: " + name +
           "\r\nDate: Tue, 01 Dec 2026 10:00:00 +0000\r\nMessage-ID: <" + name + "@example.org>\r\n\r\nBody of " + name +
           ".\r\n";
}

// One run of the seeding program. Lines are added and never cleared, so each run needs a fresh
// object; they stay readable after a failure too.
struct Seeding {
    std::vector<std::string> lines;
    // The lines the program printed, and whether it ended well.
    bool Run(const std::vector<std::string>& arguments)
    {
        std::vector<std::string> argv {SEED_DATA_FOLDER};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        VelmoorTest::ChildProcess child(argv);
        if (!child.Started())
            return false;
        for (std::string line; child.ReadLine(line);)
            lines.push_back(line);
        // Success rests on the last printed line alone. A child that printed nothing counts as
        // failed, just like one that did not start.
        return !lines.empty() && lines.back() == "SEED 0";
    }
};

class SeedDataFolder : public ::testing::Test {
protected:
    // Joins the four fields of an account with colons: port, user, password and the path of the CA
    // file. With port 1143 and the password "secret" the result starts with 1143:alice:secret: and
    // ends with the path.
    std::string Account(const std::string& password) const
    {
        return std::to_string(server.ImapPort()) + ":alice:" + password + ":" + server.CAFile().string();
    }

    VelmoorTest::ScopedConfigHome home;
    VelmoorTest::QtThreads qt;
    VelmoorTest::TempDir temp;
    VelmoorTest::DovecotServer server;
    // data and stores are initialized from temp, so they must stay declared after it.
    fs::path data = temp.Path() / "data";
    fs::path stores = temp.Path() / "stores";
};

TEST_F(SeedDataFolder, AnIMAPAccountIsSeededAsABackedUpProfile)
{
    ASSERT_TRUE(server.Started());
    server.AddMessage("alice", Message("one"));
    server.AddMessage("alice", Message("two"));
    // Two messages go to the default folder and one to Projects, which gives the "INBOX 2" and
    // "Projects 1" expected at the end.
    server.AddMessage("alice", Message("three"), "Projects");

    Seeding seeding;
    ASSERT_TRUE(seeding.Run({data.string(), stores.string(), "imap", "Work mail", Account("secret")}));
    // An ASSERT, because the next line reads the first element. The two lines are the profile line
    // and the closing "SEED 0".
    ASSERT_EQ(seeding.lines.size(), 2u);
    // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
    EXPECT_EQ(seeding.lines[0].rfind("PROFILE Work mail\t", 0), 0u) << seeding.lines[0];

    VelmoorTest::EngineStart engine(data);
    ASSERT_EQ(engine.Start(), 0);
    auto profile = engine.ProfileManager()->GetProfile("3f2504e0-4f89-41d3-9a0c-000000000000");
    ASSERT_TRUE(profile);
    ASSERT_EQ(profile->OpenStores(nullptr, nullptr, VMRAppCommon::ProfileOpenAllButSource, true), 0);
    auto cache = profile->GetStoreByUID("viewcache");
    ASSERT_TRUE(cache);
    std::vector<std::string> folders;
    // A std::function rather than auto, because the lambda calls itself through the captured
    // reference. It records each child's own name with its asset count; the root itself is not
    // listed.
    std::function<void(const std::shared_ptr<DraveneMIMEEngineCommon::IAssetFolder>&)> walk =
        [&](const std::shared_ptr<DraveneMIMEEngineCommon::IAssetFolder>& folder) {
            for (const auto& child : folder->GetSubFolders()) {
                folders.push_back(DraveneStringUtilities::WideToUTF8(child->GetName()) + " " +
                                  std::to_string(child->GetAssetCount()));
                walk(child);
            }
        };
    walk(cache->GetRootFolder(0));
    // Sorted so that the comparison does not depend on the order in which the store returns its
    // folders.
    std::sort(folders.begin(), folders.end());
    EXPECT_EQ(folders, (std::vector<std::string> {"INBOX 2", "Projects 1"}));
    profile->CloseStores();
}

// A refused account leaves no profile behind and says so.
TEST_F(SeedDataFolder, ARefusedAccountFailsTheSeeding)
{
    ASSERT_TRUE(server.Started());
    // Each entry spoils one thing: the password, the certificate path left empty after the last
    // colon, a port above 65535, or two fields where four are needed.
    const struct {
        const char* what;
        std::string account;
    } cases[] = {{"a wrong password", Account("wrong")},
                 {"no certificate file", std::to_string(server.ImapPort()) + ":alice:secret:"},
                 {"a port out of range", "70000:alice:secret:" + server.CAFile().string()},
                 {"too few fields", std::to_string(server.ImapPort()) + ":alice"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets folders of its own, named after it, so nothing written by an earlier case
        // can influence the next.
        const fs::path where = temp.Path() / c.what;
        Seeding seeding;
        EXPECT_FALSE(seeding.Run({(where / "data").string(), (where / "stores").string(), "imap", "Work mail", c.account}));
        // The program may print other lines when it fails, but none may announce a profile.
        EXPECT_TRUE(std::none_of(seeding.lines.begin(), seeding.lines.end(),
                                 [](const std::string& line) { return line.rfind("PROFILE ", 0) == 0; }));
    }
}

}  // namespace
