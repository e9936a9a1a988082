/*
 * Exercises how a profile opens and closes its stores: which ones a mode selects, which result
 * wins when several fail, what is reported, and when the source outlives the last close. The
 * scripted stores are shared between test and profile, so a test sets their open results first and
 * reads their open state afterwards. Most calls need Initialize to have run, and Terminate ends
 * the profile's use of its stores. The later tests turn to the keys kept by the application's
 * security manager, which is installed globally and taken out again, and to the profile's status,
 * lock and preference answers.
 */
#include <gtest/gtest.h>

#include "assets/PropertyData.h"
#include "core/types/ErrorIds.h"
#include "profiles/engine/IAppSecurityManager.h"
#include "streams/log/DraveneLogger.h"
#include "streams/security/RSAEncryption.h"
#include "tests/profiles/engine/ProfileEngineTestSupport.h"
#include "tests/support/LogCapture.h"

using namespace ProfileEngineTest;

namespace ProfileStoreOpeningCases {

// Source "a-source", view cache "b-cache", backup "c-backup", in UID order.
struct ThreeStores {
    std::shared_ptr<ScriptedStore> source = std::make_shared<ScriptedStore>(u"source");
    std::shared_ptr<ScriptedStore> cache = std::make_shared<ScriptedStore>(u"cache");
    std::shared_ptr<ScriptedStore> backup = std::make_shared<ScriptedStore>(u"backup");
    // The rows are built anew on each call but point to the same three stores, so what the profile
    // does to them shows in this struct.
    std::vector<StoreRowSpec> Rows()
    {
        return {{"a-source", StoreRoleSource, source}, {"b-cache", StoreRoleViewCache, cache},
                {"c-backup", StoreRoleBackup, backup}};
    }
};

// Gives one character per store in UID order, with a dash for a closed one: a shut source beside
// an open cache and backup reads "-VB".
std::string OpenPattern(ThreeStores& s)
{
    return std::string(s.source->GetOpenState() ? "S" : "-") + (s.cache->GetOpenState() ? "V" : "-") +
           (s.backup->GetOpenState() ? "B" : "-");
}

}  // namespace ProfileStoreOpeningCases

using ProfileStoreOpeningCases::OpenPattern;
using ProfileStoreOpeningCases::ThreeStores;

// Each higher mode adds one store: 0 opens none, 1 the cache, 2 the backup as well, 3 the source
// too. With last status 1, mode 3 falls back to the pattern of mode 2, while mode 1 is unchanged
// because it does not ask for the source.
TEST(ProfileStoreOpeningTest, ModesAndLastStatusChooseWhichStoresOpen)
{
    struct Case {
        int mode;
        int lastStatus;
        const char* opened;
    };
    const Case cases[] = {
        {0, 2, "---"}, {1, 2, "-V-"}, {2, 2, "-VB"}, {3, 2, "SVB"},
        // A re-index that never finished keeps the source closed in every mode.
        {3, 1, "-VB"}, {1, 1, "-V-"},
    };
    for (const auto& c : cases) {
        // Directory, stores and profile are new for each case, so no open state or count carries
        // over from the one before.
        VelmoorTest::TempDir dir;
        ThreeStores s;
        auto profile = MakeProfile(dir, ProfileKindBackup, s.Rows());
        ASSERT_EQ(profile->Initialize(), 0);
        // Must be in place before OpenStores, whose choice of stores depends on it.
        profile->SetLastStatusValue(c.lastStatus);
        SCOPED_TRACE("mode " + std::to_string(c.mode) + " last status " + std::to_string(c.lastStatus));
        EXPECT_EQ(profile->OpenStores(nullptr, nullptr, c.mode, false), 0);
        EXPECT_EQ(OpenPattern(s), c.opened);
        // Every call counts, mode 0 included; the matching close brings the count back to 0.
        EXPECT_EQ(profile->OpenCount(), 1);
        EXPECT_EQ(profile->CloseStores(), 0);
        EXPECT_EQ(profile->OpenCount(), 0);
        profile->Terminate();
    }
}

