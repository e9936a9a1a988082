// Scripted source and backup stores for the backup run: a source whose folders yield scripted
// items and report scripted folder changes, a backup whose folders answer each copy with a
// scripted status and record what the run did to them, a profile kind that keeps folder statuses
// in memory, and a log that keeps every line.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "assets/AssetFolderBase.h"
#include "assets/AssetQueryResults.h"
#include "assets/AssetStoreBase.h"
#include "assets/FailedItemIterator.h"
#include "assets/ItemReport.h"
#include "assets/ServerAssetStoreBase.h"
#include "assets/ServerConfiguration.h"
#include "assets/mime/EMLEmailAsset.h"
#include "core/log/Logger.h"
#include "core/sqlite/DBSchemaInfo.h"
#include "core/notify/DVNotificationCenter.h"
#include "core/notify/DVNotificationHandler.h"
#include "core/text/StringConversions.h"
#include "core/timer/OnceInvoker.h"
#include "profiles/engine/IAppTaskManager.h"
#include "profiles/engine/ProfileNotifications.h"
#include "profiles/engine/ProfileViewCacheAccess.h"
#include "tests/core/threads/ThreadTestSupport.h"
#include "tests/profiles/engine/ProfileEngineTestSupport.h"

namespace BackupRunTest {

using namespace VMRAppCommon;
using namespace DraveneMIMEEngineCommon;
using ProfileEngineTest::TestPresenter;

// Every line of the profile log, in order, with whether it is kept in the run's report.
class RecordingLogger : public DraveneCommon::ILogger {
public:
    // Keeps the text as UTF-8, so tests compare with plain literals. Lines and keep marks are
    // added under one lock, which keeps the two lists the same length with matching positions.
    void Log(const std::u16string& message, bool keep, bool) override
    {
        std::lock_guard<std::mutex> hold(lock);
        lines.push_back(DraveneStringUtilities::WideToUTF8(message));
        kept.push_back(keep);
    }
    std::shared_ptr<DVDataReadWrite> GetDataStream() override { return nullptr; }
    std::u16string GetLogPath() override { return u""; }
    std::u16string ReadTail(uint64_t) override { return u""; }
    // Gives a copy made under the lock, so a test can search it while a run on another thread goes
    // on logging.
    std::vector<std::string> Lines()
    {
        std::lock_guard<std::mutex> hold(lock);
        return lines;
    }
    // Compares whole lines, a trailing newline included: a message logged with "\n" at its end is
    // found only if the given text has it too.
    bool Has(const std::string& line)
    {
        auto all = Lines();
        return std::find(all.begin(), all.end(), line) != all.end();
    }
    // Counts lines, not occurrences: a line that holds the part twice adds 1. An empty part is
    // found in every line.
    size_t CountContaining(const std::string& part)
    {
        size_t n = 0;
        for (const auto& line : Lines())
            n += line.find(part) != std::string::npos;
        return n;
    }
    // The first line that contains the part decides, even if a later one is marked differently;
    // false also when no line matches. It takes the lock itself because it needs both lists in
    // step, and so must not call Lines, which would lock the same non-recursive mutex again.
    bool KeptInReport(const std::string& part)
    {
        std::lock_guard<std::mutex> hold(lock);
        for (size_t i = 0; i < lines.size(); ++i)
            if (lines[i].find(part) != std::string::npos)
                return kept[i];
        return false;
    }
    // Both lists have to be emptied together, or the keep marks would no longer belong to their
    // lines.
    void Clear()
    {
        std::lock_guard<std::mutex> hold(lock);
        lines.clear();
        kept.clear();
    }
    std::mutex lock;
    std::vector<std::string> lines;
    std::vector<bool> kept;
};

// Builds a small complete message. The subject also goes into the Message-ID and the body, so
// items with different subjects are different messages, while two calls with the same arguments
// give the same bytes.
inline std::shared_ptr<EMLEmailAsset> MailAsset(const std::string& subject, const std::string& from = "ann@x.test")
{
    const std::string text = "From: " + from + "\r\nTo: bob@x.test\r\nSubject: " + subject +
                             "\r\nDate: Tue, 02 Jan 2024 10:00:00 +0000\r\nMessage-ID: <" + subject +
                             "@x.test>\r\n\r\nbody of " + subject + "\r\n";
    return std::make_shared<EMLEmailAsset>(std::make_shared<std::vector<uint8_t>>(text.begin(), text.end()), 0);
}

// An item kind the backup does not take.
class NoteAsset : public IAsset {
public:
    std::u16string GetDisplayName() override { return u"A note"; }
    std::u16string GetSourcePath() override { return u"note"; }
    int GetAssetType() override { return AssetTypeNote; }
    uint64_t GetSize() override { return 1; }
    // Reports success and writes nothing to the stream.
    int ConvertToXML(std::ostream&, CancelPtr, LoggerPtr) override { return 0; }
};

// One item a source folder yields.
struct ScriptedItem {
    // Names the item throughout: the source leaves out backed-up items by it, and the backup looks
    // up its scripted answer by it. Tests fill this struct with brace lists, so the order of the
    // members matters.
    std::string id;
    int kind = AssetQueryResultNew;
    int fetchStatus = 0;
    std::shared_ptr<IAsset> asset;
    // Why the source could not read the item, noted as a source's reader notes it; empty none.
    std::string readFailure {};
};

class ScriptedResult : public AssetQueryResultBase {
public:
    // The base takes the fetch status before the kind, the reverse of their order in ScriptedItem.
    // Both are ints, so a mix-up would compile.
    explicit ScriptedResult(const ScriptedItem& item)
        : AssetQueryResultBase(item.asset, 1, item.id, item.fetchStatus, item.kind) {}
};

class ScriptedIterator : public IAssetIterator, public IFailedItemIterator {
public:
    // Takes its own copy of the items, so a test may change the folder's list while a run walks
    // this one. The failed list is only pointed to and must outlive the iterator; null means
    // failures are not recorded.
    explicit ScriptedIterator(std::vector<ScriptedItem> items, std::vector<std::string>* failed = nullptr)
        : items_(std::move(items)), failed_(failed)
    {
    }
    int Initialize() override { return initializeResult; }
    // Equal only to itself: two iterators at the same position over the same items still differ.
    bool IsEqual(const IAssetIterator& other) const override { return &other == this; }
    // Needs a current item, since the index is not checked. A scripted read failure is noted
    // before the result is handed out, and noted again if the same item is asked for twice. Each
    // call makes a new result.
    std::shared_ptr<IAssetQueryResult> Dereference() override
    {
        if (!items_[at_].readFailure.empty())
            NoteItemReadFailure(items_[at_].readFailure);
        return std::make_shared<ScriptedResult>(items_[at_]);
    }
    void Increment() override { ++at_; }
    // Steps on like Increment, but first records the id, so a test can see which items the run
    // gave up on. The id has to be read before the index moves.
    void IncrementAfterFailure() override
    {
        if (failed_)
            failed_->push_back(items_[at_].id);
        ++at_;
    }
    bool HasCurrent() override { return at_ < items_.size(); }
    // Counts what is left from the current item on, not the whole list: with three items and one
    // step taken it gives 2.
    int GetTotalCount(uint64_t* count) override
    {
        *count = items_.size() - at_;
        return 0;
    }
    AssetMetaInfo GetMetaInfo() override { return {}; }
    int initializeResult = 0;

private:
    std::vector<ScriptedItem> items_;
    std::vector<std::string>* failed_;
    size_t at_ = 0;
};

class BackupFolder;

// A source folder: its items, minus those its store says the backup already holds (the source's
// incremental state follows what was really backed up).
class SourceFolder : public AssetFolderBase {
public:
    // The same name serves for both name arguments of the base. Store and parent are weak, because
    // the store owns its folders and a strong link back would keep both alive for good.
    SourceFolder(const std::string& id, const std::u16string& name, std::weak_ptr<IAssetStore> store,
                 std::weak_ptr<AssetFolderBase> parent)
        : AssetFolderBase(name, name, std::move(store), std::move(parent), false)
    {
        folderId = id;
    }
    std::shared_ptr<IAssetIterator> GetAssetIterator(int kind, ProgressPtr, CancelPtr, LoggerPtr) override;
    // Replaces all attribute bits; nothing is merged with what was there.
    void SetAttributeBits(uint16_t bits) { attributes = bits; }

