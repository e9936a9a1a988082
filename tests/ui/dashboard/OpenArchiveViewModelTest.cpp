/*
 * Runs the open-archive view model against folders laid out on disk and a space manager that the
 * fixture installs, then compares rows, signals and storage locations. Most tests go through one
 * helper that starts a scan and returns once loading has ended, so the checks after it see
 * finished rows. Rows pile up over the scans of one page, which makes the order of scans within a
 * test part of what it checks. The later tests cover the choice of a space, the folder browsed in
 * it and the continue handler.
 */
#include "ui/dashboard/OpenArchiveViewModel.h"

#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QSignalSpy>
#include <QUrl>

#include "agents/spaces/SpaceStorageLocation.h"
#include "platform/HostPath.h"
#include "tests/support/LogCapture.h"
#include "tests/ui/dashboard/OpenArchiveFixture.h"
#include "tests/ui/framework/UiTestSupport.h"
#include "ui/dashboard/ArchiveStorageLocation.h"
#include "ui/framework/FolderSelectModels.h"
#include "ui/framework/ItemObjectList.h"

namespace {

using namespace OpenArchiveTest;
using namespace VMRAppCommon;
using VelmoorUiTest::UiTest;

class OpenArchivePage : public UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        archives = &MadeArchives();
        // Read before the replacement below, otherwise TearDown would put this test's own manager
        // back.
        previous_ = GetSpaceManager();
        spaces = std::make_shared<Spaces>();
        // Offered first, so the local disk is index 0 of the available spaces; spaces a test
        // offers later follow from index 1.
        spaces->Offer(kLocalDiskSpaceUID, u"Local Disk", 0);
        SetSpaceManager(spaces);
    }
    void TearDown() override
    {
        SetSpaceManager(previous_);
        UiTest::TearDown();
    }
    // Scans the folder as the native dialog's choice does and waits for the rows.
    void Scan(OpenArchiveViewModel& page, const fs::path& folder)
    {
        // The spy must exist before the scan starts, because loading is already on when the call
        // returns.
        QSignalSpy loading(&page, &OpenArchiveViewModel::loadingChanged);
        page.scanArchivesInLocalFolder(QUrl::fromLocalFile(QString::fromStdString(folder.string())));
        EXPECT_TRUE(page.IsLoading());
        // A failed ASSERT leaves only this helper; the calling test still runs on and may report
        // further failures.
        ASSERT_TRUE(Until([&] { return !page.IsLoading(); }));
        EXPECT_EQ(loading.count(), 2) << "on at the start, off with the rows";
    }

    Archives* archives = nullptr;
    std::shared_ptr<Spaces> spaces;

private:
    std::shared_ptr<SpaceManager> previous_;
};

TEST_F(OpenArchivePage, OneRowPerArchiveFolderDirectlyInside)
{
    auto page = MakeViewModel<OpenArchiveViewModel>();
    QSignalSpy listed(page->GetStorageLocations(), SIGNAL(listChanged()));
    // A list view follows the model's row signals, not its own change signal.
    auto* model = qobject_cast<QAbstractItemModel*>(page->GetStorageLocations());
    QSignalSpy inserted(model, &QAbstractItemModel::rowsInserted);
    VelmoorTest::LogCapture log;
    Scan(*page, archives->mixed);
    // All four rows come in one insertion. The ASSERT also guards the next line, which reads the
    // first recorded signal; its argument 2 is the last inserted row.
    ASSERT_EQ(inserted.count(), 1);
    EXPECT_EQ(inserted[0][2].toInt(), 3) << "rows 0 to 3 came";
    EXPECT_EQ(model->rowCount(), 4);
    // Passed over: the nil UUID, 36-character names that are no UUID, a file named like a UUID,
    // and the archive one level deeper. The cut and the empty folder cannot be read and stand
    // for a collection of their own.
    const std::vector<Row> expected {
        {"1", kPlainCollection, false}, {"2", kLockedCollection, true}, {"3", kCut, false}, {"4", kEmpty, false}};
    EXPECT_EQ(Rows(*page), expected);
    // One error each for the cut and the empty folder, which still get their rows 3 and 4.
    EXPECT_EQ(log.Count("ERROR: Unable to determine collection uuid"), 2u) << log.Text();
    EXPECT_EQ(listed.count(), 1);

    auto* list = qobject_cast<DeferredItemobjectList*>(page->GetStorageLocations());
    ASSERT_EQ(list->GetCount(), 4);
    QObject* first = list->getObjectAtIndex(0);
    // The text names the scanned folder, not the archive folder inside it.
    EXPECT_EQ(first->property("location").toString().toStdString(), "[Local Disk] " + archives->mixed.string());
    EXPECT_EQ(first->property("collectionid").toString().toStdString(), kPlainCollection);
    EXPECT_FALSE(first->property("locked").toBool());
    // Four rows take the indexes 0 to 3, so 4 is the first one past the end and yields null.
    EXPECT_EQ(list->getObjectAtIndex(4), nullptr);

    // The location names the scanned folder in full, whatever the space's root.
    auto location = std::dynamic_pointer_cast<SpaceStorageLocation>(page->GetArchiveLocations()[0]->GetStorageLocation());
    ASSERT_TRUE(location);
    EXPECT_EQ(location->GetSpaceUID(), kLocalDiskSpaceUID);
    // The id is the archive folder's own name; the data path checked below is the scanned folder
    // joined with it.
    EXPECT_EQ(location->locationId, kPlain);
    EXPECT_NE(location->flags & kLocationPathIsFull, 0u);
    EXPECT_EQ(location->GetDataPath().path, DVPlatform::FromHostPath((archives->mixed / kPlain).string()));
}

