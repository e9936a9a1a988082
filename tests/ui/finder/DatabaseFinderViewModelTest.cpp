// The data finder over a real backup: an MBOX profile made through the engine, its view cache
// browsed and sorted; two quick refreshes of which only the newest publishes; the selection found
// again after a refresh; rows reused while scrolling; a snapshot change during a search; the
// folder selection kept from one finder to the next.
#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QPointer>
#include <QSignalSpy>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "core/sqlite/AppPreferences.h"
#include "platform/HostPath.h"
#include "profiles/engine/IVMRProfile.h"
#include "tests/platform/ScopedConfigHome.h"
#include "tests/support/TempDir.h"
#include "tests/support/engine/EngineProfiles.h"
#include "tests/support/engine/EngineStart.h"
#include "tests/ui/framework/UiTestSupport.h"
#include "ui/finder/DatabaseFinderViewModel.h"
#include "ui/finder/FinderFolderState.h"
#include "ui/finder/PreviewAsset.h"
#include "ui/finder/StoreFolderInfo.h"
#include "ui/finder/StoreInfo.h"
#include "ui/framework/DVTokenFieldModel.h"
#include "ui/framework/ItemObjectList.h"

namespace FinderViewModelTest {

namespace fs = std::filesystem;
using VelmoorUiTest::UiTest;

struct MboxMail {
    std::string sender;
    std::string subject;
    int day;
};

void WriteMailbox(const fs::path& file, const std::vector<MboxMail>& mails)
{
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    for (const MboxMail& mail : mails) {
        const std::string day = std::to_string(mail.day);
        out << "From x@example.org Mon Jan  5 09:00:00 2026\n"
            << "From: " << mail.sender << " <" << mail.sender << "@example.org>\nTo: bob@example.org\nSubject: "
            << mail.subject << "\nMessage-ID: <" << mail.subject << "@example.org>\nDate: " << day
            << " Jan 2026 09:00:00 +0000\n\nBody of " << mail.subject << ".\n\n";
    }
}

class FinderViewModel : public UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        mail_ = temp_ / "mail";
        fs::create_directories(mail_);
        WriteMailbox(mail_ / "Inbox.mbox", {{"carol", "c-third", 3}, {"anna", "a-first", 1}, {"Dave", "d-sixth", 6},
                                            {"bob", "b-second", 2}, {"erin", "e-fifth", 5}, {"Fred", "f-fourth", 4}});
        WriteMailbox(mail_ / "Work.mbox", {{"zoe", "plan", 8}, {"yann", "review", 7}});
        ASSERT_EQ(engine_.Start(), 0);
        auto setup = VelmoorTest::MBOXProfileSetup(mail_, temp_ / "stores");
        ASSERT_TRUE(setup);
        ASSERT_EQ(engine_.ProfileManager()->SetupProfile(setup, nullptr, nullptr, nullptr, true, profile_), 0);
        ASSERT_EQ(profile_->SyncWithSource(true), 0);
        ASSERT_EQ(profile_->OpenStores(nullptr, nullptr, VMRAppCommon::ProfileOpenViewCache, false), 0);
        opened_ = true;
        ASSERT_EQ(DraveneCommon::GetAppPreferences()->OpenFile(
                      DVPlatform::FromHostPath((temp_ / "prefs.db").string())), 0);
        finder_ = Open();
    }
    void TearDown() override
    {
        finder_.reset();
        Drain();
        DraveneCommon::GetAppPreferences()->Close();
        if (opened_)
            profile_->CloseStores();
        profile_.reset();
        Drain();
        engine_.Stop();
        UiTest::TearDown();
    }

    std::shared_ptr<DatabaseFinderViewModel> Open()
    {
        auto finder = MakeViewModel<DatabaseFinderViewModel>(false);
        std::atomic<bool> done {false};
        std::thread worker([&] {
            finder->AddProfileStores(profile_, false);
            done = true;
        });
        EXPECT_TRUE(Until([&] { return done.load(); }));
        worker.join();
        return finder;
    }

    static StoreFolderInfo* Entry(DatabaseFinderViewModel& finder, const std::string& name)
    {
        StoreFolderInfo* found = nullptr;
        finder.IterateFoldersRecursive([&](StoreFolderInfo* entry) {
            if (Utf8Text(entry->GetName()) == name)
                found = entry;
        });
        return found;
    }
    void SelectOnly(const std::vector<std::string>& names)
    {
        finder_->IterateFoldersRecursive([](StoreFolderInfo* entry) { entry->SetSelected(false); });
        for (const auto& name : names) {
            StoreFolderInfo* entry = Entry(*finder_, name);
            ASSERT_NE(entry, nullptr) << name;
            entry->SetSelected(true);
        }
    }
    bool Settled()
    {
        return Until([&] { return !finder_->IsSearching(); });
    }
    void Refresh()
    {
        finder_->refreshAssetList();
        ASSERT_TRUE(Settled());
    }
    std::vector<std::string> Shown()
    {
        std::vector<std::string> subjects;
        auto* list = finder_->GetAssetList();
        for (qint64 i = 0; i < list->GetCount(); ++i) {
            auto* row = qobject_cast<PreviewAsset*>(list->getObjectAtIndex(i));
            subjects.push_back(row ? Utf8Text(row->GetDesc()) : "(none)");
        }
        return subjects;
    }

    VelmoorTest::ScopedConfigHome home_;
    VelmoorTest::TempDir temp_;
    fs::path mail_;
    VelmoorTest::EngineStart engine_ {temp_ / "data"};
    VMRAppCommon::ProfilePtr profile_;
    bool opened_ = false;
    std::shared_ptr<DatabaseFinderViewModel> finder_;
};

}  // namespace FinderViewModelTest

