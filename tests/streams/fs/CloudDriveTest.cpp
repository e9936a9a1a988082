#include <gtest/gtest.h>

#include <map>

#include "streams/fs/CloudDrive.h"
#include "streams/fs/FTPDrive.h"

namespace {

// A drive over an in-memory tree of folders and files.
class TreeDrive : public CloudDrive {
public:
    TreeDrive() : CloudDrive(CloudGoogleDrive, std::make_shared<CloudDriveCredentials>("key"), "", "", "")
    {
        entries[u"/"] = std::make_shared<CloudDriveFolder>("root", "", "", u"/");
    }

    void AddFolder(const std::u16string& path)
    {
        entries[path] = std::make_shared<CloudDriveFolder>("id", "", "", path);
    }
    void AddFile(const std::u16string& path)
    {
        entries[path] = std::make_shared<CloudDriveFile>("id", "", "", path, "text/plain", 1);
    }

    bool GetQuota(uint64_t&, uint64_t&) override { return false; }
    std::shared_ptr<CloudDriveFolder> GetRootFolder() override { return nullptr; }
    std::shared_ptr<CloudDriveFolder> CreateFolder(const std::shared_ptr<CloudDriveEntity>& parent,
                                                   const std::string& name) override
    {
        created.push_back(name);
        std::u16string path = parent->path == u"/" ? u"/" : parent->path + u"/";
        path += std::u16string(name.begin(), name.end());
        AddFolder(path);
        return std::dynamic_pointer_cast<CloudDriveFolder>(entries[path]);
    }
    std::vector<std::shared_ptr<CloudDriveEntity>> ListEntities(const std::shared_ptr<CloudDriveEntity>&, std::string&,
                                                                CloudCallResult*) override
    {
        return {};
    }
    std::shared_ptr<CloudDriveEntity> GetEntityById(const std::string&, CloudCallResult*) override { return {}; }
    std::shared_ptr<CloudDriveEntity> GetEntityByPath(const std::u16string& path, CloudCallResult* status) override
    {
        ++lookups;
        if (failLookups) {
            *status = CloudCallNetworkFailure;
            return {};
        }
        auto it = entries.find(path);
        *status = it == entries.end() ? CloudCallNotFound : CloudCallSuccess;
        return it == entries.end() ? nullptr : it->second;
    }
    bool Rename(const std::u16string&, const std::u16string&) override { return false; }
    bool DeleteFile(const std::string&) override { return false; }

    std::map<std::u16string, std::shared_ptr<CloudDriveEntity>> entries;
    std::vector<std::string> created;
    bool failLookups = false;
    int lookups = 0;
};

}  // namespace

TEST(CloudDrive, FolderTreeCreatesWhatIsMissingInOrder)
{
    TreeDrive drive;
    EXPECT_TRUE(drive.GetEntityByPathComponents(u"/a/b"));
    EXPECT_EQ(drive.created, (std::vector<std::string>{"a", "b"}));
    EXPECT_TRUE(drive.entries.count(u"/a/b"));

    drive.created.clear();
    EXPECT_TRUE(drive.GetEntityByPathComponents(u"/a/b/"));  // exists already
    EXPECT_TRUE(drive.created.empty());

    TreeDrive withFile;
    withFile.AddFile(u"/a");
    EXPECT_FALSE(withFile.GetEntityByPathComponents(u"/a/b"));
    EXPECT_TRUE(withFile.created.empty());

    TreeDrive failing;
    failing.failLookups = true;
    EXPECT_FALSE(failing.GetEntityByPathComponents(u"/a/b"));
    EXPECT_TRUE(failing.created.empty());
    EXPECT_EQ(failing.lookups, 1);

    // A drive whose very root cannot be found gives up instead of climbing forever.
    TreeDrive rootless;
    rootless.entries.clear();
    EXPECT_FALSE(rootless.GetEntityByPathComponents(u"/a"));
    EXPECT_TRUE(rootless.created.empty());
}

TEST(FTPDrive, HoldsItsConnectionAndAnswersWithoutAServer)
{
    FTPDrive drive("ftp.example.org", 2121, FTPRequireTLS, "a2V5");
    EXPECT_EQ(drive.GetHost(), "ftp.example.org");
    EXPECT_EQ(drive.GetPort(), 2121);
    EXPECT_EQ(drive.GetConnectionKind(), FTPRequireTLS);
    EXPECT_EQ(drive.GetCredentialKey(), "a2V5");
    bool isDirectory = false;
    EXPECT_TRUE(drive.GetEntryInfo(u"/", isDirectory));
    EXPECT_FALSE(drive.GetEntryInfo(u"/x", isDirectory));
    EXPECT_FALSE(drive.CreateDirectories(u"/x", true));
    try {
        drive.ListContents(u"/x");
        ADD_FAILURE() << "listing without a server must throw";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "FTPDrive::ListContents - unable to get list of directories");
    }
}
