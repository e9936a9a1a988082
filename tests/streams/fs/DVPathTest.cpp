#include <gtest/gtest.h>

#include <map>
#include <set>

#include "streams/fs/CloudDrive.h"
#include "streams/fs/DVPath.h"
#include "streams/fs/FTPDrive.h"
#include "streams/fs/PathText.h"
#include "tests/streams/fs/IdleCloudDrive.h"

using namespace DVFileSystem;

namespace {

// A drive the path layer can tell apart; it never contacts anything.
class AccountCloudDrive : public VelmoorTest::IdleCloudDrive {
public:
    AccountCloudDrive(int32_t kind, std::string account)
        : IdleCloudDrive(kind, std::make_shared<CloudDriveCredentials>(std::move(account)), "id", "secret", "uri")
    {
    }
};

std::shared_ptr<DVPathTraits> FileTraits()
{
    return std::make_shared<DVPathTraitsFile>();
}

std::shared_ptr<DVPathTraits> FTPTraits(const std::string& host = "ftp.example.org", int32_t port = 21)
{
    return std::make_shared<DVPathTraitsFTP>(std::make_shared<FTPDrive>(host, port, 0, "key"));
}

std::shared_ptr<DVPathTraits> CloudTraits(int32_t kind = CloudGoogleDrive, const std::string& account = "acct")
{
    return std::make_shared<DVPathTraitsCloud>(std::make_shared<AccountCloudDrive>(kind, account));
}

}  // namespace

TEST(DVPath, ConstructorNormalisesForTheScheme)
{
    struct Case {
        std::shared_ptr<DVPathTraits> traits;
        std::u16string text;
        std::u16string expected;
    };
    const Case cases[] = {
        {FTPTraits(), u"", u"/"},
        {FTPTraits(), u"a\\b", u"/a/b"},
        {FTPTraits(), u"/a/", u"/a/"},
        {FTPTraits(), u"\\a", u"/a"},
        {CloudTraits(), u"", u"/"},
        {CloudTraits(), u"a\\b", u"/a/b"},
        {CloudTraits(), u"x/y/", u"/x/y/"},
        {FileTraits(), u"C:/x/y", u"C:\\x\\y"},
        {FileTraits(), u"x", u"x"},
        {FileTraits(), u"/a/../b/", u"\\a\\..\\b\\"},
    };
    for (const auto& c : cases) {
        const DVPath path(c.traits, c.text);
        EXPECT_EQ(path.path, c.expected) << std::string(c.text.begin(), c.text.end());
        EXPECT_EQ(path.GetScheme(), c.traits->scheme);
    }
    const DVPath none(nullptr, u"C:\\x");
    EXPECT_EQ(none.traits, nullptr);
    EXPECT_EQ(none.path, u"");
    EXPECT_EQ(none, DVPath());
}

TEST(DVPath, AppendJoinsByTheWindowsRule)
{
    struct Case {
        std::shared_ptr<DVPathTraits> traits;
        std::u16string base;
        std::u16string component;
        std::u16string expected;
    };
    const Case cases[] = {
        {FTPTraits(), u"/", u"b", u"/b"},
        {FTPTraits(), u"/a", u"b", u"/a/b"},
        {FTPTraits(), u"/a/", u"/b", u"/a/b"},
        {FTPTraits(), u"/a", u"//b", u"/a//b"},
        {FTPTraits(), u"/a", u"", u"/a"},
        {FTPTraits(), u"/a", u"/", u"/a/"},
        {CloudTraits(), u"/a", u"b\\c", u"/a/b/c"},
        {FileTraits(), u"C:", u"x", u"C:x"},
        {FileTraits(), u"C:\\d", u"/x", u"C:\\d\\x"},
        {FileTraits(), u"", u"\\x", u"\\x"},
        {FileTraits(), u"C:\\d\\", u"x/y", u"C:\\d\\x\\y"},
        {FileTraits(), u"\\\\server\\share", u"f.pst", u"\\\\server\\share\\f.pst"},
    };
    for (const auto& c : cases) {
        const DVPath base(c.traits, c.base);
        EXPECT_EQ(base.Combine(c.component).path, c.expected)
            << std::string(c.base.begin(), c.base.end()) << " + " << std::string(c.component.begin(), c.component.end());
        EXPECT_EQ(base.path, DVPath(c.traits, c.base).path);  // Combine leaves the original alone
    }
    DVPath none;
    none.Append(u"x");
    EXPECT_EQ(none.path, u"");
}

TEST(DVPath, NarrowComponentsAreSystemCodePageText)
{
    const DVPath base(FileTraits(), u"C:\\mail");
    EXPECT_EQ(base.Combine(std::string("J\xC3\xBCrgen")).path, u"C:\\mail\\J\u00FCrgen");
    EXPECT_EQ(base.Combine("inbox.mbox").path, u"C:\\mail\\inbox.mbox");
}

