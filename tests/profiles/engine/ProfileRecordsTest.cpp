#include <gtest/gtest.h>

#include <set>
#include <string>

#include "profiles/engine/AssetCountDay.h"
#include "profiles/engine/ProfileNotifications.h"
#include "profiles/engine/ProfileSyncStatus.h"
#include "profiles/engine/SenderStatusUpdateNotification.h"

using namespace VMRAppCommon;

namespace ProfileRecordsTestCases {

bool StartsWith(const std::string& text, const std::string& prefix)
{
    return text.compare(0, prefix.size(), prefix) == 0;
}

}  // namespace ProfileRecordsTestCases

using ProfileRecordsTestCases::StartsWith;

TEST(ProfileRecordsTest, SyncStatusAndDayCountTextsReadBackWithTheGivenKind)
{
    ProfileSyncStatus outcome;
    outcome.status = SyncFailed;
    outcome.time = 305419896;
    outcome.kind = 0;
    EXPECT_EQ(outcome.ToText(), "0212345678");

    ProfileSyncStatus read;
    ASSERT_TRUE(read.FromText("0212345678", 1));
    EXPECT_EQ(read.status, SyncFailed);
    EXPECT_EQ(read.time, 305419896u);
    EXPECT_EQ(read.kind, 1);

    AssetCountDay day;
    day.count = 3;
    day.day = 305419896;
    EXPECT_EQ(day.ToText(), "0000000312345678");
}

TEST(ProfileRecordsTest, DescriptionsOfEveryStatusAndKind)
{
    struct Case {
        uint16_t status;
        int kind;
        uint64_t time;
        std::string prefix;  // the whole text when the time is 0 or the kind is 2
        bool whole;
    };
    const Case cases[] = {
        // No run yet: the same text for every status of backup and import profiles.
        {0, 0, 0, "Backup has not started yet.", true},
        {3, 1, 0, "Backup has not started yet.", true},
        {4, 0, 0, "Backup has not started yet.", true},
        // Archive profiles are ready for viewing whatever their history.
        {0, 2, 0, "Archive ready for viewing.", true},
        {2, 2, 1700000000, "Archive ready for viewing.", true},
        {0, 0, 1700000000, "Last backup successfully completed on ", false},
        {0, 1, 1700000000, "Data was successfully imported on ", false},
        {1, 0, 1700000000, "Backup process canceled. Partially completed on ", false},
        {1, 1, 1700000000, "Import process canceled. Partially completed on ", false},
        {2, 0, 1700000000, "Backup process failed on ", false},
        {2, 1, 1700000000, "Import failed on ", false},
        {3, 0, 1700000000, "Velmoor detected uncached items in source E-Mail Client.", true},
        {3, 1, 1700000000, "Velmoor detected uncached items in data source.", true},
        {4, 0, 1700000000, "Backup operation interrupted. It will resume automatically.", true},
        {4, 1, 1700000000, "Backup operation interrupted. It will resume automatically.", true},
        // An unknown status keeps the text of a profile that never ran.
        {9, 0, 1700000000, "Backup has not started yet.", true},
    };
    for (const auto& c : cases) {
        ProfileSyncStatus outcome;
        outcome.status = c.status;
        outcome.kind = c.kind;
        outcome.time = c.time;
        const std::string text = outcome.GetDescription();
        SCOPED_TRACE("status " + std::to_string(c.status) + " kind " + std::to_string(c.kind));
        if (c.whole) {
            EXPECT_EQ(text, c.prefix);
        } else {
            EXPECT_TRUE(StartsWith(text, c.prefix)) << text;
            // A date follows, and the sentence ends with its full stop.
            EXPECT_GT(text.size(), c.prefix.size() + 6);
            EXPECT_EQ(text.back(), '.');
        }
    }
}

TEST(ProfileRecordsTest, NotificationTypeIdsAreStableAndDistinct)
{
    const std::vector<int32_t> first = {
        VMRProfileErrorReportedNotification::TypeId(),
        VMRProfilePurgeEndNotification::TypeId(),
        VMRProfileStatsUpdatedNotification::TypeId(),
        VMRProfileSyncEndNotification::TypeId(),
        VMRProfileLocationStatusUpdateNotification::TypeId(),
        VMRProfileNewFolderDetectedNotification::TypeId(),
        VMRProfileSourceFolderHierarchySnapshotNotification::TypeId(),
        VMRProfileWillDeleteNotification::TypeId(),
        NewVMRProfileNotification::TypeId(),
        DraveneMIMEEngineCommon::SenderStatusUpdateNotification::TypeId(),
    };
    const std::vector<int32_t> again = {
        VMRProfileErrorReportedNotification::TypeId(),
        VMRProfilePurgeEndNotification::TypeId(),
        VMRProfileStatsUpdatedNotification::TypeId(),
        VMRProfileSyncEndNotification::TypeId(),
        VMRProfileLocationStatusUpdateNotification::TypeId(),
        VMRProfileNewFolderDetectedNotification::TypeId(),
        VMRProfileSourceFolderHierarchySnapshotNotification::TypeId(),
        VMRProfileWillDeleteNotification::TypeId(),
        NewVMRProfileNotification::TypeId(),
        DraveneMIMEEngineCommon::SenderStatusUpdateNotification::TypeId(),
    };
    EXPECT_EQ(first, again);
    EXPECT_EQ(std::set<int32_t>(first.begin(), first.end()).size(), first.size());
    for (int32_t id : first)
        EXPECT_GT(id, 0);
}
