// A view-cache store over a cache database in a fresh folder, and the cancel token of the tests.
#pragma once

#include <atomic>
#include <memory>
#include <string>

#include <algorithm>
#include <vector>

#include "core/text/StringConversions.h"
#include "core/threads/ICancelable.h"
#include "core/sqlite/DBSchemaInfo.h"
#include "platform/HostPath.h"
#include "stores/viewcache/ViewCacheSchema.h"
#include "stores/viewcache/DVViewCacheAssetFolder.h"
#include "stores/viewcache/DVViewCacheAssetStore.h"
#include "tests/stores/viewcache/ViewCacheTestSupport.h"
#include "tests/support/TempDir.h"

namespace ViewCacheTest {

using namespace DraveneMIMEEngineCommon;

// Reports cancellation from the n-th question on (never when n is 0).
class CancelAfter : public DraveneCommon::ICancelable {
public:
    explicit CancelAfter(int n) : left_(n) {}
    bool IsCancelled() override { return left_ > 0 && --left_ == 0 ? (fired_ = true) : fired_; }
    void Cancel() override { fired_ = true; }

private:
    int left_;
    bool fired_ = false;
};

class CacheFolder {
public:
    std::string CachePath() const { return (dir_ / "cache.db").string(); }
    const std::filesystem::path& Path() const { return dir_.Path(); }
    std::shared_ptr<DVViewCacheAssetStore> Make() const
    {
        return std::make_shared<DVViewCacheAssetStore>(DVPlatform::FromHostPath(CachePath()), u"", u"", u"");
    }
    // Runs SQL on the cache database with a connection of its own (before the store opens it),
    // after making it a current cache unless asked not to.
    void Seed(const std::string& sql, bool current = true) const
    {
        Db db = OpenDb(CachePath());
        if (current) {
            CreateViewCacheTables(db.get());
            DraveneCommon::WriteDBSchemaVersion(db.get());
        }
        Exec(db.get(), sql);
    }

private:
    VelmoorTest::TempDir dir_;
};

inline int Open(DVViewCacheAssetStore& store, bool create = true,
                std::shared_ptr<DraveneCommon::ICancelable> cancel = nullptr)
{
    return store.OpenStore({}, nullptr, std::move(cancel), nullptr, create, false, nullptr, nullptr);
}

// The tree below a folder as "Name{Child,Child{...}}", children in name order.
inline std::string TreeText(const std::shared_ptr<IAssetFolder>& folder)
{
    std::string text = DraveneStringUtilities::WideToUTF8(folder->GetName());
    auto children = folder->GetSubFolders();
    if (children.empty())
        return text;
    std::vector<std::string> parts;
    for (const auto& child : children)
        parts.push_back(TreeText(child));
    std::sort(parts.begin(), parts.end());
    text += "{";
    for (size_t i = 0; i < parts.size(); ++i)
        text += (i ? "," : "") + parts[i];
    return text + "}";
}

}  // namespace ViewCacheTest
