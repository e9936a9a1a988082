#include <gtest/gtest.h>

#include <boost/property_tree/json_parser.hpp>

#include "core/text/KeyValueJSON.h"

using namespace DraveneCommon;

TEST(KeyValueJSON, WritesPrettyFlatObjects)
{
    EXPECT_EQ(SerializeKeyValueListToJSON({}), "");
    EXPECT_EQ(SerializeKeyValueListToJSON({{"alpha", "1"}, {"beta", "two \"q\""}}),
              "{\n    \"alpha\": \"1\",\n    \"beta\": \"two \\\"q\\\"\"\n}\n");
    // A repeated key keeps its first place with the last value.
    EXPECT_EQ(SerializeKeyValueListToJSON({{"a", "1"}, {"b", "x"}, {"a", "2"}}),
              "{\n    \"a\": \"2\",\n    \"b\": \"x\"\n}\n");
}

TEST(KeyValueJSON, RoundTripsAndNests)
{
    const KeyValueList pairs = {{"alpha", "1"}, {"beta", "2"}, {"gamma", "ünï\ncode \\ /"}, {"empty", ""}};
    EXPECT_EQ(ParseKeyValueListFromJSON(SerializeKeyValueListToJSON(pairs)), pairs);

    const std::string nested = SerializeKeyValueListToJSON({{"x.y", "v"}, {"x.z", "w"}, {"k", "1"}});
    EXPECT_EQ(nested, "{\n    \"x\": {\n        \"y\": \"v\",\n        \"z\": \"w\"\n    },\n    \"k\": \"1\"\n}\n");
    // Only the top level is listed; an object member reads as an empty value.
    EXPECT_EQ(ParseKeyValueListFromJSON(nested), (KeyValueList{{"x", ""}, {"k", "1"}}));
}

TEST(KeyValueJSON, ReadsOrThrows)
{
    EXPECT_TRUE(ParseKeyValueListFromJSON("").empty());
    EXPECT_EQ(ParseKeyValueListFromJSON(R"({"n": 5, "list": [1, 2], "s": "t"})"),
              (KeyValueList{{"n", "5"}, {"list", ""}, {"s", "t"}}));
    const std::string whole = SerializeKeyValueListToJSON({{"alpha", "1"}, {"beta", "2"}});
    for (const std::string& bad : {whole.substr(0, whole.size() / 2), std::string("{\"a\": }"), std::string("not json")}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(ParseKeyValueListFromJSON(bad), boost::property_tree::json_parser_error);
    }
}

TEST(KeyValueJSON, DeeplyNestedTextIsRefusedNotRecursedInto)
{
    const size_t depth = 1000000;
    const std::string deep = "{\"a\": " + std::string(depth, '[') + std::string(depth, ']') + "}";
    EXPECT_THROW(ParseKeyValueListFromJSON(deep), boost::property_tree::json_parser_error);
    // Brackets inside strings are text, and ordinary nesting still reads.
    EXPECT_EQ(ParseKeyValueListFromJSON(R"({"a": "[[[[{{{{\"", "b": {"c": [[1]]}})"),
              (KeyValueList{{"a", "[[[[{{{{\""}, {"b", ""}}));
}

// The nesting scan looks at many bytes at a time: strings, escapes and brackets on every byte
// position across those pieces count as one byte at a time counts them, and a refusal names the
// line of the bracket that went too deep.
TEST(KeyValueJSON, NestingIsCountedAlikeAtEveryPositionOfTheText)
{
    const auto refusedAtLine = [](const std::string& text, int maxNesting) -> long {
        try {
            RefuseDeepJSONNesting(text.data(), text.size(), maxNesting);
            return 0;
        } catch (const boost::property_tree::json_parser_error& error) {
            return static_cast<long>(error.line());
        }
    };
    for (size_t pad = 0; pad < 40; ++pad) {
        SCOPED_TRACE("pad " + std::to_string(pad));
        const std::string lead = std::string(pad, ' ') + "\n";
        // Brackets in strings, after escaped quotes and escaped backslashes, are text.
        const std::string inStrings = R"("[\"[{\\" , "\\\"[[" ,"\\\\\\" ,)";
        const std::string allowed = lead + "[" + inStrings + std::string(2, '{') + "}}]";
        EXPECT_EQ(refusedAtLine(allowed, 3), 0);
        EXPECT_EQ(refusedAtLine(allowed + "\n[[[\n[", 3), 4);
        EXPECT_EQ(refusedAtLine(lead + inStrings + "\n\n[{[{", 3), 4);
        // A backslash outside a string is no escape; one that ends the text escapes nothing.
        EXPECT_EQ(refusedAtLine(lead + "\\\"[[[[\"", 1), 0);
        EXPECT_EQ(refusedAtLine(lead + "\\[[", 1), 2);
        EXPECT_EQ(refusedAtLine(lead + "\"\\", 0), 0);
    }
}