TEST_F(OpenArchivePage, ScansCollectRenumberedByUUIDAndRowsCanBeRemoved)
{
    auto page = MakeViewModel<OpenArchiveViewModel>();
    Scan(*page, archives->mixed);
    const auto once = Rows(*page);
    Scan(*page, archives->mixed);
    EXPECT_EQ(Rows(*page), once) << "the same folder again adds nothing";
    // The same folder name elsewhere: the row found first stays.
    Scan(*page, archives->plainOnly);
    EXPECT_EQ(Rows(*page), once);
    // Row compares only number, collection and lock state, so equal rows do not tell which folder
    // was kept; the path does.
    EXPECT_EQ(page->GetArchiveLocations()[0]->GetStorageLocation()->GetDataPath().path,
              DVPlatform::FromHostPath((archives->mixed / kPlain).string()));

    // The mirror holds the same collection under another folder UUID and gets its own row:
    // duplicates are told by folder name, not by collection. It takes number 1, and the old rows 1
    // to 4 become 2 to 5.
    Scan(*page, archives->mirrorOnly);
    const std::vector<Row> collected {{"1", kPlainCollection, false},
                                      {"2", kPlainCollection, false},
                                      {"3", kLockedCollection, true},
                                      {"4", kCut, false},
                                      {"5", kEmpty, false}};
    EXPECT_EQ(Rows(*page), collected) << "the mirror's folder UUID sorts first";

    QSignalSpy listed(page->GetStorageLocations(), SIGNAL(listChanged()));
    auto* model = qobject_cast<QAbstractItemModel*>(page->GetStorageLocations());
    QSignalSpy removedRows(model, &QAbstractItemModel::rowsRemoved);
    // Indexes count from 0 while the shown numbers count from 1: 4, 3 and 1 take away the rows
    // "5", "4" and "2". Going from the end keeps the remaining indexes valid.
    page->removeStorageLocation(4);
    page->removeStorageLocation(3);
    page->removeStorageLocation(1);
    EXPECT_EQ(listed.count(), 3);
    const std::vector<Row> left {{"1", kPlainCollection, false}, {"3", kLockedCollection, true}};
    EXPECT_EQ(Rows(*page), left) << "the rows keep their numbers until the next scan";
    EXPECT_EQ(removedRows.count(), 3);
    EXPECT_EQ(model->rowCount(), 2);
    EXPECT_EQ(model->data(model->index(1, 0), 0).value<QObject*>()->property("collectionid").toString().toStdString(),
              kLockedCollection);
    // Two rows are left, so 2 is just past the end.
    page->removeStorageLocation(2);
    page->removeStorageLocation(-1);
    EXPECT_EQ(Rows(*page), left) << "an index outside the rows changes nothing";
    EXPECT_EQ(listed.count(), 3);
}

TEST_F(OpenArchivePage, AFolderThatCannotBeListedKeepsTheRows)
{
    auto page = MakeViewModel<OpenArchiveViewModel>();
    Scan(*page, archives->plainOnly);
    VelmoorTest::LogCapture log;
    // Scan also expects loading to go on and off again here, so a failed listing must still end
    // the loading state.
    Scan(*page, archives->temp / "no such folder");
    EXPECT_EQ(Rows(*page), (std::vector<Row> {{"1", kPlainCollection, false}}));
    EXPECT_EQ(log.Count("ERROR: OpenArchiveViewModel::ScanArchivesInPath - Exception occurred while trying to access "
                        "vlm location"),
              1u);
}

