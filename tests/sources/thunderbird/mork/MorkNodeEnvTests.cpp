/*
 * Exercises the lifetime counts of nodes and objects, the error and warning state of an
 * environment, and the text helpers for tokens, object ids and hex pairs. Most cases run on a
 * fixture that supplies an environment and a heap which tracks live blocks and counts frees. A
 * freed node can't be asked about itself, so the tests read the end of its life from the heap.
 * Errors stay in the environment until they are cleared, and they can decide the result of the
 * next call.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "sources/thunderbird/mork/MorkEnv.h"
#include "sources/thunderbird/mork/MorkStore.h"
#include "tests/sources/thunderbird/mork/MorkTestSupport.h"

using namespace MorkTest;

namespace {

class MorkNodeTest : public ::testing::Test, public EnvFixture {};

TEST_F(MorkNodeTest, UsesAndRefsRunFromOneToTwoThenCloseAndFree)
{
    morkNode* node = MorkNewNode<morkNode>(ev(), &heap);
    // Watching the node makes the heap note its access value as it is freed, the last moment at
    // which it can be read.
    heap.watchedNodes.insert(node);
    EXPECT_EQ(node->mNode_Uses, 1);
    EXPECT_EQ(node->mNode_Refs, 1);
    // A use carries a ref with it, so both counts go from 1 to 2 here.
    EXPECT_EQ(node->AddUse(ev()), 2);
    EXPECT_EQ(node->mNode_Refs, 2);
    EXPECT_EQ(node->CutUse(ev()), 1);
    EXPECT_TRUE(node->IsOpenNode());
    EXPECT_EQ(heap.frees, 0);
    // The last cut closes and frees the node. The pointer dangles from here on, so the remaining
    // checks look only at the heap.
    EXPECT_EQ(node->CutUse(ev()), 0);
    ASSERT_EQ(heap.accessAtFree.size(), 1u);
    EXPECT_EQ(heap.accessAtFree[0], morkAccess_kDead);
    EXPECT_TRUE(heap.live.empty());
    EXPECT_TRUE(env.Good());
}

TEST_F(MorkNodeTest, CountFaultsAreReportedAndRepaired)
{
    morkNode node(ev(), morkUsage_kStack, nullptr);

    // At 65535 refs neither count moves; a warning only.
    node.mNode_Refs = 0xFFFF;
    node.mNode_Uses = 3;
    // Uses have room at 3, but the matching ref has none, so the use is refused too.
    EXPECT_EQ(node.AddUse(ev()), 3);
    EXPECT_EQ(node.AddNodeRef(ev()), 0xFFFF);
    EXPECT_EQ(node.mNode_Refs, 0xFFFF);
    EXPECT_EQ(node.mNode_Uses, 3);
    EXPECT_EQ(hook.warnings.size(), 2u);
    EXPECT_TRUE(HasWarning("mNode_Refs overflow"));
    EXPECT_TRUE(env.Good());

    // A use cut at zero uses still cuts a ref.
    node.mNode_Uses = 0;
    node.mNode_Refs = 3;
    // The 2 returned is the refs left, 3 - 1, as there was no use to take away.
    EXPECT_EQ(node.CutUse(ev()), 2);
    EXPECT_TRUE(HasWarning("mNode_Uses underflow"));

    // Refs below uses are repaired with an error.
    node.mNode_Uses = 4;
    node.mNode_Refs = 2;
    // Refs of 2 are lifted to match the 4 uses, and the new use counts in both, so each ends at 5.
    EXPECT_EQ(node.AddUse(ev()), 5);
    EXPECT_EQ(node.mNode_Refs, 5);
    EXPECT_TRUE(LastErrorIs("mNode_Refs < mNode_Uses"));
    // The node was not closed and its counts are made up, so it is marked shut by hand before it
    // goes out of scope.
    node.mNode_Access = morkAccess_kShut;
}

TEST_F(MorkNodeTest, CloseFromInterfaceCutsTheLastUseOnlyWhenThereIsOne)
{
    morkNode* single = MorkNewNode<morkNode>(ev(), &heap);
    EXPECT_EQ(single->CloseFromInterface(ev()), 0u);
    EXPECT_TRUE(heap.live.empty());

    morkNode* twice = MorkNewNode<morkNode>(ev(), &heap);
    twice->AddUse(ev());
    // With two uses the close only shuts the node. Its block stays live until both uses are cut.
    EXPECT_EQ(twice->CloseFromInterface(ev()), 0u);
    EXPECT_EQ(twice->mNode_Access, morkAccess_kShut);
    EXPECT_EQ(twice->mNode_Uses, 2);
    EXPECT_EQ(heap.live.size(), 1u);
    twice->CutUse(ev());
    twice->CutUse(ev());
    EXPECT_TRUE(heap.live.empty());
}

// Its destructor takes and drops a reference to itself, as a close that hands the object to
// a helper would.
class SelfReferencingObject : public morkObject {
public:
    SelfReferencingObject(morkEnv* ev, mork_usage inUsage, nsIMdbHeap* ioHeap) : morkObject(ev, inUsage, ioHeap, 7) {}
    ~SelfReferencingObject() override
    {
        AddRef();
        // Release runs while a delete is already under way and must not begin another. The single
        // free counted in the test below shows that.
        Release();
    }
};

TEST_F(MorkNodeTest, ReleaseToZeroDeletesOnce)
{
    auto* object = MorkNewNode<SelfReferencingObject>(ev(), &heap);
    // A new object starts with no interface references: two calls make 2, so the releases give 1
    // and then 0.
    object->AddRef();
    object->AddRef();
    EXPECT_EQ(object->Release(), 1u);
    EXPECT_EQ(object->Release(), 0u);
    EXPECT_EQ(heap.frees, 1);
    EXPECT_TRUE(heap.live.empty());
}

TEST_F(MorkNodeTest, AutoClearDecidesWhetherOneErrorStopsLaterCalls)
{
    morkStore* store = NewStore();
    nsIMdbEnv* mev = env.AsMdbEnv();
    mdb_token token = 0;

    env.NewError("earlier failure");
    // Auto clear is off, so the earlier error makes the call fail before it touches the token, and
    // the error count stays at 1.
    EXPECT_EQ(store->NameToToken(mev, "subject", &token), morkResult_kFailure);
    EXPECT_EQ(token, 0u);
    mdb_count errors = 0;
    env.GetErrorCount(&errors, nullptr);
    EXPECT_EQ(errors, 1u);

    env.ClearErrors();
    EXPECT_EQ(store->NameToToken(mev, "subject", &token), 0u);
    EXPECT_GE(token, 0x80u);

    env.SetAutoClear(true);
    env.NewError("earlier failure");
    // With auto clear on, the call drops the earlier error and then does its work, which is why
    // the count reads 0 afterwards.
    EXPECT_EQ(store->NameToToken(mev, "sender", &token), 0u);
    EXPECT_GE(token, 0x80u);
    env.GetErrorCount(&errors, nullptr);
    EXPECT_EQ(errors, 0u);
    store->Release();
}

TEST_F(MorkNodeTest, ClearingErrorsAndWarningsSeparately)
{
    env.NewError("e");
    env.NewWarning("w");
    // Neither count can be 9 here, so an output left unwritten would show.
    mdb_count errors = 9, warnings = 9;
    env.ClearErrors();
    env.GetErrorCount(&errors, nullptr);
    env.GetWarningCount(&warnings, nullptr);
    EXPECT_EQ(errors, 0u);
    EXPECT_EQ(warnings, 1u);
    EXPECT_EQ(env.mEnv_ErrorCode, 0u);

    env.NewError("e");
    env.ClearWarnings();
    env.GetErrorCount(&errors, nullptr);
    env.GetWarningCount(&warnings, nullptr);
    EXPECT_EQ(errors, 1u);
    EXPECT_EQ(warnings, 0u);
    // The error code follows the errors alone: clearing the warnings leaves it set.
    EXPECT_EQ(env.mEnv_ErrorCode, morkResult_kFailure);

    mdb_bool flag = 0;
    EXPECT_EQ(env.GetAutoClear(nullptr), morkResult_kInvalidArg);
    EXPECT_EQ(env.GetAutoClear(&flag), 0u);
    EXPECT_EQ(flag, 0);
}

TEST(MorkTextHelpers, TokensOidsAndHexPairs)
{
    struct TokenCase {
        mork_token token;
        const char* text;
    };
    // Tokens are written in upper case hex without leading zeros, and the returned length leaves
    // out the terminator.
    for (const TokenCase& c : {TokenCase{0, "0"}, TokenCase{0x1A2B, "1A2B"}, TokenCase{0xFFFFFFFF, "FFFFFFFF"},
                               TokenCase{0x80, "80"}}) {
        char text[16];
        EXPECT_EQ(morkEnv::TokenToHex(c.token, text), std::strlen(c.text));
        EXPECT_STREQ(text, c.text);
    }

    struct OidCase {
        mdbOid oid;
        const char* text;
    };
    // The text puts the id first, although the struct holds the scope first: {0x63, 0x80} reads
    // 80:c. A digit as scope would look like part of a hex number, so 0x31 is written ^31, as is
    // 0x80 as ^80.
    for (const OidCase& c : {OidCase{{0x63, 0x80}, "80:c"}, OidCase{{0x3A, 0x80}, "80::"},
                             OidCase{{0x31, 0x80}, "80:^31"}, OidCase{{0x63, 0x1A}, "1A:c"},
                             OidCase{{0x80, 1}, "1:^80"}}) {
        char text[32];
        EXPECT_EQ(morkEnv::OidToHex(c.oid, text), std::strlen(c.text)) << c.text;
        EXPECT_STREQ(text, c.text);
    }

    struct PairCase {
        char high, low;
        mork_u1 byte;
    };
    for (const PairCase& c : {PairCase{'2', '9', 0x29}, PairCase{'5', 'c', 0x5C}, PairCase{'x', '1', 0x11},
                              PairCase{'F', 'f', 0xFF}, PairCase{'!', '~', 0x00}})
        EXPECT_EQ(morkEnv::HexPairToByte(c.high, c.low), c.byte) << c.high << c.low;
}

TEST_F(MorkNodeTest, InterfaceQueriesAnswerTheObjectsOwnCount)
{
    void* found = nullptr;
    EXPECT_EQ(env.QueryInterface(kIMdbEnvIID, &found), 0u);
    EXPECT_EQ(found, static_cast<void*>(env.AsMdbEnv()));
    EXPECT_EQ(env.QueryInterface(kIMdbStoreIID, &found), morkResult_kNoInterface);
    EXPECT_EQ(found, nullptr);
    // The query that succeeded added one reference and the one that failed added none.
    EXPECT_EQ(env.mObject_InterfaceRefs, 1u);
    // Setting the count directly avoids a Release to zero on an object that belongs to the
    // fixture.
    env.mObject_InterfaceRefs = 0;
    // A foreign or missing environment leaves the outputs empty.
    EXPECT_EQ(morkEnv::FromMdbEnv(nullptr), nullptr);
    mdb_bool frozen = 1;
    EXPECT_EQ(factory.IsFrozen(nullptr, &frozen), 0u);
    EXPECT_EQ(frozen, 0);
}

}  // namespace
