// The one main of every test program: process-wide set-up happens here exactly as the program
// does it, so tests see the same library state as users.
#include <gtest/gtest.h>

#include "platform/ZoneRules.h"
#include "streams/MimeLibrary.h"

int main(int argc, char** argv)
{
    DVPlatform::UseSystemZoneRules();
    DraveneMIMEEngineCommon::InitMimeLibrary();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
