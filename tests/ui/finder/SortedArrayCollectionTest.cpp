// The merged view over sorted arrays against a materialised merge: every position of random runs
// (ties, empty arrays, one to five arrays) must name the element std::merge puts there, with ties
// kept in array order and then stored order.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "ui/finder/SortedArrayCollection.h"

namespace {

using Runs = std::vector<std::vector<int>>;

struct Merge {
    std::vector<ArrayRef<int>> refs;
    uint64_t lessCalls = 0;
    bool descending = false;

    explicit Merge(const Runs& runs, bool descendingOrder = false) : descending(descendingOrder)
    {
        for (const auto& run : runs)
            refs.push_back({run.data(), run.size()});
    }

    SortedArrayCollection<int>::Compare Compare()
    {
        return [this](const SortedArrayCollection<int>& collection, const SortedArrayKey& a,
                      const SortedArrayKey& b) {
            ++lessCalls;
            const int x = collection.at(a);
            const int y = collection.at(b);
            if (x == y)
                return DVCompareUndecided;
            return (x < y) != descending ? DVCompareBefore : DVCompareAfter;
        };
    }
};

// Folding std::merge over the arrays in order: std::merge takes from its first range on ties, so
// the result keeps array order and then stored order among equal elements.
std::vector<SortedArrayKey> MaterialisedMerge(const Runs& runs, bool descending)
{
    std::vector<SortedArrayKey> merged;
    auto value = [&runs](const SortedArrayKey& key) { return runs[key.first][key.second]; };
    auto before = [&](const SortedArrayKey& a, const SortedArrayKey& b) {
        return descending ? value(a) > value(b) : value(a) < value(b);
    };
    for (uint64_t i = 0; i < runs.size(); ++i) {
        std::vector<SortedArrayKey> run;
        for (uint64_t j = 0; j < runs[i].size(); ++j)
            run.emplace_back(i, j);
        std::vector<SortedArrayKey> next;
        std::merge(merged.begin(), merged.end(), run.begin(), run.end(), std::back_inserter(next), before);
        merged = std::move(next);
    }
    return merged;
}

Runs RandomRuns(std::mt19937_64& random, int maxLength, int valueRange, bool descending)
{
    Runs runs(std::uniform_int_distribution<int>(1, 5)(random));
    for (auto& run : runs) {
        // About one array in five is empty.
        const int length = std::uniform_int_distribution<int>(0, 4)(random) == 0
                               ? 0
                               : std::uniform_int_distribution<int>(1, maxLength)(random);
        std::uniform_int_distribution<int> values(0, valueRange);
        for (int i = 0; i < length; ++i)
            run.push_back(values(random));
        std::sort(run.begin(), run.end());
        if (descending)
            std::reverse(run.begin(), run.end());
    }
    return runs;
}

void ExpectSameAsMerge(const Runs& runs, bool descending, uint64_t caseNumber)
{
    Merge merge(runs, descending);
    const SortedArrayCollection<int> collection(merge.refs, merge.Compare());
    const std::vector<SortedArrayKey> expected = MaterialisedMerge(runs, descending);
    ASSERT_EQ(collection.size(), expected.size()) << "case " << caseNumber;
    for (uint64_t k = 0; k < expected.size(); ++k)
        ASSERT_EQ(collection.ElementPosition(k), expected[k]) << "case " << caseNumber << ", position " << k;
    const SortedArrayKey none {UINT64_MAX, UINT64_MAX};
    ASSERT_EQ(collection.ElementPosition(expected.size()), none) << "case " << caseNumber;
}

}  // namespace

TEST(SortedArrayCollectionTest, EveryPositionOfRandomRunsMatchesAMaterialisedMerge)
{
    std::mt19937_64 random(20261218);
    // Short runs over few values: ties within and across arrays, empty arrays, one to five arrays,
    // both directions of the order.
    for (uint64_t caseNumber = 0; caseNumber < 100000; ++caseNumber) {
        const bool descending = caseNumber % 2 == 1;
        const int valueRange = caseNumber % 3 == 0 ? 2 : 20;
        ExpectSameAsMerge(RandomRuns(random, 8, valueRange, descending), descending, caseNumber);
        if (HasFatalFailure())
            return;
    }
}

