// Searches on a generated view cache (deleted, partial, expired and re-versioned rows) against an
// independent evaluator in Python that reads the tables directly: the same row ids for thousands
// of random trees, every statement prepared or "no rows", as many parameters as values.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "tests/search/SearchCorpus.h"
#include "tests/support/TempDir.h"

using namespace DraveneMIMEEngineCommon;
using namespace SearchTest;

namespace {

// Plain lower-case letters, so the words can be pasted into SQL and JSON without escaping. Any
// word added here has to keep to that.
const std::vector<std::string> kWords {"alpha", "budget", "coffee", "delta", "echo", "forest",
                                       "garden", "harbor", "island", "jungle", "kettle", "lemon"};

// The list must not be empty, since the remainder is taken by its size.
std::string Pick(std::mt19937& random, const std::vector<std::string>& from)
{
    return from[random() % from.size()];
}

// One to four words; the same word may come up twice.
std::string Words(std::mt19937& random)
{
    std::string text;
    for (int i = 0, n = 1 + static_cast<int>(random() % 4); i < n; ++i)
        text += (i ? " " : "") + Pick(random, kWords);
    return text;
}

std::string Corpus(std::mt19937& random)
{
    std::ostringstream sql;
    // One transaction: thousands of small commits would wait on the disk each time.
    sql << "BEGIN;";
    for (int i = 1; i <= 20; ++i)
        sql << "INSERT INTO AddressEntities(ROWID, NAME, EMAIL) VALUES (" << i << ", 'Person" << i << " Family"
            << i % 5 << "', 'p" << i << "@d" << i % 3 << ".example');";
    const char* extensions[] = {"pdf", "PDF", "txt", "doc"};
    // The remainder picks the extension, so file1.PDF and file4.pdf differ in case and test how
    // each side compares it.
    for (int i = 1; i <= 15; ++i)
        sql << "INSERT INTO AttachmentNames(ROWID, FILENAME, EXTENSION) VALUES (" << i << ", 'file" << i << "."
            << extensions[i % 4] << "', '" << extensions[i % 4] << "');";
    // 2 marks a deleted row and 4 a partial one, as in the small corpus; 6 is both. Three zeros in
    // ten keep enough ordinary rows. The LL suffix is required, as an int cannot be shifted by 32.
    const int64_t flags[] = {0, 0, 0, 1, 2, 4, 6, 1LL << 24, (1LL << 24) | 2, 1LL << 32};
    for (int m = 1; m <= 400; ++m) {
        const int64_t created = 1 + random() % 1000;
        // About a third of the rows expire, at the earliest in the moment of their creation
        // (created + 0) and at the latest at 1999.
        const std::string expired = random() % 3 == 0 ? std::to_string(created + random() % 1000) : "NULL";
        const std::string sent = random() % 20 == 0 ? "NULL" : std::to_string(kDay + static_cast<int64_t>(random() % (10 * 86400)));
        // The draws inside this chain happen from left to right, which C++17 guarantees for <<, so
        // the seed leads to the same rows on each compiler.
        sql << "INSERT INTO MessageDetailsV1(ROWID, FOLDERID, SUBJECT, DATESENT, SIZE, FLAGS, DATECREATED, "
               "DATEEXPIRED) VALUES ("
            << m << ", 5, '" << Words(random) << "', " << sent << ", " << random() % 100000 << ", "
            << flags[random() % 10] << ", " << created << ", " << expired << ");";
        sql << "INSERT INTO MessageContent(docid, TEXT) VALUES (" << m << ", '" << Words(random) << "');";
        // One to four recipients with types 0 to 4. A person may be drawn twice for one message,
        // so a join can meet duplicates, while the result must name the row once.
        for (int r = 0, n = 1 + static_cast<int>(random() % 4); r < n; ++r)
            sql << "INSERT INTO MessageRecipients(MESSAGEID, RECIPIENTID, RECIPIENTTYPE) VALUES (" << m << ", "
                << 1 + random() % 20 << ", " << random() % 5 << ");";
        for (int a = 0, n = static_cast<int>(random() % 3); a < n; ++a)
            sql << "INSERT INTO MessageAttachments(MESSAGEID, ATTACHMENTID) VALUES (" << m << ", " << 1 + random() % 15
                << ");";
    }
    // The rebuild command fills the full-text index from the rows present at that moment, so it
    // has to follow the inserts.
    sql << "INSERT INTO Conversation(Conversation) VALUES('rebuild');COMMIT;";
    return sql.str();
}

// One query in two forms: the tree for our own search and the JSON for the Python side. They must
// be built together, because a difference between them would show up as a false mismatch. A null
// tree is written as null.
struct RandomTree {
    QueryExpressionPtr tree;
    std::string json;
};

RandomTree Leaf(std::mt19937& random)
{
    // Hard values are mixed in: an empty person, a unit without a number, a size of 0 and a very
    // large one. Both sides have to agree on these as well.
    static const std::vector<std::string> people {"person1", "PERSON2", "family3", "d1.example", "p1", ""};
    static const std::vector<std::string> sizes {"10k", "50000", "mb", "1m", "0", "99999999999t"};
    static const std::vector<std::string> attachmentNames {"file1", "PDF", ".txt", "e1"};
    static const std::vector<std::string> types {"pdf", "PDF", "txt", "docx"};
    static const std::vector<std::string> answers {"yes", "no", "", "1", "false"};
    // Gives 3 to 20, used directly as QueryKeyword values, so renumbering that enum changes what
    // is tested here. Numbers 8, 14 and 20 have no branch below and keep an empty value.
    const int keyword = 3 + static_cast<int>(random() % 18);
    std::string value;
    if (keyword <= 7)
        value = Pick(random, people);
    else if (keyword == 9 || keyword == 10)
        value = Pick(random, kWords);
    else if (keyword >= 11 && keyword <= 13)
        value = std::to_string(kDay + static_cast<int64_t>(random() % 11) * 86400 - 3600 * (random() % 2));
    else if (keyword == 15)
        value = Pick(random, attachmentNames);
    else if (keyword == 16)
        value = Pick(random, types);
    else if (keyword == 17)
        value = Pick(random, answers);
    else if (keyword == 18 || keyword == 19)
        value = Pick(random, sizes);
    auto node = MakeQueryOperand(static_cast<QueryKeyword>(keyword), DraveneStringUtilities::UTF8ToWide(value));
    return {node, "[\"term\", " + std::to_string(keyword) + ", \"" + value + "\"]"};
}

// Of twenty rolls, one gives a null node, seven a leaf and twelve an operator with two children.
// From depth 4 on there are no more operators, so a tree has at most 16 leaves.
RandomTree Tree(std::mt19937& random, int depth)
{
    const unsigned roll = random() % 20;
    // Tested before the depth, so a missing node can occur at any level, the root included.
    if (roll == 0)
        return {nullptr, "null"};
    if (depth >= 4 || roll < 8)
        return Leaf(random);
    const bool isAnd = random() % 2 == 0;
    RandomTree first = Tree(random, depth + 1);
    RandomTree second = Tree(random, depth + 1);
    auto node = MakeQueryOperatorNode(isAnd ? QueryOperator::And : QueryOperator::Or);
    // Either child may be null, so the search has to cope with an operator that lacks an operand.
    node->children = {first.tree, second.tree};
    return {node, std::string("[\"") + (isAnd ? "and" : "or") + "\", " + first.json + ", " + second.json + "]"};
}

}  // namespace

