// Setting up a new mirror of a backup of generated messages (the new store made, its folder tree
// mapped and every item copied over by the mirror check), against "cp -r" of the primary's data
// folder. Both report the primary's data-folder bytes per second.
#include <benchmark/benchmark.h>

#include "bench/Goals.h"

#include <cstdio>
#include <filesystem>
#include <string>

#include "bench/BenchCommands.h"
#include "bench/GeneratedMail.h"
#include "platform/HostPath.h"
#include "profiles/managers/ProfileMirrorSetup.h"
#include "stores/archive/ArchiveCollectionStore.h"
#include "stores/archive/ArchiveFolderAsset.h"
#include "stores/viewcache/DVViewCacheAssetFolder.h"
#include "stores/viewcache/DVViewCacheAssetStore.h"
#include "streams/ContainerData.h"
#include "streams/MimeLibrary.h"
#include "tests/profiles/maintenance/MaintenanceProfile.h"
#include "tests/support/TempDir.h"

namespace {

using namespace DraveneMIMEEngineCommon;
using namespace VMRAppCommon;
namespace fs = std::filesystem;

constexpr char kPrimaryMember[] = "8a8b8c8d-0000-4000-8000-000000000001";
// Used twice, for the collection id of the primary store and for its row in the profile; both must
// name the same backup.
constexpr char kPrimaryUID[] = "8a8b8c8d-1111-4000-8000-000000000001";

// Adds up file lengths, not disk blocks, and leaves directories out. An empty folder gives 0,
// which the backup below takes as not ready.
uint64_t FolderBytes(const fs::path& folder)
{
    uint64_t total = 0;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file())
            total += entry.file_size();
    return total;
}