TEST(DVPath, ParentPaths)
{
    struct Case {
        std::shared_ptr<DVPathTraits> traits;
        std::u16string text;
        std::u16string parent;
    };
    const Case cases[] = {
        {FTPTraits(), u"/", u"/"},
        {FTPTraits(), u"/a", u"/"},
        {FTPTraits(), u"/a/b/", u"/a/b"},
        {FTPTraits(), u"/a//b", u"/a"},
        {CloudTraits(), u"/a/b", u"/a"},
        {FileTraits(), u"C:\\", u"C:"},
        {FileTraits(), u"C:", u""},
        {FileTraits(), u"C:x", u"C:"},
        {FileTraits(), u"C:\\a", u"C:\\"},
        {FileTraits(), u"x", u""},
        {FileTraits(), u"\\", u""},
        {FileTraits(), u"\\\\server\\share", u"\\\\server\\"},
        {FileTraits(), u"a\\b\\\\", u"a\\b"},
    };
    for (const auto& c : cases) {
        const DVPath parent = DVPath(c.traits, c.text).ParentPath();
        EXPECT_EQ(parent.path, c.parent) << std::string(c.text.begin(), c.text.end());
        EXPECT_EQ(parent.traits, c.traits);
    }
}

TEST(DVPath, ElementsOfPathTexts)
{
    using Elements = std::vector<std::u16string>;
    EXPECT_EQ(PathText::Elements(u"C:\\a\\b"), (Elements{u"C:", u"\\", u"a", u"b"}));
    EXPECT_EQ(PathText::Elements(u"/a/b/"), (Elements{u"\\", u"a", u"b", u"."}));
    EXPECT_EQ(PathText::Elements(u"//server/x"), (Elements{u"\\\\server", u"\\", u"x"}));
    EXPECT_EQ(PathText::Elements(u"C:x//y"), (Elements{u"C:", u"x", u"y"}));
    EXPECT_EQ(PathText::Elements(u""), Elements{});
}

TEST(DVPath, EqualityFollowsStorageAndElements)
{
    // Different drive objects for one host and port name the same storage.
    const DVPath a(FTPTraits("h", 21), u"/x/y");
    EXPECT_EQ(a, DVPath(FTPTraits("h", 21), u"/x/y"));
    EXPECT_NE(a, DVPath(FTPTraits("h", 2121), u"/x/y"));
    EXPECT_NE(a, DVPath(FTPTraits("H", 21), u"/x/y"));
    EXPECT_NE(a, DVPath(FTPTraits("h", 21), u"/x/y/"));  // a trailing separator makes a difference
    EXPECT_EQ(a, DVPath(FTPTraits("h", 21), u"/x//y"));

    EXPECT_EQ(DVPath(FileTraits(), u"C:\\a"), DVPath(FileTraits(), u"C:/a"));
    EXPECT_NE(DVPath(FileTraits(), u"C:\\a"), DVPath(FileTraits(), u"C:\\A"));

    EXPECT_EQ(DVPath(CloudTraits(1, "u"), u"/a"), DVPath(CloudTraits(1, "u"), u"/a"));
    EXPECT_NE(DVPath(CloudTraits(1, "u"), u"/a"), DVPath(CloudTraits(2, "u"), u"/a"));
    EXPECT_NE(DVPath(CloudTraits(1, "u"), u"/a"), DVPath(CloudTraits(1, "v"), u"/a"));

    // Storages of different kinds never match, whichever side asks.
    const DVPath local(FileTraits(), u"\\a");
    const DVPath remote(FTPTraits(), u"/a");
    EXPECT_NE(local, remote);
    EXPECT_NE(remote, local);
    EXPECT_FALSE(local.traits->IsEqual(*remote.traits));
    EXPECT_NE(local, DVPath());
}

TEST(DVPath, OrderingIsAStableStrictWeakOrder)
{
    auto ftpOne = FTPTraits("h", 21);
    auto ftpTwo = FTPTraits("h", 21);
    auto ftpOther = FTPTraits("g", 21);
    auto cloud = CloudTraits();
    auto file = FileTraits();
    std::vector<DVPath> paths = {
        DVPath(ftpOne, u"/b"), DVPath(ftpTwo, u"/a"), DVPath(ftpOther, u"/a"), DVPath(cloud, u"/z"),
        DVPath(file, u"C:\\b"), DVPath(FileTraits(), u"C:\\a"), DVPath(), DVPath(ftpTwo, u"/a/"),
    };
    for (const auto& x : paths)
        for (const auto& y : paths) {
            EXPECT_FALSE(x < y && y < x);
            const bool equivalent = !(x < y) && !(y < x);
            EXPECT_EQ(equivalent, x == y);
            for (const auto& z : paths) {
                if (x < y && y < z) {
                    EXPECT_TRUE(x < z);
                }
            }
        }
    // Equal paths from different drive objects are one key of an ordered map.
    std::map<DVPath, int> keyed;
    keyed[DVPath(ftpOne, u"/a")] = 1;
    keyed[DVPath(ftpTwo, u"/a")] = 2;
    EXPECT_EQ(keyed.size(), 1u);
    EXPECT_EQ(keyed.begin()->second, 2);
    // Within one storage the order is element-wise: a prefix first.
    EXPECT_LT(DVPath(file, u"C:\\a"), DVPath(file, u"C:\\a\\b"));
    EXPECT_LT(DVPath(file, u"C:\\a\\b"), DVPath(file, u"C:\\a-b"));
}
