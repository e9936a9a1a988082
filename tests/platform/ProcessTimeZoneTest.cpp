#include <gtest/gtest.h>

#include <ctime>
#include <memory>

#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include "platform/ProcessTimeZone.h"

namespace {

std::string IcuDefaultId()
{
    std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createDefault());
    icu::UnicodeString id;
    zone->getID(id);
    std::string text;
    id.toUTF8String(text);
    return text;
}

// The C runtime's offset from UTC, in hours, at an instant.
long CRuntimeOffsetHours(time_t at)
{
    struct tm local {};
    localtime_r(&at, &local);
    return local.tm_gmtoff / 3600;
}

}  // namespace

// ICU and the C runtime agree after one call, in winter and in summer, and an unknown id
// changes neither.
TEST(ProcessTimeZone, SetsIcuAndTheCRuntimeTogether)
{
    const time_t january = 1704067200;  // 1 Jan 2024 00:00 UTC
    const time_t july = 1719792000;     // 1 Jul 2024 00:00 UTC
    ASSERT_TRUE(DVPlatform::SetProcessTimeZone("America/New_York"));
    EXPECT_EQ(IcuDefaultId(), "America/New_York");
    EXPECT_EQ(CRuntimeOffsetHours(january), -5);
    EXPECT_EQ(CRuntimeOffsetHours(july), -4);
    ASSERT_TRUE(DVPlatform::SetProcessTimeZone("Europe/Berlin"));
    EXPECT_EQ(IcuDefaultId(), "Europe/Berlin");
    EXPECT_EQ(CRuntimeOffsetHours(january), 1);
    EXPECT_EQ(CRuntimeOffsetHours(july), 2);
    EXPECT_FALSE(DVPlatform::SetProcessTimeZone("Nowhere/Atlantis"));
    EXPECT_EQ(IcuDefaultId(), "Europe/Berlin");
    EXPECT_EQ(CRuntimeOffsetHours(january), 1);
    ASSERT_TRUE(DVPlatform::SetProcessTimeZone("UTC"));
    EXPECT_EQ(CRuntimeOffsetHours(july), 0);
}