    // Read anew at each ask, so a change made between two runs shows in the next run.
    std::vector<ScriptedItem> items;
    // What the folder's iterators answer to Initialize.
    int initializeResult = 0;
    bool noIterator = false;
    // Asking for the items throws, as a source's folder of a kind that holds none once did.
    bool throwOnIterator = false;
    // From this ask on (1-based) the folder gives no iterator; 0 never.
    int noIteratorFromAsk = 0;
    // The ids already copied, owned by the source store. Null turns the filter off and all items
    // are offered every time.
    std::set<std::string>* backedUp = nullptr;
    // Counts every ask, also those that throw or give no iterator.
    int asked = 0;
    // The items the run stepped past as failed, in order.
    std::vector<std::string> passedAsFailed;
};

// Counts the ask first, then decides whether to throw, to give nothing, or to list the items. With
// noIteratorFromAsk at 2 the first ask is answered and the second and all later ones give null.
// The requested kind plays no part.
inline std::shared_ptr<IAssetIterator> SourceFolder::GetAssetIterator(int, ProgressPtr, CancelPtr, LoggerPtr)
{
    ++asked;
    if (throwOnIterator)
        throw std::runtime_error("the folder cannot list its items");
    if (noIterator || (noIteratorFromAsk > 0 && asked >= noIteratorFromAsk))
        return nullptr;
    // Only new items are held back once they are backed up. With "a", "b" and "c" all new and "a"
    // and "c" copied, the next iterator offers just "b"; an item of another kind is offered each
    // time.
    std::vector<ScriptedItem> offered;
    for (const auto& item : items)
        if (!backedUp || item.kind != AssetQueryResultNew || backedUp->count(item.id) == 0)
            offered.push_back(item);
    // The iterator writes straight into this folder's list of failed items, so the list goes on
    // over several runs until a test clears it.
    auto iterator = std::make_shared<ScriptedIterator>(offered, &passedAsFailed);
    iterator->initializeResult = initializeResult;
    return iterator;
}

// The source store: scripted folders and folder changes; it remembers which folders it was told
// to forget.
class ScriptedSource : public ServerAssetStoreBase {
public:
    // Starts with a fresh settings object, so GetServerConfiguration does not give null unless a
    // test or a run puts null there.
    ScriptedSource() : ServerAssetStoreBase(u"/stores/source", u"source", 19, u"")
    {
        configuration = std::make_shared<ServerConfiguration>();
    }
    bool SupportsContentType(int) override { return true; }
    bool GetOpenState() override { return true; }
    std::shared_ptr<ServerConfiguration> GetServerConfiguration() override { return configuration; }
    // Replaces the pointer and does not write into the old object. Whoever still holds the earlier
    // settings sees them unchanged, which the retry test relies on.
    void SetServerConfiguration(std::shared_ptr<ServerConfiguration> value) override { configuration = value; }
    void SetTokenRefresher(std::shared_ptr<IOAuthTokenRefresher>) override {}
    std::shared_ptr<ServerConfiguration> configuration;
    // Kept out of the constructor because weak_from_this is empty until a shared_ptr owns the
    // store. Call it after make_shared and before Add, so that folders find the root as their
    // parent.
    void Build()
    {
        root = std::make_shared<SourceFolder>("root", u"Root", weak_from_this(), std::weak_ptr<AssetFolderBase>());
    }
    // An unknown parent id gives a folder without a parent rather than an error. Adding an id a
    // second time replaces the folder in the map; pointers to the earlier one stay valid but the
    // store no longer finds it.
    std::shared_ptr<SourceFolder> Add(const std::string& id, const std::string& parentId = "root")
    {
        auto parent = Find(parentId);
        auto folder = std::make_shared<SourceFolder>(id, DraveneStringUtilities::UTF8ToWide(id), weak_from_this(),
                                                     std::dynamic_pointer_cast<AssetFolderBase>(parent));
        folder->backedUp = &backedUp;
        folders[id] = folder;
        return folder;
    }
    // The root is held apart from the map, so it needs its own case. Null for an unknown id.
    std::shared_ptr<SourceFolder> Find(const std::string& id)
    {
        if (id == "root")
            return root;
        auto found = folders.find(id);
        return found == folders.end() ? nullptr : found->second;
    }
    std::shared_ptr<IAssetFolder> GetFolderById(const std::string& id) override { return Find(id); }
    std::shared_ptr<IAssetFolderMutable> GetFolderMutableById(const std::string& id) override { return Find(id); }
    std::shared_ptr<IAssetFolder> GetRootFolder(int) override { return root; }
    int PrepareFolders(const FolderIdSet&, std::shared_ptr<DraveneCommon::IProgressPresenter>,
                       std::shared_ptr<DraveneCommon::ICancelable>, std::shared_ptr<DraveneCommon::ILogger>) override
    {
        return prepareResult;
    }
    int ResetFolderStates(std::shared_ptr<IAssetStoreMutable>) override { return 0; }
    // Hands the scripted changes out once: the exchange leaves the list empty, so the next run
    // sees no changes unless the test adds some.
    std::list<FolderStateChange> UpdateFolderStates() override { return std::exchange(changes, {}); }
    // Only notes the folder id. The set of backed-up items stays as it is, so forgotten folders
    // still leave out their copied items.
    int ClearAssetQuery(const std::string& id) override
    {
        forgotten.push_back(id);
        return 0;
    }

