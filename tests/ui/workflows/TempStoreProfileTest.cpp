// The in-memory profile of a backup or import being set up: its one store, its neutral answers to
// everything that would persist, and the store's own opening and closing.
#include "ui/workflows/TempStoreProfile.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "assets/ServerConfiguration.h"
#include "core/timer/ScheduleSpec.h"
#include "stores/localmail/EMLAssetStore.h"
#include "tests/support/SystemPath.h"
#include "tests/support/TempDir.h"

namespace {

using DraveneMIMEEngineCommon::AssetStoreBase;
using DraveneMIMEEngineCommon::EMLAssetStore;
using DraveneMIMEEngineCommon::ServerConfiguration;
using VMRAppCommon::TempStoreProfile;

// A real folder store that counts the calls reaching it.
class CountingEMLStore : public EMLAssetStore {
public:
    using EMLAssetStore::EMLAssetStore;
    int OpenStore(const DraveneMIMEEngineCommon::FolderIdSet& folderIds,
                  std::shared_ptr<DraveneCommon::IProgressPresenter> progress,
                  std::shared_ptr<DraveneCommon::ICancelable> cancel, std::shared_ptr<DraveneCommon::ILogger> logger,
                  bool create, bool prompt, DraveneMIMEEngineCommon::StoreKey key,
                  std::shared_ptr<DraveneMIMEEngineCommon::RSAEncryption> rsa) override
    {
        // Counted before the real call, so a failed attempt counts too. All arguments go on
        // unchanged, and the store really opens.
        ++opened;
        lastCreate = create;
        lastPrompt = prompt;
        return EMLAssetStore::OpenStore(folderIds, progress, cancel, logger, create, prompt, key, rsa);
    }
    int CloseStore(std::shared_ptr<DraveneCommon::IProgressPresenter> progress,
                   std::shared_ptr<DraveneCommon::ICancelable> cancel) override
    {
        ++closed;
        return EMLAssetStore::CloseStore(progress, cancel);
    }
    int opened = 0;
    int closed = 0;
    // Both start as the opposite of what the opening test expects, so its checks can pass only if
    // a call has set them.
    bool lastCreate = true;
    bool lastPrompt = false;
};

class TempProfile : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir.WriteFile("one.eml", "Subject: one\r\nMessage-ID: <one@x>\r\n\r\nbody\r\n");
        // The fixture shares the store with the profile, so the counters can still be read after
        // the profile is gone.
        store = std::make_shared<CountingEMLStore>(VelmoorTest::SystemPath(dir.Path()), u"", 1, u"");
        profile = std::make_shared<TempStoreProfile>(store, 0, u"New Backup");
    }
    // Declared first and so destroyed last: the folder outlives the store that reads from it.
    VelmoorTest::TempDir dir;
    std::shared_ptr<CountingEMLStore> store;
    std::shared_ptr<TempStoreProfile> profile;
};

TEST_F(TempProfile, ReportsItsNameTypeAndOneStoreOfRoleZero)
{
    EXPECT_EQ(profile->GetProfileName(), u"New Backup");
    EXPECT_EQ(profile->GetProfileType(), 0);
    // Source type and path are taken from the store, while name and type come from the
    // constructor.
    EXPECT_EQ(profile->GetSourceType(), store->GetStoreType());
    EXPECT_EQ(profile->GetSourceInfo(), store->GetStorePath());
    const struct {
        int role;
        size_t count;
    } roles[] = {{0, 1}, {1, 0}, {2, 0}, {-1, 0}};
    // Only role 0 finds the store; other roles, even -1, give an empty list and no error.
    for (const auto& row : roles) {
        SCOPED_TRACE(row.role);
        const auto stores = profile->GetStores(row.role);
        ASSERT_EQ(stores.size(), row.count);
        if (row.count) {
            EXPECT_EQ(stores.front(), store);
        }
    }
    // Each call makes a new id of 36 characters, the length of a UUID's text, so it cannot serve
    // to recognise the profile later.
    const auto first = profile->GetProfileUID();
    const auto second = profile->GetProfileUID();
    EXPECT_EQ(first.size(), 36u);
    EXPECT_EQ(second.size(), 36u);
    EXPECT_NE(first, second);
}

TEST_F(TempProfile, WithoutAStoreItAnswersFromItsOwnFields)
{
    TempStoreProfile empty(nullptr, 1, u"Import");
    EXPECT_EQ(empty.GetProfileType(), 1);
    EXPECT_EQ(empty.GetSourceType(), 0);
    EXPECT_EQ(empty.GetSourceInfo(), u"");
    EXPECT_TRUE(empty.GetStores(0).empty());
    // With no store there is nothing to open or close, and both calls report success with 0.
    EXPECT_EQ(empty.OpenStores(nullptr, nullptr, 3, true), 0);
    EXPECT_EQ(empty.CloseStores(), 0);
}

