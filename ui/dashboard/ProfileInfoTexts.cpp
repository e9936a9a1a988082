/*
 * Maps numeric profile states, source types and schedules to fixed English phrases and icon paths,
 * and keeps no state of its own. Text that goes between bold tags passes through MakeBoldText,
 * which escapes it so that it cannot act as markup. Unknown numbers fall to a default phrase
 * instead of failing, so callers may pass -1 for a missing profile. The clean-up text relies on
 * ParseWholeInt32 to tell a count of days from other text.
 */
#include "ui/dashboard/ProfileInfoTexts.h"

#include <QString>

#include <cstdint>
#include <limits>

#include "core/timer/ScheduleSpec.h"
#include "core/text/StringConversions.h"
#include "profiles/engine/IVMRProfile.h"
#include "ui/framework/IconPaths.h"

namespace VMRAppCommon {

namespace {

constexpr char kRecurringIcon[] = "qrc:/Common/Resources/recurring_64.png";
constexpr char kClockGreenIcon[] = "qrc:/Common/Resources/clock_green_64.png";
constexpr char kStatusErrorIcon[] = "qrc:/Common/Resources/error_64.png";
constexpr char kStatusSuccessIcon[] = "qrc:/Common/Resources/success_64.png";
constexpr char kCleanupPrefix[] = "Items will be deleted from source if older than ";

std::string HtmlEscaped(const std::string& text)
{
    // The length is passed along, so the conversion does not stop at an embedded null character.
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).toHtmlEscaped().toStdString();
}

// The phrase is fixed text that goes into rich text without escaping, so nothing taken from the
// user may be added here.
const char* SourcePhrase(int sourceType)
{
    switch (sourceType) {
    case 0:
    case 38:
    case 39:
        return "Apple Mail Database located at following path:";
    case 1:
        return "Apple Mail Mailbox  located at following path:";
    case 2:
        return "Microsoft Entourage Archive File located at following path:";
    case 3:
        return "Mozilla Thunderbird Database located at following path:";
    case 4:
        return "Postbox Database located at following path:";
    case 6:
        return "MBOX Files located at following path:";
    case 7:
        return "EML Files located at following path:";
    case 8:
        return "Outlook:mac OLM Archive located at following path:";
    case 9:
        return "Outlook:mac 2011 Database located at following path:";
    case 10:
        return "Outlook PST File located at following path:";
    case 16:
        return "Microsoft Outlook";
    case 18:
    case 21:
        return "Orvane Backup Archive Files located at following path:";
    case 19:
        return "IMAP Account configured as follows:";
    case 20:
        return "POP Account configured as follows:";
    case 37:
        return "Outlook:mac 2015 Profile located at following path:";
    case 40:
        return "Outlook OST File located at following path:";
    // Numbers without a case, such as 5 or the -1 for no source, get this neutral wording.
    default:
        return "Data Source as follows:";
    }
}

}  // namespace

std::string MakeBoldText(const std::string& text, bool bold)
{
    const std::string escaped = HtmlEscaped(text);
    return bold ? "<b>" + escaped + "</b>" : escaped;
}

std::string ProfileStatusText(int status)
{
    switch (status) {
    case 0:
        return "Initializing...";
    case 1:
        return "Re-indexing...";
    case 2:
        return "Ready";
    case 5:
        return "Inactive";
    case 6:
        return "Upgrading profile data. Please wait !";
    case 7:
        return "Backup In Progress...";
    default:
        return "Unknown";
    }
}

BackupStatusLine DescribeBackupStatus(bool archived, int status, int profileType, bool lockedArchive,
                                      unsigned lastStatus, const std::string& lastDescription)
{
    // The order of the tests is the priority: an archived profile whose status is 7 reads as
    // archived, not as in progress. Moving a test changes which message wins.
    if (archived)
        return {"This profile is archived.", kRecurringIcon};
    if (status == 7)
        return {"Backup in progress.", kClockGreenIcon};
    if (status == 1)
        return {"Re-indexing profile data. Please wait !", kClockGreenIcon};
    if (status == 6)
        return {"Upgrading profile data. Please wait !", kStatusErrorIcon};
    // A type 2 profile stops here, so its text depends on the lock and the result of a last run is
    // never shown for it.
    if (profileType == 2)
        return {lockedArchive ? "Archive is encrypted. Unlock to view it's data." : "Archive ready for viewing.",
                kStatusSuccessIcon};
    // Reached by profiles that are neither archived, busy nor of type 2: the last run's own
    // description is passed on unchanged, with the icon for its level.
    return {lastDescription, GetStatusLevelIconPath(lastStatus)};
}

