// Importing another store's folders into a profile's backup.
#include <gtest/gtest.h>

#include <fstream>

#include "stores/localmail/EMLAssetStore.h"
#include "tests/profiles/engine/BackupRunTestSupport.h"
#include "tests/support/SystemPath.h"

using namespace BackupRunTest;

namespace {

// Calls ImportFromSource on a profile with a source that is not its own, then checks the result
// code, the folders mapped, the items copied and the log. SetUp gives each test a fresh rig, a
// scripted source whose inbox holds the new items "a" and "b", and a backup folder "target" to
// import below. The tests steer the outcome through the scripted backup's statuses, mapResult and
// onCopy, or through the profile's flag word, kind and stop request. The last test replaces the
// scripted source with an EML store over real files, because it has to delete them during the
// import.
class ImportRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        rig = std::make_unique<RunRig>(dir);
        // The import's source is another store, not the profile's own.
        other = std::make_shared<ScriptedSource>();
        other->Build();
        inbox = other->Add("inbox");
        inbox->items = {{"a", AssetQueryResultNew, 0, MailAsset("a")}, {"b", AssetQueryResultNew, 0, MailAsset("b")}};
        rig->backup->Make("target");
    }

    VelmoorTest::TempDir dir;
    std::unique_ptr<RunRig> rig;
    std::shared_ptr<ScriptedSource> other;
    std::shared_ptr<SourceFolder> inbox;
};

}  // namespace

TEST_F(ImportRun, ChosenFoldersAreMappedUnderTheTargetAndCopied)
{
    NotificationCounter notes(rig->profile);
    // The id "unknown" is not in the source. It is passed over without failing the import: the
    // result stays 0 and the mapping below lists just the inbox.
    EXPECT_EQ(rig->profile->ImportFromSource(other, {"unknown", "inbox"}, "target", {}), 0);
    EXPECT_EQ(rig->backup->mapped, std::vector<std::string> {"target>inbox"});
    // rfind with position 0 matches at the very start or not at all, so this is a prefix test that
    // leaves the rest of the value open.
    EXPECT_EQ(rig->backup->orphanPrefix.rfind("com.orvane.orphanfolderuid.", 0), 0u);
    EXPECT_EQ(rig->backup->Folder("inbox")->copied, (std::vector<std::string> {"a", "b"}));
    EXPECT_TRUE(rig->profile->log->Has("Import started from following source: [source]"));
    EXPECT_TRUE(rig->profile->log->Has("Number of Items imported: 2"));
    EXPECT_TRUE(rig->profile->log->KeptInReport("Successfully imported data from source"));
    EXPECT_EQ(rig->profile->GetStatus(), ProfileReady);
    EXPECT_TRUE(rig->profile->GetPendingFolders().empty());
    // Notifications arrive through their own thread, so the queue has to be drained before
    // counting; otherwise the end notification might not be counted yet.
    rig->threads.DrainNotificationThread();
    EXPECT_EQ(notes.Count(VMRProfileSyncEndNotification::TypeId()), 1);
}

TEST_F(ImportRun, FailedItemsStillReportSuccessAndAMappingFailureCopiesNothing)
{
    // The copy of "a" fails while "b" still goes through. The import then returns 3, not 0,
    // although its log carries the success line.
    rig->backup->statuses["a"] = 7;
    EXPECT_EQ(rig->profile->ImportFromSource(other, {"inbox"}, "", {}), 3);
    EXPECT_TRUE(rig->profile->log->Has("Successfully imported data from source"));
    EXPECT_EQ(rig->backup->Folder("inbox")->copied, std::vector<std::string> {"b"});

    rig->profile->log->Clear();
    rig->backup->mapResult = 2;
    // With the failure of "a" lifted, the mapping result is the one thing left that can stop the
    // second import, and its 2 comes back as the result.
    rig->backup->statuses.clear();
    EXPECT_EQ(rig->profile->ImportFromSource(other, {"inbox"}, "", {}), 2);
    EXPECT_TRUE(rig->profile->log->Has("Errors occurred while importing data from source"));
    // This is still the list from the first import. Had the second one reached the copying, "a"
    // would now have succeeded and appeared here.
    EXPECT_EQ(rig->backup->Folder("inbox")->copied, std::vector<std::string> {"b"});
}