TEST(ProfileStoreOpeningTest, FailuresAreReportedAndTheStrongestResultWins)
{
    struct Case {
        int source, cache, backup;
        int result;
        const char* opened;  // after the call
    };
    // In the first row the source was opened before the cache answered 4, and it stays open. In
    // the last row 3 leaves the backup closed without counting as a failure: the call still
    // returns 0.
    const Case cases[] = {
        // 4 (and 1) stop the loop: stores later in UID order stay closed.
        {0, 4, 0, 4, "S--"},
        {1, 0, 0, 1, "---"},
        // 5 beats 2 in either order; a failed store does not stop the others.
        {5, 2, 0, 5, "--B"},
        {2, 5, 0, 5, "--B"},
        {2, 0, 0, 2, "-VB"},
        {0, 0, 3, 0, "SV-"},
    };
    for (const auto& c : cases) {
        VelmoorTest::TempDir dir;
        ThreeStores s;
        s.source->openResult = c.source;
        s.cache->openResult = c.cache;
        s.backup->openResult = c.backup;
        auto profile = MakeProfile(dir, ProfileKindBackup, s.Rows());
        ASSERT_EQ(profile->Initialize(), 0);
        SCOPED_TRACE(std::to_string(c.source) + "/" + std::to_string(c.cache) + "/" + std::to_string(c.backup));
        // This mode asks for all three stores, so a dash in the pattern comes from a scripted
        // result or an early stop, not from the mode.
        EXPECT_EQ(profile->OpenStores(nullptr, nullptr, ProfileOpenForBackup, false), c.result);
        EXPECT_EQ(OpenPattern(s), c.opened);
        profile->Terminate();
    }
}

TEST(ProfileStoreOpeningTest, AFailedStoreNamesItsLocationsAndIsWithdrawnWhenItOpens)
{
    VelmoorTest::TempDir dir;
    auto backup = std::make_shared<ScriptedStore>(u"backup", 2);
    auto profile = MakeProfile(dir, ProfileKindBackup, {{"c-backup", StoreRoleBackup, backup, 2}});
    ASSERT_EQ(profile->Initialize(), 0);
    EXPECT_EQ(profile->OpenStores(nullptr, nullptr, ProfileOpenForBackup, false), 2);
    // The same set is passed again after the retry and then expected to be empty, so
    // GetReportedErrors has to replace the content, not add to it.
    std::set<std::string> errors;
    profile->GetReportedErrors(errors);
    EXPECT_EQ(errors, std::set<std::string>{DraveneCommon::StoreOpenErrorId("c-backup")});

    // The message went to the profile log.
    const std::string log = VelmoorTest::ReadFile(dir / "profile" / "orvane.profile.log");
    // The path between the two searched pieces lies in the temporary directory and changes from
    // run to run, so the message is matched in parts. Only the first location is spelled out; the
    // rest are folded into "+ Others...".
    EXPECT_NE(log.find("[Error] Failed to open following store: backup [Path: "), std::string::npos) << log;
    EXPECT_NE(log.find("backup-a + Others...]"), std::string::npos) << log;

    profile->CloseStores();
    backup->openResult = 0;
    // The successful open alone withdraws the error; the test has not called ClearError yet.
    EXPECT_EQ(profile->OpenStores(nullptr, nullptr, ProfileOpenForBackup, false), 0);
    profile->GetReportedErrors(errors);
    EXPECT_TRUE(errors.empty());
    // Clearing again: nothing was reported any more.
    EXPECT_EQ(profile->ClearError(DraveneCommon::StoreOpenErrorId("c-backup")), 4);
    profile->Terminate();
}

