// Doubles of what the app tasks meet around them: a scripted task and a manager that makes it,
// agents and profiles with store open/close counters and scripted open results, a view cache
// whose folders hold real message files (with snapshot times and scripted fetch results), and a
// target store whose copies answer scripted statuses. Used by the task tests and by the tests of
// the profile engine, workflows and views that drive tasks.
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "assets/AssetFolderBase.h"
#include "assets/AssetStoreBase.h"
#include "assets/CopiedAssetLookup.h"
#include "tasks/AppTaskBase.h"
#include "tasks/TaskServices.h"
#include "tasks/VMRAppTaskManager.h"

namespace VelmoorTaskTest {

using DraveneCommon::OperationResultCode;

// --- Tasks -----------------------------------------------------------------------------------

inline constexpr const char* kScriptedTaskClassId = "com.velmoor.test.scripted";

class ScriptedAppTask;
// What a scripted run does; the task's control hook is installed around it.
using TaskScript = std::function<OperationResultCode(ScriptedAppTask& task)>;

class ScriptedAppTask : public VMRAppCommon::AppTaskBase {
public:
    ScriptedAppTask(std::string classId, std::string taskId, std::wstring title,
                    std::shared_ptr<DraveneMIMEEngineCommon::ScheduleSpec> schedule, uint64_t flags,
                    std::u16string dataFolder, TaskScript script);

    OperationResultCode ClearLists() override { return DraveneCommon::OperationSuccess; }
    OperationResultCode PerformTask(Progress progress) override;
    OperationResultCode AddUserPrompt(const std::string& promptId, const std::string& message,
                                      const std::vector<std::string>& options,
                                      std::shared_ptr<std::vector<uint8_t>> data) override;
    OperationResultCode RemoveUserPrompt(const std::string& promptId) override;
    std::vector<std::shared_ptr<UserPrompt>> GetUserPrompts() override;
    OperationResultCode AnswerUserPrompt(const std::string& promptId, uint64_t) override
    {
        return RemoveUserPrompt(promptId);
    }

    // For scripts: blocks until the hook asks for a stop or pause (bounded); 4 for a pause, 1
    // for a stop, 2 when nothing came.
    OperationResultCode WaitForStopRequest();
    // Raised once the run is inside the script.
    void WaitUntilRunning();
    int RunCount();

private:
    TaskScript script_;
    std::mutex lock_;
    std::condition_variable signal_;
    bool stop_ = false;
    bool pause_ = false;
    int running_ = 0;
    int runs_ = 0;
    std::vector<std::vector<uint8_t>> prompts_;
};

// The application's manager plus the scripted task class, whose runs all follow `script`.
class TestTaskManager : public VMRAppCommon::VMRAppTaskManager {
public:
    std::shared_ptr<VMRAppCommon::AppTaskBase> CreateTask(const std::string& classId, const std::string& taskId,
                                                          const std::wstring& title,
                                                          std::shared_ptr<DraveneMIMEEngineCommon::ScheduleSpec> schedule,
                                                          uint64_t flags, const std::u16string& dataFolder) override;
    // Every scripted task, also one loaded before, runs the script set last.
    void SetScript(TaskScript script);
    using AppTaskManager::PerformTask;

private:
    struct ScriptSlot {
        std::mutex lock;
        TaskScript script;
    };
    std::shared_ptr<ScriptSlot> script_ = std::make_shared<ScriptSlot>();
};

// Whether a run has stored its end: the manager holds the task after it, or leaves it unheld
// after a pause or a suspension on a refused sign-in (states 4 and 5).
bool RunHasEnded(const std::shared_ptr<VMRAppCommon::AppTaskBase>& task);
// Polls (bounded) until the task's run state is idle again after a run: the run count reached.
bool WaitForRuns(const std::shared_ptr<VMRAppCommon::AppTaskBase>& task, const std::function<bool()>& condition);
// The entries of the task log without their time stamps: the text of each, its lines of several
// ended by CR LF as in the file, without the CR LF that ends the entry.
std::vector<std::string> TaskLogEntries(const std::filesystem::path& logFile);
// The first entry that is `lines` or ends with them (an item's lines after its folder line).
std::vector<std::string>::const_iterator FindEntryEndingWith(const std::vector<std::string>& entries,
                                                             const std::string& lines);

// --- Agents and profiles ---------------------------------------------------------------------

class FakeProfile : public VMRAppCommon::ITaskProfile {
public:
    FakeProfile(std::string uid, std::u16string name) : uid_(std::move(uid)), name_(std::move(name)) {}
    std::string GetUID() override { return uid_; }
    std::u16string GetName() override { return name_; }
    // Pops a scripted result (0 when none is left); an opened profile opens its real stores
    // (those added with openOnDemand) when it was closed.
    int OpenStores(std::shared_ptr<DraveneCommon::ICancelable> cancel, int mode, bool userInitiated) override;
    void CloseStores() override;
    std::vector<std::shared_ptr<DraveneMIMEEngineCommon::IAssetStoreMutable>> GetStores(int role) override;
    std::shared_ptr<DraveneMIMEEngineCommon::IAssetStoreMutable> GetStoreByUID(const std::string& uid) override;

