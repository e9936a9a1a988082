// The per-store "sync" of a profile opened on backup archives: the archives are scanned for items
// another program added since, and the view cache is re-indexed once however many archives
// brought some. The archives are a real backup made through the engine, opened through the
// open-archive workflow as a user opens them.
#include <gtest/gtest.h>

#include <QTest>
#include <QUrl>

#include <sqlite3.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>

#include "assets/AssetStoreBase.h"
#include "platform/HostPath.h"
#include "profiles/engine/IVMRProfile.h"
#include "profiles/engine/VMRProfileBase.h"
#include "tests/platform/ScopedConfigHome.h"
#include "tests/support/TempDir.h"
#include "tests/support/engine/EngineProfiles.h"
#include "tests/support/engine/EngineStart.h"
#include "tests/ui/framework/UiTestSupport.h"
#include "ui/dashboard/OpenArchiveViewModel.h"
#include "ui/finder/StoreInfo.h"
#include "ui/workflows/DVWorkflowViewModel.h"
#include "ui/workflows/OpenArchiveWorkflow.h"

namespace {

namespace fs = std::filesystem;
using VelmoorUiTest::UiTest;
using Status = DVWorkflowViewModel::WorkflowResultStatus;

// Names of the two copies of one archive folder, as mirrors of one collection are found.
const char* const kCopies[] = {"10000000-0000-4000-8000-000000000001", "20000000-0000-4000-8000-000000000002"};

void WriteMbox(const fs::path& file, int count)
{
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    for (int n = 0; n < count; ++n)
        out << "From ann@example.org Mon Jan  5 09:00:00 2026\nFrom: ann@example.org\nTo: bob@example.org\n"
            << "Subject: message " << n << "\nMessage-ID: <m" << n << "@example.org>\n"
            << "Date: Mon, 5 Jan 2026 09:00:00 +0000\n\nBody " << n << ".\n\n";
}

fs::path ArchiveFolderIn(const fs::path& backup)
{
    for (const auto& entry : fs::directory_iterator(backup))
        if (entry.is_directory() && entry.path().filename().string().size() == 36)
            return entry.path();
    return {};
}

int64_t MessagesIn(const fs::path& cache)
{
    sqlite3* db = nullptr;
    int64_t count = -1;
    if (sqlite3_open_v2(cache.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* select = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT COUNT(*) FROM MessageDetailsV1;", -1, &select, nullptr) == SQLITE_OK &&
            sqlite3_step(select) == SQLITE_ROW)
            count = sqlite3_column_int64(select, 0);
        sqlite3_finalize(select);
    }
    sqlite3_close(db);
    return count;
}

int CountLines(const fs::path& log, const std::string& text)
{
    std::ifstream in(log, std::ios::binary);
    int found = 0;
    for (std::string line; std::getline(in, line);)
        found += line.find(text) != std::string::npos ? 1 : 0;
    return found;
}

fs::path FileNamed(const fs::path& under, const std::string& name)
{
    for (const auto& entry : fs::recursive_directory_iterator(under))
        if (entry.path().filename() == name && entry.is_regular_file())
            return entry.path();
    return {};
}

class OpenedArchiveRows : public UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        // The backup's archive folder after a first run of three messages and after a second run
        // that added two, made by an engine of its own (another computer writing to the archive).
        {
            VelmoorTest::ScopedConfigHome otherHome;
            VelmoorTest::EngineStart writer(temp_ / "writer");
            ASSERT_EQ(writer.Start(), 0);
            fs::create_directories(temp_ / "mail");
            WriteMbox(temp_ / "mail" / "Inbox.mbox", 3);
            VMRAppCommon::ProfilePtr profile;
            ASSERT_EQ(writer.ProfileManager()->SetupProfile(VelmoorTest::MBOXProfileSetup(temp_ / "mail", temp_ / "plain"),
                                                            nullptr, nullptr, nullptr, true, profile), 0);
            auto base = std::dynamic_pointer_cast<VMRAppCommon::VMRProfileBase>(profile);
            ASSERT_TRUE(base);
            uint64_t purged = 0;
            // The purge moves the items out of the collection's cache into the archive folder.
            ASSERT_EQ(profile->SyncWithSource(true), 0);
            ASSERT_EQ(base->DoPurge(purged), 0);
            const fs::path archive = ArchiveFolderIn(temp_ / "plain" / "backup");
            ASSERT_FALSE(archive.empty());
            fs::copy(archive, temp_ / "first", fs::copy_options::recursive);
            WriteMbox(temp_ / "mail" / "Inbox.mbox", 5);
            ASSERT_EQ(profile->SyncWithSource(true), 0);
            ASSERT_EQ(base->DoPurge(purged), 0);
            fs::copy(archive, temp_ / "second", fs::copy_options::recursive);
            base.reset();
            profile.reset();
            writer.Stop();
        }
        fs::create_directories(temp_ / "found");
        for (const char* copy : kCopies)
            fs::copy(temp_ / "first", temp_ / "found" / copy, fs::copy_options::recursive);
        ASSERT_EQ(engine_.Start(), 0);
    }
    void TearDown() override
    {
        if (opened_)
            profile_->CloseStores();
        profile_.reset();
        Drain();
        engine_.Stop();
        UiTest::TearDown();
    }

    VelmoorTest::ScopedConfigHome home_;
    VelmoorTest::TempDir temp_;
    VelmoorTest::EngineStart engine_{temp_ / "data"};
    VMRAppCommon::ProfilePtr profile_;
    bool opened_ = false;
};

