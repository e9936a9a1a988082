#include <gtest/gtest.h>

#include <stdexcept>

#include "assets/StorageLocation.h"
#include "streams/fs/CloudDrive.h"
#include "streams/fs/FTPDrive.h"
#include "tests/streams/fs/IdleCloudDrive.h"

using namespace DraveneMIMEEngineCommon;
using DVFileSystem::DVPath;

namespace {

// A cloud drive that the path layer can name; no request ever reaches it here.
class NamedCloudDrive : public VelmoorTest::IdleCloudDrive {
public:
    explicit NamedCloudDrive(int kind)
        : IdleCloudDrive(kind, std::make_shared<CloudDriveCredentials>("account"), "", "", "") {}
};

DVPath LocalPath(const std::u16string& text)
{
    return DVPath(std::make_shared<DVFileSystem::DVPathTraitsFile>(), text);
}

DVPath CloudPath(int kind, const std::u16string& text)
{
    return DVPath(std::make_shared<DVFileSystem::DVPathTraitsCloud>(std::make_shared<NamedCloudDrive>(kind)), text);
}

struct Recorder : ILocationUpdateNotifiable {
    std::vector<std::shared_ptr<StorageLocation>> updates;
    void OnLocationUpdated(std::shared_ptr<StorageLocation> location) override { updates.push_back(location); }
};

}  // namespace

TEST(StorageLocationTest, DisplayNamesAndProvidersByScheme)
{
    struct Case {
        DVPath path;
        const char16_t* display;
        int provider;
    };
    auto ftp = MakeFTPStorageLocation("ftp.example.org", 21, 0, "key", u"/backups/mail", 0, 0, 0, "id", 0);
    const Case cases[] = {
        {DVPath(), u"", 0},
        {LocalPath(u"C:\\Backups\\Mail"), u"[Local Disk] C:/Backups/Mail", 0},
        {ftp->GetPath(), u"[FTP] ftp.example.org/backups/mail", 1},
        {CloudPath(1, u"/Velmoor"), u"[Google Drive] /Velmoor", 2},
        {CloudPath(2, u"/Velmoor"), u"[Dropbox] /Velmoor", 3},
        {CloudPath(3, u"/Velmoor"), u"[OneDrive] /Velmoor", 4},
        {CloudPath(4, u"/Velmoor"), u"[PCloud] /Velmoor", 5},
    };
    for (const Case& c : cases) {
        StorageLocation location(c.path, 0, 0, 0, "id", 0);
        EXPECT_EQ(location.GetDisplayName(), c.display);
        EXPECT_EQ(location.GetProvider(), c.provider);
    }
    // An unknown drive kind has no prefix, and no provider number.
    StorageLocation unknown(CloudPath(5, u"/x"), 0, 0, 0, "id", 0);
    EXPECT_EQ(unknown.GetDisplayName(), u"/x");
    try {
        unknown.GetProvider();
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "DraveneMIMEEngineCommon::GetCloudProvider - unhandled cloud type");
    }
}

TEST(StorageLocationTest, StatusChangesReachTheNotifiableOnce)
{
    auto location = std::make_shared<StorageLocation>(LocalPath(u"D:\\Backup"), 1 << 20, 3, 2, "loc-1", 0x10);
    auto recorder = std::make_shared<Recorder>();
    location->SetUpdateNotifiable(recorder);
    location->SetStatus(2);
    EXPECT_TRUE(recorder->updates.empty());
    location->SetStatus(3);
    ASSERT_EQ(recorder->updates.size(), 1u);
    EXPECT_EQ(recorder->updates[0], location);
    EXPECT_EQ(location->status, 3);

    // A clone has the same fields and the same notifiable.
    auto clone = location->Clone();
    EXPECT_TRUE(clone->IsEqual(*location));
    clone->SetStatus(0);
    EXPECT_EQ(recorder->updates.size(), 2u);
    EXPECT_FALSE(clone->IsEqual(*location));

    // Equal paths compare element by element across traits objects.
    StorageLocation sameWithSlashes(LocalPath(u"D:/Backup"), 1 << 20, 3, 3, "loc-1", 0x10);
    EXPECT_TRUE(sameWithSlashes.IsEqual(*location));
    StorageLocation otherFlags(LocalPath(u"D:/Backup"), 1 << 20, 3, 3, "loc-1", 0x11);
    EXPECT_FALSE(otherFlags.IsEqual(*location));

    EXPECT_EQ(location->GetDataPath().path, u"D:\\Backup\\loc-1");
    EXPECT_EQ(location->GetLocationId(), "loc-1");
    EXPECT_EQ(location->GetPriority(), 3);
    recorder->updates.clear();
}

TEST(StorageLocationTest, PriorityOrderNeedsBothLocations)
{
    auto low = std::make_shared<StorageLocation>(DVPath(), 0, 1, 0, "a", 0);
    auto high = std::make_shared<StorageLocation>(DVPath(), 0, 5, 0, "b", 0);
    EXPECT_TRUE(CompareLocationPriority(low, high));
    EXPECT_FALSE(CompareLocationPriority(high, low));
    EXPECT_FALSE(CompareLocationPriority(low, low));
    EXPECT_FALSE(CompareLocationPriority(nullptr, high));
    EXPECT_FALSE(CompareLocationPriority(low, nullptr));
}
