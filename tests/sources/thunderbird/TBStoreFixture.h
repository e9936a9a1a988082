// A Thunderbird store opened over a profile folder in a temporary folder, and the reads of its
// state tables that the tests check.
#pragma once

#include <sqlite3.h>

#include <map>
#include <memory>
#include <string>

#include "assets/AssetQueryResults.h"
#include "assets/mime/EMLEmailAsset.h"
#include "sources/thunderbird/folder/TBMorkFolder.h"
#include "sources/thunderbird/store/TBAssetStore.h"
#include "tests/assets/StoreFixtures.h"
#include "tests/sources/thunderbird/TBTestSupport.h"
#include "tests/support/TempDir.h"

namespace TBTest {

using namespace DraveneMIMEEngineCommon;

// The result of opening is checked with EXPECT_EQ, which records a mismatch and carries on, so the
// store comes back even when opening failed. A test of a failing open passes the code it awaits as
// `expected`.
inline std::shared_ptr<TBAssetStore> OpenStore(const fs::path& profile, bool scan = true, int expected = 0,
                                               const fs::path& database = {})
{
    auto store = std::make_shared<TBAssetStore>(profile.u16string(), u"", database.u16string(), false, scan);
    EXPECT_EQ(store->OpenStore({}, nullptr, nullptr, nullptr, false, false, nullptr, nullptr), expected);
    return store;
}

// The folder at the names below the root ("Mail", "Local Folders", "Inbox").
inline std::shared_ptr<TBMorkFolder> FolderAt(const std::shared_ptr<TBAssetStore>& store,
                                              std::initializer_list<std::u16string> names)
{
    std::shared_ptr<IAssetFolder> folder = store->GetRootFolder(0);
    for (const auto& name : names) {
        // Tested before each step down, so a name that isn't found ends the walk with null instead
        // of a call through it. A miss on the last name leaves the loop as null, and the cast
        // below passes it on.
        if (!folder)
            return nullptr;
        folder = folder->GetSubFolderByName(name);
    }
    return std::dynamic_pointer_cast<TBMorkFolder>(folder);
}

using VelmoorAssetsTest::QueryInt;
using VelmoorAssetsTest::RecordingLogger;

// Maps the first selected column to the second, both as text, so the query has to select two. A
// repeated key keeps its last row: (1, a) then (1, b) gives {"1": "b"}. SQL that fails to prepare
// gives an empty map, just as a query without rows does.
inline std::map<std::string, std::string> Column(sqlite3* db, const std::string& sql)
{
    std::map<std::string, std::string> values;
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK)
        while (sqlite3_step(statement) == SQLITE_ROW) {
            auto text = [&](int c) {
                const auto* p = sqlite3_column_text(statement, c);
                // Copied at once, since SQLite's pointer lasts only until the next step or
                // finalize. NULL reads as an empty string.
                return p ? std::string(reinterpret_cast<const char*>(p)) : std::string();
            };
            values[text(0)] = text(1);
        }
    // Harmless after a failed prepare, which leaves the statement null.
    sqlite3_finalize(statement);
    return values;
}

// For an asset that isn't an EMLEmailAsset, `bytes` stays empty and `assetFlags` 0.
struct WalkItem {
    int kind = -1;
    std::string assetId;
    std::string bytes;
    uint16_t assetFlags = 0;
};

// A whole walk of one kind, every item dereferenced.
inline std::vector<WalkItem> Walk(const std::shared_ptr<TBMorkFolder>& folder, int kind,
                                  std::shared_ptr<DraveneCommon::ILogger> logger = nullptr)
{
    std::vector<WalkItem> items;
    auto iterator = folder->GetAssetIterator(kind, nullptr, nullptr, logger);
    // A failed start looks the same to the caller as a folder without items.
    if (!iterator || iterator->Initialize() != 0)
        return items;
    for (; iterator->IsValid(); iterator->Increment()) {
        auto result = iterator->Dereference();
        WalkItem item;
        item.kind = result->GetResultKind();
        item.assetId = result->GetAssetId();
        if (auto eml = std::dynamic_pointer_cast<EMLEmailAsset>(result->GetAsset())) {
            item.bytes.assign(eml->GetContent()->begin(), eml->GetContent()->end());
            item.assetFlags = eml->GetFlags();
        }
        items.push_back(std::move(item));
    }
    return items;
}

// The row id as decimal text, ready to be joined into SQL or compared with Column's strings.
inline std::string FolderRow(const std::shared_ptr<TBMorkFolder>& folder)
{
    return std::to_string(folder->GetFolderRowId());
}

}  // namespace TBTest