    std::shared_ptr<SourceFolder> root;
    std::map<std::string, std::shared_ptr<SourceFolder>> folders;
    std::list<FolderStateChange> changes;
    std::vector<std::string> forgotten;
    // The link between the two sides: a backup folder adds an id after a good copy, and the source
    // folders read it when asked for items. Both hold plain pointers to it, so the store must
    // outlive their use.
    std::set<std::string> backedUp;
    int prepareResult = 0;
};

// A backup folder: answers each copy with the status scripted for the source item id (0 when none)
// and records folder updates and the deleted-item marks.
class BackupFolder : public AssetFolderBase, public IProfileBackupFolderMarks {
public:
    // All backup folders carry the same name; tests tell them apart by id.
    BackupFolder(const std::string& id, std::weak_ptr<IAssetStore> store) : AssetFolderBase(u"b", u"b", store, {}, false)
    {
        folderId = id;
    }
    AssetCopyResult UpdateAsset(std::shared_ptr<IAsset>, ProgressPtr, CancelPtr, LoggerPtr,
                                const std::string& sourceId) override;
    // The event is recorded before the scripted result is returned, so a delete that is made to
    // fail shows up too.
    int DeleteAssetFolder(const std::string&, CancelPtr, LoggerPtr) override
    {
        events.push_back("delete");
        return deleteResult;
    }
    // Only the event is kept: the folder's own name does not change, nor does its parent in a
    // move.
    int RenameAssetFolder(const std::u16string& newName, CancelPtr, LoggerPtr) override
    {
        events.push_back("rename:" + DraveneStringUtilities::WideToUTF8(newName));
        return 0;
    }
    // The parent must not be null, since its id goes into the event.
    int MoveAssetFolder(std::shared_ptr<IAssetFolderMutable> parent, CancelPtr, LoggerPtr) override
    {
        events.push_back("move:" + parent->GetFolderId());
        return 0;
    }
    void NotifyContentUpdated(std::shared_ptr<IAsset>, ProgressPtr, CancelPtr, LoggerPtr) override {}
    void SetItemsPartialFlag(const std::string& id, bool on) override
    {
        events.push_back("partial:" + id + (on ? ":on" : ":off"));
    }
    // Reduces the time to whether it is set, so a test need not know the clock: any positive time
    // gives ":now", 0 gives ":0".
    int MarkItemsExpired(const std::string& id, int64_t time, bool) override
    {
        events.push_back("expired:" + id + (time > 0 ? ":now" : ":0"));
        return 0;
    }

