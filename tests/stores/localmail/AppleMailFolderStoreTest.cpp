// The V1 and V2 mailbox-folder stores: which directories become mailboxes and containers, which
// files are messages (count and pass alike), what is never walked, and failures of the walk.
#include <gtest/gtest.h>

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

#include "assets/factories/StoreFactories.h"
#include "assets/StorageLocation.h"
#include "platform/HostPath.h"
#include "stores/localmail/AppleAssetFolder.h"
#include "stores/localmail/AppleMailDBStoreV1.h"
#include "stores/localmail/AppleMailStoreHelper.h"
#include "stores/localmail/LocalMailStores.h"
#include "tests/stores/localmail/AppleMailTestSupport.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"

using namespace VelmoorAppleMailTest;
namespace fs = std::filesystem;

namespace {

constexpr const char* kUUID = "0A1B2C3D-0000-4000-8000-00000000000A";

template <typename Store>
std::shared_ptr<Store> OpenStore(const fs::path& path, int expected = 0,
                                 std::shared_ptr<DraveneCommon::ICancelable> cancel = nullptr)
{
    auto store = std::make_shared<Store>(Sys(path), u"", u"");
    EXPECT_EQ(store->OpenStore({}, nullptr, cancel, nullptr, false, false, nullptr, nullptr), expected);
    return store;
}

// Runs `open` in a child without root's right to list every directory and returns what it
// answered (-1 when the child could not drop its rights or did not end normally). Root lists any
// directory, so only an unprivileged process meets the refusal users meet.
int AnswerWithoutRoot(const std::function<int()>& open)
{
    if (geteuid() != 0)
        return open();
    const pid_t child = fork();
    if (child == 0) {
        constexpr uid_t kNobody = 65534;
        if (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0)
            _exit(255);
        _exit(open() & 0x7f);
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) == 255)
        return -1;
    return WEXITSTATUS(status);
}

}  // namespace

TEST(AppleMailFolderStore, V1TreeAndMessages)
{
    VelmoorTest::TempDir dir;
    const fs::path r = dir.Path();
    WriteEmlx(r / "Inbox.mbox/Messages/1.emlx", "one");
    WriteEmlx(r / "Inbox.mbox/Messages/2.partial.emlx", "two");
    WriteEmlx(r / "Inbox.mbox/Messages/3.EMLX", "three");
    WriteBytes(r / "Inbox.mbox/Messages/notes.txt", "x");
    WriteBytes(r / "Inbox.mbox/Messages/._1.emlx", "resource fork");
    WriteBytes(r / "Inbox.mbox/Messages/.DS_Store", "x");
    Mkdir(r / "Inbox.mbox/Messages/9.emlx");  // a directory is no message
    WriteEmlx(r / "Inbox.mbox/Sub.mbox/Messages/4.emlx", "four");
    WriteEmlx(r / "Acct/Archive.IMAPMBOX/Messages/5.emlx", "five");
    WriteEmlx(r / "Feeds.rssmbox/Messages/6.emlx", "six");
    Mkdir(r / "EmptyAccount/Nothing");
    // A plain directory holding an entry "mbox" is passed over with everything below it.
    WriteBytes(r / "MboxForm/mbox", "From x\n\n");
    WriteEmlx(r / "MboxForm/Other.mbox/Messages/1.emlx", "mbox form");
    // Both Messages and Messages.mbox: a plain directory holding one mailbox.
    WriteEmlx(r / "Both.mbox/Messages/7.emlx", "seven");
    WriteEmlx(r / "Both.mbox/Messages.mbox/Messages/8.emlx", "eight");
    WriteEmlx(r / ".Hidden.mbox/Messages/10.emlx", "ten");

    auto store = OpenStore<AppleMailDBStoreV1>(r);
    EXPECT_EQ(store->GetStoreType(), 38);
    EXPECT_EQ(store->GetStoreName(), u"Apple Mail Database");
    EXPECT_EQ(store->GetRootFolder(0)->GetName(), Sys(r));
    EXPECT_EQ(Tree(*store), Sorted({".Hidden|1", "Acct|0", "Acct/Archive|1", "Both.mbox|0",
                              "Both.mbox/Messages|1", "Feeds|1", "Inbox|3", "Inbox/Sub|1"}));
    auto inbox = FindFolder(store->GetRootFolder(0), "Inbox");
    EXPECT_EQ(PassSubjects(inbox), (std::vector<std::string> {"one", "three", "two"}));
    EXPECT_EQ(inbox->GetAssetIterator(1, nullptr, nullptr, nullptr), nullptr);
    EXPECT_THROW(std::dynamic_pointer_cast<AppleAssetFolder>(inbox)->MapFileName(nullptr), std::runtime_error);
    // The containers (the root and a directory of mailboxes) hold no items of their own: a walk over
    // every row, which is what the default ticks ask for, passes them by.
    for (const auto& container : {store->GetRootFolder(0), FindFolder(store->GetRootFolder(0), "Acct")}) {
        ASSERT_TRUE(container);
        for (int kind : {0, 1, 2})
            EXPECT_EQ(container->GetAssetIterator(kind, nullptr, nullptr, nullptr), nullptr) << kind;
    }
}