TEST_F(TempProfile, KeepsOneServerConfigurationWhateverTheStoreUID)
{
    EXPECT_EQ(profile->GetServerConfiguration(""), nullptr);
    auto configuration = std::make_shared<ServerConfiguration>();
    configuration->ServerHostName = "imap.example.org";
    EXPECT_EQ(profile->UpdateServerConfiguration("store-a", configuration), 0);
    // The id is ignored: what was saved under "store-a" also comes back for "store-b" and for an
    // empty id.
    for (const char* uid : {"store-a", "store-b", ""}) {
        SCOPED_TRACE(uid);
        EXPECT_EQ(profile->GetServerConfiguration(uid), configuration);
    }
    // A null configuration clears the single slot, even under a different id from the one it was
    // saved with.
    EXPECT_EQ(profile->UpdateServerConfiguration("", nullptr), 0);
    EXPECT_EQ(profile->GetServerConfiguration("store-a"), nullptr);
}

TEST_F(TempProfile, RenamingThrowsAndNothingPersists)
{
    // A try block instead of EXPECT_THROW, so that the text of the exception can be compared as
    // well.
    try {
        profile->SetProfileName(u"Other");
        FAIL() << "renaming a temporary profile must throw";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "The method or operation is not implemented.");
    }
    EXPECT_EQ(profile->GetProfileName(), u"New Backup");

    // Every operation that would write, synchronise or copy answers "not available".
    EXPECT_EQ(profile->SyncWithSource(true), 2);
    EXPECT_EQ(profile->RemoveStore("x"), 2);
    EXPECT_EQ(profile->SetAutoBackupNewFolders(true), 2);
    EXPECT_EQ(profile->DetachProfile(), 2);
    EXPECT_EQ(profile->ReportError("e", u"text"), 2);
    EXPECT_EQ(profile->ClearError("e"), 2);
    EXPECT_EQ(profile->ExportSnapshot(nullptr, nullptr, nullptr, nullptr, nullptr), 2);
    EXPECT_EQ(profile->GetStatus(), 2);

    // These calls return nothing and must also leave nothing behind: the schedule stays null, and
    // the status given for "folder" is not found again.
    DraveneMIMEEngineCommon::ScheduleSpec spec;
    profile->UpdateSchedule(spec);
    profile->StartSchedule();
    profile->UpdateFolderQueryStatuses({{"folder", 1}}, true);
    EXPECT_EQ(profile->GetSchedule(), nullptr);
    EXPECT_FALSE(profile->IsScheduleActive());
    EXPECT_FALSE(profile->GetAutoBackupNewFolders());
    // -1 is a marker: when the lookup fails, the output argument must keep the caller's value.
    int status = -1;
    EXPECT_FALSE(profile->GetFolderQueryStatus("folder", status));
    EXPECT_EQ(status, -1);
    // Unlike the status above, this output is overwritten: entries the caller left in the set are
    // removed.
    std::set<std::string> errors {"left over"};
    profile->GetReportedErrors(errors);
    EXPECT_TRUE(errors.empty());

    const auto last = profile->GetLastSyncStatus();
    EXPECT_EQ(last.status, 2);
    EXPECT_EQ(last.time, 0u);
    EXPECT_EQ(last.kind, 1000);
    EXPECT_EQ(profile->GetStoreRole("x"), 1000);
    EXPECT_EQ(profile->GetStoreFlags("x"), 0u);
    // The lock is refused, yet unlocking without holding it must be harmless.
    EXPECT_FALSE(profile->LockOperations(true));
    profile->UnlockOperations();
    EXPECT_TRUE(profile->GetStoreLocations("x").empty());
    EXPECT_EQ(profile->GetLogger(), nullptr);
}

TEST_F(TempProfile, OpeningAndClosingGoStraightToTheStoreEachTime)
{
    // The arguments 3 and false reach the store as create false and prompt true.
    EXPECT_EQ(profile->OpenStores(nullptr, nullptr, 3, false), 0);
    EXPECT_EQ(store->opened, 1);
    EXPECT_FALSE(store->lastCreate);
    EXPECT_TRUE(store->lastPrompt);
    EXPECT_TRUE(store->GetOpenState());
    EXPECT_EQ(profile->CloseStores(), 0);
    EXPECT_EQ(store->closed, 1);
    EXPECT_FALSE(store->GetOpenState());
    // The second round raises both counters to 2, so the profile neither remembers that it was
    // open nor skips a call.
    EXPECT_EQ(profile->OpenStores(nullptr, nullptr, 0, true), 0);
    EXPECT_EQ(profile->CloseStores(), 0);
    EXPECT_EQ(store->opened, 2);
    EXPECT_EQ(store->closed, 2);
}

TEST_F(TempProfile, LettingGoOfTheProfileLeavesTheStoreOpen)
{
    ASSERT_EQ(profile->OpenStores(nullptr, nullptr, 3, false), 0);
    // The profile shares the store but does not close it when destroyed, so an open store can be
    // passed on to another owner.
    profile.reset();
    EXPECT_TRUE(store->GetOpenState());
    EXPECT_EQ(store->closed, 0);
    // Nobody else closes the store now, so the test does it before the folder is removed.
    store->CloseStore(nullptr, nullptr);
}

}  // namespace