using FinderViewModelTest::FinderViewModel;

TEST_F(FinderViewModel, BrowsesTheSelectedFoldersNewestFirstAndSortsByEachColumn)
{
    EXPECT_EQ(finder_->GetSortBy(), 3);
    EXPECT_FALSE(finder_->GetSortAsc());
    SelectOnly({"Inbox"});
    Refresh();
    using Subjects = std::vector<std::string>;
    EXPECT_EQ(Shown(), (Subjects {"d-sixth", "e-fifth", "f-fourth", "c-third", "b-second", "a-first"}));
    // A sort change starts the search itself; the same value again starts none.
    QSignalSpy sorts(finder_.get(), &DatabaseFinderViewModel::sortChanged);
    finder_->setSortAsc(true);
    ASSERT_TRUE(Settled());
    EXPECT_EQ(Shown(), (Subjects {"a-first", "b-second", "c-third", "f-fourth", "e-fifth", "d-sixth"}));
    finder_->setSortAsc(true);
    EXPECT_EQ(sorts.count(), 1);
    // Two folders, by sender without regard to case.
    SelectOnly({"Inbox", "Work"});
    finder_->setSortBy(0);
    ASSERT_TRUE(Settled());
    EXPECT_EQ(Shown(), (Subjects {"a-first", "b-second", "c-third", "d-sixth", "e-fifth", "f-fourth", "review", "plan"}));
    // Nothing selected: an empty list.
    SelectOnly({});
    Refresh();
    EXPECT_TRUE(Shown().empty());
}