    void AddStore(int role, std::shared_ptr<DraveneMIMEEngineCommon::IAssetStoreMutable> store,
                  const std::string& storeUID = {}, bool openOnDemand = false);
    void ScriptOpenResults(std::deque<int> results);
    int OpenCount();
    int CloseCount();
    int LastOpenMode();
    // Whether the last OpenStores let a store ask the user to sign in.
    bool LastOpenUserInitiated();
    // Opens minus closes.
    int Balance();
    // Called (outside the lock) with each OpenStores attempt number, for tests that act mid-retry.
    std::function<void(int attempt)> onOpen;

private:
    std::string uid_;
    std::u16string name_;
    std::mutex lock_;
    std::map<int, std::vector<std::shared_ptr<DraveneMIMEEngineCommon::IAssetStoreMutable>>> stores_;
    std::map<std::string, std::shared_ptr<DraveneMIMEEngineCommon::IAssetStoreMutable>> storesByUID_;
    std::vector<std::shared_ptr<DraveneMIMEEngineCommon::IAssetStoreMutable>> openOnDemand_;
    std::deque<int> scripted_;
    int opens_ = 0;
    int closes_ = 0;
    int depth_ = 0;
    int lastMode_ = -1;
    bool lastUserInitiated_ = false;
};

class FakeAgent : public VMRAppCommon::ITaskAgent,
                  public VMRAppCommon::ITaskProfileManager,
                  public std::enable_shared_from_this<FakeAgent> {
public:
    explicit FakeAgent(std::string uid) : uid_(std::move(uid)) {}
    std::string GetAgentUID() override { return uid_; }
    std::shared_ptr<VMRAppCommon::ITaskProfileManager> GetProfileManager() override;
    std::shared_ptr<VMRAppCommon::ITaskProfile> GetProfileByUID(const std::string& uid) override;
    void AddProfile(std::shared_ptr<FakeProfile> profile);
    void RemoveProfile(const std::string& uid);

private:
    std::string uid_;
    std::mutex lock_;
    std::map<std::string, std::shared_ptr<FakeProfile>> profiles_;
};

class FakeAgentManager : public VMRAppCommon::ITaskAgentManager {
public:
    std::shared_ptr<VMRAppCommon::ITaskAgent> GetAgentByUID(const std::string& uid) override;
    std::shared_ptr<FakeAgent> AddAgent(const std::string& uid);

private:
    std::mutex lock_;
    std::map<std::string, std::shared_ptr<FakeAgent>> agents_;
};

// Installs a fresh agent manager as the tasks' one for the life of the object.
class InstalledAgents {
public:
    InstalledAgents();
    ~InstalledAgents();
    std::shared_ptr<FakeAgentManager> agents;
};

// --- View cache ------------------------------------------------------------------------------

class FakeViewCacheFolder : public DraveneMIMEEngineCommon::AssetFolderBase, public VMRAppCommon::ITaskViewCacheFolder {
public:
    FakeViewCacheFolder(const std::u16string& name, std::weak_ptr<DraveneMIMEEngineCommon::IAssetStore> store,
                        std::weak_ptr<AssetFolderBase> parent);
    static std::shared_ptr<FakeViewCacheFolder> Under(const std::shared_ptr<AssetFolderBase>& parent,
                                                      const std::u16string& name, const std::string& folderId);

