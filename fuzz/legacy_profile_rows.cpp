// Legacy profile databases come from older programs and from users' disks: any column texts, in
// any order, under any of the names the row readers match, must be read without an exception
// leaving the SQLite callback, and the stored value texts must decode without fault.
// Input: the first byte picks the reader or decoder; the rest is lines "<name byte><value>", a
// value of exactly "\N" standing for NULL.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "profiles/engine/AssetCountDay.h"
#include "profiles/engine/ProfileSyncStatus.h"
#include "profiles/legacy/LegacyProfileTables.h"

using namespace VMRAppCommon;

namespace {

const char* const kLegacyFuzzColumnNames[] = {
    "STOREUID", "STORENAME", "STORETYPE", "STOREROLE", "DEFAULTWINCODEPAGE", "LOCATIONID", "LOCATIONUID",
    "STOREID", "MAXSIZE", "PRIORITY", "STATUS", "TYPE", "DISKPATH", "HOST", "PORT", "DIRECTORYPATH",
    "AUTHENTICATIONTOKEN", "PROVIDER", "SCHEDULEDATA", "SCHEDULEUID", "SERVERCONFIGURATION", "ROWID", "",
};
constexpr size_t kLegacyFuzzNameCount = sizeof(kLegacyFuzzColumnNames) / sizeof(kLegacyFuzzColumnNames[0]);

using LegacyFuzzReader = int (*)(void*, int, char**, char**);
const LegacyFuzzReader kLegacyFuzzReaders[] = {
    LegacyStoreInfoReadingCallback,     LegacyDiskLocationReadingCallback,    LegacyFTPLocationReadingCallback,
    LegacyCloudLocationReadingCallback, LegacyProfileScheduleReadingCallback, LegacyMSPConfigurationReadingCallback,
};
constexpr size_t kLegacyFuzzReaderCount = sizeof(kLegacyFuzzReaders) / sizeof(kLegacyFuzzReaders[0]);

// A store the location and configuration readers can attach to, as loading leaves them.
std::shared_ptr<StoreInfo> LegacyFuzzStore(int64_t rowId, const char* uid)
{
    auto row = std::make_shared<StoreInfo>();
    row->rowId = rowId;
    row->storeUID = uid;
    row->storeRole = StoreRoleBackup;
    return row;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const uint8_t selector = data[0];
    const std::string rest(reinterpret_cast<const char*>(data) + 1, size - 1);

    if (selector % (kLegacyFuzzReaderCount + 2) == kLegacyFuzzReaderCount) {
        AssetCountDay day;
        day.FromText(rest);
        return 0;
    }
    if (selector % (kLegacyFuzzReaderCount + 2) == kLegacyFuzzReaderCount + 1) {
        ProfileSyncStatus outcome;
        if (outcome.FromText(rest, selector & 1))
            (void)outcome.GetDescription();
        return 0;
    }

    std::vector<std::string> values;
    std::vector<char*> valuePointers;
    std::vector<char*> namePointers;
    size_t at = 0;
    while (at < rest.size() && values.size() < 64) {
        size_t end = rest.find('\n', at);
        if (end == std::string::npos)
            end = rest.size();
        values.push_back(rest.substr(at, end - at));
        at = end + 1;
    }
    for (std::string& line : values) {
        const uint8_t nameByte = line.empty() ? 0 : static_cast<uint8_t>(line[0]);
        if (!line.empty())
            line.erase(0, 1);
        namePointers.push_back(const_cast<char*>(kLegacyFuzzColumnNames[nameByte % kLegacyFuzzNameCount]));
    }
    for (std::string& line : values)
        valuePointers.push_back(line == "\\N" ? nullptr : line.data());

    std::map<std::string, std::shared_ptr<StoreInfo>> stores;
    stores["a"] = LegacyFuzzStore(1, "a");
    stores["b"] = LegacyFuzzStore(2, "b");
    std::vector<DraveneMIMEEngineCommon::ScheduleSpec> schedules;
    LegacyProfileRows rows;
    rows.stores = &stores;
    rows.schedules = &schedules;
    const LegacyFuzzReader reader = kLegacyFuzzReaders[selector % (kLegacyFuzzReaderCount + 2)];
    int answer = 1;
    try {
        answer = reader(&rows, static_cast<int>(values.size()), valuePointers.data(), namePointers.data());
    } catch (...) {
        std::abort();  // an exception must never leave a SQLite callback
    }
    if (answer != 0)
        std::abort();
    return 0;
}