TEST_F(FinderViewModel, QueriesByModeAndScopeAndTheStoresViewMode)
{
    // The search field's own parser comes with the live input; a plain "label:value" split here.
    finder_->GetQueryTokens()->SetTokenParser([](const std::string& text) {
        const size_t colon = text.find(':');
        return colon == std::string::npos ? std::make_pair(std::string(), text)
                                          : std::make_pair(text.substr(0, colon), text.substr(colon + 1));
    });
    using Subjects = std::vector<std::string>;
    // E-mail mode searches every store whole: the selected folder does not narrow it.
    SelectOnly({"Work"});
    finder_->GetQueryTokens()->addToken(QStringLiteral("from:anna"));
    Refresh();
    EXPECT_EQ(Shown(), Subjects {"a-first"});
    // Contacts mode runs no mail query.
    finder_->setSearchMode(1);
    Refresh();
    EXPECT_TRUE(Shown().empty());
    // Selected-folders mode searches only those.
    finder_->setSearchMode(3);
    Refresh();
    EXPECT_TRUE(Shown().empty());
    SelectOnly({"Inbox"});
    Refresh();
    EXPECT_EQ(Shown(), Subjects {"a-first"});
    // Browsing the store's deleted items: this backup has none.
    finder_->GetQueryTokens()->clearTokens();
    StoreInfo* row = nullptr;
    finder_->ForEachStore([&row](StoreInfo* each) { row = each; });
    ASSERT_NE(row, nullptr);
    SelectOnly({"Inbox"});
    // The tree of the deleted items shows no folder here, so nothing is listed.
    row->setViewMode(1);
    Refresh();
    EXPECT_TRUE(Shown().empty());
    row->setViewMode(0);
    SelectOnly({"Inbox"});
    Refresh();
    EXPECT_EQ(Shown().size(), 6U);
}

TEST_F(FinderViewModel, OnlyTheNewestOfQuickRefreshesPublishes)
{
    QSignalSpy published(finder_->GetAssetList(), &DeferredItemobjectList::listChanged);
    QSignalSpy searching(finder_.get(), &DatabaseFinderViewModel::searchingChanged);
    SelectOnly({"Inbox"});
    finder_->refreshAssetList();
    SelectOnly({"Work"});
    finder_->refreshAssetList();
    ASSERT_TRUE(Settled());
    // Let any late publication of the first run arrive: it must not show.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    Drain();
    EXPECT_EQ(Shown(), (std::vector<std::string> {"plan", "review"}));
    EXPECT_EQ(published.count(), 1);
    EXPECT_FALSE(finder_->IsSearching());
}

TEST_F(FinderViewModel, TheSelectionIsFoundAgainAfterARefresh)
{
    SelectOnly({"Inbox"});
    Refresh();
    const QString newest = finder_->getRowIdForIndex(0);
    const QString third = finder_->getRowIdForIndex(2);
    ASSERT_FALSE(newest.isEmpty());
    finder_->setSavedSelection({0, 2, 40});
    QSignalSpy changed(finder_.get(), &DatabaseFinderViewModel::savedSelectionChanged);
    finder_->setSortAsc(true);
    ASSERT_TRUE(Settled());
    EXPECT_EQ(changed.count(), 1);
    // Position 40 does not resolve and is dropped; the other two rows stand where the new order puts them.
    ASSERT_EQ(finder_->GetSavedSelection().size(), 2);
    QStringList ids;
    for (int position : finder_->GetSavedSelection())
        ids << finder_->getRowIdForIndex(position);
    ids.sort();
    QStringList expected {newest, third};
    expected.sort();
    EXPECT_EQ(ids, expected);
    EXPECT_TRUE(finder_->GetSavedSelection().contains(5));
    EXPECT_TRUE(finder_->GetSavedSelection().contains(3));
    // Out of range reads as nothing.
    EXPECT_TRUE(finder_->getRowIdForIndex(-1).isEmpty());
    EXPECT_TRUE(finder_->getRowIdForIndex(6).isEmpty());
}

TEST_F(FinderViewModel, RowsAreReusedWhileShownAndTheModelStaysConsistent)
{
    QAbstractItemModelTester tester(finder_->GetAssetList(), QAbstractItemModelTester::FailureReportingMode::Warning);
    SelectOnly({"Inbox", "Work"});
    Refresh();
    auto* list = finder_->GetAssetList();
    QObject* first = list->getObjectAtIndex(1);
    ASSERT_NE(first, nullptr);
    // Scrolling to and fro twice gives the same objects, not new ones.
    for (int pass = 0; pass < 2; ++pass)
        for (qint64 i = 0; i < list->GetCount(); ++i)
            ASSERT_NE(list->getObjectAtIndex(i), nullptr);
    EXPECT_EQ(list->getObjectAtIndex(1), first);
    EXPECT_EQ(finder_->findChildren<PreviewAsset*>().size(), 8);
    // A new publication lets the old rows go; only what the model tester reads is made again.
    QPointer<QObject> old(first);
    for (int i = 0; i < 3; ++i) {
        finder_->setSortBy(i);
        ASSERT_TRUE(Settled());
    }
    Drain();
    EXPECT_TRUE(old.isNull());
    EXPECT_LE(finder_->findChildren<PreviewAsset*>().size(), 1);
    EXPECT_EQ(list->GetCount(), 8);
}