TEST_F(OpenedArchiveRows, SyncScansTheArchivesAndReIndexesOnce)
{
    auto workflow = VMRAppCommon::OpenArchiveWorkflow::Make();
    std::atomic<int> ended{-1};
    workflow->GetWorkflowViewModel()->OnWorkflowEnded([&ended](Status status) { ended = static_cast<int>(status); });
    auto page = workflow->GetPage();
    page->scanArchivesInLocalFolder(QUrl::fromLocalFile(QString::fromStdString((temp_ / "found").string())));
    ASSERT_TRUE(Until([&] { return !page->IsLoading(); }));
    ASSERT_EQ(page->GetArchiveLocations().size(), 2u);
    page->handleContinue();
    ASSERT_TRUE(Until([&] { return ended.load() >= 0; }));
    ASSERT_EQ(ended.load(), static_cast<int>(Status::Completed));
    workflow.reset();

    profile_ = engine_.ProfileManager()->GetProfileByName(u"Orvane Data Import");
    ASSERT_TRUE(profile_);
    ASSERT_EQ(profile_->GetProfileType(), 2);
    fs::path cache;
    ASSERT_TRUE(Until([&] { return !(cache = FileNamed(temp_ / "data", "orvane.previewcache")).empty(); }));
    ASSERT_TRUE(Until([&] { return MessagesIn(cache) == 3; })) << MessagesIn(cache);
    ASSERT_TRUE(Until([&] { return profile_->GetStatus() != VMRAppCommon::ProfileReindexing; }));
    const fs::path log = fs::path(DVPlatform::ToHostPath(profile_->GetDataDirectory())) / "orvane.profile.log";
    const std::string banner = "Re-indexing: Building Profile View Cache.";
    const int before = CountLines(log, banner);
    ASSERT_EQ(before, 1);

    // Both archive folders gain the second run's items while the profile is closed.
    for (const char* copy : kCopies) {
        fs::remove_all(temp_ / "found" / copy);
        fs::copy(temp_ / "second", temp_ / "found" / copy, fs::copy_options::recursive);
    }
    ASSERT_EQ(profile_->OpenStores(nullptr, nullptr, VMRAppCommon::ProfileOpenAllButSource, false), 0);
    opened_ = true;
    ASSERT_EQ(profile_->GetStores(1).size(), 1u);
    StoreInfo row(nullptr, "Opened", profile_->GetStores(2).front(), profile_, -1);
    row.syncProfile();
    EXPECT_TRUE(Until([&] { return MessagesIn(cache) == 5; })) << MessagesIn(cache) << " of 5 messages indexed";
    ASSERT_TRUE(Until([&] { return CountLines(log, banner) > before; }));
    ASSERT_TRUE(Until([&] { return profile_->GetStatus() != VMRAppCommon::ProfileReindexing; }));
    QTest::qWait(500);
    EXPECT_EQ(CountLines(log, banner), before + 1);
    // A profile of the opened archives never queues a backup run of its own.
    EXPECT_EQ(CountLines(log, "Backup started from following source"), 0);
}

}  // namespace