// An interval of 7200 seconds keeps the source open and one of 10800 does not. The daily case with
// 3600 seconds shows that a small number of seconds is not enough by itself: the kind of schedule
// counts too.
TEST(ProfileStoreOpeningTest, TheSourceStaysOpenOnlyUnderFrequentSchedules)
{
    struct Case {
        uint8_t kind;
        int32_t seconds;
        bool sourceStaysOpen;
    };
    const Case cases[] = {
        {ScheduleAutomatic, 0, true},
        {ScheduleInterval, 7200, true},
        {ScheduleInterval, 10800, false},
        {ScheduleDaily, 3600, false},
        {ScheduleManual, 0, false},
    };
    for (const auto& c : cases) {
        VelmoorTest::TempDir dir;
        ThreeStores s;
        auto profile = MakeProfile(dir, ProfileKindBackup, s.Rows());
        ASSERT_EQ(profile->Initialize(), 0);
        ScheduleSpec spec;
        spec.kind = c.kind;
        spec.seconds = c.seconds;
        profile->SetSchedules({spec});
        SCOPED_TRACE(std::to_string(c.kind) + "/" + std::to_string(c.seconds));
        ASSERT_EQ(profile->OpenStores(nullptr, nullptr, ProfileOpenForBackup, false), 0);
        // The second open raises the count to 2, so the first close below must leave every store
        // open.
        ASSERT_EQ(profile->OpenStores(nullptr, nullptr, ProfileOpenForBackup, false), 0);
        profile->CloseStores();
        EXPECT_EQ(OpenPattern(s), "SVB");  // still one open use
        profile->CloseStores();
        // The last close shuts the cache and the backup under every schedule; only the source
        // depends on it.
        EXPECT_EQ(OpenPattern(s), c.sourceStaysOpen ? "S--" : "---");
        // A close without an open changes nothing.
        profile->CloseStores();
        EXPECT_EQ(profile->OpenCount(), 0);
        profile->Terminate();
        // Terminate also closes a source that the schedule had kept open, although the open count
        // is already 0.
        EXPECT_EQ(OpenPattern(s), "---");
    }
}

TEST(ProfileStoreOpeningTest, StoreKeysRoundTripThroughTheSecurityManager)
{
    auto security = std::make_shared<MemorySecurity>();
    SetAppSecurityManager(security);
    std::string publicPEM, privatePEM;
    ASSERT_TRUE(RSAEncryption::GenerateRSAKeyPair(publicPEM, privatePEM));
    // 32 bytes is the length a store key must have; the loop below shows 31 being refused.
    auto key = std::make_shared<std::vector<uint8_t>>(32, 0x5A);
    {
        VelmoorTest::TempDir dir;
        auto profile = MakeProfile(dir, ProfileKindBackup, {});
        ASSERT_EQ(profile->Initialize(), 0);
        auto row = std::make_shared<StoreInfo>();
        row->storeUID = "store-1";
        row->storeKey = key;
        row->storePublicKey = RSAEncryption::ReadPEMPublicKey(publicPEM);
        profile->WriteStoreKey(row);
        ASSERT_EQ(security->values.count(StoreKeySecureValueName("store-1")), 1u);

        // A key the security manager cannot keep is said in the log, not dropped in silence.
        security->locked = true;
        // The copy keeps the same key and public key and differs only in its UID, so the lock is
        // the only reason left for the write to fail.
        auto other = std::make_shared<StoreInfo>(*row);
        other->storeUID = "store-2";
        {
            VelmoorTest::LogCapture log(500);
            profile->WriteStoreKey(other);
            EXPECT_NE(log.Text().find("WriteStoreKey - The key of store store-2 could not be kept"), std::string::npos)
                << log.Text();
        }
        security->locked = false;

        // Only the UID is filled in, so both keys checked below must come from the security
        // manager.
        auto read = std::make_shared<StoreInfo>();
        read->storeUID = "store-1";
        profile->ReadStoreKey(read);
        ASSERT_TRUE(read->storeKey);
        EXPECT_EQ(*read->storeKey, *key);
        ASSERT_TRUE(read->storePublicKey);
        // Compared as PEM text, because the key read back is a separate object from the one
        // written.
        EXPECT_EQ(RSAEncryption::WritePEMPublicKey(read->storePublicKey), publicPEM);
        profile->Terminate();
    }

    // An encrypted store opens with the key read at start-up, and answers 5 with a 31-byte one.
    for (size_t length : {size_t(32), size_t(31)}) {
        // The record is built by hand, with the key bytes as property 1, so that a key of the
        // wrong length can be stored. It must be there before Initialize, which reads the keys.
        DVPropertyData record;
        record.SetProperty(1, std::vector<uint8_t>(length, 0x11));
        security->values[StoreKeySecureValueName("c-backup")] = *record.Data();
        VelmoorTest::TempDir dir;
        auto backup = std::make_shared<ScriptedStore>(u"backup");
        backup->needsKey = true;
        auto profile = MakeProfile(dir, ProfileKindBackup, {{"c-backup", StoreRoleBackup, backup}});
        // Starts before Initialize so that messages about reading the key are caught as well.
        VelmoorTest::LogCapture log(500);
        ASSERT_EQ(profile->Initialize(), 0);
        SCOPED_TRACE(length);
        const int result = profile->OpenStores(nullptr, nullptr, ProfileOpenForBackup, false);
        if (length == 32) {
            EXPECT_EQ(result, 0);
            EXPECT_EQ(log.Text().find("ReadStoreKey"), std::string::npos);
        } else {
            EXPECT_EQ(result, 5);
            // A key of the wrong length is dropped, not handed to the store shortened or padded.
            EXPECT_FALSE(backup->lastKey);
            EXPECT_NE(log.Text().find("has 31 bytes instead of 32"), std::string::npos) << log.Text();
            const std::string profileLog = VelmoorTest::ReadFile(dir / "profile" / "orvane.profile.log");
            EXPECT_NE(profileLog.find("[Error] Store is encrypted. No security key for following store: backup"),
                      std::string::npos);
        }
        profile->Terminate();
    }
    // Takes the manager out again so that later tests do not run with it.
    SetAppSecurityManager(nullptr);
}