    // This and the hook point into the backup store, so a status or hook changed between runs also
    // applies to folders made earlier.
    std::map<std::string, int>* statuses = nullptr;
    std::set<std::string>* backedUp = nullptr;
    std::function<void(const std::string&)>* onCopy = nullptr;
    std::vector<std::string> events;
    std::vector<std::string> copied;
    int deleteResult = 0;
};

// The status is looked up before the hook runs, so a hook that changes the statuses affects the
// next copy, not this one. The hook runs whatever the status is. With {"b": 7}, "a" is recorded
// and returns 0 with id "b-a", while "b" is not recorded and returns 7 with an empty id.
inline AssetCopyResult BackupFolder::UpdateAsset(std::shared_ptr<IAsset>, ProgressPtr, CancelPtr, LoggerPtr,
                                                 const std::string& sourceId)
{
    int status = 0;
    if (statuses) {
        auto found = statuses->find(sourceId);
        if (found != statuses->end())
            status = found->second;
    }
    if (onCopy && *onCopy)
        (*onCopy)(sourceId);
    // -1 stands for a copy that throws instead of answering. It comes after the hook and before
    // anything is recorded.
    if (status == -1)
        throw std::runtime_error("copy raised");
    // Only a good copy reaches the shared set; a failed item stays out of it and is therefore
    // offered again by the source.
    if (status == 0) {
        copied.push_back(sourceId);
        if (backedUp)
            backedUp->insert(sourceId);
    }
    return AssetCopyResult(status, status == 0 ? "b-" + sourceId : "");
}

// The backup store: maps source folders to backup folders of the same id ("b:" + id).
class ScriptedBackup : public ProfileEngineTest::ScriptedStore {
public:
    ScriptedBackup() : ScriptedStore(u"backup") {}
    // Needs a store owned by a shared_ptr. The backedUp pointer is copied as it is now, so it has
    // to be set before the first folder is made; statuses and hook are passed by address and may
    // be filled in later.
    std::shared_ptr<BackupFolder> Make(const std::string& id)
    {
        auto folder = std::make_shared<BackupFolder>(id, weak_from_this());
        folder->statuses = &statuses;
        folder->backedUp = backedUp;
        folder->onCopy = &onCopy;
        folders[id] = folder;
        return folder;
    }
    std::shared_ptr<IAssetFolder> GetFolderById(const std::string& id) override
    {
        auto found = folders.find(id);
        return found == folders.end() ? nullptr : found->second;
    }
    // Finds or makes the backup folder: "inbox" goes to "b:inbox", and later runs get the same
    // object with its earlier copies and events. A null source gives 2 and is not recorded; a
    // scripted failure is recorded but leaves the target untouched.
    int MapAssetFolder(std::shared_ptr<IAssetFolder> source, bool, std::shared_ptr<DraveneCommon::ICancelable>,
                       std::shared_ptr<DraveneCommon::ILogger>, std::shared_ptr<IAssetFolderMutable>& target) override
    {
        if (!source)
            return 2;
        mapped.push_back(source->GetFolderId());
        if (mapResult != 0)
            return mapResult;
        const std::string id = "b:" + source->GetFolderId();
        auto found = folders.find(id);
        target = found == folders.end() ? Make(id) : found->second;
        return 0;
    }
    // Maps to the same "b:" id as MapAssetFolder; the start folder shows only in the record. With
    // start "b:work" and source "inbox" the record reads "b:work>inbox", and without a start just
    // "inbox". The prefix of the latest call is kept.
    int MapAssetFolderRelative(std::shared_ptr<IAssetFolder> source, std::shared_ptr<IAssetFolderMutable>& start,
                               bool, const std::string& idPrefix, std::shared_ptr<DraveneCommon::ICancelable>,
                               std::shared_ptr<DraveneCommon::ILogger>,
                               std::shared_ptr<IAssetFolderMutable>& target) override
    {
        if (!source)
            return 2;
        mapped.push_back((start ? start->GetFolderId() + ">" : std::string()) + source->GetFolderId());
        orphanPrefix = idPrefix;
        if (mapResult != 0)
            return mapResult;
        const std::string id = "b:" + source->GetFolderId();
        auto found = folders.find(id);
        target = found == folders.end() ? Make(id) : found->second;
        return 0;
    }
    // Takes the source folder's id, unlike GetFolderById, which wants the backup id with "b:".
    // Null until a run has mapped the folder or a test has made it.
    std::shared_ptr<BackupFolder> Folder(const std::string& sourceId)
    {
        auto found = folders.find("b:" + sourceId);
        return found == folders.end() ? nullptr : found->second;
    }

