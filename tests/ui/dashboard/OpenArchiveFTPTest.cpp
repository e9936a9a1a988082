// Archives found in a folder of an FTP space whose root is not "/", read through the real FTP
// client against the pyftpdlib stand-in: the rows must read each archive where it lies.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "agents/spaces/SpaceStorageLocation.h"
#include "cloud/ftp/FTPServerDrive.h"
#include "streams/fs/PathTraits.h"
#include "streams/transfer/CurlMultiW.h"
#include "tests/cloud/ftp/FTPStandIn.h"
#include "tests/ui/dashboard/OpenArchiveFixture.h"
#include "tests/ui/framework/UiTestSupport.h"
#include "ui/dashboard/ArchiveStorageLocation.h"
#include "ui/dashboard/OpenArchiveViewModel.h"
#include "ui/framework/FolderSelectModels.h"

namespace {

using namespace OpenArchiveTest;
using namespace VMRAppCommon;
using VelmoorTest::FTPStandIn;
using VelmoorUiTest::UiTest;

// A space on the FTP server, rooted at a folder below the server's root.
class FTPSpace : public DashboardTest::TestSpace {
public:
    // The base class keeps a root of its own, left at its default. GetLocalDirLocation is not
    // overridden here and so still answers with that local path, not one on the server.
    FTPSpace(std::shared_ptr<FTPServerDrive> drive, std::u16string root)
        : TestSpace("S-FTP", u"Office FTP", 1), drive_(std::move(drive)), root_(std::move(root))
    {
    }
    DVFileSystem::DVPath GetLocation() override { return Remote(root_); }
    DVFileSystem::DVPath GetCloudLocation() override { return Remote(root_); }
    DVFileSystem::DVPath GetLocalLocation() override { return Remote(root_); }
    // Takes a full server path and does not join it to the space's root: Remote(u"/home/found") is
    // exactly that folder. The paths share one drive and thus its connection settings.
    DVFileSystem::DVPath Remote(const std::u16string& path) const
    {
        return DVFileSystem::DVPath(std::make_shared<DVFileSystem::DVPathTraitsFTP>(drive_), path);
    }

private:
    std::shared_ptr<FTPServerDrive> drive_;
    std::u16string root_;
};

class OpenArchiveFTP : public UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        // A skip or a failed assertion returns from SetUp with spaces still null, and TearDown
        // relies on that. The check stands before MadeArchives so that a machine without the
        // server does not build the archives.
        if (!FTPStandIn::Available())
            GTEST_SKIP() << "python3-pyftpdlib is not installed";
        archives = &MadeArchives();
        CurlMultiW::Initialize();
        server = std::make_unique<FTPStandIn>();
        ASSERT_GT(server->Port(), 0) << "pyftpdlib did not start";
        const fs::path found = server->Root().Path() / "home" / "found";
        CopyArchive(archives->plainOnly / kPlain, found, kPlain);
        CopyArchive(archives->lockedOnly / kLocked, found, kLocked);
        drive = std::make_shared<FTPServerDrive>("127.0.0.1", server->Port(), FTPPlainOrTLS, "alice", "secret",
                                                 "orvane.velmoor.ftplogin");
        // Saved only once the steps that can end SetUp early are past, right before the manager is
        // replaced.
        previous_ = GetSpaceManager();
        spaces = std::make_shared<Spaces>();
        space = std::make_shared<FTPSpace>(drive, u"/home");
        // Added to the list directly, since Offer would create a plain TestSpace with local paths.
        // GetSpace searches this list first.
        spaces->order.push_back(space);
        SetSpaceManager(spaces);
    }
    void TearDown() override
    {
        // With spaces null the manager was never replaced and previous_ is empty; restoring it
        // then would remove the manager in place.
        if (spaces)
            SetSpaceManager(previous_);
        // Runs while the server still answers, so work left over from the page does not lose its
        // server midway.
        UiTest::TearDown();
        drive.reset();
        server.reset();
    }

    Archives* archives = nullptr;
    std::unique_ptr<FTPStandIn> server;
    std::shared_ptr<FTPServerDrive> drive;
    std::shared_ptr<Spaces> spaces;
    std::shared_ptr<FTPSpace> space;

private:
    std::shared_ptr<SpaceManager> previous_;
};

TEST_F(OpenArchiveFTP, RowsReadTheArchivesWhereTheyLie)
{
    auto page = MakeViewModel<OpenArchiveViewModel>();
    auto* folder = new DVPathFolderInfoModel(page.get(), space->Remote(u"/home/found"));
    page->scanArchivesInSpaceFolder("S-FTP", folder);
    // The scan goes on after the call returns, so the rows are complete only when loading ends.
    ASSERT_TRUE(Until([&] { return !page->IsLoading(); }));
    // The collection IDs differ from the folder names, so they have to come from the archives'
    // contents. The folder name beginning with 1 is numbered before the one beginning with 2,
    // which is the protected one.
    const std::vector<Row> expected {{"1", kPlainCollection, false}, {"2", kLockedCollection, true}};
    EXPECT_EQ(Rows(*page), expected) << "each archive's header read on the server";
    auto location = std::dynamic_pointer_cast<SpaceStorageLocation>(page->GetArchiveLocations()[0]->GetStorageLocation());
    ASSERT_TRUE(location);
    EXPECT_EQ(location->GetSpaceUID(), "S-FTP");
    // The full server path is expected, with the root /home in it once; joining the root again
    // would give /home/home/found.
    EXPECT_EQ(location->GetDataPath().path, u"/home/found/" + std::u16string(kPlain.begin(), kPlain.end()));
}

}  // namespace