TEST_F(ImportRun, RefusalsBeforeAnythingRuns)
{
    rig->profile->SetFlagWord(ProfilePlaceholder);
    EXPECT_EQ(rig->profile->ImportFromSource(other, {"inbox"}, "", {}), 2);
    EXPECT_TRUE(rig->profile->log->Has("[Error] Can not import into a placeholder profile."));
    // Each refusal is set up alone: the flag is cleared before the kind changes, and the kind is
    // restored before the stop is raised.
    rig->profile->SetFlagWord(0);
    rig->profile->SetKind(ProfileKindArchive);
    EXPECT_EQ(rig->profile->ImportFromSource(other, {"inbox"}, "", {}), 2);
    EXPECT_TRUE(rig->profile->log->Has(
        "[Error] Cannot import into mounted archive, import it if you want to merge them."));
    rig->profile->SetKind(ProfileKindBackup);
    rig->profile->RaiseStop();
    // The two refusals above wrote to the log. It is emptied here so that the check below shows
    // that a stopped import returns 1 and logs nothing.
    rig->profile->log->Clear();
    EXPECT_EQ(rig->profile->ImportFromSource(other, {"inbox"}, "", {}), 1);
    EXPECT_TRUE(rig->profile->log->Lines().empty());
    // The counter is not reset between the calls, so 0 covers all three of them.
    EXPECT_EQ(rig->profile->opens.load(), 0);
}

// A folder of .eml files removed while it is imported (the drive unplugged): one line names the
// source, not one per message, and the import does not end as a success.
TEST_F(ImportRun, ASourceRemovedWhileTheImportRunsIsNamedOnce)
{
    const auto source = dir / "eml-source";
    std::filesystem::create_directories(source / "Inbox");
    // Each temporary ofstream closes at the end of its statement, so all 30 files are complete on
    // disk before the store opens.
    for (int n = 0; n < 30; ++n)
        std::ofstream(source / "Inbox" / ("m" + std::to_string(n) + ".eml"), std::ios::binary)
            << "From: a@example.com\r\nSubject: m" << n << "\r\nMessage-ID: <m" << n << "@example.com>\r\n\r\nBody\r\n";
    auto store = std::make_shared<DraveneMIMEEngineCommon::EMLAssetStore>(VelmoorTest::SystemPath(source), u"", 1,
                                                                          u":memory:");
    ASSERT_EQ(store->OpenStore({}, nullptr, nullptr, nullptr, false, false, nullptr, nullptr), 0);
    auto folder = store->GetRootFolder(0)->GetSubFolderByName(u"Inbox");
    ASSERT_TRUE(folder);
    int copies = 0;
    // The hook runs inside the import and holds references to the locals copies and source, which
    // outlive that call. Only the first copy triggers the removal, so one item gets through.
    rig->backup->onCopy = [&](const std::string&) {
        if (++copies == 1)
            std::filesystem::remove_all(source);
    };
    EXPECT_NE(rig->profile->ImportFromSource(store, {folder->GetFolderId()}, "target", {}), 0);
    store->CloseStore(nullptr, nullptr);
    std::string all;
    for (const auto& line : rig->profile->log->Lines())
        all += line + "\n";
    // 30 messages were written and one was copied before the folder went, which leaves the 29 in
    // the line.
    EXPECT_EQ(rig->profile->log->CountContaining("[Error] Folder \\Inbox: the source " +
                                                 source.string() +
                                                 " is gone (it was removed while the import read it); 29 items were "
                                                 "not imported."),
              1u)
        << all;
    EXPECT_EQ(rig->profile->log->CountContaining("Failed to fetch following item"), 0u) << all;
    EXPECT_EQ(rig->profile->log->CountContaining("(details above)"), 0u) << all;
}
