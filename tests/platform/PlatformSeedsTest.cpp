/*
 * Small checks of the platform basics: conversion between UTF-8 and UTF-16, host paths, thread
 * names and random bytes.
 */
#include <gtest/gtest.h>

#include <set>
#include <thread>

#include "platform/HostPath.h"
#include "platform/Random.h"
#include "platform/Thread.h"
#include "platform/WideString.h"

using namespace DVPlatform;

TEST(WideString, RoundTripsAllPlanes)
{
    const std::string text = "A\xC3\xA9\xE6\x97\xA5\xF0\x9F\x98\x80z";  // A é 日 😀 z
    const WString wide = FromUTF8(text);
    // Five characters become six units, as U+1F600 lies beyond 0xFFFF and needs the pair D83D
    // DE00.
    EXPECT_EQ(wide, (WString{u'A', 0xE9, 0x65E5, 0xD83D, 0xDE00, u'z'}));
    EXPECT_EQ(ToUTF8(wide), text);
}

TEST(WideString, IllFormedInputBecomesReplacementCharacters)
{
    // Each bad sequence gives one replacement character however many bytes it has, so this
    // conversion loses information, unlike FromHostPath.
    const struct {
        std::string in;
        WString out;
    } cases[] = {
        {"\xFF", u"\uFFFD"},
        {"a\xE6\x97", u"a\uFFFD"},          // truncated sequence
        {"\xC0\xAF", u"\uFFFD"},            // overlong
        {"\xED\xA0\x80", u"\uFFFD"},        // encoded surrogate
        {"\xF4\x90\x80\x80", u"\uFFFD"},    // beyond U+10FFFF
    };
    for (const auto& c : cases)
        EXPECT_EQ(FromUTF8(c.in), c.out) << c.in;
    EXPECT_EQ(ToUTF8(WString{0xD800, u'x'}), "\xEF\xBF\xBDx");
}

TEST(HostPath, BackslashFormMapsToHostPaths)
{
    EXPECT_EQ(ToHostPath(u"\\home\\me\\log.txt"), "/home/me/log.txt");
    EXPECT_EQ(FromHostPath("/home/me/log.txt"), u"\\home\\me\\log.txt");
}

TEST(Thread, NameIsCutToFifteenBytesAtCharacterBoundary)
{
    std::string seen;
    std::thread t([&] {
        SetCurrentThreadName("CurlMultiTransfer");
        seen = GetCurrentThreadName();
    });
    t.join();
    EXPECT_EQ(seen, "CurlMultiTransf");

    std::thread u([&] {
        // Fourteen letters and a two-byte character make 16 bytes. Cutting at 15 would leave half
        // a character, so it is dropped whole.
        SetCurrentThreadName("abcdefghijklmn\xC3\xA9");  // é would straddle byte 15
        seen = GetCurrentThreadName();
    });
    u.join();
    EXPECT_EQ(seen, "abcdefghijklmn");
}

TEST(Random, BytesDiffer)
{
    std::set<std::string> seen;
    for (int i = 0; i < 16; ++i) {
        std::string bytes(16, '\0');
        ASSERT_TRUE(SecureRandomBytes(bytes.data(), bytes.size()));
        seen.insert(bytes);
    }
    // A generator that reported success without filling the buffer would leave a single entry in
    // the set.
    EXPECT_EQ(seen.size(), 16u);
}
