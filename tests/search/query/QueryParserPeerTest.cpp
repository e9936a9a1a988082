// The parser against an independent reading of the grammar in Python, on random token lists,
// malformed ones included.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "core/text/StringConversions.h"
#include "search/query/QueryExpressionBuilder.h"
#include "tests/support/TempDir.h"

using namespace DraveneMIMEEngineCommon;

namespace {

// Dates print as a bare D, so the comparison covers a date operand's place and keyword but not the
// day it resolved to. An operator node must carry two child slots, empty or not: at() throws when
// one is missing.
std::string PeerText(const QueryExpressionPtr& node)
{
    if (!node)
        return "empty";
    if (node->op == QueryOperator::None) {
        const std::u16string value = IsDateKeyword(node->keyword) ? u"D" : node->value;
        return DraveneStringUtilities::WideToUTF8(QueryKeywordText(node->keyword) + u":" + value);
    }
    std::string text = node->op == QueryOperator::And ? "And[" : "Or[";
    return text + PeerText(node->children.at(0)) + ", " + PeerText(node->children.at(1)) + "]";
}

// Builds a token as prefix plus value, and one time in five a second value: "from:", "a" and "b c"
// give "from:ab c". The empty prefix stands in the list three times, so bare words come up more
// often than a given keyword.
std::string RandomToken(std::mt19937& random)
{
    static const std::vector<std::string> prefixes {
        "", "", "", "from:", "FROM:", "From :", " to:", "cc:", "bcc:", "list:", "LiSt:", "attendee:", "subject:",
        "text:", "date:", "attachment:", "attachment_name:", "attachment_type:",
        "has_attachment:", "larger:", "smaller:", "name:", "everywhere:", "operator:", "OPERATOR:", "operators:",
        "operator", "x:"};
    static const std::vector<std::string> values {
        "", "a", "b c", " padded ", "AND", "and", "OR", "or", "(", ")", "android", "ORDER", "nand", "a:b", "\"q",
        "caf\xc3\xa9", "-1", "+7", "0", "99999999999999999999", "10mb", "yes", "%_", "\t"};
    // Both bounds of the distribution are inclusive, hence the minus one.
    std::uniform_int_distribution<size_t> prefix(0, prefixes.size() - 1);
    std::uniform_int_distribution<size_t> value(0, values.size() - 1);
    const std::string& chosen = prefixes[prefix(random)];
    // Reading a date in the user's locale is slow: most date values are whole numbers of days.
    if (chosen == "date:" && random() % 4 != 0)
        return chosen + std::to_string(static_cast<int>(random() % 21) - 10);
    std::string token = chosen + values[value(random)];
    if (random() % 5 == 0)
        token += values[value(random)];
    return token;
}

}  // namespace

TEST(QueryParserPeer, SameTreesAsAnIndependentReading)
{
    // The fixed seed repeats the same queries on each run with the same standard library, so a
    // reported query index can be looked up again.
    std::mt19937 random(20261217);
    VelmoorTest::TempDir dir;
    const auto input = dir / "queries.txt";
    std::ofstream out(input, std::ios::binary);
    std::vector<std::string> expected;
    // A builder never changes, so one of each kind serves every query.
    const std::shared_ptr<QuerySuggestionBuilder> builders[] = {std::make_shared<QuerySuggestionBuilderEmail>(),
                                                                std::make_shared<QuerySuggestionBuilderContact>(),
                                                                std::make_shared<QuerySuggestionBuilderCalendar>()};
    for (int query = 0; query < 10000; ++query) {
        // The kind, 1 to 3, is the first field of the line and tells the Python side which
        // vocabulary applies; the builder for it sits at kind - 1.
        const int kind = 1 + static_cast<int>(random() % 3);
        const auto& builder = builders[kind - 1];
        const size_t count = random() % 8;
        std::vector<std::u16string> tokens;
        out << kind;
        for (size_t i = 0; i < count; ++i) {
            const std::string token = RandomToken(random);
            // Tokens hold spaces, tabs, colons and quotes, so a control character that none of
            // them contains separates them. None holds a line break either, which keeps one query
            // to a line.
            out << '\x1f' << token;
            tokens.push_back(DraveneStringUtilities::UTF8ToWide(token));
        }
        out << '\n';
        expected.push_back(PeerText(ParseQueryTokens(tokens, builder)));
    }
    // A few long chains, past the depth cap.
    for (int length : {300, 1000}) {
        std::vector<std::u16string> tokens;
        out << 1;
        for (int i = 0; i < length; ++i) {
            const std::string token = i % 3 == 1 ? "operator:OR" : "to:a";
            out << '\x1f' << token;
            tokens.push_back(DraveneStringUtilities::UTF8ToWide(token));
        }
        out << '\n';
        expected.push_back(PeerText(ParseQueryTokens(tokens, std::make_shared<QuerySuggestionBuilderEmail>())));
    }
    // Closing flushes the file; the peer must not start on a half-written one.
    out.close();
    const std::string command = "/usr/bin/python3 '" VELMOOR_QUERY_PARSER_PEER "' '" + input.string() + "'";
    std::FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char buffer[4096];
    size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        output.append(buffer, n);
    // The pipe is read to its end first, so the child cannot block on a full pipe while pclose
    // waits for it.
    ASSERT_EQ(pclose(pipe), 0) << output.substr(0, 2000);
    std::istringstream lines(output);
    std::string line;
    size_t index = 0;
    int mismatches = 0;
    while (std::getline(lines, line) && index < expected.size()) {
        // Every mismatch is counted, but the first five alone are printed.
        if (line != expected[index] && ++mismatches <= 5)
            ADD_FAILURE() << "query " << index << ": python " << line << " / ours " << expected[index];
        ++index;
    }
    // Catches a peer that stopped early and answered fewer queries than were written.
    EXPECT_EQ(index, expected.size());
    EXPECT_EQ(mismatches, 0);
}