TEST(SortedArrayCollectionTest, LongRunsOfUnevenLengthsMatchAMaterialisedMerge)
{
    std::mt19937_64 random(7);
    for (uint64_t caseNumber = 0; caseNumber < 40; ++caseNumber) {
        ExpectSameAsMerge(RandomRuns(random, 600, caseNumber % 2 == 0 ? 50 : 100000, false), false, caseNumber);
        if (HasFatalFailure())
            return;
    }
}

TEST(SortedArrayCollectionTest, SmallCollectionsFromTheirDefinition)
{
    struct Case {
        const char* name;
        Runs runs;
        std::vector<SortedArrayKey> positions;
    };
    const std::vector<Case> cases {
        {"interleaved", {{1, 3}, {2, 4}}, {{0, 0}, {1, 0}, {0, 1}, {1, 1}}},
        {"all equal keep array order, then stored order", {{5, 5}, {5}, {5, 5}},
         {{0, 0}, {0, 1}, {1, 0}, {2, 0}, {2, 1}}},
        {"empty arrays never answer", {{}, {2}, {}, {1}, {}}, {{3, 0}, {1, 0}}},
        {"one array after the other", {{7, 8, 9}, {1, 2}}, {{1, 0}, {1, 1}, {0, 0}, {0, 1}, {0, 2}}},
        {"nothing at all", {{}, {}}, {}},
    };
    for (const auto& c : cases) {
        Merge merge(c.runs);
        const SortedArrayCollection<int> collection(merge.refs, merge.Compare());
        EXPECT_EQ(collection.size(), c.positions.size()) << c.name;
        for (uint64_t k = 0; k < c.positions.size(); ++k)
            EXPECT_EQ(collection.ElementPosition(k), c.positions[k]) << c.name << ", position " << k;
        const SortedArrayKey none {UINT64_MAX, UINT64_MAX};
        EXPECT_EQ(collection.ElementPosition(c.positions.size()), none) << c.name;
        EXPECT_EQ(collection.ElementPosition(c.positions.size() + 1000), none) << c.name;
        EXPECT_EQ(collection.ElementPosition(UINT64_MAX), none) << c.name;
        // A lookup leaves the collection's own ranges whole.
        for (uint64_t i = 0; i < c.runs.size(); ++i)
            EXPECT_EQ(collection.ranges()[i], SortedArrayRange(0, c.runs[i].size())) << c.name;
    }
}

TEST(SortedArrayCollectionTest, OneArrayIsReadWithoutComparing)
{
    const Runs runs {{4, 1, 9, 2}};  // not even sorted: with one array the order is never asked
    Merge merge(runs);
    const SortedArrayCollection<int> collection(merge.refs, merge.Compare());
    for (uint64_t k = 0; k < 4; ++k)
        EXPECT_EQ(collection.ElementPosition(k), SortedArrayKey(0, k));
    EXPECT_EQ(merge.lessCalls, 0U);
}

TEST(SortedArrayCollectionTest, ALookupComparesLogarithmicallyOften)
{
    // Five arrays of 200k rows: reaching any position costs a few hundred comparisons, not a merge.
    Runs runs(5);
    std::mt19937_64 random(3);
    for (auto& run : runs) {
        run.resize(200000);
        for (auto& value : run)
            value = std::uniform_int_distribution<int>(0, 1 << 30)(random);
        std::sort(run.begin(), run.end());
    }
    Merge merge(runs);
    const SortedArrayCollection<int> collection(merge.refs, merge.Compare());
    const std::vector<SortedArrayKey> expected = MaterialisedMerge(runs, false);
    for (uint64_t k : {uint64_t {0}, uint64_t {1}, uint64_t {499999}, uint64_t {999999}, uint64_t {123457}}) {
        merge.lessCalls = 0;
        EXPECT_EQ(collection.ElementPosition(k), expected[k]) << k;
        EXPECT_LT(merge.lessCalls, 5U * 2U * 20U * 3U) << k;
    }
}
