// The copy engine item by item: each copy status of the view-cache folder, in a backup and in an
// import, gives its counters, result, stop and log lines.
#include <gtest/gtest.h>

#include "tests/profiles/engine/BackupRunTestSupport.h"

using namespace BackupRunTest;

namespace {

struct CopyCase {
    const char* name;
    int status;  // -1: the copy raises
    int kind;
    bool backup;
    int result;
    bool nextCopied;
    const char* line;  // a line the folder's log must hold ("" none)
    const char* absent;  // a line it must not hold ("" none)
};

class CopyEngine : public ::testing::Test {
protected:
    void SetUp() override
    {
        rig = std::make_unique<RunRig>(dir);
        inbox = rig->source->Add("inbox");
    }
    int Run(bool backup, KeyValueList filters = {})
    {
        rig->profile->SetPending({{"inbox", ""}});
        return rig->profile->SyncInternal(presenter, rig->source, backup, filters);
    }
    std::vector<std::string> Copied()
    {
        auto folder = rig->backup->Folder("inbox");
        return folder ? folder->copied : std::vector<std::string>();
    }

    VelmoorTest::TempDir dir;
    std::unique_ptr<RunRig> rig;
    std::shared_ptr<SourceFolder> inbox;
    std::shared_ptr<DraveneCommon::IProgressPresenter> presenter = std::make_shared<TestPresenter>([] { return false; });
};

const std::string kDuplicateLine = "\n" + std::string(30, '-') +
                                   " Following item is duplicate. A copy has already been backed up. " +
                                   std::string(30, '-') + "\n";

}  // namespace