    std::map<std::string, std::shared_ptr<BackupFolder>> folders;
    // Keyed by source item id across all folders, so the same id in two folders gets the same
    // answer.
    std::map<std::string, int> statuses;
    std::set<std::string>* backedUp = nullptr;
    std::function<void(const std::string&)> onCopy;
    std::vector<std::string> mapped;
    std::string orphanPrefix;
    // Anything but 0 makes both ways of mapping fail with that value.
    int mapResult = 0;
};

// A profile kind whose folder statuses live in memory; its log keeps every line.
class RunProfile : public ProfileEngineTest::MemoryProfile {
public:
    // Opens a blank in-memory database and binds the preferences to it, so a second profile over
    // the same folder does not see the preferences of the first. The log is held twice: as the
    // base's logger and with its own type for the tests.
    RunProfile(const std::u16string& folder, int kind) : MemoryProfile(u"Run profile", "profile-run", folder, kind)
    {
        log = std::make_shared<RecordingLogger>();
        logger = log;
        agentUID = "agent-1";
        sqlite3_open(":memory:", &database);
        DraveneCommon::WriteDBSchemaVersion(database);
        preferences.Open(database, "run");
    }
    // The preferences use the handle, so they are closed first. sqlite3_close_v2 also accepts a
    // handle with statements left open and frees it once they are finalized.
    ~RunProfile() override
    {
        preferences.Close();
        sqlite3_close_v2(database);
    }
    // Puts a store directly into the profile's table, without the steps of adding one. A uid used
    // before has its row replaced.
    void AddStoreRow(const std::string& uid, int role, std::shared_ptr<AssetStoreBase> store, int type = 7)
    {
        auto row = std::make_shared<StoreInfo>();
        row->storeUID = uid;
        row->storeRole = role;
        row->storeType = type;
        row->store = std::move(store);
        stores[uid] = row;
    }
    void MakeReady() { status.store(ProfileReady); }
    void SetAutoBackup(bool on) { autoBackupNewFolders = on; }
    void SetKind(int value) { profileType = value; }
    void SetSource(int type) { sourceType = type; }
    void SetPending(std::vector<std::pair<std::string, std::string>> list) { pendingFolders = std::move(list); }
    // Overwrites the whole word; 0 therefore also clears ProfileBackupRan and lets an import
    // profile run again.
    void SetFlagWord(uint64_t value) { flags = value; }
    void SetSchedules(std::vector<ScheduleSpec> list) { schedules = std::move(list); }
    // Stop and cancel each only set a flag that the run looks at, so they can be raised from
    // within a copy. A run ended by stop is recorded as interrupted, one ended by cancel as
    // cancelled.
    void RaiseStop() { stopRequested.store(true); }
    void RaiseCancel() { cancelRequested.store(true); }
    // Null when no retry is waiting, and also if the invoker is of another type.
    std::shared_ptr<OnceInvoker> RetryInvoker() { return std::dynamic_pointer_cast<OnceInvoker>(syncRetryInvoker); }
    void BindPreferences(const std::u16string& file) { preferences.OpenFile(file); }
    DraveneCommon::AppPreferences& Preferences() { return preferences; }