// A folder chosen that is itself a mailbox shows as one under the root, with its count: a folder
// of loose ".emlx" files, a ".mbox" directory chosen itself, and both at once; its messages are
// read once each.
TEST(AppleMailFolderStore, AChosenMailboxFolderIsAMailboxOfItsOwn)
{
    struct Case {
        const char* name;
        std::vector<std::string> files;
        std::vector<std::string> tree;
        std::vector<std::string> subjects;
    };
    const std::vector<Case> cases {
        {"loose", {"1.emlx", "2.partial.emlx", "._1.emlx", "notes.txt"}, {"loose|2"}, {"1.emlx", "2.partial.emlx"}},
        {"Inbox.mbox", {"Messages/1.emlx", "Messages/2.emlx"}, {"Inbox|2"}, {"1.emlx", "2.emlx"}},
        {"both", {"1.emlx", "Messages/2.emlx"}, {"both|2"}, {"1.emlx", "2.emlx"}},
        {"Nested.mbox", {"Messages/1.emlx", "Sub.mbox/Messages/2.emlx"}, {"Nested|1", "Sub|1"}, {"1.emlx"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        VelmoorTest::TempDir dir;
        const fs::path chosen = dir.Path() / c.name;
        for (const auto& file : c.files) {
            if (file.find(".emlx") != std::string::npos && file.find("._") == std::string::npos)
                WriteEmlx(chosen / file, fs::path(file).filename().string());
            else
                WriteBytes(chosen / file, "x");
        }
        int type = 0;
        ASSERT_EQ(AppleMailStoreHelper::DetermineStoreType(Sys(chosen), nullptr, type), 0);
        EXPECT_EQ(type, 38);
        auto store = OpenStore<AppleMailDBStoreV1>(chosen);
        EXPECT_EQ(Tree(*store), Sorted(c.tree));
        const std::string first = c.tree.front().substr(0, c.tree.front().find('|'));
        EXPECT_EQ(PassSubjects(FindFolder(store->GetRootFolder(0), first)), c.subjects);
    }
}

TEST(AppleMailFolderStore, V2TreeAndMessages)
{
    VelmoorTest::TempDir dir;
    const fs::path r = dir.Path();
    const fs::path inbox = r / "Local/Inbox.mbox" / kUUID;
    WriteEmlx(inbox / "Data/Messages/5.emlx", "five");
    WriteEmlx(inbox / "Data/7/Messages/7005.EMLX", "seven");
    WriteBytes(inbox / "Data/7/Messages/._7005.emlx", "fork");
    WriteEmlx(inbox / "Data/Attachments/5/2/Messages/9.emlx", "attachment");
    WriteEmlx(inbox / "Data/Attachments/Messages/9.emlx", "attachment");
    WriteEmlx(r / "Local/Inbox.mbox/Messages/1.emlx", "outside the UUID directory");
    WriteEmlx(r / "Local/Inbox.mbox/Sub.mbox" / kUUID / "Data/Messages/1.emlx", "sub");
    WriteEmlx(r / ".Spotlight-V100/Store.mbox" / kUUID / "Data/Messages/1.emlx", "hidden");
    WriteEmlx(r / "._Inbox.mbox" / kUUID / "Data/Messages/1.emlx", "fork dir");
    Mkdir(r / "NoUUID.mbox/Messages");
    WriteEmlx(r / "NoUUID.mbox/Messages/1.emlx", "no uuid");
    Mkdir(r / "Empty/Deeper");
    // A link loop below a mailbox's UUID directory and beside the mailboxes.
    fs::create_directory_symlink(inbox, inbox / "Data/loop");
    fs::create_directory_symlink(r, r / "Local/up");

    auto store = OpenStore<AppleMailDBStoreV2>(r);
    EXPECT_EQ(store->GetStoreType(), 39);
    EXPECT_EQ(Tree(*store), Sorted({"Local|0", "Local/Inbox|2", "Local/Inbox/Sub|1", "NoUUID|0"}));
    EXPECT_EQ(PassSubjects(FindFolder(store->GetRootFolder(0), "Local/Inbox")),
              (std::vector<std::string> {"five", "seven"}));
    EXPECT_TRUE(PassSubjects(FindFolder(store->GetRootFolder(0), "NoUUID")).empty());
}

TEST(AppleMailFolderStore, RetrieveAssetByPathStaysInside)
{
    VelmoorTest::TempDir dir;
    WriteEmlx(dir / "Inbox.mbox/Messages/1.emlx", "one");
    WriteEmlx(dir / "Inbox.mboxOther/Messages/2.emlx", "other");
    WriteEmlx(dir / "Secret.emlx", "secret");
    auto store = OpenStore<AppleMailDBStoreV1>(dir.Path());
    auto inbox = std::dynamic_pointer_cast<AppleMailAssetFolderV1>(FindFolder(store->GetRootFolder(0), "Inbox"));
    ASSERT_TRUE(inbox);
    const std::string base = DVPlatform::WideToSystemNarrow(inbox->GetPath());
    struct Case {
        std::string path;
        int result;
    };
    const std::vector<Case> cases = {
        {base + "\\Messages\\1.emlx", 0},
        {base + "\\Messages\\missing.emlx", 2},
        {base + "\\..\\Secret.emlx", 2},
        {base + "\\Messages\\..\\..\\Secret.emlx", 2},
        {base + "Other\\Messages\\2.emlx", 2},
        {DVPlatform::WideToSystemNarrow(Sys(dir / "Secret.emlx")), 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        std::shared_ptr<IAsset> asset;
        EXPECT_EQ(inbox->RetrieveAssetByPath(c.path, nullptr, nullptr, asset), c.result);
        EXPECT_EQ(asset != nullptr, c.result == 0);
    }
}

TEST(AppleMailFolderStore, WalkFailuresAndCancel)
{
    // A file where a mailbox directory is expected in the V2 refresh, and a missing store path.
    VelmoorTest::TempDir dir;
    WriteEmlx(dir / "Inbox.mbox/Messages/1.emlx", "one");
    auto missingV1 = OpenStore<AppleMailDBStoreV1>(dir / "missing", 2);
    EXPECT_FALSE(missingV1->GetOpenState());
    auto missingV2 = OpenStore<AppleMailDBStoreV2>(dir / "missing", 2);
    EXPECT_FALSE(missingV2->GetOpenState());
    EXPECT_EQ(missingV2->GetRootFolder(0), nullptr);

    // An unlistable mailbox directory fails the walk. The tree is opened to others so that only
    // "Locked" refuses.
    Mkdir(dir / "Locked");
    fs::permissions(dir.Path(), fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec |
                                    fs::perms::group_read | fs::perms::others_read);
    fs::permissions(dir / "Inbox.mbox", fs::perms::all, fs::perm_options::add);
    fs::permissions(dir / "Inbox.mbox/Messages", fs::perms::all, fs::perm_options::add);
    fs::permissions(dir / "Locked", fs::perms::none);
    const auto openV1 = [&] {
        auto store = std::make_shared<AppleMailDBStoreV1>(Sys(dir.Path()), u"", u"");
        return store->OpenStore({}, nullptr, nullptr, nullptr, false, false, nullptr, nullptr);
    };
    const auto openV2 = [&] {
        auto store = std::make_shared<AppleMailDBStoreV2>(Sys(dir.Path()), u"", u"");
        return store->OpenStore({}, nullptr, nullptr, nullptr, false, false, nullptr, nullptr);
    };
    EXPECT_EQ(AnswerWithoutRoot(openV1), 2);
    EXPECT_EQ(AnswerWithoutRoot(openV2), 2);
    fs::permissions(dir / "Locked", fs::perms::all);
    // Listable again, the same tree opens.
    EXPECT_EQ(AnswerWithoutRoot(openV1), 0);

    auto cancelledV1 = OpenStore<AppleMailDBStoreV1>(dir.Path(), 1, std::make_shared<CountingCancel>(0));
    EXPECT_FALSE(cancelledV1->GetOpenState());
    EXPECT_NE(cancelledV1->GetRootFolder(0), nullptr);
    auto cancelledV2 = OpenStore<AppleMailDBStoreV2>(dir.Path(), 1, std::make_shared<CountingCancel>(0));
    EXPECT_FALSE(cancelledV2->GetOpenState());
    EXPECT_EQ(cancelledV2->GetRootFolder(0), nullptr);
}

TEST(AppleMailFolderStore, V2RefreshOfAFileFails)
{
    VelmoorTest::TempDir dir;
    WriteBytes(dir / "NotADir.mbox", "x");
    AppleMailAssetFolderV2 folder(u"x", Sys(dir / "NotADir.mbox"), std::weak_ptr<IAssetStore>(),
                                  std::weak_ptr<AssetFolderBase>());
    EXPECT_THROW(folder.RefreshProperties(), std::filesystem::filesystem_error);
}

TEST(AppleMailFolderStore, FactoryDetectsAndBuilds)
{
    RegisterLocalMailStoreCreators();
    VelmoorTest::TempDir dir;
    WriteEmlx(dir / "V2/Mailboxes/Inbox.mbox" / kUUID / "Data/Messages/1.emlx", "one");
    Mkdir(dir / "V2/MailData");
    std::shared_ptr<AssetStoreBase> store;
    const LocationList locations {MakeLocalStorageLocation(Sys(dir.Path()), 0, 0, 0, "test", 0)};
    ASSERT_EQ(CreateSourceStore(38, u"", "", locations, u"", store, 1, 0), 0);
    ASSERT_TRUE(store);
    EXPECT_EQ(store->GetStoreType(), 39);
}

// A partial message as Apple Mail keeps it: the count line padded to ten places, the message whose
// attachment part carries only its length, the property list of a synced message, and the
// attachment itself under Attachments/<number>/<part> beside the messages directory, in both
// layouts. It is read whole, and nothing is logged as an error.
TEST(AppleMailFolderStore, APartialMessageIsReadWholeFromItsAttachmentsFolder)
{
    const std::string message =
        "From: a@example.com\nSubject: partial\nMessage-ID: <p1@example.org>\nMIME-Version: 1.0\n"
        "Content-Type: multipart/mixed; boundary=\"b\"\n\n--b\nContent-Type: text/plain\n\nbody\n"
        "--b\nContent-Type: application/pdf; name=\"report.pdf\"\n"
        "Content-Disposition: attachment; filename=report.pdf\nContent-Transfer-Encoding: base64\n"
        "X-Apple-Content-Length: 11\n\n\n--b--\n";
    const std::string plist =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
        "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n<plist version=\"1.0\">\n<dict>\n"
        "\t<key>date-received</key>\n\t<integer>1420466589</integer>\n\t<key>flags</key>\n"
        "\t<integer>8590195713</integer>\n\t<key>remote-id</key>\n\t<string>1234</string>\n</dict>\n</plist>\n";
    std::string count = std::to_string(message.size());
    count.resize(10, ' ');
    struct Layout {
        const char* name;
        std::string messages;
        std::string attachments;
        bool v2;
    };
    const std::string v2 = std::string("Mailboxes/Inbox.mbox/") + kUUID + "/Data/";
    const Layout layouts[] = {{"V1", "Mailboxes/Inbox.mbox/Messages", "Mailboxes/Inbox.mbox/Attachments", false},
                              {"V2", v2 + "Messages", v2 + "Attachments", true}};
    for (const auto& layout : layouts) {
        SCOPED_TRACE(layout.name);
        VelmoorTest::TempDir dir;
        const fs::path r = dir.Path();
        WriteBytes(r / layout.messages / "123.partial.emlx", count + "\n" + message + plist);
        WriteBytes(r / layout.attachments / "123/2/report.pdf", "hello world");
        WriteEmlx(r / layout.messages / "124.emlx", "whole");
        VelmoorTest::LogCapture log;
        std::shared_ptr<AssetStoreBase> store;
        if (layout.v2)
            store = OpenStore<AppleMailDBStoreV2>(r);
        else
            store = OpenStore<AppleMailDBStoreV1>(r);
        auto inbox = FindFolder(store->GetRootFolder(0), "Mailboxes/Inbox");
        ASSERT_TRUE(inbox);
        EXPECT_EQ(PassSubjects(inbox), (std::vector<std::string> {"partial", "whole"}));
        auto it = inbox->GetAssetIterator(0, nullptr, nullptr, nullptr);
        ASSERT_TRUE(it && it->Initialize() == 0);
        size_t whole = 0;
        for (; it->IsValid(); it->Increment()) {
            auto asset = it->Dereference()->GetAsset();
            ASSERT_TRUE(asset);
            EXPECT_EQ(asset->GetFlags() & IAsset::PartialFlag, 0) << DraveneStringUtilities::WideToUTF8(asset->GetDisplayName());
            auto eml = std::make_shared<DVByteVectorData>();
            ASSERT_EQ(std::dynamic_pointer_cast<IEmailAsset>(asset)->ConvertToEML(eml, nullptr, nullptr), 0);
            const std::string text(eml->Data()->begin(), eml->Data()->end());
            whole += text.find("aGVsbG8gd29ybGQ=") != std::string::npos ? 1 : 0;
        }
        EXPECT_EQ(whole, 1u);
        EXPECT_EQ(log.Text().find("ERROR"), std::string::npos) << log.Text();
    }
}