TEST_F(CopyEngine, EachCopyStatusInBackupAndImport)
{
    const CopyCase cases[] = {
        {"copied backup", 0, AssetQueryResultNew, true, 0, true, "New Items backed up : 2", ""},
        {"copied import", 0, AssetQueryResultNew, false, 0, true, "Number of Items imported: 2", ""},
        {"not copied", 1, AssetQueryResultNew, true, 0, true, "Number of items skipped: 1 (details above)", ""},
        {"duplicate new backup", 2, AssetQueryResultNew, true, 0, true, "Number of duplicate items skipped: 1", ""},
        {"duplicate new import", 2, AssetQueryResultNew, false, 0, true, "Number of duplicate Items skipped: 1", ""},
        {"duplicate modified", 2, AssetQueryResultModified, true, 0, true, "New Items backed up : 1",
         "Number of duplicate items skipped: 1"},
        {"raised status backup", 3, AssetQueryResultNew, true, 2, true, "Number of Items failed: 1", ""},
        {"raised status import", 3, AssetQueryResultNew, false, 2, false, "Number of Items failed: 1", ""},
        {"other failure backup", 7, AssetQueryResultNew, true, 2, true, "Number of Items failed: 1", ""},
        {"other failure import", 7, AssetQueryResultNew, false, 3, true, "Number of Items failed: 1", ""},
        {"network backup", 6, AssetQueryResultNew, true, 4, false, "New Items backed up : 0", ""},
        {"network import", 6, AssetQueryResultNew, false, 4, false, "Number of Items imported: 0", ""},
        {"exception backup", -1, AssetQueryResultNew, true, 2, true, "Number of Items failed: 1", ""},
        {"exception import", -1, AssetQueryResultNew, false, 2, false, "Number of Items failed: 1", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // One set of Qt threads at a time: the old rig lets go of its threads first.
        rig.reset();
        rig = std::make_unique<RunRig>(dir);
        inbox = rig->source->Add("inbox");
        auto x = MailAsset("x");
        inbox->items = {{"x", c.kind, 0, x}, {"y", AssetQueryResultNew, 0, MailAsset("y")}};
        rig->backup->statuses["x"] = c.status;
        EXPECT_EQ(Run(c.backup), c.result) << ::testing::PrintToString(rig->profile->log->Lines());
        const auto copied = Copied();
        EXPECT_EQ(std::count(copied.begin(), copied.end(), "y"), c.nextCopied ? 1 : 0);
        if (*c.line)
            EXPECT_TRUE(rig->profile->log->Has(c.line));
        if (*c.absent)
            EXPECT_FALSE(rig->profile->log->Has(c.absent));
        const bool failed = c.status == 3 || c.status == 7 || c.status == -1;
        const std::string name = DraveneStringUtilities::WideToUTF8(x->GetDisplayName());
        EXPECT_EQ(rig->profile->log->Has("\n[Error] Failed to backup following item:\n" + name), failed);
        // A backup tells the source which item it could not copy, so that the next run offers it
        // again; an import's failures are final.
        EXPECT_EQ(inbox->passedAsFailed,
                  failed && c.backup ? std::vector<std::string> {"x"} : std::vector<std::string>());
        // A duplicate is counted in the folder's summary, never listed item by item.
        EXPECT_FALSE(rig->profile->log->Has(kDuplicateLine + name + "\n"));
        EXPECT_TRUE(rig->profile->log->Has(c.backup ? ">> Finished Backup for Folder: inbox"
                                                    : "Finished Import for Folder: inbox"));
        EXPECT_TRUE(rig->profile->log->Has(std::string(70, '-') + "\n"));
    }
}

TEST_F(CopyEngine, FetchFailureIsReportedAndTheRestIsCopied)
{
    inbox->items = {{"a", AssetQueryResultNew, 0, MailAsset("a")},
                    {"bad", AssetQueryResultNew, 2, nullptr},
                    {"c", AssetQueryResultNew, 0, MailAsset("c")}};
    EXPECT_EQ(Run(true), 2);
    EXPECT_EQ(Copied(), (std::vector<std::string> {"a", "c"}));
    const auto lines = rig->profile->log->Lines();
    auto at = std::find(lines.begin(), lines.end(), "[Error] Failed to fetch following item:");
    ASSERT_NE(at, lines.end());
    ASSERT_NE(at + 1, lines.end());
    EXPECT_EQ(*(at + 1), "bad");
    EXPECT_TRUE(rig->profile->log->Has("Number of Items failed: 1"));
    EXPECT_TRUE(rig->profile->log->Has("New Items backed up : 2"));
}

TEST_F(CopyEngine, UnreadableFolderIsSkippedAndTheRunFails)
{
    auto broken = rig->source->Add("broken");
    broken->SetAttributeBits(FolderAttributeError);
    broken->items = {{"z", AssetQueryResultNew, 0, MailAsset("z")}};
    inbox->items = {{"a", AssetQueryResultNew, 0, MailAsset("a")}};
    rig->profile->SetPending({{"broken", ""}, {"inbox", ""}});
    EXPECT_EQ(rig->profile->SyncInternal(presenter, rig->source, true, {}), 2);
    EXPECT_EQ(Copied(), std::vector<std::string> {"a"});
    EXPECT_TRUE(rig->profile->log->Has("[Error] Skipping folder \"broken\" because it could not be read [ " +
                                       DraveneStringUtilities::WideToUTF8(broken->GetFullName()) + " ]"));
}

TEST_F(CopyEngine, FolderWithoutIteratorFailsTheRunButNotTheOtherFolders)
{
    auto lost = rig->source->Add("lost");
    lost->items = {{"z", AssetQueryResultNew, 0, MailAsset("z")}};
    // Counted in the estimate, gone when the copy asks (a backup asks twice per pass: updates, then all).
    lost->noIteratorFromAsk = 2;
    inbox->items = {{"a", AssetQueryResultNew, 0, MailAsset("a")}};
    rig->profile->SetPending({{"lost", ""}, {"inbox", ""}});
    EXPECT_EQ(rig->profile->SyncInternal(presenter, rig->source, true, {}), 2);
    EXPECT_EQ(Copied(), std::vector<std::string> {"a"});
    EXPECT_EQ(rig->profile->log->CountContaining("[Error] Unable to read items of folder: "), 1u);
}

TEST_F(CopyEngine, UnsupportedKindsFiltersAndDeletedItems)
{
    inbox->items = {{"note", AssetQueryResultNew, 0, std::make_shared<NoteAsset>()},
                    {"keep", AssetQueryResultNew, 0, MailAsset("keepme")},
                    {"drop", AssetQueryResultNew, 0, MailAsset("other")},
                    {"gone", AssetQueryResultDeleted, 0, nullptr},
                    {"skip", AssetQueryResultSkipped, 0, MailAsset("keepme too")}};
    EXPECT_EQ(Run(true, {{"subject", "keepme"}}), 0);
    EXPECT_EQ(Copied(), std::vector<std::string> {"keep"});
    EXPECT_TRUE(rig->profile->log->Has("Skipping following item because it is not supported:\nA note\n[Skipped]\n"));
    EXPECT_TRUE(rig->profile->log->KeptInReport("Skipping following item because it is not supported"));
    // The filtered item counts as skipped without a line of its own.
    EXPECT_EQ(rig->profile->log->CountContaining("other"), 0u);
    EXPECT_TRUE(rig->profile->log->Has("Number of items skipped: 3 (details above)"));
    EXPECT_TRUE(rig->profile->log->Has("Filtering assets with the criteria - [{\"subject\":\"keepme\"}]") ||
                rig->profile->log->CountContaining("Filtering assets with the criteria - ") == 1u);
    // A deleted item is never removed: its copies expire.
    EXPECT_EQ(rig->backup->Folder("inbox")->events,
              (std::vector<std::string> {"partial:gone:off", "expired:gone:now"}));
}

TEST_F(CopyEngine, NothingPendingMeansNoNewItems)
{
    rig->profile->SetPending({});
    EXPECT_EQ(rig->profile->SyncInternal(presenter, rig->source, true, {}), 0);
    EXPECT_TRUE(rig->profile->log->Has("No new items to process."));
    inbox->items = {};
    EXPECT_EQ(Run(true), 0);
    EXPECT_EQ(rig->profile->log->CountContaining("No new items to process."), 2u);
    EXPECT_TRUE(rig->profile->GetPendingFolders().empty());
}

TEST_F(CopyEngine, LowDiskSpaceStopsTheRunAfterTheFolderSummary)
{
    inbox->items = {{"a", AssetQueryResultNew, 0, MailAsset("a")}};
    rig->profile->freeBytes = 1024;
    EXPECT_EQ(Run(true), 2);
    EXPECT_TRUE(Copied().empty());
    EXPECT_EQ(rig->profile->log->CountContaining("[Error] You are running out of disk space on your system."), 1u);
    EXPECT_TRUE(rig->profile->log->Has("New Items backed up : 0"));
}

TEST_F(CopyEngine, AnUnreachableSourceStopsTheRunWhichSaysWhatItLeft)
{
    // The source cannot give "b" now (status 4): the items after it, and the next folder, would
    // meet the same. The run stops there with a line for each folder, not for each item.
    inbox->items = {{"a", AssetQueryResultNew, 0, MailAsset("a")},
                    {"b", AssetQueryResultNew, 4, nullptr},
                    {"c", AssetQueryResultNew, 0, MailAsset("c")}};
    auto later = rig->source->Add("later");
    later->items = {{"x", AssetQueryResultNew, 0, MailAsset("x")}, {"y", AssetQueryResultNew, 0, MailAsset("y")}};
    rig->profile->SetPending({{"inbox", ""}, {"later", ""}});
    EXPECT_EQ(rig->profile->SyncInternal(presenter, rig->source, true, {}), 4);
    EXPECT_EQ(Copied(), std::vector<std::string> {"a"});
    EXPECT_FALSE(rig->backup->Folder("later"));
    auto& log = *rig->profile->log;
    const auto name = [](const std::shared_ptr<SourceFolder>& folder) {
        return DraveneStringUtilities::WideToUTF8(folder->GetFullName());
    };
    EXPECT_TRUE(log.Has("[Error] Folder " + name(inbox) + ": 2 items not backed up, because the source could not be "
                        "reached."));
    EXPECT_TRUE(log.Has("[Error] Folder " + name(later) + ": 2 items not backed up, because the source could not be "
                        "reached."));
    EXPECT_TRUE(log.Has("[Error] 4 items were not backed up: 4 because the source could not be reached. The next "
                        "backup copies them."));
    EXPECT_TRUE(log.KeptInReport("[Error] 4 items were not backed up"));
    EXPECT_EQ(log.CountContaining("[Error]"), 3u);
    // Nothing is passed as failed: the source offers every item again next run.
    EXPECT_TRUE(inbox->passedAsFailed.empty());
}

TEST_F(CopyEngine, ItemsLeftForAnyReasonFailTheRunAndAreCounted)
{
    struct Case {
        const char* name;
        int fetchStatus;  // of the second of three items
        int copyStatus;   // of the second item
        int result;
        const char* summary;
        const char* readFailure = "";  // what the source's reader noted of the second item
    };
    // The next backup is promised to copy only what it can: what the run did not reach. An item
    // the source itself could not give is asked for again, not promised.
    const Case cases[] = {
        {"fetch failed", 2, 0, 2,
         "[Error] 1 item was not backed up: 1 because the source could not give it (details above). The source "
         "itself could not give it: the next backup asks for it again, but cannot copy it until the source can "
         "give it."},
        {"fetch refused the login", 5, 0, 2,
         "[Error] 1 item was not backed up: 1 failed (details above). The next backup tries it again."},
        {"copy failed", 0, 7, 2, "[Error] 1 item was not backed up: 1 failed (details above). The next backup tries "
                                 "it again."},
        {"copy lost the network", 0, 6, 4,
         "[Error] 2 items were not backed up: 2 because the source could not be reached. The next backup copies "
         "them."},
        // The server's own words name the message it would not give.
        {"server refused the message", 2, 0, 2,
         "[Error] 1 item was not backed up: 1 because the source could not give it (details above). The source "
         "itself could not give it: the next backup asks for it again, but cannot copy it until the source can "
         "give it.",
         "the server refused the message with UID 2: \"NO [UNAVAILABLE] try later\""},
        // A damaged item of a file: read while it is copied, the reader gives up on it.
        {"source unreadable while copied", 0, 3, 2,
         "[Error] 1 item was not backed up: 1 because the source could not give it (details above). The source "
         "itself could not give it: the next backup asks for it again, but cannot copy it until the source can "
         "give it.",
         "block crc mismatch"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        rig.reset();
        rig = std::make_unique<RunRig>(dir);
        inbox = rig->source->Add("inbox");
        inbox->items = {{"a", AssetQueryResultNew, 0, MailAsset("a")},
                        {"b", AssetQueryResultNew, c.fetchStatus, c.fetchStatus == 0 ? MailAsset("b") : nullptr,
                         c.readFailure},
                        {"c", AssetQueryResultNew, 0, MailAsset("c")}};
        rig->backup->statuses["b"] = c.copyStatus;
        EXPECT_EQ(Run(true), c.result);
        EXPECT_TRUE(rig->profile->log->Has(c.summary)) << ::testing::PrintToString(rig->profile->log->Lines());
        if (*c.readFailure)
            EXPECT_EQ(rig->profile->log->CountContaining(std::string("Reason: ") + c.readFailure), 1u)
                << ::testing::PrintToString(rig->profile->log->Lines());
        // The intact items around it are kept.
        const auto copied = Copied();
        EXPECT_EQ(std::count(copied.begin(), copied.end(), "a"), 1);
        if (c.result != 4)
            EXPECT_EQ(std::count(copied.begin(), copied.end(), "c"), 1);
        EXPECT_EQ(rig->profile->log->CountContaining("Last backup successfully completed"), 0u);
    }
}

TEST_F(CopyEngine, FoldersWhoseItemsCannotBeListedAreNamedAndFailTheRun)
{
    // The estimate stops at the folder it cannot list; it and the folders after it are not
    // copied, which the run must not pass over in silence.
    for (const int listed : {2, 4}) {
        SCOPED_TRACE(listed);
        rig.reset();
        rig = std::make_unique<RunRig>(dir);
        inbox = rig->source->Add("inbox");
        inbox->items = {{"a", AssetQueryResultNew, 0, MailAsset("a")}};
        auto broken = rig->source->Add("broken");
        broken->items = {{"z", AssetQueryResultNew, 0, MailAsset("z")}};
        broken->initializeResult = listed;
        auto later = rig->source->Add("later");
        later->items = {{"y", AssetQueryResultNew, 0, MailAsset("y")}};
        rig->profile->SetPending({{"inbox", ""}, {"broken", ""}, {"later", ""}});
        EXPECT_EQ(rig->profile->SyncInternal(presenter, rig->source, true, {}), listed);
        EXPECT_EQ(Copied(), std::vector<std::string> {"a"});
        for (const auto& folder : {broken, later})
            EXPECT_TRUE(rig->profile->log->Has("[Error] Folder " +
                                               DraveneStringUtilities::WideToUTF8(folder->GetFullName()) +
                                               ": not backed up, because its items could not be listed."));
        EXPECT_TRUE(rig->profile->log->Has("[Error] 2 folders were not backed up, because their items could not be "
                                           "listed. The next backup copies them."));
    }
}