    // An unknown folder gives false, with 3 in the value, so the value is set either way.
    bool GetFolderQueryStatus(const std::string& uid, int& value) override
    {
        std::lock_guard<std::mutex> hold(statusLock);
        auto found = folderStatuses.find(uid);
        if (found == folderStatuses.end()) {
            value = 3;
            return false;
        }
        value = found->second;
        return true;
    }
    // Each write is noted as "uid=value", in order, even when the stored value stays the same.
    int SetFolderQueryStatuses(const FolderQueryStatusList& list, bool) override
    {
        std::lock_guard<std::mutex> hold(statusLock);
        for (const auto& [uid, value] : list) {
            folderStatuses[uid] = value;
            statusWrites.push_back(uid + "=" + std::to_string(value));
        }
        return 0;
    }
    // Adds to the given set and does not empty it first.
    int GetFoldersWithQueryStatus(int value, std::set<std::string>& uids) override
    {
        std::lock_guard<std::mutex> hold(statusLock);
        for (const auto& [uid, stored] : folderStatuses)
            if (stored == value)
                uids.insert(uid);
        return 0;
    }
    int SetFlags() override
    {
        ++flagWrites;
        return 0;
    }
    int SetAssetCountDay() override
    {
        ++countDayWrites;
        return 0;
    }
    int CreateProgressPresenter(std::shared_ptr<DraveneCommon::ICancelableProgressPresenter>& presenter, int,
                                const std::u16string&, int, std::function<bool()> cancelled) override
    {
        presenter = std::make_shared<TestPresenter>(std::move(cancelled));
        return 0;
    }
    // The opening is counted whatever result is scripted, so a failed one shows in the count as
    // well.
    int OpenStores(std::shared_ptr<DraveneCommon::IProgressPresenter>, std::shared_ptr<DraveneCommon::ICancelable>,
                   int, bool) override
    {
        ++opens;
        return openResult;
    }
    int CloseStores() override
    {
        ++closes;
        return 0;
    }
    // Noted first, then passed on to the base, so the store's row is really removed and GetStores
    // no longer lists it.
    int RemoveStore(const std::string& uid) override
    {
        removedStores.push_back(uid);
        return VMRProfileBase::RemoveStore(uid);
    }

