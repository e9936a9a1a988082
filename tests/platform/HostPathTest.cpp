/*
 * Checks that host paths and the backslash-separated system text convert into each other without
 * loss, even for names that are not valid UTF-8 or contain a backslash. A table covers the
 * conversions as text, and the last test repeats the round trip with files on disk.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/HostPath.h"
#include "tests/support/TempDir.h"

using namespace DVPlatform;

TEST(HostPath, HostNamesRoundTripThroughSystemText)
{
    struct Case {
        const char* what;
        std::string host;
        WString system;
    };
    // A byte that is not part of valid UTF-8 becomes 0xDC00 plus the byte, so 0xFF turns into
    // 0xDCFF. Valid UTF-8 never yields such a lone surrogate, so the way back is unambiguous. The
    // character reserved for a backslash inside a name is escaped the same way; otherwise it would
    // come back as a backslash.
    const Case cases[] = {
        {"plain absolute path", "/a/b", u"\\a\\b"},
        {"relative path", "x/y.txt", u"x\\y.txt"},
        {"trailing separator", "/a/", u"\\a\\"},
        {"non-ASCII UTF-8", "/d\xC3\xA9j\xC3\xA0/\xF0\x9F\x98\x80", u"\\d\u00E9j\u00E0\\\U0001F600"},
        {"backslash inside a name", "/mail/a\\b.eml", WString(u"\\mail\\a") + kHostBackslash + u"b.eml"},
        {"byte that is not UTF-8", "/x\xFFy", WString(u"\\x") + WChar(0xDCFF) + u"y"},
        {"truncated sequence", "/\xE6\x97", WString(u"\\") + WChar(0xDCE6) + WChar(0xDC97)},
        {"overlong slash is not a separator", "/\xC0\xAF", WString(u"\\") + WChar(0xDCC0) + WChar(0xDCAF)},
        {"encoded surrogate", "/\xED\xA0\x80", WString(u"\\") + WChar(0xDCED) + WChar(0xDCA0) + WChar(0xDC80)},
        {"the reserved character itself", "/\xEF\x81\x9C", WString(u"\\") + WChar(0xDCEF) + WChar(0xDC81) + WChar(0xDC9C)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(FromHostPath(c.host), c.system);
        EXPECT_EQ(ToHostPath(c.system), c.host);
    }
    // Slashes in system text are separators too.
    EXPECT_EQ(ToHostPath(u"C:/x\\y"), "C:/x/y");
}

TEST(HostPath, SystemNarrowTextKeepsSeparatorsAndOddBytes)
{
    // Unlike FromHostPath, this conversion leaves both kinds of separator as they are.
    EXPECT_EQ(SystemNarrowToWide("C:\\d\xC3\xA9/x"), u"C:\\d\u00E9/x");
    const std::string odd = "\\a\xFF\\b";
    EXPECT_EQ(WideToSystemNarrow(SystemNarrowToWide(odd)), odd);
    EXPECT_EQ(SystemNarrowToWide(""), u"");
}

TEST(HostPath, FilesWithOddNamesOpenThroughTheirSystemText)
{
    VelmoorTest::TempDir dir;
    for (const char* name : {"back\\slash.txt", "latin1-\xE9.txt"}) {
        const auto hostFile = dir.Path().string() + "/" + name;
        std::ofstream(hostFile) << "x";
        bool seen = false;
        // The path is taken from the directory listing, so the bytes converted are those the file
        // system returns.
        for (const auto& entry : std::filesystem::directory_iterator(dir.Path())) {
            const WString system = FromHostPath(entry.path().string());
            if (ToHostPath(system) == hostFile)
                seen = std::filesystem::exists(ToHostPath(system));
        }
        EXPECT_TRUE(seen) << name;
    }
}