std::string ScheduleWord(const DraveneMIMEEngineCommon::ScheduleSpec* schedule)
{
    if (!schedule)
        return "Automatic";
    switch (schedule->kind) {
    case 0:
        return "Automatic";
    case 1:
        return "Manual";
    case 2:
        return "Interval";
    case 3:
        return "Daily";
    case 4:
        return "Weekly";
    // Any kind outside 0 to 4 reads "Once", unlike a null schedule, which reads "Automatic".
    default:
        return "Once";
    }
}

std::string ScheduleSentence(const DraveneMIMEEngineCommon::ScheduleSpec* schedule)
{
    if (!schedule)
        return "This is a one time import.";
    return "Backup is scheduled to occur " +
           DraveneStringUtilities::UTF16ToUTF8(DraveneMIMEEngineCommon::DescribeSchedule(*schedule));
}

std::string ProfileSourceDescription(int profileType, int sourceType, const std::string& sourceInfo,
                                     uint64_t profileFlags)
{
    const char* prefix = profileType == 0 ? "Backup in sync with " : "Data was imported from ";
    // Chosen as a mailbox archive, an Apple Mail folder is named so whichever layout it was found in.
    const bool appleMail = sourceType == 0 || sourceType == 38 || sourceType == 39;
    // With the flag set, type 38 becomes 1 and so gets the "Apple Mail Mailbox" phrase in place of
    // the "Apple Mail Database" one. Other source types ignore the flag, and the prefix depends on
    // the profile type alone.
    if (appleMail && (profileFlags & ProfileSourceMailboxArchive) != 0)
        sourceType = 1;
    return std::string(prefix) + SourcePhrase(sourceType) + "<br>" + MakeBoldText(sourceInfo, true);
}

std::optional<int32_t> ParseWholeInt32(const std::string& text)
{
    size_t at = 0;
    bool negative = false;
    if (at < text.size() && (text[at] == '-' || text[at] == '+')) {
        negative = text[at] == '-';
        ++at;
    }
    // Catches empty text as well as a lone sign, which would otherwise be read as zero.
    if (at == text.size())
        return std::nullopt;
    int64_t value = 0;
    for (; at < text.size(); ++at) {
        if (text[at] < '0' || text[at] > '9')
            return std::nullopt;
        value = value * 10 + (text[at] - '0');
        // Tested after each digit, so the 64-bit value cannot overflow however long the text is.
        // The limit is one above the largest int because 2147483648 is still needed as the
        // magnitude of the smallest.
        if (value > int64_t(std::numeric_limits<int32_t>::max()) + 1)
            return std::nullopt;
    }
    if (negative)
        value = -value;
    // The sign is known by now: "-2147483648" passes, while "2147483648" got through the loop and
    // is rejected here.
    if (value < std::numeric_limits<int32_t>::min() || value > std::numeric_limits<int32_t>::max())
        return std::nullopt;
    return static_cast<int32_t>(value);
}

std::string SourceCleanupText(const std::vector<std::pair<std::string, std::string>>& filters)
{
    if (filters.size() != 1 || filters[0].first != "before")
        return {};
    const std::string& value = filters[0].second;
    // The count is stored as a negative offset, so "-30" reads "older than 30 days." Text that is
    // not a whole 32-bit number is put into the sentence as it stands.
    if (auto days = ParseWholeInt32(value)) {
        // Negated in 64 bits: the smallest int has no 32-bit negation.
        return kCleanupPrefix + std::to_string(-static_cast<int64_t>(*days)) + " days.";
    }
    return kCleanupPrefix + value + ".";
}

}  // namespace VMRAppCommon
