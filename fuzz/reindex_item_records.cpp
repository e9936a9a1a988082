// What a re-index reads from archive items that came from backup storage: the source record of an
// item (property 1) and the payload of an action item, applied to a scratch view cache the way
// the re-index applies it. Parsing must end without fault; an action that cannot be applied may
// throw (the re-index logs it and goes on), and the cache must stay usable.
//
// Input: two bytes (little-endian) giving the length of the source record, its bytes, then the
// action item's payload.
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/log/GlobalLog.h"
#include "platform/HostPath.h"
#include "profiles/engine/ReIndexItemRecords.h"
#include "stores/viewcache/DVViewCacheAssetFolder.h"
#include "stores/viewcache/DVViewCacheAssetStore.h"
#include "stores/viewcache/metazip/AssetActionData.h"

namespace {

using namespace DraveneMIMEEngineCommon;

std::shared_ptr<DVViewCacheAssetStore> ScratchCache()
{
    static std::shared_ptr<DVViewCacheAssetStore> cache = [] {
        std::filesystem::path base = std::filesystem::is_directory("/dev/shm") ? std::filesystem::path("/dev/shm")
                                                                               : std::filesystem::temp_directory_path();
        const auto folder = base / ("velmoor-fuzz-reindex-" + std::to_string(::getpid()));
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        auto store = std::make_shared<DVViewCacheAssetStore>(DVPlatform::FromHostPath((folder / "cache.db").string()),
                                                             u"", u"", u"");
        if (store->OpenStore({}, nullptr, nullptr, nullptr, true, false, nullptr, nullptr) != 0)
            std::abort();
        auto root = std::dynamic_pointer_cast<DVViewCacheAssetFolderMutable>(store->GetRootFolderMutable());
        std::shared_ptr<IAssetFolderMutable> folderMade;
        if (!root || root->CreateFolder(u"F", 4, "f", false, nullptr, nullptr, folderMade, 0) != 0)
            std::abort();
        return store;
    }();
    return cache;
}

int64_t FolderRows(sqlite3* db)
{
    sqlite3_stmt* statement = nullptr;
    int64_t count = -1;
    if (sqlite3_prepare_v2(db, "SELECT COUNT(*) FROM FoldersV1", -1, &statement, nullptr) == SQLITE_OK &&
        sqlite3_step(statement) == SQLITE_ROW)
        count = sqlite3_column_int64(statement, 0);
    sqlite3_finalize(statement);
    return count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool quiet = [] {
        DraveneCommon::LogLevel = DraveneCommon::LogAlways + 1;
        return true;
    }();
    (void)quiet;
    if (size < 2)
        return 0;
    const size_t recordLength = std::min<size_t>(data[0] | (size_t(data[1]) << 8), size - 2);
    const std::vector<uint8_t> record(data + 2, data + 2 + recordLength);
    const std::string action(reinterpret_cast<const char*>(data + 2 + recordLength), size - 2 - recordLength);

    const VMRAppCommon::ReIndexSourceRecord source = VMRAppCommon::ParseReIndexSourceRecord(record);
    if (source.trackId.size() > record.size())
        std::abort();

    auto cache = ScratchCache();
    const int64_t before = FolderRows(cache->GetCacheDatabase());
    try {
        if (auto parsed = VMRAppCommon::ParseReIndexActionRecord(action))
            cache->ApplyActionRecord(parsed);
    } catch (const std::exception&) {
        // The re-index logs such an item and goes on.
    }
    if (FolderRows(cache->GetCacheDatabase()) != before)
        std::abort();
    return 0;
}
