/*
 * Checks the hash map and its iterator through two small test maps, one with 4-byte keys and one
 * with 16-byte keys, then the row map, the coil and the atom body map. The fixed cases pin down
 * slot counts, return values and the seed that changes with the map. The random cases run the same
 * operations on a standard container and compare after each step, so the container must be updated
 * in step with the map. Put and Cut both report whether the key was there before, and the tests
 * depend on that meaning.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <set>
#include <string>
#include <vector>
#include <unordered_map>

#include "sources/thunderbird/mork/MorkMap.h"
#include "sources/thunderbird/mork/MorkPointerMaps.h"
#include "sources/thunderbird/mork/MorkAtomSpace.h"
#include "sources/thunderbird/mork/MorkRow.h"
#include "sources/thunderbird/mork/MorkStore.h"
#include "tests/sources/thunderbird/mork/MorkTestSupport.h"

using namespace MorkTest;

namespace {

// 32-bit keys and values, hashed by the key itself so tests can choose the chains.
class TestIntMap : public morkMap {
public:
    TestIntMap(morkEnv* ev, nsIMdbHeap* ioHeap, mork_size inSlots)
        : morkMap(ev, morkUsage_kMember, nullptr, 4, 4, inSlots, ioHeap, true)
    {
    }
    // A destructor has no environment at hand, so CloseNode is called with null.
    ~TestIntMap() override { CloseNode(nullptr); }
    bool KeyEqual(morkEnv*, const void* a, const void* b) override { return std::memcmp(a, b, 4) == 0; }
    mork_u4 KeyHash(morkEnv*, const void* k) override
    {
        // Copied out instead of cast, because the key arrives as untyped bytes and a cast would
        // assume its alignment.
        mork_u4 key;
        std::memcpy(&key, k, 4);
        return key;
    }
    // Returns true when the key was already present and its value was replaced, false when it is
    // new; false is not a failure.
    bool PutKV(morkEnv* ev, mork_u4 k, mork_u4 v) { return Put(ev, &k, &v, nullptr, nullptr, nullptr); }
    // The value is optional: a null v asks just whether the key is present.
    bool Has(morkEnv* ev, mork_u4 k, mork_u4* v = nullptr) { return Get(ev, &k, nullptr, v, nullptr); }
};

// Keys wider than a machine word live in the map's key array rather than beside their links.
class WideKeyMap : public morkMap {
public:
    struct Key {
        mork_u4 words[4];
    };
    WideKeyMap(morkEnv* ev, nsIMdbHeap* ioHeap)
        : morkMap(ev, morkUsage_kMember, nullptr, sizeof(Key), 8, 3, ioHeap, false)
    {
    }
    ~WideKeyMap() override { CloseNode(nullptr); }
    bool KeyEqual(morkEnv*, const void* a, const void* b) override { return std::memcmp(a, b, sizeof(Key)) == 0; }
    mork_u4 KeyHash(morkEnv*, const void* k) override
    {
        Key key;
        std::memcpy(&key, k, sizeof key);
        // Only 7 different hashes exist, so more slots cannot shorten the chains: 133 members make
        // chains of 19 on average.
        return key.words[0] % 7;  // long chains
    }
    // Each of the four words differs between any two values of n, so a key stored at the wrong
    // place or copied in part cannot compare equal.
    static Key KeyFor(mork_u4 n) { return Key{{n, ~n, n * 3, 0xABCD0000u + n}}; }
};

class MorkMapTest : public ::testing::Test, public EnvFixture {};

TEST_F(MorkMapTest, SlotCountsAreClamped)
{
    // Requests below 3 are raised to 3 and 1000000 is lowered to 131072; 1000 is kept as asked,
    // without rounding.
    for (auto [asked, got] : {std::pair<mork_size, mork_count>{0, 3}, {1, 3}, {2, 3}, {3, 3}, {1000, 1000},
                              {1000000, 131072}}) {
        TestIntMap map(ev(), &heap, asked);
        EXPECT_EQ(map.mMap_Slots, got) << asked;
        EXPECT_EQ(map.mMap_Tag, morkMap_kTag);
    }
}

TEST_F(MorkMapTest, GrowsWhenFullAndKeepsEveryKey)
{
    TestIntMap map(ev(), &heap, 3);
    for (mork_u4 k = 1; k <= 7; ++k) {
        EXPECT_FALSE(map.PutKV(ev(), k * 10, k));
        // The slots double when a new key meets a full map: the 4th key takes 3 to 6, the 7th
        // takes 6 to 12.
        const mork_count expected = k <= 3 ? 3 : (k <= 6 ? 6 : 12);
        EXPECT_EQ(map.mMap_Slots, expected) << "after key " << k;
        // Reads back every key after each insertion, so a member lost in growth shows at the step
        // that lost it.
        for (mork_u4 j = 1; j <= k; ++j) {
            mork_u4 v = 0;
            EXPECT_TRUE(map.Has(ev(), j * 10, &v));
            EXPECT_EQ(v, j);
        }
    }
    EXPECT_EQ(map.mMap_Fill, 7u);
    EXPECT_TRUE(env.Good());
}

TEST_F(MorkMapTest, ReplacingAndCuttingKeys)
{
    TestIntMap map(ev(), &heap, 3);
    map.PutKV(ev(), 5, 50);
    const mork_seed seed = map.mMap_Seed;
    mork_u4 key = 5, value = 51, oldKey = 0, oldValue = 0;
    mork_change* change = nullptr;
    // Replacing returns true and hands out the old key and value. The fill stays at 1, yet the
    // seed still rises by one.
    EXPECT_TRUE(map.Put(ev(), &key, &value, &oldKey, &oldValue, &change));
    EXPECT_EQ(oldKey, 5u);
    EXPECT_EQ(oldValue, 50u);
    EXPECT_NE(change, nullptr);
    EXPECT_EQ(map.mMap_Fill, 1u);
    EXPECT_EQ(map.mMap_Seed, seed + 1);

    const mork_seed before = map.mMap_Seed;
    mork_u4 absent = 6;
    // A cut that finds nothing must leave the seed alone as well as the fill.
    EXPECT_FALSE(map.Cut(ev(), &absent, nullptr, nullptr, nullptr));
    EXPECT_EQ(map.mMap_Fill, 1u);
    EXPECT_EQ(map.mMap_Seed, before);
    EXPECT_TRUE(map.Cut(ev(), &key, nullptr, &oldValue, nullptr));
    // 51, the value stored by the replacement, not the first 50.
    EXPECT_EQ(oldValue, 51u);
    EXPECT_EQ(map.mMap_Fill, 0u);
}

TEST_F(MorkMapTest, IteratorSurvivesCuttingEveryMemberAndNoticesForeignChanges)
{
    TestIntMap map(ev(), &heap, 3);
    // Keys 0, 3, 6 share a bucket of the 6-slot map; 1 and 4 another.
    for (mork_u4 k : {0u, 3u, 6u, 1u, 4u, 2u})
        map.PutKV(ev(), k, k + 100);
    morkMapIter iter(ev(), &map);
    int visited = 0;
    mork_u4 key = 0;
    for (mork_change* c = iter.First(ev(), &key, nullptr); c; c = iter.Next(ev(), &key, nullptr)) {
        ++visited;
        // Cutting through the iterator keeps it in step with the map, so Next can carry on from
        // the removed member.
        EXPECT_NE(iter.CutHere(ev(), nullptr, nullptr), nullptr);
    }
    EXPECT_EQ(visited, 6);
    EXPECT_EQ(map.mMap_Fill, 0u);
    EXPECT_TRUE(env.Good());

    map.PutKV(ev(), 1, 1);
    map.PutKV(ev(), 2, 2);
    // Set up again because the map has changed since the iterator was last used.
    iter.InitMapIter(ev(), &map);
    ASSERT_NE(iter.First(ev(), &key, nullptr), nullptr);
    // A third key fits without growth, so it is the insertion itself that the iterator notices.
    map.PutKV(ev(), 9, 9);
    // Null from Next can mean the end of the walk or a foreign change; the recorded error tells
    // them apart.
    EXPECT_EQ(iter.Next(ev(), &key, nullptr), nullptr);
    EXPECT_TRUE(LastErrorIs("map iter out of sync"));
}

TEST_F(MorkMapTest, RowMapFindsRowsByOidThroughAProbe)
{
    // The scope lands 16 bits up and the id at the bottom: 0x80 becomes 0x800000, and id 1 makes
    // it 0x800001.
    EXPECT_EQ(morkRowMap::HashOid(mdbOid{0x80, 1}), 0x00800001u);
    morkRowMap map(ev(), morkUsage_kMember, nullptr, &heap, 11);
    // The map holds pointers to these rows, not copies, so they must stay in place while they are
    // members.
    morkRow rows[3] = {};
    for (int i = 0; i < 3; ++i) {
        rows[i].mRow_Oid = mdbOid{0x80, static_cast<mork_id>(i + 1)};
        rows[i].mRow_Tag = morkRow_kTag;
        EXPECT_TRUE(map.PutRow(ev(), &rows[i]));
    }
    EXPECT_EQ(map.LookupOid(ev(), mdbOid{0x80, 2}), &rows[1]);
    // The same id under another scope is a different row.
    EXPECT_EQ(map.LookupOid(ev(), mdbOid{0x81, 2}), nullptr);
    EXPECT_EQ(map.DropRow(ev(), &rows[1]), &rows[1]);
    EXPECT_EQ(map.LookupOid(ev(), mdbOid{0x80, 2}), nullptr);
    // Closed here while the rows still exist: they are declared after the map and so are destroyed
    // before it.
    map.CloseNode(ev());
}

TEST_F(MorkMapTest, CoilGrowthKeepsItsBytes)
{
    morkCoil coil;
    coil.InitCoil(ev(), &heap);
    ASSERT_TRUE(coil.GrowCoil(ev(), 10));
    std::memcpy(coil.mBuf_Body, "0123456789", 10);
    // The bytes went straight into the body, so the fill has to be set by hand.
    coil.mBuf_Fill = 10;
    ASSERT_TRUE(coil.GrowCoil(ev(), 100));
    EXPECT_EQ(coil.mBlob_Size, 100u);
    EXPECT_EQ(std::memcmp(coil.mBuf_Body, "0123456789", 10), 0);
    void* body = coil.mBuf_Body;
    // A request below the present size succeeds and changes nothing; the block is neither shrunk
    // nor moved.
    EXPECT_TRUE(coil.GrowCoil(ev(), 50));
    EXPECT_EQ(coil.mBlob_Size, 100u);
    EXPECT_EQ(coil.mBuf_Body, body);
    coil.CloseCoil(ev());
    EXPECT_TRUE(heap.live.empty());
}

TEST_F(MorkMapTest, BehavesAsAnUnorderedMapUnderRandomOperations)
{
    // A fixed seed gives the same sequence on each run, so a failing step can be reproduced.
    std::mt19937 random(20261217);
    TestIntMap map(ev(), &heap, 3);
    std::unordered_map<mork_u4, mork_u4> reference;
    for (int step = 0; step < 20000; ++step) {
        // With 300 keys over 20000 steps each key recurs about 67 times, which makes replacements,
        // hits and misses all common.
        const mork_u4 key = random() % 300;
        switch (random() % 4) {
        case 0:
        case 1: {
            const mork_u4 value = static_cast<mork_u4>(random());
            // Compared before the reference is updated, since the expected result is whether the
            // key was there beforehand.
            EXPECT_EQ(map.PutKV(ev(), key, value), reference.count(key) != 0);
            reference[key] = value;
            break;
        }
        case 2:
            EXPECT_EQ(map.Cut(ev(), &key, nullptr, nullptr, nullptr), reference.erase(key) != 0);
            break;
        default: {
            mork_u4 value = 0;
            const bool found = map.Has(ev(), key, &value);
            ASSERT_EQ(found, reference.count(key) != 0);
            if (found)
                EXPECT_EQ(value, reference[key]);
        }
        }
        if (step % 1000 == 999) {
            // A walk that cuts about a third of what it meets sees every member once.
            const std::unordered_map<mork_u4, mork_u4> before = reference;
            std::unordered_map<mork_u4, mork_u4> seen;
            morkMapIter iter(ev(), &map);
            mork_u4 k = 0, v = 0;
            for (mork_change* c = iter.First(ev(), &k, &v); c; c = iter.Next(ev(), &k, &v)) {
                // emplace returns false for a key already seen, so a member visited twice fails
                // here.
                EXPECT_TRUE(seen.emplace(k, v).second);
                if (random() % 3 == 0) {
                    iter.CutHere(ev(), nullptr, nullptr);
                    // The live reference shrinks with the map, while the walk itself is judged
                    // against the copy taken before it.
                    reference.erase(k);
                }
            }
            EXPECT_EQ(seen, before);
            EXPECT_EQ(map.mMap_Fill, reference.size());
        }
    }
    EXPECT_EQ(map.mMap_Fill, reference.size());
    for (const auto& [k, v] : reference) {
        mork_u4 value = 0;
        EXPECT_TRUE(map.Has(ev(), k, &value));
        EXPECT_EQ(value, v);
    }
    EXPECT_TRUE(env.Good());
}

// The atom body map keeps its members in an open-addressed table: cuts in the middle of a probe
// run must leave every other member findable, through growth and refilling.
TEST_F(MorkMapTest, AtomBodyMapFindsEveryMemberThroughCutsAndGrowth)
{
    morkStore* store = NewStore();
    std::vector<std::string> texts;
    std::vector<morkBookAtom*> atoms;
    for (int i = 0; i < 600; ++i) {
        // The empty text is included as a value, and the other 599 texts are all distinct, so each
        // index gets its own atom.
        texts.push_back(i == 0 ? std::string() : "v" + std::to_string(i * 7919));
        mdbYarn yarn = YarnOf(texts.back());
        // With true, a value not yet known gets a new atom; the lookup at the end of the test
        // passes false and creates nothing.
        atoms.push_back(static_cast<morkBookAtom*>(store->ValueToAtom(ev(), &yarn, true)));
        ASSERT_NE(atoms.back(), nullptr) << i;
    }
    // Refers to a map inside the store, so it must not be used after the store is released.
    morkAtomBodyMap& bodies = store->ValueAtomSpace(ev())->mAtomSpace_AtomBodies;
    std::set<int> reference;
    for (int i = 0; i < 600; ++i)
        reference.insert(i);
    std::mt19937 random(20261217);
    for (int step = 0; step < 20000; ++step) {
        const int i = static_cast<int>(random() % 600);
        switch (random() % 3) {
        case 0:
            // erase returns 1 for a present index and 0 otherwise, so one expression updates the
            // reference and picks the expected result. The cut atom itself is kept, because a
            // later step may add the same pointer again.
            EXPECT_EQ(bodies.CutAtom(ev(), atoms[i]), reference.erase(i) ? atoms[i] : nullptr) << step;
            break;
        case 1:
            // Adding an atom that is already a member also returns true and must not count it
            // twice; AtomCount is compared with the set below.
            EXPECT_TRUE(bodies.AddAtom(ev(), atoms[i]));
            reference.insert(i);
            break;
        default:
            EXPECT_EQ(bodies.GetAtom(ev(), atoms[i]), reference.count(i) ? atoms[i] : nullptr) << step;
        }
    }
    EXPECT_EQ(bodies.AtomCount(), reference.size());
    for (int i = 0; i < 600; ++i) {
        mdbYarn yarn = YarnOf(texts[i]);
        // Looks up by text through the store instead of by atom. A value that was cut must give
        // null here.
        EXPECT_EQ(store->ValueToAtom(ev(), &yarn, false), reference.count(i) ? atoms[i] : nullptr) << i;
    }
    EXPECT_TRUE(env.Good());
    store->Release();
}

}  // namespace

TEST_F(MorkMapTest, WideKeysAndValuesFollowTheirMembersThroughGrowthAndCuts)
{
    WideKeyMap map(ev(), &heap);
    for (mork_u4 n = 0; n < 200; ++n) {
        const WideKeyMap::Key key = WideKeyMap::KeyFor(n);
        // Puts n in the upper 32 bits and 7 in the lower, so n = 2 gives 0x200000007; a value cut
        // to 4 bytes would lose n.
        const mork_u8 value = 0x100000000ull * n + 7;
        EXPECT_FALSE(map.Put(ev(), &key, &value, nullptr, nullptr, nullptr));
        // Cutting every third key right after its insertion mixes removals with growth. It removes
        // n = 0, 3, ... 198, which is 67 keys, and leaves 133.
        if (n % 3 == 0)
            EXPECT_TRUE(map.Cut(ev(), &key, nullptr, nullptr, nullptr));
    }
    EXPECT_EQ(map.mMap_Fill, 133u);
    for (mork_u4 n = 0; n < 200; ++n) {
        const WideKeyMap::Key key = WideKeyMap::KeyFor(n);
        WideKeyMap::Key stored{};
        mork_u8 value = 0;
        ASSERT_EQ(map.Get(ev(), &key, &stored, &value, nullptr), n % 3 != 0) << n;
        if (n % 3 != 0) {
            // Compares the key bytes held by the map, not just the lookup result, so a key
            // separated from its value would show.
            EXPECT_EQ(std::memcmp(&stored, &key, sizeof key), 0) << n;
            EXPECT_EQ(value, 0x100000000ull * n + 7) << n;
        }
    }
    EXPECT_TRUE(env.Good());
}
