/*
 * Checks how a client space turns the location it was built with into a provider number, a
 * replication mode and a storage path, and how a storage location resolves its relative path
 * against such a space. Spaces are built directly over drive objects that make no network calls
 * here, so no space manager or database takes part. The storage location tests reuse the Google
 * space from the helper below and compare resolved paths, equality and clones. The status test
 * also goes through the process-wide notification center, so it has to drain the notification
 * thread before it reads results.
 */
#include <gtest/gtest.h>

#include "agents/spaces/ClientSpace.h"
#include "agents/spaces/SpaceStorageLocation.h"
#include "profiles/engine/SenderStatusUpdateNotification.h"
#include "streams/fs/FTPDrive.h"
#include "tests/agents/spaces/SpaceTestSupport.h"
#include "tests/core/threads/ThreadTestSupport.h"

using namespace VMRAppCommon;
using ClientSpaceLocal::ClientSpace;
using DraveneMIMEEngineCommon::DVNotificationCenter;
using DVFileSystem::DVPath;

namespace {

// Builds a new drive and a new space on each call, so a status or UID changed in one test does not
// reach another. Paths resolved against it start with /Velmoor.
std::shared_ptr<ClientSpace> GoogleSpace()
{
    auto drive = std::make_shared<VelmoorTest::IdleCloudDrive>(CloudGoogleDrive, "Z29vZ2xl");
    return std::make_shared<ClientSpace>(u"Google", "g", DVPath(std::make_shared<DVFileSystem::DVPathTraitsCloud>(drive), u"/Velmoor"),
                                         1, 0);
}

}  // namespace

TEST(ClientSpace, LocalDiskAndRemoteSpaces)
{
    // Mode 3 is passed on purpose: with an empty cloud path the space has no second side to
    // replicate to, and it reports mode 2 instead.
    auto local = std::make_shared<ClientSpace>(u"On My Computer", kLocalDiskSpaceUID, DVPath(), 3, 0);
    EXPECT_EQ(local->GetCloudProvider(), 0);
    EXPECT_EQ(local->GetReplicationMode(), 2);
    EXPECT_FALSE(local->GetCloudLocation().traits);
    ASSERT_TRUE(local->GetLocalLocation().traits);
    EXPECT_EQ(local->GetLocalLocation().GetScheme(), DVFileSystem::File);
    EXPECT_EQ(local->GetLocalLocation().path, u"");
    // With no cloud location to offer, GetLocation falls back to the local one, which has File
    // traits and an empty path.
    EXPECT_EQ(local->GetLocation().GetScheme(), DVFileSystem::File);
    EXPECT_FALSE(local->GetLocalDirLocation().traits);

    auto drive = std::make_shared<FTPDrive>("ftp.example.org", 21, 0, "a2V5");
    auto ftp = std::make_shared<ClientSpace>(u"FTP", "f", DVPath(std::make_shared<DVFileSystem::DVPathTraitsFTP>(drive), u"/b"), 1, 0);
    // The provider number follows from the drive behind the traits, as the constructor is given
    // none: FTP yields 1, and the Google drive at the end of this test yields 2.
    EXPECT_EQ(ftp->GetCloudProvider(), 1);
    EXPECT_EQ(ftp->GetReplicationMode(), 1);
    EXPECT_FALSE(ftp->GetLocalLocation().traits);
    EXPECT_EQ(ftp->GetLocation().path, u"/b");
    EXPECT_EQ(ftp->Close(), 0);
    EXPECT_EQ(ftp->GetLocation().path, u"/b");
    EXPECT_EQ(GoogleSpace()->GetCloudProvider(), 2);
}

namespace {

class RecordingFTPDrive : public FTPDrive {
public:
    RecordingFTPDrive() : FTPDrive("ftp.example.org", 21, 0, "a2V5") {}
    bool CreateDirectories(const std::u16string& path, bool recursive) override
    {
        created.push_back(path);
        // Answers true just for a recursive request, so a caller that asked for a single level
        // would see a failure.
        return recursive;
    }
    std::vector<std::u16string> created;
};

}  // namespace

TEST(ClientSpace, InitializeCreatesTheRemoteFolder)
{
    auto drive = std::make_shared<RecordingFTPDrive>();
    ClientSpace space(u"FTP", "f", DVPath(std::make_shared<DVFileSystem::DVPathTraitsFTP>(drive), u"/backups/velmoor"), 1, 0);
    EXPECT_EQ(space.Initialize(), 0);
    // The whole path arrives in one call, not one call for each level.
    EXPECT_EQ(drive->created, (std::vector<std::u16string> {u"/backups/velmoor"}));
    // The local disk as a whole has no folder to make.
    ClientSpace local(u"On My Computer", kLocalDiskSpaceUID, DVPath(), 2, 0);
    EXPECT_EQ(local.Initialize(), 0);
}