TEST(ProfileStoreOpeningTest, LifecycleAnswersAndLocks)
{
    VelmoorTest::TempDir dir;
    ThreeStores s;
    auto profile = MakeProfile(dir, ProfileKindBackup, s.Rows());
    // Constructed: terminated until initialised.
    EXPECT_EQ(profile->GetStatus(), ProfileTerminated);
    EXPECT_TRUE(profile->GetStores(StoreRoleAll).empty());
    // StoreRoleAll doubles as the answer for a UID the profile does not know, here because no rows
    // are loaded yet.
    EXPECT_EQ(profile->GetStoreRole("a-source"), StoreRoleAll);
    EXPECT_EQ(profile->OpenStores(nullptr, nullptr, 3, false), 2);

    ASSERT_EQ(profile->Initialize(), 0);
    EXPECT_EQ(profile->GetStatus(), ProfileLoaded);
    EXPECT_EQ(profile->PreferenceTable(), "AppPreferences.profile-1");
    EXPECT_EQ(profile->GetStores(StoreRoleAll).size(), 3u);
    EXPECT_EQ(profile->GetStoreRole("b-cache"), StoreRoleViewCache);
    EXPECT_EQ(profile->GetStoreUID(s.backup), "c-backup");
    EXPECT_EQ(profile->TryReserveStatus(), 0);
    EXPECT_EQ(profile->GetStatus(), ProfileReady);

    EXPECT_TRUE(profile->LockOperations(true));  // the flag it raised, withdrawn once it holds the lock
    EXPECT_FALSE(profile->IsCancelRequested());
    EXPECT_FALSE(profile->IsStopRequested());
    profile->UnlockOperations();
    // False does not mean that the lock was missed: it says no flag had to be raised, and the lock
    // must still be released.
    EXPECT_FALSE(profile->LockOperations(false));
    profile->UnlockOperations();

    // The source filter round-trips through the profile's preference table.
    KeyValueList filter = {{"from", "a@example.org"}, {"size", "10"}};
    EXPECT_EQ(profile->SetSourceFilter(filter), 0);
    KeyValueList read;
    EXPECT_EQ(profile->GetSourceFilter(read), 0);
    EXPECT_EQ(read, filter);

    // The answer tells whether a stop had been requested before this call, hence false first and
    // true on the repeat.
    EXPECT_FALSE(profile->RequestStop());
    EXPECT_TRUE(profile->RequestStop());
    EXPECT_EQ(profile->Terminate(), 0);
    EXPECT_EQ(profile->GetStatus(), ProfileTerminated);
    EXPECT_EQ(profile->Terminate(), 0);
    // The same read returned 0 before Terminate; afterwards the preference table is out of reach
    // and the answer is 2.
    EXPECT_EQ(profile->GetSourceFilter(read), 2);
    EXPECT_TRUE(profile->IsUpgradeRequired());  // no schema version in the test database
}

// The agent UID goes between the fixed prefix and the profile UID. It is set before Initialize, so
// the name is already complete when the profile loads.
TEST(ProfileStoreOpeningTest, PreferenceTableCarriesTheAgentWhenThereIsOne)
{
    VelmoorTest::TempDir dir;
    auto profile = MakeProfile(dir, ProfileKindBackup, {});
    profile->SetAgentUID("agent-7");
    ASSERT_EQ(profile->Initialize(), 0);
    EXPECT_EQ(profile->PreferenceTable(), "AppPreferences.agent-7.profile-1");
    profile->Terminate();
}