// A primary backup of `messages` items in two folders, its view cache (filled by a re-index), and
// a profile over both whose mirror check is the real one.
struct MirrorBenchBackup {
    // Each early return leaves ready false, so a benchmark must check it before using the profile
    // or the byte count.
    explicit MirrorBenchBackup(int messages)
    {
        InitMimeLibrary();
        memberFolder = temp / "primary";
        // One location object serves both the store made here and the profile's backup row further
        // down.
        auto member = MakeLocalStorageLocation(DVPlatform::FromHostPath(memberFolder.string()), 0, 0, StorageInUse,
                                               kPrimaryMember, 0);
        primary = std::make_shared<ArchiveCollectionStore>(
            MaintenanceTest::CollectionIdOf(kPrimaryUID), std::vector<std::shared_ptr<StorageLocation>> {member},
            u"cache", DVPlatform::FromHostPath((temp / "collection.db").string()));
        cache = std::make_shared<DVViewCacheAssetStore>(DVPlatform::FromHostPath((temp / "cache.db").string()), u"",
                                                        u"", u"");
        if (primary->OpenStore({}, nullptr, nullptr, nullptr, true, false, nullptr, nullptr) != 0 ||
            cache->OpenStore({}, nullptr, nullptr, nullptr, true, false, nullptr, nullptr) != 0)
            return;
        // The primary is attached before the folders are made. They are created in the view cache
        // only, and after PrepareFolders they are looked up in the primary by the same uids.
        cache->AddBackingStore(primary);
        auto root = std::dynamic_pointer_cast<DVViewCacheAssetFolderMutable>(cache->GetRootFolderMutable());
        std::shared_ptr<IAssetFolderMutable> inbox, sent;
        root->CreateFolder(u"Inbox", 4, "uid-inbox", true, nullptr, nullptr, inbox, 0);
        root->CreateFolder(u"Sent", 4, "uid-sent", true, nullptr, nullptr, sent, 0);
        primary->PrepareFolders({}, nullptr, nullptr, nullptr);
        auto inboxFolder = std::dynamic_pointer_cast<ArchiveFolderAsset>(primary->GetFolderById("uid-inbox"));
        auto sentFolder = std::dynamic_pointer_cast<ArchiveFolderAsset>(primary->GetFolderById("uid-sent"));
        if (!inboxFolder || !sentFolder)
            return;
        // Every fourth item goes to Sent: of 5,000 messages 1,250 land there and 3,750 in Inbox.
        // The index makes each source id distinct.
        for (int i = 0; i < messages; ++i) {
            const std::string text = VelmoorBench::GeneratedMessage(i);
            PropertyMap properties;
            properties[1] = MakeSourceRecord("src-" + std::to_string(i), 1600000000 + i);
            ArchiveItemAddress out;
            primary->PushItem(out,
                              std::make_shared<DVByteVectorData>(std::make_shared<std::vector<uint8_t>>(text.begin(), text.end())),
                              properties, ArchivedStorage::Email, ArchivedStorage::ContentItem,
                              (i % 4 == 0 ? sentFolder : inboxFolder)->address, 0);
            // The address filled in by the push tells whether the item was stored; a null one ends
            // the set-up with ready still false.
            if (out.IsNull())
                return;
        }
        uint64_t moved = 0;
        primary->DoPurge(nullptr, moved);
        // Both stores are closed, the cache before the primary behind it, and then the same
        // objects are put into the profile's rows.
        cache->CloseStore(nullptr, nullptr);
        primary->CloseStore(nullptr, nullptr);
        profile = std::make_shared<MaintenanceTest::MaintenanceProfile>(
            temp / "profile", std::vector<std::shared_ptr<StoreInfo>> {
                                  MaintenanceTest::MakeRow("viewcache", StoreRoleViewCache, cache),
                                  MaintenanceTest::MakeRow(kPrimaryUID, StoreRoleBackup, primary, {member})});
        profile->Initialize();
        // The function is stored in the profile itself, so it captures a plain pointer. A shared
        // pointer would make the profile own itself, and it would never be destroyed.
        auto* self = profile.get();
        profile->mirrorCheck = [self](auto progress, auto cancel) {
            // The qualified name calls the base class's check directly, without virtual dispatch.
            return self->VMRProfileBase::EnsureBackingStoreStatusMatched(progress, cancel, {}, false, false);
        };
        // The view cache learns every item, as the backup runs that pushed them would have left it:
        // the mirror check verifies the primary against it.
        if (profile->ReIndex(true) != 0)
            return;
        // Only the primary's data folder is measured; collection.db and cache.db lie beside it and
        // are not counted.
        bytes = FolderBytes(memberFolder);
        ready = bytes > 0;
    }
    // The profile is null when the constructor returned early. Terminate runs while the stores and
    // the temporary folder still exist.
    ~MirrorBenchBackup()
    {
        if (profile)
            profile->Terminate();
    }

    // Declared first and so destroyed last, after the profile and the stores whose paths lie
    // inside it.
    VelmoorTest::TempDir temp;
    fs::path memberFolder;
    std::shared_ptr<ArchiveCollectionStore> primary;
    std::shared_ptr<DVViewCacheAssetStore> cache;
    std::shared_ptr<MaintenanceTest::MaintenanceProfile> profile;
    // Set once the primary is complete; both benchmarks derive their MB/s from it.
    uint64_t bytes = 0;
    bool ready = false;
};

// MirrorUID(2, 1) gives 9a9b9c9d-0001-4000-8000-000000000002. Its 36 characters and the closing
// null fit the 40 while part has at most four digits. Part 1 names the store and part 2 its
// storage location, so the two ids of a run differ.
std::string MirrorUID(int n, int part)
{
    char text[40];
    std::snprintf(text, sizeof(text), "9a9b9c9d-%04d-4000-8000-%012d", part, n);
    return text;
}