TEST_F(OpenArchivePage, SpacesOfferedAndWhereEachIsBrowsed)
{
    VelmoorTest::TempDir roots;
    fs::create_directories(roots / "ftp");
    fs::create_directories(roots / "cloud");
    // The third argument decides what a selection does: with 1 the space is left untouched, with 2
    // the archive folder is created in it.
    spaces->Offer("S-FTP", u"Office FTP", 1, DVPlatform::FromHostPath((roots / "ftp").string()));
    spaces->Offer("S-Drive", u"Drive", 2, DVPlatform::FromHostPath((roots / "cloud").string()));
    struct OnlyForLocations : DashboardTest::TestSpace {
        using TestSpace::TestSpace;
        uint64_t GetFlags() override { return kSpaceDeleteWhenUnused; }
    };
    // Both extra entries go in before the page is made, so five entries shrink to three offered
    // ones.
    spaces->order.push_back(std::make_shared<OnlyForLocations>("S-Hidden", u"Hidden", 2));
    spaces->order.push_back(nullptr);

    auto page = MakeViewModel<OpenArchiveViewModel>();
    auto* offered = qobject_cast<ItemObjectList*>(page->GetAvailableSpaces());
    ASSERT_EQ(offered->GetCount(), 3) << "a space kept only for its locations and an empty entry are left out";
    EXPECT_EQ(offered->getObjectAtIndex(1)->property("spaceuid").toString().toStdString(), "S-FTP");

    // The signal carries the space's UID, the model of its root folder and the name of the archive
    // folder.
    QSignalSpy browse(page.get(), &OpenArchiveViewModel::browseVlmInLocation);
    page->handleVlmSelectionInSpace(0);
    ASSERT_EQ(browse.count(), 1);
    EXPECT_EQ(browse[0][0].toString(), QString()) << "the local disk asks the native dialog";
    EXPECT_EQ(browse[0][1].value<QObject*>(), nullptr);

    page->handleVlmSelectionInSpace(1);
    ASSERT_EQ(browse.count(), 2);
    EXPECT_EQ(browse[1][0].toString().toStdString(), "S-FTP");
    EXPECT_EQ(browse[1][2].toString().toStdString(), "Velmoor-Archives");
    auto* ftpRoot = qobject_cast<DVPathFolderInfoModel*>(browse[1][1].value<QObject*>());
    ASSERT_TRUE(ftpRoot);
    EXPECT_EQ(ftpRoot->GetPath().path, DVPlatform::FromHostPath((roots / "ftp").string()));

    page->handleVlmSelectionInSpace(2);
    ASSERT_EQ(browse.count(), 3);
    EXPECT_EQ(browse[2][0].toString().toStdString(), "S-Drive");
    // Polled, since the folder may appear only after the signal has been counted.
    EXPECT_TRUE(Until([&] { return fs::is_directory(roots / "cloud" / "Velmoor-Archives"); }))
        << "a cloud space gets the folder first";
    Drain();
    EXPECT_FALSE(fs::exists(roots / "ftp" / "Velmoor-Archives")) << "an FTP space is left as it is";

    page->handleVlmSelectionInSpace(3);
    page->handleVlmSelectionInSpace(-1);
    EXPECT_EQ(browse.count(), 3);
}

TEST_F(OpenArchivePage, AFolderChosenInASpaceIsScannedThere)
{
    auto page = MakeViewModel<OpenArchiveViewModel>();
    auto* folder = new DVPathFolderInfoModel(
        page.get(), DVFileSystem::DVPath(std::make_shared<DVFileSystem::DVPathTraitsFile>(),
                                         DVPlatform::FromHostPath(archives->lockedOnly.string())));
    // The root has nothing to do with the chosen folder, so a path built below it would miss the
    // archive.
    spaces->Offer("S-Other", u"Other", 2, u"/elsewhere");
    page->scanArchivesInSpaceFolder("S-Other", folder);
    ASSERT_TRUE(Until([&] { return !page->IsLoading(); }));
    ASSERT_EQ(Rows(*page), (std::vector<Row> {{"1", kLockedCollection, true}}))
        << "the folder is read where it is, not below the space's root";
    auto location = std::dynamic_pointer_cast<SpaceStorageLocation>(page->GetArchiveLocations()[0]->GetStorageLocation());
    EXPECT_EQ(location->GetSpaceUID(), "S-Other");
}

TEST_F(OpenArchivePage, ContinueRunsTheOwnersHandler)
{
    auto page = MakeViewModel<OpenArchiveViewModel>();
    // Without a handler the call must do nothing; the final count of 1 also shows that it is not
    // made up for later.
    page->handleContinue();
    int continued = 0;
    page->SetContinueHandler([&continued] { ++continued; });
    page->handleContinue();
    EXPECT_EQ(continued, 1);
}

}  // namespace
