// The words a profile card shows for a profile's state: status, backup result, schedule, source
// description, clean-up rule. Profile and source names are the user's own text and go into rich
// text, so they are escaped first.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace DraveneMIMEEngineCommon {
struct ScheduleSpec;
}

namespace VMRAppCommon {

// "<b>" + the escaped text + "</b>" when bold, else the escaped text: it is shown as rich text.
std::string MakeBoldText(const std::string& text, bool bold);
std::string ProfileStatusText(int status);

struct BackupStatusLine {
    std::string desc;
    std::string icon;
};
// archived: profile flags bit 1; lockedArchive only counts for an opened archive (type 2);
// lastStatus is the status level of the last run (ProfileSyncStatus::GetLevel), lastDescription its text.
BackupStatusLine DescribeBackupStatus(bool archived, int status, int profileType, bool lockedArchive,
                                      unsigned lastStatus, const std::string& lastDescription);

// No schedule: "Automatic" and "This is a one time import.".
std::string ScheduleWord(const DraveneMIMEEngineCommon::ScheduleSpec* schedule);
std::string ScheduleSentence(const DraveneMIMEEngineCommon::ScheduleSpec* schedule);

// The prefix by profile type, the phrase by source type, then the source text in bold.
// `profileFlags` tells how the source was chosen where its type does not (an Apple Mail mailbox archive).
std::string ProfileSourceDescription(int profileType, int sourceType, const std::string& sourceInfo,
                                     uint64_t profileFlags = 0);

// The clean-up rule of a backup profile's source; empty unless exactly one pair "before".
std::string SourceCleanupText(const std::vector<std::pair<std::string, std::string>>& filters);

// A whole decimal int ("-", "+", digits), nothing else, within the 32-bit range.
std::optional<int32_t> ParseWholeInt32(const std::string& text);

}  // namespace VMRAppCommon
