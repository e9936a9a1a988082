// Shared pieces of the indexing tests: a fresh cache database with the real schema, and messages
// and cards parsed by the program's own item classes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "assets/mime/EMLEmailAsset.h"
#include "stores/viewcache/ViewCacheSchema.h"
#include "streams/ContainerData.h"
#include "tests/stores/viewcache/ViewCacheTestSupport.h"
#include "tests/support/TempDir.h"

namespace ViewCacheTest {

struct CacheDb {
    VelmoorTest::TempDir dir;
    Db db;

    // The tables are made in one transaction: one disk sync instead of one per statement.
    CacheDb() : db(OpenDb((dir / "cache.db").string()))
    {
        Exec(db.get(), "BEGIN;");
        DraveneMIMEEngineCommon::CreateViewCacheTables(db.get());
        Exec(db.get(), "COMMIT;");
    }
    sqlite3* get() const { return db.get(); }
};

// The message as the copy path holds it: an item over the bytes, parsed once.
inline std::shared_ptr<DraveneMIMEEngineCommon::EMLEmailAsset> ParseMail(const std::string& text)
{
    auto bytes = std::make_shared<std::vector<uint8_t>>(text.begin(), text.end());
    return std::make_shared<DraveneMIMEEngineCommon::EMLEmailAsset>(bytes, 0);
}

inline std::shared_ptr<DraveneMIMEEngineCommon::DVDataStreamIn> MemoryStream(const std::string& text)
{
    auto bytes = std::make_shared<std::vector<uint8_t>>(text.begin(), text.end());
    return std::make_shared<DraveneMIMEEngineCommon::DVContainerData<std::vector<uint8_t>>>(bytes);
}

}  // namespace ViewCacheTest