TEST_F(FinderViewModel, ASnapshotChangeDuringASearchLeavesTheRunItsOwnCopy)
{
    SelectOnly({"Inbox"});
    for (int i = 0; i < 5; ++i) {
        finder_->refreshAssetList();
        // The rows are rebuilt on a worker and swapped in on this thread while the run reads.
        finder_->handleSnapshotChanged(i % 2 == 0 ? 2 : 0, QDateTime());
        Drain();
    }
    ASSERT_TRUE(Settled());
    ASSERT_TRUE(Until([&] { return finder_->GetBusyText().isEmpty(); }));
    EXPECT_FALSE(finder_->IsSearching());
}

TEST_F(FinderViewModel, TheFolderSelectionIsKeptForTheNextFinder)
{
    SelectOnly({"Work"});
    finder_.reset();
    Drain();
    finder_ = Open();
    ASSERT_NE(Entry(*finder_, "Work"), nullptr);
    EXPECT_TRUE(Entry(*finder_, "Work")->IsSelected());
    EXPECT_FALSE(Entry(*finder_, "Inbox")->IsSelected());
    // Closed with nothing selected: the next finder selects nothing.
    SelectOnly({});
    finder_.reset();
    Drain();
    finder_ = Open();
    EXPECT_FALSE(Entry(*finder_, "Work")->IsSelected());
    EXPECT_FALSE(Entry(*finder_, "Inbox")->IsSelected());
}

TEST(FinderFolderState, KeysValuesAndDamagedValues)
{
    VelmoorTest::TempDir temp;
    DraveneCommon::AppPreferences preferences;
    ASSERT_EQ(preferences.OpenFile(DVPlatform::FromHostPath((temp.Path() / "prefs.db").string())), 0);
    EXPECT_EQ(FinderFolderStateKey(u"/data/Profile One/cache.db"), "com.orvane.folderstate.Profile One");
    EXPECT_EQ(FinderFolderStateKey(u"/data/p1//cache.db"), "com.orvane.folderstate.p1");
    EXPECT_EQ(FinderFolderStateKey(u"cache.db"), "");
    const std::u16string store = u"/data/p1/cache.db";
    EXPECT_FALSE(ReadFinderFolderState(preferences, store));
    WriteFinderFolderState(preferences, store, {5, 0x0102030405060708ULL});
    std::shared_ptr<std::vector<uint8_t>> raw;
    ASSERT_EQ(preferences.GetValue("com.orvane.folderstate.p1", raw), 0);
    ASSERT_TRUE(raw);
    EXPECT_EQ(*raw, (std::vector<uint8_t> {5, 0, 0, 0, 0, 0, 0, 0, 8, 7, 6, 5, 4, 3, 2, 1}));
    EXPECT_EQ(ReadFinderFolderState(preferences, store), (std::vector<uint64_t> {5, 0x0102030405060708ULL}));
    // An empty list is stored as an empty value and restores nothing.
    WriteFinderFolderState(preferences, store, {});
    ASSERT_EQ(preferences.GetValue("com.orvane.folderstate.p1", raw), 0);
    ASSERT_TRUE(raw);
    EXPECT_TRUE(raw->empty());
    EXPECT_FALSE(ReadFinderFolderState(preferences, store));
    // Twelve bytes are no whole number of ids: ignored.
    const uint8_t twelve[12] = {1};
    ASSERT_EQ(preferences.SetData("com.orvane.folderstate.p1", twelve, sizeof twelve), 0);
    EXPECT_FALSE(ReadFinderFolderState(preferences, store));
    preferences.Close();
}
