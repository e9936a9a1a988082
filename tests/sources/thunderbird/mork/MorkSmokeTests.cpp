/*
 * Makes a heap and a stack environment, and checks that the environment identifies itself.
 */
#include <gtest/gtest.h>

#include "sources/thunderbird/mork/MorkEnv.h"

TEST(MorkSmoke, Builds)
{
    orkinHeap heap;
    morkEnv env(morkUsage_kStack, nullptr, nullptr, &heap);
    EXPECT_TRUE(env.IsEnv());
}