TEST(ClientSpace, StatusChangeIsAnnouncedOnce)
{
    VelmoorTest::QtThreads qt;
    auto handler = std::make_shared<VelmoorTest::CollectingHandler>();
    const int64_t type = DraveneMIMEEngineCommon::SenderStatusUpdateNotification::TypeId();
    DVNotificationCenter::Instance()->AddHandler({type}, handler);
    auto space = GoogleSpace();
    // A new space already has status 0, so this call succeeds without a change. Of the three calls
    // the middle one alone changes the status, which is why one notification is expected.
    EXPECT_EQ(space->SetStatus(0), 0);
    EXPECT_EQ(space->SetStatus(1), 0);
    EXPECT_EQ(space->SetStatus(1), 0);
    EXPECT_EQ(space->GetStatus(), 1);
    // Notifications are delivered on another thread; without the drain the handler could be read
    // before the delivery.
    qt.DrainNotificationThread();
    auto received = handler->Received();
    // Removed before the assertion below, because a failing ASSERT leaves the function and would
    // keep the handler registered for later tests.
    DVNotificationCenter::Instance()->RemoveHandler(handler);
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0]->GetSender(), space);
}

TEST(SpaceStorageLocation, Resolution)
{
    auto local = std::make_shared<ClientSpace>(u"On My Computer", kLocalDiskSpaceUID, DVPath(), 2, 0);
    auto google = GoogleSpace();
    struct Case {
        const char* what;
        std::shared_ptr<ISpace> space;
        // A legal member name, since override is special only after a member function declarator.
        int override;
        uint64_t flags;
        bool hasTraits;
        DVFileSystem::DVPathScheme scheme;
        std::u16string path;
    };
    const Case cases[] = {
        {"local disk, the relative path itself", local, 0, 0, true, DVFileSystem::File, u"C:\\Backups\\Mail"},
        {"local disk, override 2", local, 2, 0, true, DVFileSystem::File, u"C:\\Backups\\Mail"},
        {"cloud, override 1 below the cloud folder", google, 1, 0, true, DVFileSystem::Cloud, u"/Velmoor/Backups/Mail"},
        {"cloud, override 0 is the space's location", google, 0, 0, true, DVFileSystem::Cloud, u"/Velmoor/Backups/Mail"},
        {"cloud, override 2: no local location", google, 2, 0, false, DVFileSystem::File, u""},
        {"cloud, bit 36: the path is full", google, 0, kLocationPathIsFull, true, DVFileSystem::Cloud, u"/Backups/Mail"},
        {"cloud, bit 36 and no local location", google, 3, kLocationPathIsFull, false, DVFileSystem::File, u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The local disk takes a full path with a drive letter, whose slashes come back as
        // backslashes under the File scheme. The cloud path keeps its slashes.
        const std::u16string relative = c.space == local ? u"C:/Backups/Mail" : u"/Backups/Mail";
        auto location = std::make_shared<SpaceStorageLocation>(c.space, relative, 100, 0, 1, "loc", c.override, c.flags);
        DVPath path = location->GetPath();
        ASSERT_EQ(static_cast<bool>(path.traits), c.hasTraits);
        // Without traits there is no scheme to ask for, so the scheme column of those rows is a
        // filler and just the empty path is compared.
        if (c.hasTraits)
            EXPECT_EQ(path.GetScheme(), c.scheme);
        EXPECT_EQ(path.path, c.path);
        EXPECT_EQ(location->GetSpaceUID(), c.space->GetUID());
        EXPECT_EQ(location->GetRelativePath(), relative);
    }
}

TEST(SpaceStorageLocation, EqualityAndClones)
{
    auto google = GoogleSpace();
    // Resolves to /Velmoor/x, the space's folder followed by the relative path.
    auto a = std::make_shared<SpaceStorageLocation>(google, u"/x", 100, 0, 1, "loc", 1, 0);
    // Same resolved path from another space UID and relative path.
    auto b = std::make_shared<SpaceStorageLocation>("other-space", a->GetPath(), u"/elsewhere", 100, 0, 1, "loc", 1, 0);
    EXPECT_TRUE(a->IsEqual(*b));
    // Shares UID, relative path and resolved path with the first location, so the override, 2
    // against 1, is what makes them unequal.
    auto differentOverride = std::make_shared<SpaceStorageLocation>("g", a->GetPath(), u"/x", 100, 0, 1, "loc", 2, 0);
    EXPECT_FALSE(a->IsEqual(*differentOverride));
    // A plain storage location with the very same fields is not a space location.
    DraveneMIMEEngineCommon::StorageLocation plain(a->GetPath(), 100, 0, 1, "loc", 0);
    EXPECT_FALSE(a->IsEqual(plain));

    auto clone = std::dynamic_pointer_cast<SpaceStorageLocation>(a->Clone());
    ASSERT_TRUE(clone);
    EXPECT_TRUE(clone->IsEqual(*a));
    EXPECT_EQ(clone->GetSpaceUID(), "g");
    // Renaming the space after cloning shows that the clone keeps the UID and resolved path it was
    // made with.
    google->SetUID("changed");
    EXPECT_EQ(clone->GetPath().path, u"/Velmoor/x");
    EXPECT_EQ(clone->GetSpaceUID(), "g");
}
