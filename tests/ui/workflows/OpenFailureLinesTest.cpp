// The reasons a failed open gives its page: "[Error]" lines only, a few of them.
#include "ui/workflows/OpenFailureLines.h"

#include <gtest/gtest.h>

#include <string>

using VMRAppCommon::OpenFailureLines;

TEST(OpenFailureLines, ErrorLinesFollowTheMessageAndAFewAreKept)
{
    OpenFailureLines lines;
    EXPECT_EQ(lines.WithReasons("Failed."), "Failed.");
    lines.Log(u"Opening the file", true, true);
    lines.Log(u"[Warning] a note", true, true);
    for (int i = 1; i <= int(OpenFailureLines::kMaxKept) + 2; ++i)
        lines.Log(u"[Error] reason " + std::u16string(1, char16_t(u'0' + i)), true, true);
    EXPECT_EQ(lines.WithReasons("Failed."),
              "Failed.\nreason 1\nreason 2\nreason 3\nreason 4\nreason 5\n(2 more in the application log)");
}