TEST(SearchPeer, SameRowsAsAnIndependentEvaluator)
{
    // The seed is fixed and the draws use plain remainders, not library distributions, so a
    // failing query number can be reproduced. Corpus and queries share this generator: one more
    // draw in the corpus changes the queries after it.
    std::mt19937 random(1217);
    VelmoorTest::TempDir dir;
    const std::string path = (dir / "cache.db").string();
    auto db = ViewCacheTest::OpenDb(path);
    CreateViewCacheTables(db.get());
    ViewCacheTest::Exec(db.get(), Corpus(random));

    std::ofstream queries(dir / "queries.jsonl", std::ios::binary);
    std::vector<std::string> ours;
    for (int q = 0; q < 2000; ++q) {
        // Query 0 is fixed to the null tree, so a search without an expression is covered whatever
        // the seed.
        const RandomTree query = q == 0 ? RandomTree {nullptr, "null"} : Tree(random, 0);
        const int32_t mode = static_cast<int32_t>(random() % 3);
        // A third each: 0, -1, and a time from 0 to 1499, which falls among the creation and
        // expiry times of the rows.
        const int64_t snapshot = random() % 3 == 0 ? 0 : random() % 2 ? -1 : static_cast<int64_t>(random() % 1500);
        queries << "{\"tree\": " << query.json << ", \"mode\": " << mode << ", \"snapshot\": " << snapshot << "}\n";
        ours.push_back(SearchIds(db.get(), query.tree, mode, snapshot));
        ASSERT_NE(ours.back().rfind("ERROR", 0), 0u) << query.json << " " << ours.back();
    }
    // The file has to be flushed and our connection closed before the script opens both files.
    queries.close();
    db.reset();

    // The suffix is dropped because SQLite tries the platform's own one when it loads an extension
    // by such a name.
    const std::string module = std::filesystem::path(VELMOOR_SQLITE_ICU_EXTENSION).replace_extension().string();
    // Error output is merged in so that a Python traceback appears in the failure message.
    // Anything else printed there would count as an answer line and shift the rest. The paths
    // stand in single quotes and must not contain one.
    const std::string command = "/usr/bin/python3 '" VELMOOR_SEARCH_PEER "' '" + path + "' '" + module + "' '" +
                                (dir / "queries.jsonl").string() + "' 2>&1";
    std::FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char buffer[4096];
    size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        output.append(buffer, n);
    // Called once the output is read to its end: it waits for the script, which could not finish
    // while blocked on a full pipe.
    ASSERT_EQ(pclose(pipe), 0) << output.substr(0, 2000);
    std::istringstream lines(output);
    std::string line;
    size_t index = 0;
    int mismatches = 0;
    size_t nonEmpty = 0;
    while (std::getline(lines, line) && index < ours.size()) {
        // Each differing line is counted, but just the first five are printed.
        if (line != ours[index] && ++mismatches <= 5)
            ADD_FAILURE() << "query " << index << ": python " << line << " / ours " << ours[index];
        // An empty line is a statement that ran and found no row; "none" is a query that selects
        // nothing without running. Neither counts as a hit.
        nonEmpty += !line.empty() && line != "none";
        ++index;
    }
    // Catches a script that stopped early, as it would leave index below 2000.
    EXPECT_EQ(index, ours.size());
    EXPECT_EQ(mismatches, 0);
    // The trees are varied enough to select rows most of the time.
    EXPECT_GT(nonEmpty, ours.size() / 3);
}
