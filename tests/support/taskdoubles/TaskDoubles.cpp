/*
 * Runs the scripted task, fake profiles and agents, view cache and target store that stand in for
 * the real surroundings of the app tasks. A test first loads results, items or a script into a
 * double; the code under test then calls it through the engine's interfaces, and the test reads
 * back counters and recorded calls. Both sides may be on different threads, so the scripted task,
 * profiles, agents and stores guard their state with their own mutex, and callbacks and scripts
 * run with that mutex free. Scripted results are used up from the front, one per call, and an
 * empty queue means the normal outcome. Folders of the target store keep no results themselves but
 * pass each copy and lookup to the store they belong to.
 */
#include "tests/support/taskdoubles/TaskDoubles.h"

#include <algorithm>
#include <chrono>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include "assets/mime/EMLEmailAsset.h"
#include "core/text/StringConversions.h"
#include "platform/HostPath.h"

namespace VelmoorTaskTest {

using namespace DraveneMIMEEngineCommon;
using VMRAppCommon::AppTaskBase;

namespace {

// Upper limit of the waits below, so a run that never starts, stops or ends gives a failed test
// and not a hanging one.
constexpr auto kBound = std::chrono::seconds(20);

// Walks a private copy of track ids. Only GetMetaInfo gives anything about the current item, its
// id; the message itself comes from the folder's RetrieveBackupAsset.
class TrackIdIterator : public IAssetIterator {
public:
    explicit TrackIdIterator(std::vector<std::string> ids) : ids_(std::move(ids)) {}
    int Initialize() override { return 0; }
    bool IsEqual(const IAssetIterator& other) const override { return this == &other; }
    std::shared_ptr<IAssetQueryResult> Dereference() override { return nullptr; }
    // Has no upper check: callers ask HasCurrent first, since GetTotalCount subtracts the position
    // from the unsigned size.
    void Increment() override { ++position_; }
    bool HasCurrent() override { return position_ < ids_.size(); }
    int GetTotalCount(uint64_t* count) override
    {
        *count = ids_.size() - position_;
        return 0;
    }
    AssetMetaInfo GetMetaInfo() override
    {
        AssetMetaInfo info;
        // Past the end the info goes back with its item id not set.
        if (HasCurrent())
            info.itemId = ids_[position_];
        return info;
    }

private:
    std::vector<std::string> ids_;
    size_t position_ = 0;
};

}  // namespace

// --- Tasks -----------------------------------------------------------------------------------

ScriptedAppTask::ScriptedAppTask(std::string classId, std::string taskId, std::wstring title,
                                 std::shared_ptr<ScheduleSpec> schedule, uint64_t flags, std::u16string dataFolder,
                                 TaskScript script)
    : AppTaskBase(std::move(classId), std::move(taskId), std::move(title), std::move(schedule), flags,
                  std::move(dataFolder)),
      script_(std::move(script))
{
}

OperationResultCode ScriptedAppTask::PerformTask(Progress progress)
{
    // Held for the whole run, so a second run of the same task waits here until the first has
    // returned.
    std::lock_guard<std::recursive_mutex> run(GetRunLock());
    // Asked under the run lock, so a run that waited for it sees a close made meanwhile. Such a
    // run neither calls the script nor raises the run count.
    if (GetRunState() == VMRAppCommon::AppTaskClosed)
        return DraveneCommon::OperationInterrupted;
    ReportProgress(progress, 0);
    {
        // Clears what the previous run was asked. This has to come before the hook is set: done
        // later, it could wipe out a request meant for this run.
        std::lock_guard<std::mutex> hold(lock_);
        stop_ = pause_ = false;
    }
    // The hook is in place before the run is announced: a stop asked for as soon as a test sees
    // the task running must reach the script, not fall before the hook.
    SetControlHook([this](void* argument) {
        std::lock_guard<std::mutex> hold(lock_);
        // A request always stops the run; an argument pointing to true makes it a pause as well.
        // Without an argument, or with false, it is a plain stop. A pause once asked for stays set
        // until the next run begins.
        stop_ = true;
        if (argument != nullptr && *static_cast<bool*>(argument))
            pause_ = true;
        signal_.notify_all();
    });
    {
        std::lock_guard<std::mutex> hold(lock_);
        ++running_;
        // Counted at the start, so RunCount includes a run still inside its script. A test that
        // needs the run finished has to look at the run state too, as WaitForRuns does.
        ++runs_;
    }
    signal_.notify_all();
    // Takes the hook away on every way out, also when the script throws, because the hook holds a
    // bare pointer to this task. Being declared after the run lock it is destroyed before it, so
    // it cannot remove the hook of a following run.
    struct Unhook {
        ScriptedAppTask* task;
        ~Unhook() { task->SetControlHook(nullptr); }
    } unhook {this};
    // Calling an empty std::function would throw, so a task without a script simply succeeds.
    const OperationResultCode result = script_ ? script_(*this) : DraveneCommon::OperationSuccess;
    ReportProgress(progress, 100);
    return result;
}

// Sleeps until the control hook sets stop_. The flag stays set for the rest of the run, so a
// request made before the call is not lost and a second call returns at once.
OperationResultCode ScriptedAppTask::WaitForStopRequest()
{
    std::unique_lock<std::mutex> hold(lock_);
    if (!signal_.wait_for(hold, kBound, [this] { return stop_; }))
        return DraveneCommon::OperationFailed;
    return pause_ ? DraveneCommon::OperationInterrupted : DraveneCommon::OperationCancelled;
}

// Returns at once if the run was announced before the call. It also returns, without telling so,
// when the time limit passes, so the test has to check what it expects afterwards.
void ScriptedAppTask::WaitUntilRunning()
{
    std::unique_lock<std::mutex> hold(lock_);
    signal_.wait_for(hold, kBound, [this] { return running_ > 0; });
}

int ScriptedAppTask::RunCount()
{
    std::lock_guard<std::mutex> hold(lock_);
    return runs_;
}

// Keeps the prompt as its serialized bytes, with the id as property 1 and the message as property
// 2; options and data are dropped. An id added twice is held twice.
OperationResultCode ScriptedAppTask::AddUserPrompt(const std::string& promptId, const std::string& message,
                                                   const std::vector<std::string>&,
                                                   std::shared_ptr<std::vector<uint8_t>>)
{
    UserPrompt prompt;
    prompt.SetPropertyBytes(1, promptId.data(), promptId.size());
    prompt.SetPropertyBytes(2, message.data(), message.size());
    std::lock_guard<std::mutex> hold(lock_);
    prompts_.push_back(*prompt.Data());
    return DraveneCommon::OperationSuccess;
}

OperationResultCode ScriptedAppTask::RemoveUserPrompt(const std::string& promptId)
{
    std::lock_guard<std::mutex> hold(lock_);
    // The stored bytes are parsed again to compare ids. All prompts with the id go, and an unknown
    // id still counts as success.
    std::erase_if(prompts_, [&](const std::vector<uint8_t>& bytes) {
        return UserPrompt(std::make_shared<std::vector<uint8_t>>(bytes)).GetPromptId() == promptId;
    });
    return DraveneCommon::OperationSuccess;
}

std::vector<std::shared_ptr<AppTaskBase::UserPrompt>> ScriptedAppTask::GetUserPrompts()
{
    // Builds new prompt objects over copied bytes, so a caller that changes one does not alter the
    // stored prompts.
    std::lock_guard<std::mutex> hold(lock_);
    std::vector<std::shared_ptr<UserPrompt>> prompts;
    for (const auto& bytes : prompts_)
        prompts.push_back(std::make_shared<UserPrompt>(std::make_shared<std::vector<uint8_t>>(bytes)));
    return prompts;
}

std::shared_ptr<AppTaskBase> TestTaskManager::CreateTask(const std::string& classId, const std::string& taskId,
                                                         const std::wstring& title,
                                                         std::shared_ptr<ScheduleSpec> schedule, uint64_t flags,
                                                         const std::u16string& dataFolder)
{
    if (classId == kScriptedTaskClassId) {
        // The task's closure shares the slot and not the manager, so a task that outlives its
        // manager can still look up its script.
        auto slot = script_;
        auto current = [slot](ScriptedAppTask& task) {
            TaskScript script;
            {
                // Looked up when the run starts, not when the task is made, which is how SetScript
                // reaches existing tasks. The script is copied and called with the lock free:
                // SetScript does not wait for a long run, and that run goes on with the script it
                // started with.
                std::lock_guard<std::mutex> hold(slot->lock);
                script = slot->script;
            }
            return script ? script(task) : DraveneCommon::OperationSuccess;
        };
        return std::make_shared<ScriptedAppTask>(classId, taskId, title, schedule, flags, dataFolder, current);
    }
    return VMRAppTaskManager::CreateTask(classId, taskId, title, schedule, flags, dataFolder);
}

void TestTaskManager::SetScript(TaskScript script)
{
    std::lock_guard<std::mutex> hold(script_->lock);
    script_->script = std::move(script);
}

bool RunHasEnded(const std::shared_ptr<AppTaskBase>& task)
{
    const int state = task->GetState();
    return (task->GetFlags() & VMRAppCommon::AppTaskFlagHold) != 0 || state == 4 || state == 5;
}

// Calls the condition about once a millisecond on the caller's thread, so it should be cheap and
// bear repeating. False means the time limit passed.
bool WaitForRuns(const std::shared_ptr<AppTaskBase>& task, const std::function<bool()>& condition)
{
    const auto until = std::chrono::steady_clock::now() + kBound;
    while (std::chrono::steady_clock::now() < until) {
        // Both halves are needed. The run state alone would accept a task that has not started
        // yet, and a condition such as RunCount() == 1 is already true while that first run is
        // still in its script.
        if (condition() && task->GetRunState() != VMRAppCommon::AppTaskQueued &&
            task->GetRunState() != VMRAppCommon::AppTaskRunning)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

std::vector<std::string> TaskLogEntries(const std::filesystem::path& logFile)
{
    // Read as binary so that CR LF stays two characters on Windows too; the splitting below relies
    // on it. A file that cannot be opened gives no entries.
    std::ifstream in(logFile, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    std::string all = text.str();
    // Drops the UTF-8 byte order mark, which would otherwise keep the stamp from matching at the
    // start of the first line.
    if (all.rfind("\xEF\xBB\xBF", 0) == 0)
        all.erase(0, 3);
    // An entry begins with its time stamp; the lines of an entry of several lines follow it
    // without one, and stay in it as the file has them (each ended by CR LF).
    static const std::regex stamp(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d [AP]M\t)");
    std::vector<std::string> entries;
    size_t start = 0;
    while (start < all.size()) {
        size_t end = all.find("\r\n", start);
        if (end == std::string::npos)
            end = all.size();
        const std::string line = all.substr(start, end - start);
        std::smatch found;
        if (std::regex_search(line, found, stamp))
            entries.push_back(found.suffix());
        else if (entries.empty())
            entries.push_back(line);
        else
            entries.back() += "\r\n" + line;
        // Skips the CR LF. In "a\\r\\nb" the first line ends at 1 and the next starts at 3; the
        // last has no line end, so end becomes 4 and start 6, which ends the loop. A CR LF at the
        // end of the file adds no empty entry.
        start = end + 2;
    }
    return entries;
}

std::vector<std::string>::const_iterator FindEntryEndingWith(const std::vector<std::string>& entries,
                                                             const std::string& lines)
{
    return std::find_if(entries.begin(), entries.end(), [&lines](const std::string& entry) {
        // The match must begin at a line start: for the lines "foo" the entry "Inbox\\r\\nfoo"
        // fits, as 10 - 3 - 2 = 5 is where its CR LF stands, but "Inbox foo" does not. The size
        // test comes first so that this subtraction cannot go below zero.
        return entry == lines || (entry.size() > lines.size() + 1 && entry.ends_with(lines) &&
                                  entry.compare(entry.size() - lines.size() - 2, 2, "\r\n") == 0);
    });
}

// --- Agents and profiles ---------------------------------------------------------------------

int FakeProfile::OpenStores(std::shared_ptr<DraveneCommon::ICancelable>, int mode, bool userInitiated)
{
    int result = 0;
    int attempt = 0;
    std::vector<std::shared_ptr<IAssetStoreMutable>> toOpen;
    {
        std::lock_guard<std::mutex> hold(lock_);
        ++opens_;
        attempt = opens_;
        lastMode_ = mode;
        lastUserInitiated_ = userInitiated;
        if (!scripted_.empty()) {
            result = scripted_.front();
            scripted_.pop_front();
        }
        // depth_++ stands on the left so that it counts a refused open as well. Every call
        // therefore needs its CloseStores, also a failed one: a retry without it finds the depth
        // at 1 and opens no store.
        if (depth_++ == 0 && result == 0)
            toOpen = openOnDemand_;
    }
    // Called with the mutex free, because the callback may use this profile, for instance
    // OpenCount, and the mutex is not recursive.
    if (onOpen)
        onOpen(attempt);
    for (auto& store : toOpen)
        if (!store->GetOpenState())
            store->OpenStore({}, nullptr, nullptr, nullptr, false, false, nullptr, nullptr);
    return result;
}

void FakeProfile::CloseStores()
{
    std::vector<std::shared_ptr<IAssetStoreMutable>> toClose;
    {
        std::lock_guard<std::mutex> hold(lock_);
        ++closes_;
        // Only the close that brings the depth back to 0 closes the stores. A surplus close leaves
        // the depth at 0 but is still counted, so one open and two closes give a Balance of -1.
        if (depth_ > 0 && --depth_ == 0)
            toClose = openOnDemand_;
    }
    for (auto& store : toClose)
        if (store->GetOpenState())
            store->CloseStore(nullptr, nullptr);
}

std::vector<std::shared_ptr<IAssetStoreMutable>> FakeProfile::GetStores(int role)
{
    std::lock_guard<std::mutex> hold(lock_);
    auto found = stores_.find(role);
    return found == stores_.end() ? std::vector<std::shared_ptr<IAssetStoreMutable>> {} : found->second;
}

std::shared_ptr<IAssetStoreMutable> FakeProfile::GetStoreByUID(const std::string& uid)
{
    std::lock_guard<std::mutex> hold(lock_);
    auto found = storesByUID_.find(uid);
    return found == storesByUID_.end() ? nullptr : found->second;
}

// One store can be listed by role, by UID and for opening on demand. A UID used again points to
// the newer store, while both stay in their role lists. A store added for opening while the
// profile is open waits for the next open from depth 0.
void FakeProfile::AddStore(int role, std::shared_ptr<IAssetStoreMutable> store, const std::string& storeUID,
                           bool openOnDemand)
{
    std::lock_guard<std::mutex> hold(lock_);
    stores_[role].push_back(store);
    if (!storeUID.empty())
        storesByUID_[storeUID] = store;
    if (openOnDemand)
        openOnDemand_.push_back(store);
}

void FakeProfile::ScriptOpenResults(std::deque<int> results)
{
    std::lock_guard<std::mutex> hold(lock_);
    scripted_ = std::move(results);
}

int FakeProfile::OpenCount()
{
    std::lock_guard<std::mutex> hold(lock_);
    return opens_;
}

int FakeProfile::CloseCount()
{
    std::lock_guard<std::mutex> hold(lock_);
    return closes_;
}

// Gives -1 until OpenStores has been called.
int FakeProfile::LastOpenMode()
{
    std::lock_guard<std::mutex> hold(lock_);
    return lastMode_;
}

bool FakeProfile::LastOpenUserInitiated()
{
    std::lock_guard<std::mutex> hold(lock_);
    return lastUserInitiated_;
}

int FakeProfile::Balance()
{
    std::lock_guard<std::mutex> hold(lock_);
    return opens_ - closes_;
}

// The agent is its own profile manager. shared_from_this needs an agent owned by a shared_ptr, as
// AddAgent makes it.
std::shared_ptr<VMRAppCommon::ITaskProfileManager> FakeAgent::GetProfileManager()
{
    return shared_from_this();
}

std::shared_ptr<VMRAppCommon::ITaskProfile> FakeAgent::GetProfileByUID(const std::string& uid)
{
    std::lock_guard<std::mutex> hold(lock_);
    auto found = profiles_.find(uid);
    return found == profiles_.end() ? nullptr : found->second;
}

void FakeAgent::AddProfile(std::shared_ptr<FakeProfile> profile)
{
    std::lock_guard<std::mutex> hold(lock_);
    profiles_[profile->GetUID()] = profile;
}

// Later lookups give null, but a task that already has the profile keeps it alive and can go on
// using it.
void FakeAgent::RemoveProfile(const std::string& uid)
{
    std::lock_guard<std::mutex> hold(lock_);
    profiles_.erase(uid);
}

std::shared_ptr<VMRAppCommon::ITaskAgent> FakeAgentManager::GetAgentByUID(const std::string& uid)
{
    std::lock_guard<std::mutex> hold(lock_);
    auto found = agents_.find(uid);
    return found == agents_.end() ? nullptr : found->second;
}

// A UID used again gets a new agent without profiles; whoever holds the earlier one keeps it, but
// lookups no longer find it.
std::shared_ptr<FakeAgent> FakeAgentManager::AddAgent(const std::string& uid)
{
    std::lock_guard<std::mutex> hold(lock_);
    auto agent = std::make_shared<FakeAgent>(uid);
    agents_[uid] = agent;
    return agent;
}

InstalledAgents::InstalledAgents() : agents(std::make_shared<FakeAgentManager>())
{
    VMRAppCommon::SetTaskAgentManager(agents);
}

// Sets the manager to null and not back to an earlier one, so two of these objects must not
// overlap in time: the end of one leaves the other's tasks without a manager.
InstalledAgents::~InstalledAgents()
{
    VMRAppCommon::SetTaskAgentManager(nullptr);
}

// --- View cache ------------------------------------------------------------------------------

FakeViewCacheFolder::FakeViewCacheFolder(const std::u16string& name, std::weak_ptr<IAssetStore> store,
                                         std::weak_ptr<AssetFolderBase> parent)
    : AssetFolderBase(name, u"", std::move(store), std::move(parent), false)
{
    folderType = FolderTypeMail;
}

std::shared_ptr<FakeViewCacheFolder> FakeViewCacheFolder::Under(const std::shared_ptr<AssetFolderBase>& parent,
                                                                const std::u16string& name,
                                                                const std::string& folderId)
{
    auto child = std::make_shared<FakeViewCacheFolder>(name, parent->GetStore(), parent);
    child->SetFolderId(folderId);
    parent->AddSubFolder(child);
    return child;
}

void FakeViewCacheFolder::AddItem(const std::string& trackId, const std::filesystem::path& emlFile,
                                  const std::string& sourceTrackId)
{
    std::lock_guard<std::mutex> hold(itemLock_);
    // Adding an id again replaces its file and source id but keeps its place: A, B, A leaves the
    // order A, B and a count of 2.
    if (items_.count(trackId) == 0)
        order_.push_back(trackId);
    items_[trackId] = Item {emlFile, sourceTrackId};
    assetCount = order_.size();
}

void FakeViewCacheFolder::ScriptFetch(const std::string& trackId, std::deque<int> results)
{
    std::lock_guard<std::mutex> hold(itemLock_);
    fetchScripts_[trackId] = std::move(results);
}

int FakeViewCacheFolder::FetchCount(const std::string& trackId)
{
    std::lock_guard<std::mutex> hold(itemLock_);
    return fetches_[trackId];
}

std::shared_ptr<IAssetIterator> FakeViewCacheFolder::GetAssetIterator(int, ProgressPtr, CancelPtr, LoggerPtr)
{
    std::lock_guard<std::mutex> hold(itemLock_);
    // The iterator gets its own copy of the order, so items added during a walk do not disturb it
    // and do not appear in it.
    return std::make_shared<TrackIdIterator>(order_);
}

// Returns 1 when cancelled, a scripted status if one is due, 2 for an unknown id and 0 with the
// message. The asset is set only with 0.
int FakeViewCacheFolder::RetrieveBackupAsset(const std::string& backupTrackId,
                                             std::shared_ptr<DraveneCommon::ICancelable> cancel,
                                             std::shared_ptr<DraveneCommon::ILogger>, std::shared_ptr<IAsset>& asset)
{
    std::filesystem::path file;
    {
        std::lock_guard<std::mutex> hold(itemLock_);
        // Counted before anything can refuse, so FetchCount includes cancelled, failed and unknown
        // fetches. A cancelled one leaves the script untouched.
        ++fetches_[backupTrackId];
        if (cancel && cancel->IsCancelled())
            return 1;
        auto& script = fetchScripts_[backupTrackId];
        if (!script.empty()) {
            const int result = script.front();
            script.pop_front();
            // A scripted 0 is used up and lets the real read go on: with 4, 0 the first fetch
            // returns 4 and the second delivers the message.
            if (result != 0)
                return result;
        }
        auto found = items_.find(backupTrackId);
        if (found == items_.end())
            return 2;
        file = found->second.file;
    }
    // As a backup keeps it: the message's bytes, not the file they came from.
    std::ifstream in(file, std::ios::binary);
    auto bytes = std::make_shared<std::vector<uint8_t>>(std::istreambuf_iterator<char>(in),
                                                        std::istreambuf_iterator<char>());
    asset = std::make_shared<EMLEmailAsset>(bytes, 0);
    return 0;
}

std::string FakeViewCacheFolder::GetSourceAssetTrackId(const std::string& backupTrackId)
{
    std::lock_guard<std::mutex> hold(itemLock_);
    auto found = items_.find(backupTrackId);
    return found == items_.end() ? std::string() : found->second.sourceTrackId;
}

FakeViewCacheStore::FakeViewCacheStore() : AssetStoreBase(u"", u"View Cache", 17, u"") {}

// The root takes a weak pointer to its store, so the store must be owned by a shared_ptr first;
// the constructor could not do this.
std::shared_ptr<FakeViewCacheStore> FakeViewCacheStore::Make()
{
    auto store = std::make_shared<FakeViewCacheStore>();
    auto root = std::make_shared<FakeViewCacheFolder>(u"", store, std::weak_ptr<AssetFolderBase>());
    root->MakeTopFolder();
    store->SetRootFolder(root);
    return store;
}

std::shared_ptr<FakeViewCacheFolder> FakeViewCacheStore::Root()
{
    return std::dynamic_pointer_cast<FakeViewCacheFolder>(GetRootFolderMutable());
}

// Makes a separate top folder that belongs to this store but does not replace its current root. It
// is found by time only after AddSnapshot.
std::shared_ptr<FakeViewCacheFolder> FakeViewCacheStore::NewSnapshotRoot()
{
    auto root = std::make_shared<FakeViewCacheFolder>(u"", weak_from_this(), std::weak_ptr<AssetFolderBase>());
    root->MakeTopFolder();
    return root;
}

void FakeViewCacheStore::AddSnapshot(int64_t time, std::shared_ptr<FakeViewCacheFolder> root)
{
    std::lock_guard<std::mutex> hold(lock_);
    snapshots_[time] = std::move(root);
}

int FakeViewCacheStore::GetRootFolderAtTime(std::shared_ptr<DraveneCommon::ICancelable>, int64_t time,
                                            std::shared_ptr<IAssetFolder>& root)
{
    std::lock_guard<std::mutex> hold(lock_);
    // Recorded before the search, so times without a snapshot are listed as well.
    requested_.push_back(time);
    // upper_bound finds the first snapshot later than the time, and the one before it is the
    // answer. With snapshots at 100 and 200, time 150 gives 100, time 200 gives 200, and time 50
    // finds nothing before it and returns 2.
    auto found = snapshots_.upper_bound(time);
    if (found == snapshots_.begin())
        return 2;
    root = std::prev(found)->second;
    return 0;
}

std::vector<int64_t> FakeViewCacheStore::RequestedTimes()
{
    std::lock_guard<std::mutex> hold(lock_);
    return requested_;
}

// --- Target store ----------------------------------------------------------------------------

ScriptedTargetFolder::ScriptedTargetFolder(const std::u16string& name, std::weak_ptr<IAssetStore> store,
                                           std::weak_ptr<AssetFolderBase> parent)
    : AssetFolderBase(name, u"", std::move(store), std::move(parent), false)
{
    folderType = FolderTypeMail;
}

int ScriptedTargetFolder::CreateAssetFolder(const std::u16string& name, int folderType, const std::string& folderId,
                                            CancelPtr cancel, LoggerPtr logger,
                                            std::shared_ptr<IAssetFolderMutable>& created)
{
    // Matched by id alone, so asking again for an id gives the folder already there, even under
    // another name.
    if (auto existing = FindSubFolderMutableById(folderId)) {
        created = existing;
        return 0;
    }
    auto self = std::static_pointer_cast<AssetFolderBase>(shared_from_this());
    auto child = std::make_shared<ScriptedTargetFolder>(name, GetStore(), self);
    child->SetFolderId(folderId);
    if (!AddSubFolder(child))
        return 2;
    created = child;
    return AssetFolderBase::CreateAssetFolder(name, folderType, folderId, cancel, logger, created);
}

AssetCopyResult ScriptedTargetFolder::UpdateAsset(std::shared_ptr<IAsset> asset, ProgressPtr, CancelPtr, LoggerPtr,
                                                  const std::string&)
{
    auto store = std::dynamic_pointer_cast<ScriptedTargetStore>(GetStore());
    // Without a scripted store behind the folder the copy answers status 3 and nothing is
    // recorded.
    return store ? store->NextCopy(GetFullName(), asset) : AssetCopyResult(3, {});
}

void ScriptedTargetFolder::UpdateAssets(const std::vector<AssetCopyItem>& items, ProgressPtr progress,
                                        CancelPtr cancel, LoggerPtr logger, const AssetCopyDone& done)
{
    auto store = std::dynamic_pointer_cast<ScriptedTargetStore>(GetStore());
    // Recorded before the choice below, so BatchSizes also lists calls whose items the base class
    // then handles.
    if (store)
        store->RecordBatch(items.size());
    if (!store || !store->takesBatches) {
        AssetFolderBase::UpdateAssets(items, progress, cancel, logger, done);
        return;
    }
    std::vector<AssetCopyResult> results;
    for (const auto& item : items)
        results.push_back(UpdateAsset(item.asset, progress, cancel, logger, item.sourceId));
    // Starts only when all copies are made, so a callback that cancels or fails comes too late to
    // prevent any of them. Each result is reported under its item's index.
    for (size_t index = 0; index < results.size(); ++index)
        done(index, results[index]);
}

int ScriptedTargetFolder::FindCopiedAssets(const std::vector<AssetCopyItem>& items, CancelPtr, LoggerPtr,
                                           std::vector<bool>& present)
{
    // Sized before any return, so the caller finds one false entry per item even when the answer
    // is 2.
    present.assign(items.size(), false);
    auto store = std::dynamic_pointer_cast<ScriptedTargetStore>(GetStore());
    if (!store)
        return 2;
    // Noted before the list is read, so LookedFor also shows questions the store could not answer.
    for (const auto& item : items)
        store->RecordLookup(item.sourceId);
    const auto held = store->Held();
    if (!held)
        return 2;
    for (size_t index = 0; index < items.size(); ++index)
        present[index] = held->count(items[index].sourceId) != 0;
    return 0;
}

// An empty set and no set differ: with the empty one FindCopiedAssets returns 0 and reports every
// item as absent, without a set it returns 2.
void ScriptedTargetStore::SetHeld(std::optional<std::set<std::string>> held)
{
    std::lock_guard<std::mutex> hold(lock_);
    held_ = std::move(held);
}

std::optional<std::set<std::string>> ScriptedTargetStore::Held()
{
    std::lock_guard<std::mutex> hold(lock_);
    return held_;
}

std::vector<std::string> ScriptedTargetStore::LookedFor()
{
    std::lock_guard<std::mutex> hold(lock_);
    return lookedFor_;
}

void ScriptedTargetStore::RecordLookup(const std::string& sourceId)
{
    std::lock_guard<std::mutex> hold(lock_);
    lookedFor_.push_back(sourceId);
}

std::vector<size_t> ScriptedTargetStore::BatchSizes()
{
    std::lock_guard<std::mutex> hold(lock_);
    return batchSizes_;
}

void ScriptedTargetStore::RecordBatch(size_t size)
{
    std::lock_guard<std::mutex> hold(lock_);
    batchSizes_.push_back(size);
}

ScriptedTargetStore::ScriptedTargetStore() : AssetStoreBase(u"", u"Scripted Target", 7, u"") {}

std::shared_ptr<ScriptedTargetStore> ScriptedTargetStore::Make()
{
    auto store = std::make_shared<ScriptedTargetStore>();
    auto root = std::make_shared<ScriptedTargetFolder>(u"", store, std::weak_ptr<AssetFolderBase>());
    store->SetRootFolder(root);
    return store;
}

// Gives the root for every asset type, and 2 when the store has none.
int ScriptedTargetStore::GetDefaultFolderMutable(int, bool, std::shared_ptr<DraveneCommon::ICancelable>,
                                                 std::shared_ptr<DraveneCommon::ILogger>,
                                                 std::shared_ptr<IAssetFolderMutable>& folder)
{
    folder = GetRootFolderMutable();
    return folder ? 0 : 2;
}

void ScriptedTargetStore::ScriptCopies(std::deque<AssetCopyResult> results)
{
    std::lock_guard<std::mutex> hold(lock_);
    scripted_ = std::move(results);
}

// Takes the lock twice, with onCopy between. The callback can thus call back into the store, and
// results it scripts with ScriptCopies already apply to this very copy. Attempts count from 1.
AssetCopyResult ScriptedTargetStore::NextCopy(const std::u16string& folderName, const std::shared_ptr<IAsset>& asset)
{
    int attempt = 0;
    {
        std::lock_guard<std::mutex> hold(lock_);
        attempt = ++attempts_;
    }
    if (onCopy)
        onCopy(attempt);
    std::lock_guard<std::mutex> hold(lock_);
    AssetCopyResult result(0, "copied");
    if (!scripted_.empty()) {
        result = scripted_.front();
        scripted_.pop_front();
    }
    // Status 2 enters the list just as 0 does; other statuses only raise the attempt count. A
    // missing asset is listed with an empty name after the bar.
    if (result.status == 0 || result.status == 2)
        copied_.push_back(DraveneStringUtilities::WideToUTF8(folderName) + "|" +
                          DraveneStringUtilities::WideToUTF8(asset ? asset->GetDisplayName() : u""));
    return result;
}

std::vector<std::string> ScriptedTargetStore::Copied()
{
    std::lock_guard<std::mutex> hold(lock_);
    return copied_;
}

int ScriptedTargetStore::CopyAttempts()
{
    std::lock_guard<std::mutex> hold(lock_);
    return attempts_;
}

}  // namespace VelmoorTaskTest