    // A backed-up message: its track id, the .eml file holding it and its id at the source.
    void AddItem(const std::string& trackId, const std::filesystem::path& emlFile, const std::string& sourceTrackId);
    // Fetch results for the track id, used before the item is read (4 = unreachable, 2 failed).
    void ScriptFetch(const std::string& trackId, std::deque<int> results);
    int FetchCount(const std::string& trackId);
    // A store's top folder (type 9).
    void MakeTopFolder() { folderType = DraveneMIMEEngineCommon::FolderTypeRoot; }

    std::shared_ptr<DraveneMIMEEngineCommon::IAssetIterator> GetAssetIterator(
        int kind, DraveneMIMEEngineCommon::ProgressPtr progress, DraveneMIMEEngineCommon::CancelPtr cancel,
        DraveneMIMEEngineCommon::LoggerPtr logger) override;
    int RetrieveBackupAsset(const std::string& backupTrackId, std::shared_ptr<DraveneCommon::ICancelable> cancel,
                            std::shared_ptr<DraveneCommon::ILogger> logger,
                            std::shared_ptr<DraveneMIMEEngineCommon::IAsset>& asset) override;
    std::string GetSourceAssetTrackId(const std::string& backupTrackId) override;

private:
    struct Item {
        std::filesystem::path file;
        std::string sourceTrackId;
    };
    std::mutex itemLock_;
    std::vector<std::string> order_;
    std::map<std::string, Item> items_;
    std::map<std::string, std::deque<int>> fetchScripts_;
    std::map<std::string, int> fetches_;
};

class FakeViewCacheStore : public DraveneMIMEEngineCommon::AssetStoreBase, public VMRAppCommon::ITaskViewCacheStore {
public:
    FakeViewCacheStore();
    static std::shared_ptr<FakeViewCacheStore> Make();
    bool SupportsContentType(int) override { return true; }
    bool MatchesFoldersById() override { return true; }
    // The current tree's root (made with the store).
    std::shared_ptr<FakeViewCacheFolder> Root();
    // A tree shown for snapshot times at or after `time` (the latest such wins).
    void AddSnapshot(int64_t time, std::shared_ptr<FakeViewCacheFolder> root);
    std::shared_ptr<FakeViewCacheFolder> NewSnapshotRoot();
    int GetRootFolderAtTime(std::shared_ptr<DraveneCommon::ICancelable> cancel, int64_t time,
                            std::shared_ptr<DraveneMIMEEngineCommon::IAssetFolder>& root) override;
    std::vector<int64_t> RequestedTimes();

private:
    std::mutex lock_;
    std::map<int64_t, std::shared_ptr<FakeViewCacheFolder>> snapshots_;
    std::vector<int64_t> requested_;
};

// --- Target store with scripted copy statuses ------------------------------------------------

class ScriptedTargetFolder : public DraveneMIMEEngineCommon::AssetFolderBase,
                             public DraveneMIMEEngineCommon::ICopiedAssetLookup {
public:
    ScriptedTargetFolder(const std::u16string& name, std::weak_ptr<DraveneMIMEEngineCommon::IAssetStore> store,
                         std::weak_ptr<AssetFolderBase> parent);
    int CreateAssetFolder(const std::u16string& name, int folderType, const std::string& folderId,
                          DraveneMIMEEngineCommon::CancelPtr cancel, DraveneMIMEEngineCommon::LoggerPtr logger,
                          std::shared_ptr<DraveneMIMEEngineCommon::IAssetFolderMutable>& created) override;
    DraveneMIMEEngineCommon::AssetCopyResult UpdateAsset(std::shared_ptr<DraveneMIMEEngineCommon::IAsset> asset,
                                                         DraveneMIMEEngineCommon::ProgressPtr progress,
                                                         DraveneMIMEEngineCommon::CancelPtr cancel,
                                                         DraveneMIMEEngineCommon::LoggerPtr logger,
                                                         const std::string& sourceId) override;
    // With the store's takesBatches: copies every item first and reports them afterwards, as a
    // server that takes several items at once does.
    void UpdateAssets(const std::vector<DraveneMIMEEngineCommon::AssetCopyItem>& items,
                      DraveneMIMEEngineCommon::ProgressPtr progress, DraveneMIMEEngineCommon::CancelPtr cancel,
                      DraveneMIMEEngineCommon::LoggerPtr logger,
                      const DraveneMIMEEngineCommon::AssetCopyDone& done) override;
    // Answers from the store's SetHeld list: present when it names the item's source id; 2
    // (cannot tell) when the store has no such list.
    int FindCopiedAssets(const std::vector<DraveneMIMEEngineCommon::AssetCopyItem>& items,
                         DraveneMIMEEngineCommon::CancelPtr cancel, DraveneMIMEEngineCommon::LoggerPtr logger,
                         std::vector<bool>& present) override;
    // A store's top folder is type 9.
    void SetTypeForTest(int type) { folderType = type; }
};

class ScriptedTargetStore : public DraveneMIMEEngineCommon::AssetStoreBase {
public:
    ScriptedTargetStore();
    static std::shared_ptr<ScriptedTargetStore> Make();
    bool SupportsContentType(int) override { return true; }
    int GetDefaultFolderMutable(int assetType, bool create, std::shared_ptr<DraveneCommon::ICancelable> cancel,
                                std::shared_ptr<DraveneCommon::ILogger> logger,
                                std::shared_ptr<DraveneMIMEEngineCommon::IAssetFolderMutable>& folder) override;