void BM_SetupNewMirror(benchmark::State& state)
{
    // The primary is built once per entry, outside the timed part, and every iteration mirrors
    // that same backup.
    MirrorBenchBackup backup(static_cast<int>(state.range(0)));
    if (!backup.ready) {
        state.SkipWithError("the primary backup could not be made");
        return;
    }
    int run = 0;
    for (auto _ : state) {
        // The run number goes into the store's id, the location's id and the folder name, so no
        // iteration meets an earlier mirror's names.
        ++run;
        const std::string storeUID = MirrorUID(run, 1);
        const fs::path target = backup.temp / ("mirror-" + std::to_string(run));
        NewMirrorMap mirrors {{storeUID,
                               {MakeLocalStorageLocation(DVPlatform::FromHostPath(target.string()), 0, 0, StorageInUse,
                                                         MirrorUID(run, 2), 0)}}};
        const auto start = std::chrono::steady_clock::now();
        const int result = SetupNewMirrors(backup.profile, mirrors, nullptr, nullptr, true, nullptr, nullptr);
        // With manual time only the value set here counts, so making the map and removing the
        // mirror stay out of the result.
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        if (result != 0) {
            const std::string log = backup.profile->LogText();
            // Prints the last 4,000 characters: a log of 10,000 starts at 6,000. A shorter one is
            // printed whole, and the test keeps the unsigned subtraction from wrapping.
            std::fprintf(stderr, "%s\n", log.substr(log.size() > 4000 ? log.size() - 4000 : 0).c_str());
            state.SkipWithError(("mirror set-up failed: " + std::to_string(result)).c_str());
            return;
        }
        // The next run sets up a mirror again: this one is removed outside the timed part.
        RemoveProfileStore(backup.profile, storeUID);
        // The store leaves the profile before its folder is deleted. With the error code, a failed
        // removal does not throw.
        std::error_code ignored;
        fs::remove_all(target, ignored);
    }
    // This kind of counter is multiplied by the iterations and divided by the total time: a 100 MB
    // primary mirrored twice in 4 s shows 50 MB/s. Megabytes are decimal here.
    state.counters["MB/s"] =
        benchmark::Counter(static_cast<double>(backup.bytes) / 1e6, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["data MB"] = static_cast<double>(backup.bytes) / 1e6;
}
// The iteration count is fixed at two, since each one copies a whole backup.
BENCHMARK(BM_SetupNewMirror)->Arg(5000)->Arg(20000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_CopyDataFolder(benchmark::State& state)
{
    MirrorBenchBackup backup(static_cast<int>(state.range(0)));
    if (!backup.ready) {
        state.SkipWithError("the primary backup could not be made");
        return;
    }
    // This folder must not exist when cp starts, or cp -r would put the primary inside it instead
    // of making it the copy. The removal at the end of each iteration sees to that.
    const fs::path copy = backup.temp / "copy";
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        std::string command = "cp -r '" + backup.memberFolder.string() + "' '" + copy.string() + "'";
        // The second form also syncs the copied files: the mirror's copy reaches the disk.
        if (state.range(1) != 0)
            command += " && find '" + copy.string() + "' -type f -exec sync {} +";
        // The commands are joined by &&, so a failure of either cp or the sync gives a non-zero
        // status. Starting the shell is part of the time.
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("cp -r failed");
            return;
        }
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        std::error_code ignored;
        fs::remove_all(copy, ignored);
    }
    state.counters["MB/s"] =
        benchmark::Counter(static_cast<double>(backup.bytes) / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}
// The first argument is the number of messages, the second turns the sync on. Only the 20,000 size
// runs both ways, which shows what the sync costs.
BENCHMARK(BM_CopyDataFolder)->Args({5000, 0})->Args({20000, 0})->Args({20000, 1})->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

namespace {

void PrintGoals(const VelmoorBench::RunTimesReporter& t)
{
    // No ratio is worked out for this pair; the MB/s counters are there to be read side by side.
    VelmoorBench::PrintNoGoal("a new mirror's set-up beside cp -r of the data folder, as MB/s");
}

}  // namespace

VELMOOR_BENCH_MAIN_WITH_GOALS(PrintGoals)
