// A concrete store over the store base, folders that create their children, a logger that keeps
// its lines and a cancel flag, for the tests of the store base and the folder-state tables.
#pragma once

#include <sqlite3.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "assets/AssetFolderBase.h"
#include "assets/AssetStoreBase.h"
#include "core/log/Logger.h"
#include "core/text/StringConversions.h"
#include "core/threads/ICancelable.h"

namespace VelmoorAssetsTest {

using namespace DraveneMIMEEngineCommon;

class RecordingLogger : public DraveneCommon::ILogger {
public:
    void Log(const std::u16string& message, bool, bool) override
    {
        lines.push_back(DraveneStringUtilities::WideToUTF8(message));
    }
    std::shared_ptr<DVDataReadWrite> GetDataStream() override { return {}; }
    std::u16string GetLogPath() override { return {}; }
    std::u16string ReadTail(uint64_t) override { return {}; }

    std::vector<std::string> lines;
};

class CancelFlag : public DraveneCommon::ICancelable {
public:
    bool IsCancelled() override { return cancelled; }
    void Cancel() override { cancelled = true; }
    std::atomic<bool> cancelled {false};
};

class StoreFolder : public AssetFolderBase {
public:
    StoreFolder(const std::u16string& name, std::weak_ptr<IAssetStore> store, std::weak_ptr<AssetFolderBase> parent)
        : AssetFolderBase(name, u"", std::move(store), std::move(parent), false) {}

    static std::shared_ptr<StoreFolder> Root(const std::shared_ptr<IAssetStore>& store)
    {
        return std::make_shared<StoreFolder>(u"", store, std::weak_ptr<AssetFolderBase>());
    }

    // A child of the given type; an explicit id when one is given.
    static std::shared_ptr<StoreFolder> Add(const std::shared_ptr<AssetFolderBase>& parent, const std::u16string& name,
                                            int type = FolderTypeMail, const std::string& id = {})
    {
        auto child = std::make_shared<StoreFolder>(name, parent->GetStore(), parent);
        child->folderType = type;
        parent->AddSubFolder(child);
        if (!id.empty())
            child->SetFolderId(id);
        return child;
    }

    int CreateAssetFolder(const std::u16string& newName, int type, const std::string& id, CancelPtr cancel,
                          LoggerPtr logger, std::shared_ptr<IAssetFolderMutable>& created) override
    {
        ++createCalls;
        if (refuseCreation)
            return refusal;
        auto self = std::static_pointer_cast<AssetFolderBase>(shared_from_this());
        created = Add(self, newName, type, id);
        return AssetFolderBase::CreateAssetFolder(newName, type, id, cancel, logger, created);
    }
    std::string GetSyncToken() override { return syncToken; }

    void SetCount(uint64_t count) { assetCount = count; }
    void MarkDeleted() { attributes |= FolderAttributeDeleted; }

    bool refuseCreation = false;
    int refusal = 2;
    int createCalls = 0;
    std::string syncToken;
};

// A store that opens as the concrete stores do; its folders come from `prepare`.
class TestAssetStore : public AssetStoreBase {
public:
    explicit TestAssetStore(const std::u16string& databasePath = {}, bool matchesById = false)
        : AssetStoreBase(u"\\stores\\test", u"Test store", 7, databasePath), matchesById_(matchesById) {}

    bool SupportsContentType(int) override { return true; }
    bool MatchesFoldersById() override { return matchesById_; }

    int OpenStore(const FolderIdSet& folderIds, std::shared_ptr<DraveneCommon::IProgressPresenter> progress,
                  std::shared_ptr<DraveneCommon::ICancelable> cancel, std::shared_ptr<DraveneCommon::ILogger> logger,
                  bool create, bool prompt, StoreKey key, std::shared_ptr<RSAEncryption> rsa) override
    {
        std::lock_guard<std::recursive_mutex> hold(storeLock);
        if (isOpen)
            return 0;
        const int result = AssetStoreBase::OpenStore(folderIds, progress, cancel, logger, create, prompt, key, rsa);
        if (result != 0)
            return result;
        return FinishOpenStore(folderIds, progress, cancel, logger);
    }

    int PrepareFolders(const FolderIdSet&, std::shared_ptr<DraveneCommon::IProgressPresenter>,
                       std::shared_ptr<DraveneCommon::ICancelable> cancel,
                       std::shared_ptr<DraveneCommon::ILogger>) override
    {
        ++prepareCalls;
        auto root = StoreFolder::Root(shared_from_this());
        SetRootFolder(root);
        if (prepare)
            prepare(root, cancel);
        return 0;
    }

    int GetDefaultFolderMutable(int assetType, bool, std::shared_ptr<DraveneCommon::ICancelable>,
                                std::shared_ptr<DraveneCommon::ILogger>,
                                std::shared_ptr<IAssetFolderMutable>& folder) override
    {
        askedDefaultType = assetType;
        if (!defaultFolder)
            return 2;
        folder = defaultFolder;
        return 0;
    }

    int Open(std::shared_ptr<DraveneCommon::ILogger> logger = nullptr,
             std::shared_ptr<DraveneCommon::ICancelable> cancel = nullptr)
    {
        return OpenStore({}, nullptr, cancel, logger, false, false, nullptr, nullptr);
    }
    std::shared_ptr<StoreFolder> Root() { return std::dynamic_pointer_cast<StoreFolder>(GetRootFolderMutable()); }
    std::recursive_mutex& StoreLock() { return storeLock; }

    std::function<void(const std::shared_ptr<StoreFolder>&, const CancelPtr&)> prepare;
    std::shared_ptr<StoreFolder> defaultFolder;
    int askedDefaultType = 0;
    int prepareCalls = 0;

private:
    bool matchesById_;
};

inline std::shared_ptr<TestAssetStore> OpenedStore(
    std::function<void(const std::shared_ptr<StoreFolder>&, const CancelPtr&)> prepare,
    const std::u16string& databasePath = {}, bool matchesById = false)
{
    auto store = std::make_shared<TestAssetStore>(databasePath, matchesById);
    store->prepare = std::move(prepare);
    store->Open();
    return store;
}

// One integer from the store's side database.
inline int64_t QueryInt(sqlite3* db, const std::string& sql)
{
    sqlite3_stmt* statement = nullptr;
    int64_t value = -1;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK &&
        sqlite3_step(statement) == SQLITE_ROW)
        value = sqlite3_column_int64(statement, 0);
    sqlite3_finalize(statement);
    return value;
}

// Rows of a query, columns joined with '|' (NULL as "NULL").
inline std::vector<std::string> QueryRows(sqlite3* db, const std::string& sql)
{
    std::vector<std::string> rows;
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK)
        return rows;
    while (sqlite3_step(statement) == SQLITE_ROW) {
        std::string row;
        for (int i = 0; i < sqlite3_column_count(statement); ++i) {
            if (i)
                row += '|';
            const auto* text = sqlite3_column_text(statement, i);
            row += text ? reinterpret_cast<const char*>(text) : "NULL";
        }
        rows.push_back(row);
    }
    sqlite3_finalize(statement);
    return rows;
}

}  // namespace VelmoorAssetsTest