    // Copy results in order, for any folder; a copy with none left succeeds (status 0).
    void ScriptCopies(std::deque<DraveneMIMEEngineCommon::AssetCopyResult> results);
    // Called with each copy's attempt number before its result is taken.
    std::function<void(int attempt)> onCopy;
    // Folders copy all items of a several-items call before reporting any.
    std::atomic<bool> takesBatches{false};
    // The item counts of the several-items calls.
    std::vector<size_t> BatchSizes();
    void RecordBatch(size_t size);
    DraveneMIMEEngineCommon::AssetCopyResult NextCopy(const std::u16string& folderName,
                                                      const std::shared_ptr<DraveneMIMEEngineCommon::IAsset>& asset);
    // "<folder full name>|<item display name>" of each successful copy.
    std::vector<std::string> Copied();
    int CopyAttempts();
    // Source ids of items the folders hold already (as a cut-off run left them); unset: the
    // folders cannot tell.
    void SetHeld(std::optional<std::set<std::string>> held);
    std::optional<std::set<std::string>> Held();
    // The source ids folders were asked to look for, in order.
    std::vector<std::string> LookedFor();
    void RecordLookup(const std::string& sourceId);

private:
    std::mutex lock_;
    std::optional<std::set<std::string>> held_;
    std::vector<std::string> lookedFor_;
    std::deque<DraveneMIMEEngineCommon::AssetCopyResult> scripted_;
    std::vector<std::string> copied_;
    std::vector<size_t> batchSizes_;
    int attempts_ = 0;
};

}  // namespace VelmoorTaskTest