    std::shared_ptr<RecordingLogger> log;
    std::map<std::string, int> folderStatuses;
    std::vector<std::string> statusWrites;
    std::mutex statusLock;
    std::vector<std::string> removedStores;
    // 2^40 bytes, one TiB, so space does not run short unless a test lowers it. The shift needs
    // the 64-bit literal, as 40 is beyond the width of an int.
    uint64_t freeBytes = 1ULL << 40;
    int openResult = 0;
    // Counted from the purge queue's workers too.
    std::atomic<int> opens = 0;
    std::atomic<int> closes = 0;
    int flagWrites = 0;
    int countDayWrites = 0;

protected:
    // Answers the same for any path and never reports an error.
    bool QueryFreeSpace(const std::u16string&, uint64_t& value, std::string&) override
    {
        value = freeBytes;
        return true;
    }
};

// The profile notifications of one profile, by type, counted as they are delivered.
class NotificationCounter {
public:
    // The notification centre is shared by the whole process, so the handler drops notifications
    // of other profiles. The counter holds its profile strongly, which keeps it alive as long as
    // the counter.
    explicit NotificationCounter(std::shared_ptr<IVMRProfile> profile) : profile_(std::move(profile))
    {
        handler_ = std::make_shared<DVNotificationHandler>([this](std::shared_ptr<IDVNotification> notification) {
            auto carried = std::dynamic_pointer_cast<VMRProfileNotificationBase>(notification);
            if (!carried || carried->GetProfile() != profile_)
                return;
            std::lock_guard<std::mutex> hold(lock_);
            ++counts_[notification->GetNotificationType()];
            // Ends are also kept with their status, in the order of delivery, so a test can check
            // several runs at once.
            if (auto end = std::dynamic_pointer_cast<VMRProfileSyncEndNotification>(notification))
                ends_.push_back(end->status.status);
        });
        DVNotificationCenter::Instance()->AddHandler(
            {VMRProfileNewFolderDetectedNotification::TypeId(), VMRProfileSyncEndNotification::TypeId(),
             VMRProfileSourceFolderHierarchySnapshotNotification::TypeId()},
            handler_);
    }
    // The handler refers to this object, so it has to be taken out before the object goes.
    ~NotificationCounter() { DVNotificationCenter::Instance()->RemoveHandler(handler_); }
    // 0 for a type not seen yet, and also for types outside the three registered above. Drain the
    // notification thread first, or a notification on its way is missed; the same holds for Ends.
    int Count(int type)
    {
        std::lock_guard<std::mutex> hold(lock_);
        return counts_[type];
    }
    std::vector<uint16_t> Ends()
    {
        std::lock_guard<std::mutex> hold(lock_);
        return ends_;
    }

private:
    std::shared_ptr<IVMRProfile> profile_;
    std::shared_ptr<DVNotificationHandler> handler_;
    std::mutex lock_;
    std::map<int, int> counts_;
    std::vector<uint16_t> ends_;
};

// A profile with one scripted source (uid "src") and one scripted backup (uid "vc").
struct RunRig {
    // Declared first, so the threads are started before the profile and stores are made and
    // outlive them on the way down.
    VelmoorTest::QtThreads threads;
    explicit RunRig(const VelmoorTest::TempDir& dir, int kind = ProfileKindBackup)
    {
        const std::string path = (dir / "run-profile").string();
        // Does not fail when the folder exists already, so a second rig can be built over the same
        // directory.
        std::filesystem::create_directories(path);
        profile = std::make_shared<RunProfile>(DraveneStringUtilities::UTF8ToWide(path), kind);
        source = std::make_shared<ScriptedSource>();
        source->Build();
        backup = std::make_shared<ScriptedBackup>();
        // This closes the loop between the stores: what the backup takes, the source stops
        // offering. It has to happen before a run maps the first folder, because each backup
        // folder copies the pointer when it is made.
        backup->backedUp = &source->backedUp;
        profile->AddStoreRow("src", StoreRoleSource, source);
        profile->AddStoreRow("vc", StoreRoleViewCache, backup, 17);
        // Comes last, when both stores are in place.
        profile->MakeReady();
    }
    std::shared_ptr<RunProfile> profile;
    std::shared_ptr<ScriptedSource> source;
    std::shared_ptr<ScriptedBackup> backup;
};

}  // namespace BackupRunTest
