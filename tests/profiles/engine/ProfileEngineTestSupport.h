// A profile kind for tests only, whose settings and store rows come from tables the test writes
// and whose stored settings go into a real SQLite file; stores that answer scripted open results;
// an in-memory security manager; and a backup run that lasts until it is asked to give way.
#pragma once

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "assets/AssetStoreBase.h"
#include "assets/StorageLocation.h"
#include "core/threads/CancelOnlyPresenter.h"
#include "core/types/OperationResultCode.h"
#include "profiles/engine/IAppSecurityManager.h"
#include "profiles/engine/ProfileViewCacheAccess.h"
#include "profiles/engine/VMRProfileBase.h"
#include "tests/profiles/engine/MemoryProfile.h"
#include "tests/support/TempDir.h"

namespace ProfileEngineTest {

using namespace VMRAppCommon;
using namespace DraveneMIMEEngineCommon;

// Polls the condition for up to 20 seconds; a passing test never comes near the bound.
inline bool WaitUntil(const std::function<bool()>& condition)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!condition()) {
        // Reached only after the condition was false, so a condition that already holds returns
        // true without a look at the clock.
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// A store that answers OpenStore with a scripted result; with needsKey it answers 5 unless it is
// given a 32-byte key.
class ScriptedStore : public AssetStoreBase {
public:
    ScriptedStore(const std::u16string& name, int openResult = 0)
        : AssetStoreBase(u"/stores/" + name, name, 7, u""), openResult(openResult) {}

    int OpenStore(const FolderIdSet&, std::shared_ptr<DraveneCommon::IProgressPresenter>,
                  std::shared_ptr<DraveneCommon::ICancelable>, std::shared_ptr<DraveneCommon::ILogger>, bool, bool,
                  StoreKey key, std::shared_ptr<RSAEncryption>) override
    {
        // Counts attempts, so an open that fails is included, while closes counts only real
        // changes from open to closed.
        ++opens;
        lastKey = key;
        int result = openResult.load();
        // A missing or wrong-sized key wins over the script: a store scripted to answer 2 still
        // answers 5 here.
        if (needsKey && (!key || key->size() != 32))
            result = DraveneCommon::OperationSecurityError;
        if (result == 0)
            open = true;
        return result;
    }
    bool GetOpenState() override { return open.load(); }
    int CloseStore(std::shared_ptr<DraveneCommon::IProgressPresenter>, std::shared_ptr<DraveneCommon::ICancelable>) override
    {
        // The exchange makes a second close in a row answer 0 without being counted, even when two
        // threads close at once.
        if (open.exchange(false))
            ++closes;
        return 0;
    }
    bool SupportsContentType(int) override { return true; }
    // A source without folders.
    int GetDefaultFolderResult(int, std::shared_ptr<DraveneCommon::ICancelable>, std::shared_ptr<DraveneCommon::ILogger>,
                               std::shared_ptr<IAssetFolder>& folder) override
    {
        folder.reset();
        return 0;
    }
    void EnableAutoupdateNotifications() override { autoupdate = true; }
    void DisableAutoupdateNotifications() override { autoupdate = false; }

    std::atomic<int> openResult;
    std::atomic<bool> open {false};
    std::atomic<int> opens {0};
    std::atomic<int> closes {0};
    std::atomic<bool> autoupdate {false};
    bool needsKey = false;
    StoreKey lastKey;
};

// A view-cache store over a table of item creation times.
class TableViewCache : public ScriptedStore, public IProfileViewCacheAccess {
public:
    TableViewCache() : ScriptedStore(u"viewcache") {}
    void DetachBackingStores() override { backing.clear(); }
    void AddBackingStore(std::shared_ptr<AssetStoreBase> store) override { backing.push_back(store); }
    int64_t CountItemsCreatedBetween(int64_t start, int64_t end) override
    {
        int64_t count = 0;
        // Both ends are included: with times 10, 20 and 30, the range 10 to 20 counts 2. A start
        // after the end counts 0.
        for (int64_t created : createdTimes)
            count += created >= start && created <= end;
        return count;
    }
    int64_t GetTotalAssetCount(bool) override { return static_cast<int64_t>(createdTimes.size()); }

    std::vector<int64_t> createdTimes;
    std::vector<std::shared_ptr<AssetStoreBase>> backing;
};

// Values are copied in and out under the lock, so a caller that later changes its buffer does not
// change what is kept.
class MemorySecurity : public IAppSecurityManager {
public:
    int GetSecureValue(const std::string& name, std::shared_ptr<std::vector<uint8_t>>& value) override
    {
        std::lock_guard<std::mutex> hold(lock);
        auto found = values.find(name);
        if (found == values.end())
            return AppSecurityNoValue;
        value = std::make_shared<std::vector<uint8_t>>(found->second);
        return AppSecuritySuccess;
    }
    int SetSecureValue(const std::string& name, const std::shared_ptr<std::vector<uint8_t>>& value) override
    {
        std::lock_guard<std::mutex> hold(lock);
        // Tested before the erase below, so a locked manager refuses removals as well; reading
        // stays possible.
        if (locked)
            return AppSecurityFailure;
        // Null and empty both remove the entry, so a later read answers AppSecurityNoValue instead
        // of giving an empty vector.
        if (!value || value->empty())
            values.erase(name);
        else
            values[name] = *value;
        return AppSecuritySuccess;
    }
    std::mutex lock;
    std::map<std::string, std::vector<uint8_t>> values;
    bool locked = false;  // as without an application password: nothing can be kept
};

using TestPresenter = DraveneCommon::CancelOnlyPresenter;

// One store row as the test's "profile table" holds it.
struct StoreRowSpec {
    // The key in the profile's store map and also the store's name; of two rows with the same uid
    // the later replaces the earlier.
    std::string uid;
    int role = StoreRoleSource;
    std::shared_ptr<AssetStoreBase> store;
    int locationCount = 1;
    int storeType = 7;
};

// The profile kind of these tests. Stored settings go to a real SQLite file: one row per stored
// store-flags write, so a test can see whether anything was written.
class TestProfile : public MemoryProfile {
public:
    TestProfile(const std::u16string& folder, int kind, std::vector<StoreRowSpec> rows)
        : MemoryProfile(u"Test profile", "profile-1", folder, kind), rows_(std::move(rows))
    {
        // Narrowed unit by unit, so the folder's path must be plain ASCII. The folder must also
        // exist already, since SQLite creates the file but no directories.
        const std::string path = std::string(folder.begin(), folder.end()) + "/profile.db";
        sqlite3_open_v2(path.c_str(), &database, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                        nullptr);
        sqlite3_exec(database, "CREATE TABLE IF NOT EXISTS StoreFlagWrites (uid TEXT, flags INTEGER)", nullptr,
                     nullptr, nullptr);
    }
    ~TestProfile() override { sqlite3_close_v2(database); }

    // Each call makes new StoreInfo objects around the same store objects, so the state and
    // counters of a scripted store live on through a reload.
    int LoadProfile() override
    {
        for (const auto& spec : rows_) {
            auto row = std::make_shared<StoreInfo>();
            row->storeUID = spec.uid;
            row->storeRole = spec.role;
            row->storeType = spec.storeType;
            row->storeName = std::u16string(spec.uid.begin(), spec.uid.end());
            row->store = spec.store;
            for (int i = 0; i < spec.locationCount; ++i) {
                // Locations differ by a letter: uid a-backup with two locations gives
                // /backups/a-backup-a and /backups/a-backup-b, with the ids loc-a-backup0 and
                // loc-a-backup1.
                std::u16string path = u"/backups/" + row->storeName + u"-" + std::u16string(1, char16_t(u'a' + i));
                row->locations.push_back(std::make_shared<StorageLocation>(
                    DVFileSystem::DVPath(std::make_shared<DVFileSystem::DVPathTraitsFile>(), path), 0, 0, 0,
                    "loc-" + spec.uid + std::to_string(i), 0));
            }
            stores[spec.uid] = row;
        }
        // The rows are in place even when the test scripts a failure here.
        return loadResult;
    }
    // The rows come with their stores made.
    int PrepareStoreInfo(const std::shared_ptr<StoreInfo>& row) override { return row->store ? 0 : 2; }

    int SetSchedule() override { ++scheduleWrites; return 0; }
    int GetLastStatus() override { return lastStatus; }
    int SetAssetCountDay() override { ++assetCountWrites; return 0; }
    int SetStoreFlags(const std::string& uid) override
    {
        sqlite3_stmt* insert = nullptr;
        sqlite3_prepare_v2(database, "INSERT INTO StoreFlagWrites VALUES (?1, ?2)", -1, &insert, nullptr);
        sqlite3_bind_text(insert, 1, uid.c_str(), -1, SQLITE_TRANSIENT);
        // Only the bits in the mask are written, so a flag outside it can be set on the store
        // without showing up in the table.
        sqlite3_bind_int64(insert, 2, static_cast<int64_t>(GetStoreFlags(uid) & kStoreFlagsPersistedMask));
        const int stepped = sqlite3_step(insert);
        sqlite3_finalize(insert);
        return stepped == SQLITE_DONE ? 0 : 2;
    }
    int CreateProgressPresenter(std::shared_ptr<DraveneCommon::ICancelableProgressPresenter>& presenter, int,
                                const std::u16string&, int, std::function<bool()> cancelled) override
    {
        ++presenters;
        presenter = std::make_shared<TestPresenter>(std::move(cancelled));
        return 0;
    }

    // The backup run: records its flag; a long run holds the sync lock until it is asked to give
    // way and records what a run records then (1 cancelled, 4 interrupted by a shutdown).
    int SyncWithSource(bool userInitiated) override
    {
        // Held for the whole run, so another thread that needs this lock waits until the run ends;
        // being recursive, it lets in a caller that already holds it.
        std::lock_guard<std::recursive_mutex> sync(operationMutex);
        const int before = GetStatus();
        SetSenderStatus(ProfileSyncRunning);
        {
            std::lock_guard<std::mutex> hold(runLock);
            // The flag is stored before running goes up, both under the lock, so a test that has
            // seen running at 1 finds the flag in RunFlags.
            runFlags.push_back(userInitiated);
            ++running;
        }
        runStarted.notify_all();
        // The exchange makes the failure happen once: the next run goes through. The flag above
        // stays recorded, so WaitForRuns counts the failed run, but no history record is added.
        if (throwInRun.exchange(false)) {
            --running;
            SetSenderStatus(before);
            throw std::runtime_error("backup run failed");
        }
        uint16_t outcome = SyncCompleted;
        {
            std::unique_lock<std::mutex> hold(runLock);
            // With ignoreCancel set, only ReleaseRuns ends the loop. A cancel does not signal
            // runRelease, so each wait lasts about a millisecond before the cancel is looked up
            // again. The wait also gives up runLock, which lets RunFlags and ReleaseRuns get in.
            while (holdRuns && (ignoreCancel.load() || !IsRunCancelled()))
                runRelease.wait_for(hold, std::chrono::milliseconds(1));
            // Asked again after the loop, so a run that was released while a cancel was pending is
            // still recorded as cancelled or interrupted.
            if (IsRunCancelled())
                outcome = terminating.load() ? SyncInterrupted : SyncCanceled;
            --running;
        }
        ProfileSyncStatus record;
        record.status = outcome;
        record.time = 1;
        record.kind = profileType;
        AddSyncHistory(record);
        // The earlier status comes back, except that a profile already marked as running goes to
        // ready; otherwise it would still be marked as running after its run had ended.
        SetSenderStatus(before == ProfileSyncRunning ? ProfileReady : before);
        return 0;
    }

    int EnsureBackingStoreStatusMatched(std::shared_ptr<DraveneCommon::IProgressPresenter> progress,
                                        std::shared_ptr<DraveneCommon::ICancelable> cancel,
                                        const std::set<std::string>& excluded, bool sharedOnly, bool newMirror) override
    {
        // Counted before the check starts, so a test can wait for 1 and act while the check is
        // still going on.
        ++mirrorChecks;
        if (mirrorCheck)
            return mirrorCheck(cancel);
        return VMRProfileBase::EnsureBackingStoreStatusMatched(progress, cancel, excluded, sharedOnly, newMirror);
    }

    void ReleaseRuns()
    {
        std::lock_guard<std::mutex> hold(runLock);
        // Changed under the lock so that a run cannot test the old value and then miss the signal.
        // The hold stays off for later runs.
        holdRuns = false;
        runRelease.notify_all();
    }
    std::vector<bool> RunFlags()
    {
        std::lock_guard<std::mutex> hold(runLock);
        return runFlags;
    }
    bool WaitForRuns(size_t count)
    {
        // Counts runs that have started, not ones that have finished; a test that needs the end
        // must wait for something else, such as an idle queue.
        return WaitUntil([&] { return RunFlags().size() >= count; });
    }

    // Test access to members the kinds own.
    void SetLastStatusValue(int value) { lastStatus = value; }
    void SetSchedules(std::vector<ScheduleSpec> specs) { schedules = std::move(specs); }
    void SetFlagWord(uint64_t value) { flags = value; }
    void SetAgentUID(const std::string& uid) { agentUID = uid; }
    std::string PreferenceTable() { return preferences.TableName(); }
    sqlite3* Database() { return database; }
    void SetSourceTypeValue(int value) { sourceType = value; }
    int64_t OpenCount() { return openCount; }
    DraveneMIMEEngineCommon::IDVInvocation* ScheduleInvoker() { return scheduleInvoker.get(); }

    int loadResult = 0;
    int lastStatus = 2;
    std::atomic<int> scheduleWrites {0};
    std::atomic<int> assetCountWrites {0};
    std::atomic<int> presenters {0};
    std::atomic<int> mirrorChecks {0};
    std::atomic<bool> throwInRun {false};
    // The run goes on until released, even when asked to give way.
    std::atomic<bool> ignoreCancel {false};
    std::function<int(std::shared_ptr<DraveneCommon::ICancelable>)> mirrorCheck;
    // Must be set before the run begins: a run that finds it false goes straight on to its record.
    bool holdRuns = false;
    std::atomic<int> running {0};
    std::mutex runLock;
    std::condition_variable runRelease;
    std::condition_variable runStarted;

private:
    std::vector<StoreRowSpec> rows_;
    std::vector<bool> runFlags;
};

inline std::shared_ptr<TestProfile> MakeProfile(const VelmoorTest::TempDir& dir, int kind,
                                                std::vector<StoreRowSpec> rows, const char* folder = "profile")
{
    const std::string path = (dir / folder).string();
    // Made first because the profile's constructor opens its database there. Different folder
    // names give profiles in one temp directory separate files. Initialize is left to the caller.
    std::filesystem::create_directories(path);
    return std::make_shared<TestProfile>(std::u16string(path.begin(), path.end()), kind, std::move(rows));
}

}  // namespace ProfileEngineTest
