#include <gtest/gtest.h>

#include <string>

#include <boost/lexical_cast.hpp>

#include "core/types/TokenPair.h"

using DraveneCommon::ParseTokenPair;

TEST(ParseTokenPair, Table)
{
    struct Case {
        std::string text;
        std::string first;
        std::string second;
    };
    // Tokens start as "old1"/"old2", so untouched ones show.
    const Case cases[] = {
        {"5|abcde|4|wxyz", "abcde", "wxyz"},
        {"3|a|b|2|x|", "a|b", "x|"},                // tokens may hold the separator
        {"5|abcde|4|wxyzTRAILING", "abcde", "wxyz"}, // nothing after the second token is read
        {"no bar at all", "old1", "old2"},
        {"5|abcde", "abcde", "old2"},                // first token alone
        {"5|abcde|", "abcde", "old2"},
        {"5|abcde|4", "abcde", "old2"},              // no second "|"
        {"99|short", "short", "old2"},               // first length past the end
        {"-3||2|xy", "", "xy"},                      // negative first length takes nothing
        {"+2|ab|2|xy", "ab", "xy"},
        {"0||0|", "", ""},
        {"2|ab|9|xy", "ab", "xy"},                   // second length past the end
        {"2|ab|-1|xy", "ab", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::string first = "old1";
        std::string second = "old2";
        ParseTokenPair(c.text, first, second);
        EXPECT_EQ(first, c.first);
        EXPECT_EQ(second, c.second);
    }
}

TEST(ParseTokenPair, BadLengthsThrowAndKeepWhatWasNotReached)
{
    for (const std::string text : {"x|abc|1|y", "|abc", "5 |abcde|1|y", "99999999999999999999|a", "1a|b"}) {
        SCOPED_TRACE(text);
        std::string first = "old1";
        std::string second = "old2";
        EXPECT_THROW(ParseTokenPair(text, first, second), boost::bad_lexical_cast);
        EXPECT_EQ(first, "old1");
        EXPECT_EQ(second, "old2");
    }
    std::string first = "old1";
    std::string second = "old2";
    EXPECT_THROW(ParseTokenPair("2|ab|zz|xy", first, second), boost::bad_lexical_cast);
    EXPECT_EQ(first, "ab");
    EXPECT_EQ(second, "old2");
}
