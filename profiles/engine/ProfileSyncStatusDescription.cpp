#include "core/text/StringConversions.h"
#include "core/time/MailDates.h"
#include "profiles/engine/ProfileSyncStatus.h"

namespace VMRAppCommon {

std::string ProfileSyncStatus::GetDescription() const
{
    std::string text = "Backup has not started yet";
    if (kind == 2) {
        text = "Archive ready for viewing";
    } else if (time != 0) {
        const bool backup = kind == 0;
        const std::string date = DraveneStringUtilities::WideToUTF8(
            Utilities::FormatDisplayDateTime(static_cast<int64_t>(time), nullptr, false));
        switch (status) {
        case SyncCompleted:
            text = (backup ? "Last backup successfully completed on " : "Data was successfully imported on ") + date;
            break;
        case SyncCompletedWithWarnings:
            text = (backup ? "Last backup completed with warnings (" : "Import completed with warnings (") +
                   std::to_string(warnings) + ") on " + date;
            break;
        case SyncCanceled:
            text = (backup ? "Backup process canceled. Partially completed on "
                           : "Import process canceled. Partially completed on ") +
                   date;
            break;
        case SyncFailed:
            text = (backup ? "Backup process failed on " : "Import failed on ") + date;
            break;
        case SyncUncachedItems:
            text = std::string("Velmoor detected uncached items in ") +
                   (backup ? "source E-Mail Client" : "data source");
            break;
        case SyncInterrupted:
            text = "Backup operation interrupted. It will resume automatically.";
            break;
        default:
            break;
        }
    }
    // Every description ends with one full stop, whether or not its own text has one.
    if (text.empty() || text.back() != '.') text += ".";
    return text;
}

}  // namespace VMRAppCommon
