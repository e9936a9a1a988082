/*
 * Checks the splitting of version texts, the Windows name lookup, the parsing of os-release text
 * and the application's identity and folders against fixed expectations, and the host's own
 * description against what Python reports. The tests do not depend on one another's results. Two
 * of them change state shared by the whole process, the XDG variables and the registered
 * application info, and clear it again at their end.
 */
#include "app/SystemInfo.h"
#include "app/VMRAppInfo.h"
#include "platform/OSInfo.h"
#include "platform/ProductVersion.h"

#include <gtest/gtest.h>

#include "tests/support/TempDir.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>

namespace {

TEST(ProductVersion, PartsTable)
{
    struct Case {
        const char* text;
        const char* version;
        int build;
    };
    // Empty parts are skipped, so "3..1..77" counts as 3, 1, 77: version "3.1", build 77. The
    // build is the third part, sign included, and 0 when there is none.
    const Case cases[] = {
        {"2.0.24295.0", "2.0", 24295}, {"2.0", "2.0", 0}, {"7", "7", 0},
        {"3..1..77", "3.1", 77}, {"1.2.-4.0", "1.2", -4}, {"1.2.+9", "1.2", 9}, {"", "", 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DVPlatform::VersionTextOf(c.text), c.version) << c.text;
        EXPECT_EQ(DVPlatform::BuildNumberOf(c.text), c.build) << c.text;
    }
    // A third part that is no number, or is too large for an int, must throw rather than pass as
    // build 0.
    EXPECT_THROW(DVPlatform::BuildNumberOf("2.0.x1.0"), std::invalid_argument);
    EXPECT_THROW(DVPlatform::BuildNumberOf("2.0.99999999999.0"), std::out_of_range);
}

TEST(ProductVersion, TheProgramsOwnVersion)
{
    // Literals on purpose: a new product version has to be entered here as well.
    EXPECT_EQ(DVPlatform::ProductVersionText(), "2.0.24295.0");
    EXPECT_EQ(VMRAppCommon::GetProductVersionString(), "2.0");
    EXPECT_EQ(VMRAppCommon::GetProductBuildNumber(), 24295);
    VMRAppCommon::VMRAppInfo info;
    EXPECT_EQ(info.GetVersionString(), "2.0");
    EXPECT_EQ(info.GetBuildNumber(), 24295u);
}

TEST(OSInfo, WindowsNameTable)
{
    struct Case {
        int major, minor, build;
        bool server;
        const char* name;
    };
    // Equal version numbers are told apart by build or by the server flag: 10.0 gives "11" for
    // 22631 but "10" for 19045, and 6.1.7601 gives "7" or "Server 2008 R2". Unknown versions give
    // an empty name.
    const Case cases[] = {
        {10, 0, 22631, false, "11"}, {10, 0, 19045, false, "10"}, {10, 0, 20348, true, "Server 2022"},
        {10, 0, 17763, true, "Server 2019"}, {10, 0, 14393, true, "Server 2016"}, {6, 1, 7601, false, "7"},
        {6, 1, 7601, true, "Server 2008 R2"}, {5, 2, 3790, true, "Server 2003 R2"}, {6, 3, 0, false, "8.1"},
        {5, 0, 0, true, ""}, {4, 0, 0, false, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DVPlatform::WindowsVersionName(c.major, c.minor, c.build, c.server), c.name)
            << c.major << "." << c.minor << " " << c.build << (c.server ? " server" : "");
}

TEST(OSInfo, OSReleaseParsing)
{
    // After C++ unescaping the parser sees QUOTED="a \"b\" \$c", so it has to remove the
    // backslashes itself.
    const auto values = DVPlatform::ParseOSRelease(
        "# comment\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\r\nNAME='Debian'\nVERSION_ID=12\n"
        "  ID=debian  \nBROKEN\n=nokey\nlower=x\nQUOTED=\"a \\\"b\\\" \\$c\"\nEMPTY=\n");
    EXPECT_EQ(values.at("PRETTY_NAME"), "Debian GNU/Linux 12 (bookworm)");
    EXPECT_EQ(values.at("NAME"), "Debian");
    EXPECT_EQ(values.at("VERSION_ID"), "12");
    EXPECT_EQ(values.at("ID"), "debian");
    EXPECT_EQ(values.at("QUOTED"), "a \"b\" $c");
    // at() throws on an absent key, so this also proves that an empty value is kept, unlike the
    // malformed lines below.
    EXPECT_EQ(values.at("EMPTY"), "");
    EXPECT_EQ(values.count("lower"), 0u);
    EXPECT_EQ(values.count("BROKEN"), 0u);
}

std::string RunPython(const char* script)
{
    // The script stands in single quotes for the shell, so it must not contain one itself. With
    // errors discarded, a failing script just yields empty output.
    std::string command = std::string("python3 -c '") + script + "' 2>/dev/null";
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    std::string out;
    std::array<char, 256> buffer {};
    // Lines longer than 255 characters arrive in several pieces, which the appending joins again.
    while (pipe && fgets(buffer.data(), buffer.size(), pipe.get()))
        out += buffer.data();
    while (!out.empty() && out.back() == '\n')
        out.pop_back();
    return out;
}

TEST(OSInfo, AgreesWithPythonsPlatformModule)
{
    const std::string expected = RunPython(
        "import platform; r = platform.freedesktop_os_release(); "
        "print(platform.system() + \" \" + r.get(\"PRETTY_NAME\", \"\") + \" [\" + platform.machine() + \"]\")");
    if (expected.empty())
        GTEST_SKIP() << "python3 with platform.freedesktop_os_release is not available";
    EXPECT_EQ(VMRAppCommon::FormatOSDescription(), expected);
    std::string family;
    EXPECT_TRUE(VMRAppCommon::GetOSInfo(nullptr, &family, nullptr));
    EXPECT_EQ(family, "Linux");
}

TEST(AppInfo, IdentityAndFolders)
{
    VelmoorTest::TempDir home;
    // Set before the first folder query, so that the paths resolve inside the temporary folder.
    setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
    VMRAppCommon::VMRAppInfo info;
    EXPECT_EQ(info.GetProductName(), "Velmoor");
    const std::u16string folder = info.GetAppDataFolder();
    EXPECT_EQ(folder, info.GetAppDataFolder());
    EXPECT_EQ(folder, VMRAppCommon::GetLocalAppDataPath() + u"\\Orvane\\Velmoor-AppData");
    EXPECT_FALSE(std::filesystem::exists(home / "data" / "Orvane"));  // never created here
    EXPECT_EQ(VMRAppCommon::GetShellFolderPath(1), VMRAppCommon::GetShellFolderPath(26));
    EXPECT_NE(VMRAppCommon::GetShellFolderPath(1), VMRAppCommon::GetShellFolderPath(0));
    // The build date is a day's start and the same on every call.
    const time_t date = info.GetBuildDate();
    EXPECT_GT(date, 0);
    EXPECT_EQ(date, info.GetBuildDate());
    tm local {};
    localtime_r(&date, &local);
    // The fields are never negative, so a zero sum means exactly local midnight.
    EXPECT_EQ(local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec, 0);
    unsetenv("XDG_DATA_HOME");
    unsetenv("XDG_CONFIG_HOME");
}

class WebOnlyInfo : public VMRAppCommon::VMRAppInfo {
public:
    // The qualified call bypasses virtual dispatch and reaches the interface's default, whatever
    // the class between them does.
    std::string GetDownloadURL() const override { return IAppInfo::GetDownloadURL(); }
};

TEST(AppInfo, DownloadAddressDefaultsToTheWebAddress)
{
    WebOnlyInfo info;
    EXPECT_EQ(info.GetDownloadURL(), info.GetWebAddress());
    VMRAppCommon::SetAppInfo(std::make_shared<WebOnlyInfo>());
    EXPECT_EQ(VMRAppCommon::GetAppInfo()->GetProductName(), "Velmoor");
    // Lets go of the test's object, so that later tests in this process do not get it.
    VMRAppCommon::SetAppInfo(nullptr);
}

}  // namespace
