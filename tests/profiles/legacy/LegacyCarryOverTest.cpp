// The pieces of the legacy move that decide what is carried over: the folder copy, the location
// rules and the account-secret move.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "assets/StorageLocation.h"
#include "profiles/engine/LocationFolders.h"
#include "profiles/legacy/LegacyFolderCopy.h"
#include "profiles/legacy/LegacyStoreCarryOver.h"
#include "profiles/managers/SetupInfo.h"
#include "streams/fs/PathTraits.h"
#include "tests/profiles/legacy/ScriptedSecureStorage.h"
#include "tests/support/TempDir.h"

using namespace VMRAppCommon;
namespace fs = std::filesystem;

namespace LegacyCarryOverTest {

void WriteText(const fs::path& path, const std::string& text)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

std::string ReadText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string CopyError(const fs::path& source, const fs::path& target, const std::vector<fs::path>& excluded = {})
{
    try {
        CopyFolderRecursive(source, target, excluded, 0);
    } catch (const std::exception& error) {
        return error.what();
    }
    return "";
}

TEST(LegacyFolderCopy, CopiesTheTreeLeavingOutExcludedEntriesByIdentity)
{
    VelmoorTest::TempDir temp;
    const fs::path source = temp.Path() / "data";
    WriteText(source / "a.txt", "alpha");
    WriteText(source / "sub" / "deep" / "b.bin", std::string("\0\1\2", 3));
    WriteText(source / "skip" / "secret", "x");
    WriteText(source / "lock", "held");
    fs::create_directories(source / "empty");
    // Excluded by what the path names, not by its text.
    const std::vector<fs::path> excluded = {source / "sub" / ".." / "skip", source / "lock", source / "absent"};

    EXPECT_EQ(CopyError(source, temp.Path() / "copy", excluded), "");
    EXPECT_EQ(ReadText(temp.Path() / "copy" / "a.txt"), "alpha");
    EXPECT_EQ(ReadText(temp.Path() / "copy" / "sub" / "deep" / "b.bin"), std::string("\0\1\2", 3));
    EXPECT_TRUE(fs::is_directory(temp.Path() / "copy" / "empty"));
    EXPECT_FALSE(fs::exists(temp.Path() / "copy" / "skip"));
    EXPECT_FALSE(fs::exists(temp.Path() / "copy" / "lock"));
}

TEST(LegacyFolderCopy, AnExistingTargetBelowTheTopEndsTheCopy)
{
    VelmoorTest::TempDir temp;
    const fs::path source = temp.Path() / "data";
    WriteText(source / "a.txt", "new");
    // The top folder may exist; an entry inside it may not.
    fs::create_directories(temp.Path() / "into");
    EXPECT_EQ(CopyError(source, temp.Path() / "into"), "");
    EXPECT_EQ(ReadText(temp.Path() / "into" / "a.txt"), "new");

    WriteText(temp.Path() / "clash" / "a.txt", "old");
    EXPECT_EQ(CopyError(source, temp.Path() / "clash"), (temp.Path() / "clash" / "a.txt").string() + " exists");
    EXPECT_EQ(ReadText(temp.Path() / "clash" / "a.txt"), "old");
    // A file copied at the top fails as the file copy does when the target is there.
    WriteText(temp.Path() / "file-target", "keep");
    EXPECT_THROW(CopyFolderRecursive(source / "a.txt", temp.Path() / "file-target", {}, 0), fs::filesystem_error);
    EXPECT_EQ(ReadText(temp.Path() / "file-target"), "keep");
}

TEST(LegacyFolderCopy, LinksAndOtherEntriesAreRefusedNotFollowed)
{
    VelmoorTest::TempDir temp;
    const fs::path source = temp.Path() / "data";
    WriteText(temp.Path() / "outside" / "private", "not to be copied");
    fs::create_directories(source);
    fs::create_directory_symlink(temp.Path() / "outside", source / "link");
    EXPECT_EQ(CopyError(source, temp.Path() / "copy"), (source / "link").string() + " not dir or file");
    EXPECT_FALSE(fs::exists(temp.Path() / "copy" / "link" / "private"));
    EXPECT_EQ(CopyError(temp.Path() / "missing", temp.Path() / "copy2"),
              (temp.Path() / "missing").string() + " not dir or file");
}

TEST(LegacyFolderCopy, ADeepTreeIsRefusedBeforeItExhaustsTheStack)
{
    VelmoorTest::TempDir temp;
    fs::path deep = temp.Path() / "data";
    for (int i = 0; i < 260; ++i)
        deep /= "d";
    std::error_code error;
    fs::create_directories(deep, error);
    if (error)
        GTEST_SKIP() << "this file system refuses a path that deep: " << error.message();
    const std::string message = CopyError(temp.Path() / "data", temp.Path() / "copy");
    EXPECT_NE(message.find(" too deep"), std::string::npos) << message;
}

TEST(LegacyLocationRules, LocalPathsWithinAFolderByWholeElementsIgnoringCase)
{
    struct Case {
        std::u16string folder, candidate;
        bool within;
        std::u16string remainder;
    };
    const std::vector<Case> cases = {
        {u"\\data\\IMAP-1234", u"\\data\\IMAP-1234\\store\\x", true, u"store\\x"},
        {u"\\data\\IMAP-1234", u"\\data\\IMAP-12345\\store", false, u""},
        {u"\\data\\IMAP-1234", u"\\data\\IMAP-123", false, u""},
        {u"\\Data\\Imap-1234", u"\\DATA\\imap-1234\\Store", true, u"Store"},
        {u"\\data\\\u00c9t\u00e9", u"\\data\\\u00e9T\u00c9\\s", true, u"s"},
        {u"\\data\\IMAP-1234\\", u"/data/IMAP-1234", true, u""},
        {u"\\data\\IMAP-1234", u"\\data", false, u""},
        {u"", u"\\data", false, u""},
    };
    for (const Case& c : cases) {
        std::u16string remainder = u"unset";
        EXPECT_EQ(IsLocalPathWithinFolder(c.folder, c.candidate, remainder), c.within)
            << std::string(c.candidate.begin(), c.candidate.end());
        if (c.within)
            EXPECT_TRUE(remainder == c.remainder) << std::string(remainder.begin(), remainder.end());
    }
}

std::shared_ptr<StorageLocationSetupInfo> LocationOf(const DVFileSystem::DVPath& path, const std::string& uid)
{
    auto location = std::make_shared<StorageLocationSetupInfo>();
    location->path = path;
    location->locationUID = uid;
    location->maxSize = 7;
    location->flags = 3;
    return location;
}

DVFileSystem::DVPath LocalPath(const std::u16string& text)
{
    return DraveneMIMEEngineCommon::MakeLocalStorageLocation(text, 0, 0, 1, "", 0)->GetPath();
}

TEST(LegacyLocationRules, LocalMovesWithTheFolderFTPStaysCloudIsDropped)
{
    StoreSetupInfo store;
    store.locations = {
        LocationOf(LocalPath(u"\\app\\IMAP-1234\\backup"), "inside"),
        LocationOf(LocalPath(u"\\app\\IMAP-12345\\backup"), "sibling"),
        LocationOf(LocalPath(u"\\disks\\Backups"), ""),
        LocationOf(DraveneMIMEEngineCommon::MakeFTPStorageLocation("ftp.example.org", 21, 0, "ann", u"/mail", 9, 0,
                                                                   1, "ftp", 0)
                       ->GetPath(),
                   "ftp"),
        LocationOf(DVFileSystem::DVPath(std::make_shared<DVFileSystem::DVPathTraitsCloud>(nullptr), u"/x"), "cloud"),
    };
    store.locations[3]->spaceUID = "some-space";
    CarryOverLegacyLocations(store, u"\\APP\\imap-1234", u"\\app\\profiles\\IMAP-1234-new");

    ASSERT_EQ(store.locations.size(), 4u);
    const auto& inside = *store.locations[0];
    EXPECT_TRUE(inside.path.path == u"\\app\\profiles\\IMAP-1234-new\\backup");
    EXPECT_EQ(inside.path.GetScheme(), DVFileSystem::File);
    EXPECT_EQ(inside.locationUID, "inside");
    EXPECT_EQ(inside.spaceUID, kLegacyLocalDiskSpaceUID);
    EXPECT_EQ(inside.maxSize, 7u);
    EXPECT_EQ(inside.flags, 0u);

    EXPECT_TRUE(store.locations[1]->path.path == u"\\app\\IMAP-12345\\backup") << "a sibling is not inside";
    EXPECT_EQ(store.locations[1]->spaceUID, kLegacyLocalDiskSpaceUID);

    const auto& outside = *store.locations[2];
    EXPECT_TRUE(outside.path.path == u"\\disks\\Backups");
    EXPECT_EQ(outside.locationUID.size(), 36u) << "a location without uid gets a new one";
    EXPECT_EQ(outside.spaceUID, kLegacyLocalDiskSpaceUID);

    const auto& ftp = *store.locations[3];
    EXPECT_EQ(ftp.path.GetScheme(), DVFileSystem::FTP);
    EXPECT_TRUE(ftp.path.path == u"/mail");
    EXPECT_EQ(ftp.locationUID, "ftp");
    EXPECT_EQ(ftp.spaceUID, "");
    EXPECT_EQ(ftp.maxSize, 7u);
    EXPECT_EQ(ftp.flags, 0u);
}

using ScriptedStorage = LegacyTestSupport::ScriptedSecureStorage;

TEST(LegacyCredentials, OnlyAFoundSecretIsWrittenAndAnUnreadableStorageStopsTheMove)
{
    struct Case {
        const char* name;
        bool stored;
        int legacyRead;
        int result;
        std::string keychainValue;  // "-" for none
    };
    const std::vector<Case> cases = {
        {"found", true, 0, 0, "s3cret"},
        {"absent keeps the moved one", false, 0, 0, "moved earlier"},
        {"undecryptable keeps the moved one", true, 3, 0, "moved earlier"},
        {"unreadable storage", true, 1, 1, "moved earlier"},
    };
    for (const Case& c : cases) {
        ScriptedStorage legacy, keychain;
        if (c.stored)
            legacy.values["acct@imap"] = "s3cret";
        legacy.readResult = c.legacyRead;
        keychain.values["acct@imap"] = "moved earlier";
        EXPECT_EQ(MoveLegacyCredential(legacy, keychain, "acct@imap"), c.result) << c.name;
        EXPECT_EQ(keychain.values["acct@imap"], c.keychainValue) << c.name;
        EXPECT_EQ(keychain.writes, c.keychainValue == "s3cret" ? 1 : 0) << c.name;
    }
    ScriptedStorage legacy, refusing;
    legacy.values["k"] = "v";
    refusing.setResult = 1;
    EXPECT_EQ(MoveLegacyCredential(legacy, refusing, "k"), 2);
}

}  // namespace LegacyCarryOverTest
