// Finding a mail client's profiles under a private home: the roots in their order, the profiles
// of "profiles.ini" in file order with relative and absolute paths, and portable profiles.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <optional>

#include "tests/support/TempDir.h"
#include "ui/workflows/MailClientProfiles.h"

using namespace VMRAppCommon;
namespace fs = std::filesystem;

namespace {

void Write(const fs::path& path, const std::string& text = "x")
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// Points the XDG folders into the test's home and puts the earlier values back.
class XdgScope {
public:
    explicit XdgScope(const fs::path& home)
    {
        for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME"}) {
            const char* value = std::getenv(name);
            saved_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
        }
        ::setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
    }
    ~XdgScope()
    {
        for (const auto& [name, value] : saved_) {
            if (value)
                ::setenv(name.c_str(), value->c_str(), 1);
            else
                ::unsetenv(name.c_str());
        }
    }

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

}  // namespace

TEST(MailClientProfilesTest, ThunderbirdRootsAreTakenInOrderAndProfilesInFileOrder)
{
    VelmoorTest::TempDir home;
    EXPECT_TRUE(FindMozillaProfileRoot(MozillaClient::Thunderbird, home.Path().u16string()).empty());

    // The Flatpak root alone is found; the home folder's own comes first once it exists.
    const fs::path flatpak = home / ".var/app/org.mozilla.Thunderbird/.thunderbird";
    Write(flatpak / "profiles.ini", "[General]\n");
    EXPECT_EQ(FindMozillaProfileRoot(MozillaClient::Thunderbird, home.Path().u16string()), flatpak.u16string());
    const fs::path root = home / ".thunderbird";
    const fs::path absolute = home / "elsewhere/work";
    Write(root / "a.first/prefs.js");
    Write(root / "b.second/prefs.js");
    Write(absolute / "prefs.js");
    Write(root / "profiles.ini", "[General]\nStartWithLastProfile=1\n\n"
                                 "[Profile1]\nName=second\nIsRelative=1\nPath=b.second\n\n"
                                 "[Profile0]\nName=first\nIsRelative=1\nPath=a.first\nDefault=1\n\n"
                                 "[Profile2]\nName=work\nIsRelative=0\nPath=" + absolute.string() + "\n");
    ASSERT_EQ(FindMozillaProfileRoot(MozillaClient::Thunderbird, home.Path().u16string()), root.u16string());

    std::vector<DraveneMIMEEngineCommon::MozillaProfileEntry> profiles;
    ASSERT_TRUE(ReadMozillaProfiles(root.u16string(), profiles));
    ASSERT_EQ(profiles.size(), 3u);
    EXPECT_EQ(profiles[0].Name, "second");
    EXPECT_EQ(profiles[1].Name, "first");
    EXPECT_EQ(profiles[2].Name, "work");
    EXPECT_EQ(DraveneMIMEEngineCommon::MozillaProfileFolder(profiles[0], root.u16string()),
              (root / "b.second").u16string());
    EXPECT_EQ(DraveneMIMEEngineCommon::MozillaProfileFolder(profiles[2], root.u16string()), absolute.u16string());

    // A file without profiles reads as none; a root without the file cannot be read.
    profiles.clear();
    EXPECT_TRUE(ReadMozillaProfiles(flatpak.u16string(), profiles));
    EXPECT_TRUE(profiles.empty());
    EXPECT_FALSE(ReadMozillaProfiles((home / "nowhere").u16string(), profiles));
    EXPECT_FALSE(ReadMozillaProfiles(u"", profiles));
}

TEST(MailClientProfilesTest, PostboxIsLookedForUnderTheApplicationDataFolders)
{
    VelmoorTest::TempDir home;
    XdgScope xdg(home.Path());
    EXPECT_TRUE(FindMozillaProfileRoot(MozillaClient::Postbox, home.Path().u16string()).empty());
    // Thunderbird's file is no Postbox's.
    Write(home / ".thunderbird/profiles.ini", "[General]\n");
    EXPECT_TRUE(FindMozillaProfileRoot(MozillaClient::Postbox, home.Path().u16string()).empty());

    Write(home / "config/Postbox/profiles.ini");
    EXPECT_EQ(FindMozillaProfileRoot(MozillaClient::Postbox, home.Path().u16string()),
              (home / "config/Postbox").u16string());
    // "PostboxApp" comes before "Postbox", under the local folder too.
    Write(home / "data/PostboxApp/profiles.ini");
    EXPECT_EQ(FindMozillaProfileRoot(MozillaClient::Postbox, home.Path().u16string()),
              (home / "data/PostboxApp").u16string());
    // The roaming folder before the local one.
    Write(home / "config/PostboxApp/profiles.ini");
    EXPECT_EQ(FindMozillaProfileRoot(MozillaClient::Postbox, home.Path().u16string()),
              (home / "config/PostboxApp").u16string());
}

TEST(MailClientProfilesTest, APortableProfileNeedsBothOfItsFiles)
{
    VelmoorTest::TempDir dir;
    struct Case {
        const char* folder;
        std::vector<const char*> files;
        bool portable;
    };
    const Case cases[] = {
        {"both", {"prefs.js", "panacea.dat"}, true},
        {"prefs", {"prefs.js"}, false},
        {"panacea", {"panacea.dat"}, false},
        {"empty", {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder);
        fs::create_directories(dir / c.folder);
        for (const char* file : c.files)
            Write(dir / c.folder / file);
        EXPECT_EQ(IsPortableThunderbirdProfile((dir / c.folder).u16string()), c.portable);
    }
    // A folder named like the file is no file.
    fs::create_directories(dir / "dirs/prefs.js");
    Write(dir / "dirs/panacea.dat");
    EXPECT_FALSE(IsPortableThunderbirdProfile((dir / "dirs").u16string()));
    EXPECT_FALSE(IsPortableThunderbirdProfile(u""));
    EXPECT_FALSE(IsPortableThunderbirdProfile((dir / "missing").u16string()));
}
