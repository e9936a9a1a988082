// Reading "profiles.ini": which sections become profiles, and the host's profile locations.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "sources/thunderbird/profiles/MozillaProfiles.h"
#include "tests/sources/thunderbird/TBTestSupport.h"
#include "tests/support/TempDir.h"

using namespace DraveneMIMEEngineCommon;
namespace fs = std::filesystem;

namespace {

struct Expected {
    std::string name;
    std::string path;
    bool isDefault;
    bool isRelative;
};

struct IniCase {
    const char* what;
    std::string ini;
    std::vector<Expected> profiles;
};

class MozillaProfilesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Profiles/abc.default holds prefs.js, mail holds only an empty "Mail" folder, bare holds nothing.
        TBTest::WriteBytes(dir_ / "Profiles/abc.default/prefs.js", "");
        fs::create_directories(dir_ / "mail/Mail");
        fs::create_directories(dir_ / "bare");
        TBTest::WriteBytes(dir_ / "Profiles/xyz.work/panacea.dat", "");
    }

    std::vector<MozillaProfileEntry> Read(const std::string& ini)
    {
        std::istringstream input(ini);
        std::vector<MozillaProfileEntry> found;
        FindMozillaProfiles(input, found, dir_.Path().u16string());
        return found;
    }

    VelmoorTest::TempDir dir_;
};

TEST_F(MozillaProfilesTest, SectionsKeysAndQualifyingFolders)
{
    const std::string abs = (dir_ / "mail").string();
    const IniCase cases[] = {
        {"empty input", "", {}},
        {"no profile header", "[General]\nStartWithLastProfile=1\n\n", {}},
        {"a plain profile", "[Profile0]\nName=default\nIsRelative=1\nPath=Profiles/abc.default\nDefault=1\n\n",
         {{"default", "Profiles/abc.default", true, true}}},
        {"last section without a blank line, last line without a line end",
         "[Install4F96D1932A9F858E]\nDefault=x\n\n[Profile1]\nName=work\nIsRelative=1\nPath=Profiles/xyz.work",
         {{"work", "Profiles/xyz.work", false, true}}},
        {"header in any case, CR LF lines, blanks trimmed",
         "  [pRoFiLe7]  \r\nName=Mixed\r\nisrelative=1\r\n  Path=Profiles/abc.default\r\n\r\n",
         {{"Mixed", "Profiles/abc.default", false, true}}},
        {"section without a name followed by a blank line", "[Profile0]\nIsRelative=1\nPath=Profiles/abc.default\n\n",
         {}},
        {"section without a name at the very end", "[Profile0]\nIsRelative=1\nPath=Profiles/abc.default\n",
         {{"", "Profiles/abc.default", false, true}}},
        {"only 0 is false; blanks around = set nothing",
         "[Profile0]\nName=a\nDefault=01\nIsRelative=yes\nPath=Profiles/abc.default\n\n"
         "[Profile1]\nName=b\nDefault=\nIsRelative=1\nPath = mail\nPath=mail\n\n",
         {{"a", "Profiles/abc.default", true, true}, {"b", "mail", true, true}}},
        {"an absolute path; a folder holding none of the four entries is dropped",
         "[Profile0]\nName=abs\nIsRelative=0\nPath=" + abs + "\n\n[Profile1]\nName=bare\nIsRelative=1\nPath=bare\n\n",
         {{"abs", abs, false, false}}},
        {"two sections without a blank line give one record with the later values",
         "[Profile0]\nName=first\nIsRelative=1\nPath=bare\n[Profile1]\nName=second\nPath=mail\n\n",
         {{"second", "mail", false, true}}},
        {"a short header does not open a section", "[Prof]\nName=x\nIsRelative=1\nPath=mail\n\n", {}},
    };
    for (const auto& c : cases) {
        const auto found = Read(c.ini);
        ASSERT_EQ(found.size(), c.profiles.size()) << c.what;
        for (size_t i = 0; i < found.size(); ++i) {
            EXPECT_EQ(found[i].Name, c.profiles[i].name) << c.what;
            EXPECT_EQ(found[i].Path, c.profiles[i].path) << c.what;
            EXPECT_EQ(found[i].Default, c.profiles[i].isDefault) << c.what;
            EXPECT_EQ(found[i].IsRelative, c.profiles[i].isRelative) << c.what;
        }
    }
}

// The file as Thunderbird writes it on Linux, with an install section after the profiles.
TEST_F(MozillaProfilesTest, RealLinuxFileAndProfileFolders)
{
    const std::string ini = "[Install4F96D1932A9F858E]\nDefault=Profiles/abc.default\nLocked=1\n\n"
                            "[Profile1]\nName=work\nIsRelative=1\nPath=Profiles/xyz.work\n\n"
                            "[Profile0]\nName=default\nIsRelative=1\nPath=Profiles/abc.default\nDefault=1\n\n"
                            "[General]\nStartWithLastProfile=1\nVersion=2\n";
    std::vector<MozillaProfileEntry> found = {{"kept", "x", false, false}};
    std::istringstream input(ini);
    FindMozillaProfiles(input, found, dir_.Path().u16string());
    ASSERT_EQ(found.size(), 3u) << "appended, the list is not cleared";
    EXPECT_EQ(found[1].Name, "work");
    EXPECT_EQ(found[2].Name, "default");
    EXPECT_TRUE(found[2].Default);
    EXPECT_EQ(fs::path(MozillaProfileFolder(found[2], dir_.Path().u16string())), dir_ / "Profiles/abc.default");

    const auto roots = MozillaProfileRoots(u"/home/u");
    ASSERT_EQ(roots.size(), 3u);
    EXPECT_EQ(roots[0], u"/home/u/.thunderbird");
    EXPECT_EQ(roots[1], u"/home/u/.var/app/org.mozilla.Thunderbird/.thunderbird");
    EXPECT_EQ(roots[2], u"/home/u/snap/thunderbird/common/.thunderbird");
}

// The file that Thunderbird itself wrote at its first start (fixtures/home-thunderbird): only the
// profile with mail-client data is listed, at its folder beside the file.
TEST(MozillaProfilesThunderbirdMade, FirstStartOfThunderbird)
{
    VelmoorTest::TempDir home;
    const fs::path root = home / ".thunderbird";
    fs::create_directories(root);
    fs::copy_file(fs::path(VELMOOR_TB_FIXTURES) / "home-thunderbird/profiles.ini", root / "profiles.ini");
    TBTest::WriteBytes(root / "vvpamltr.default/times.json", "{}");
    TBTest::WriteBytes(root / "gbr8am41.default-default/prefs.js", "");
    std::istringstream input(TBTest::ReadBytes(root / "profiles.ini"));
    std::vector<MozillaProfileEntry> found;
    FindMozillaProfiles(input, found, root.u16string());
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].Name, "default-default");
    EXPECT_EQ(found[0].Path, "gbr8am41.default-default");
    EXPECT_TRUE(found[0].IsRelative);
    EXPECT_FALSE(found[0].Default);
    EXPECT_EQ(fs::path(MozillaProfileFolder(found[0], root.u16string())), root / "gbr8am41.default-default");
    EXPECT_EQ(MozillaProfileRoots(home.Path().u16string()).front(), root.u16string());
}

}  // namespace
