// The snapshot copy to a USB drive against rsync: a first snapshot of a profile's backup onto a
// loop-mounted ext4 image (a plain folder when images cannot be mounted), and an unchanged
// re-copy against rsync's no-change run over the same backup files. MB/s counts the backup's
// bytes on disk, which is what rsync copies.
#include <benchmark/benchmark.h>

#include "bench/Goals.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "assets/StorageLocation.h"
#include "bench/BenchCommands.h"
#include "bench/GeneratedMail.h"
#include "core/log/GlobalLog.h"
#include "platform/HostPath.h"
#include "stores/archive/ArchiveAddressText.h"
#include "stores/archive/ArchiveCollectionStore.h"
#include "streams/ContainerData.h"
#include "tests/profiles/engine/MemoryProfile.h"

namespace {

using namespace DraveneMIMEEngineCommon;
namespace fs = std::filesystem;

// Builds one backup of generated messages, then times copying it to a target folder, by the
// profile's snapshot export and by rsync. main may first restart the program in its own mount
// namespace, and an environment variable tells the second start that mounting an image is allowed.
// All benchmarks share a single Setting, which owns the folders, the mount and the profile. Timing
// is manual, so emptying the target and making the first copies stay out of the figures.
constexpr int kMessages = 3000;

// A profile whose only store is the collection handed to it, so that ExportSnapshot can run
// without a stored configuration. It shares ownership of the collection.
class BackupProfile : public ProfileEngineTest::MemoryProfile {
public:
    BackupProfile(std::u16string folder, std::shared_ptr<ArchiveCollectionStore> collection)
        : MemoryProfile(u"Bench", "6a0c2f4e-1b3d-4c5e-8f70-9a1b2c3d4e5f", std::move(folder), 0),
          collection_(std::move(collection))
    {
    }
    int LoadProfile() override
    {
        auto row = std::make_shared<VMRAppCommon::StoreInfo>();
        row->storeUID = "backup";
        row->storeRole = VMRAppCommon::StoreRoleBackup;
        row->storeType = ArchiveCollectionStore::kCollectionStoreType;
        row->store = collection_;
        stores[row->storeUID] = row;
        return 0;
    }
    // Opens nothing: it returns 0 when the row already has a store object and 2 when it has none.
    int PrepareStoreInfo(const std::shared_ptr<VMRAppCommon::StoreInfo>& row) override { return row->store ? 0 : 2; }
    void MakeReady() { status = VMRAppCommon::ProfileReady; }

private:
    std::shared_ptr<ArchiveCollectionStore> collection_;
};

// The constructor builds everything in order: folders, mount, collection, messages, size, profile.
// The destructor takes it down, and the mount has to go before the folders.
struct Setting {
    fs::path base;
    fs::path backup;    // the collection's files
    fs::path target;    // the snapshot's drive (mounted image or folder)
    bool mounted = false;
    uint64_t backupBytes = 0;
    std::shared_ptr<BackupProfile> profile;

    Setting()
    {
        DraveneCommon::LogLevel = 1000;
        // mkdtemp fills in the X characters in place, so the name must be a writable array.
        char folder[] = "/tmp/velmoor-usb-bench-XXXXXX";
        if (mkdtemp(folder) == nullptr)
            std::abort();
        base = folder;
        backup = base / "backup";
        target = base / "stick";
        fs::create_directories(backup);
        fs::create_directories(target);
        // Mounting is tried only when main's marker is set; otherwise the target stays a plain
        // folder.
        if (std::getenv("VELMOOR_BENCH_NAMESPACE") != nullptr) {
            const std::string image = (base / "stick.img").string();
            // The steps are joined with &&, so a failure in any of them gives a nonzero status and
            // leaves mounted false, and the run goes on with the plain folder. -F lets mkfs.ext4
            // format a regular file.
            mounted = std::system(("truncate -s 1G " + image + " && mkfs.ext4 -q -F -L VMRBENCH " + image +
                                   " && mount -o loop " + image + " " + target.string())
                                      .c_str()) == 0;
        }
        std::printf("snapshot target: %s\n", mounted ? "loop-mounted ext4 image" : "plain folder (no loop mount)");

        auto member = MakeLocalStorageLocation(DVPlatform::FromHostPath((backup / "member").string()), 0, 0, 2,
                                               "11111111-2222-4333-8444-555555555555", 0);
        ArchivedStorage::UUIDBytes id {};
        for (size_t i = 0; i < id.size(); ++i)
            id[i] = static_cast<uint8_t>(0x40 + i);
        // The database lies under the backup folder beside the member, so both are counted in
        // backupBytes and copied by rsync.
        auto collection = std::make_shared<ArchiveCollectionStore>(
            id, std::vector<std::shared_ptr<StorageLocation>> {member}, u"cache",
            DVPlatform::FromHostPath((backup / "collection.db").string()));
        if (collection->OpenStore({}, nullptr, nullptr, nullptr, true, false, nullptr, nullptr) != 0)
            std::abort();
        for (int i = 0; i < kMessages; ++i) {
            std::string text = VelmoorBench::GeneratedMessage(i);
            // Receives the new item's address, which nothing here reads.
            ArchivedStorage::ArchiveItemAddress out;
            collection->PushItem(out,
                                 std::make_shared<DVByteVectorData>(std::make_shared<std::vector<uint8_t>>(text.begin(), text.end())),
                                 {}, ArchivedStorage::Email, ArchivedStorage::ContentItem, ArchivedStorage::kRootFolderAddress, 0);
        }
        // Sizes are read after the close, so anything closing writes is counted too.
        collection->CloseStore(nullptr, nullptr);
        for (const auto& entry : fs::recursive_directory_iterator(backup))
            if (entry.is_regular_file())
                backupBytes += entry.file_size();
        // The profile's folder is beside the backup, not inside it, so it adds nothing to
        // backupBytes or to rsync's source.
        fs::create_directories(base / "profile");
        profile = std::make_shared<BackupProfile>(DVPlatform::FromHostPath((base / "profile").string()), collection);
        profile->Initialize();
        // Comes after Initialize, so the ready status set here is the one that stands.
        profile->MakeReady();
    }
    ~Setting()
    {
        profile->Terminate();
        // Unmount first: otherwise the removal below would delete through the mount and then fail
        // on the busy mount point.
        if (mounted)
            std::system(("umount " + target.string()).c_str());
        // With an error code remove_all reports failure instead of throwing, which matters in a
        // destructor.
        std::error_code ignored;
        fs::remove_all(base, ignored);
    }
    void ClearTarget()
    {
        // Only the contents go, because the folder itself may be the mount point. ext4 creates
        // lost+found at its root, so that stays.
        for (const auto& entry : fs::directory_iterator(target))
            if (entry.path().filename() != "lost+found")
                fs::remove_all(entry.path());
        // Writes the deletions out now, so that they do not slow the timed step that follows.
        std::system("sync");
    }
    // Returns 0 on success. Exporting again under the same folder name meets the earlier snapshot,
    // which BM_UnchangedSnapshot relies on.
    int Export(const std::string& folder)
    {
        auto location = MakeLocalStorageLocation(DVPlatform::FromHostPath((target / folder).string()), 0, 1, 1, "", 0);
        return profile->ExportSnapshot(location, nullptr, nullptr, nullptr, nullptr);
    }
};

Setting& TheSetting()
{
    // Built when the first benchmark asks for it and destroyed after main returns, which is when
    // the unmount and clean-up happen.
    static Setting setting;
    return setting;
}

void Report(benchmark::State& state, uint64_t bytes)
{
    state.SetBytesProcessed(static_cast<int64_t>(bytes) * state.iterations());
    // Decimal megabytes: 50,000,000 bytes show as 50.
    state.counters["backup_MB"] = static_cast<double>(bytes) / 1e6;
}

// Times one step per iteration (after `prepare`, untimed); false from the step ends the run.
void TimeSteps(benchmark::State& state, const std::function<void()>& prepare, const std::function<bool()>& step,
               const char* failure)
{
    for (auto _ : state) {
        prepare();
        const auto start = std::chrono::steady_clock::now();
        // A failed step returns before a time is set or bytes are reported, so it leaves no
        // throughput figure.
        if (!step()) {
            state.SkipWithError(failure);
            return;
        }
        // Counts only for benchmarks registered with UseManualTime, as those below are.
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    Report(state, TheSetting().backupBytes);
}

// The sync is inside the timed step, so the figure includes getting the data onto the drive. The
// rsync command ends in sync as well, which keeps the two comparable.
void BM_FirstSnapshot(benchmark::State& state)
{
    Setting& setting = TheSetting();
    TimeSteps(
        state, [&] { setting.ClearTarget(); },
        [&] { return setting.Export("snapshot") == 0 && std::system("sync") == 0; }, "export failed");
}

void BM_RsyncFirstCopy(benchmark::State& state)
{
    Setting& setting = TheSetting();
    // The slash after the source makes rsync copy the folder's contents, so files land in
    // stick/rsync and not in stick/rsync/backup.
    const std::string command =
        "rsync -a " + setting.backup.string() + "/ " + (setting.target / "rsync").string() + "/ && sync";
    TimeSteps(
        state, [&] { setting.ClearTarget(); }, [&] { return std::system(command.c_str()) == 0; }, "rsync failed");
}

void BM_UnchangedSnapshot(benchmark::State& state)
{
    Setting& setting = TheSetting();
    setting.ClearTarget();
    // The untimed first export; each timed one then finds the same snapshot in place, as the
    // preparation step is empty.
    setting.Export("snapshot");
    TimeSteps(
        state, [] {}, [&] { return setting.Export("snapshot") == 0; }, "export failed");
}

void BM_RsyncNoChange(benchmark::State& state)
{
    Setting& setting = TheSetting();
    const std::string command = "rsync -a " + setting.backup.string() + "/ " + (setting.target / "rsync").string() + "/";
    // Brings the copy up to date untimed, whatever the target held before, so the timed runs find
    // nothing to transfer.
    std::system(command.c_str());
    VelmoorBench::TimeCommand(state, command);
    Report(state, setting.backupBytes);
}

BENCHMARK(BM_FirstSnapshot)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_RsyncFirstCopy)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_UnchangedSnapshot)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_RsyncNoChange)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv)
{
    // As root, the whole run goes into a private mount namespace, so the image's mount is seen by
    // nobody else and goes away with the process.
    if (std::getenv("VELMOOR_BENCH_NAMESPACE") == nullptr && geteuid() == 0 && fs::exists("/dev/loop-control") &&
        std::system("unshare -m --propagation private true >/dev/null 2>&1") == 0) {
        // Inherited across exec. The second start sees it and skips this block, which keeps the
        // program from restarting itself endlessly.
        setenv("VELMOOR_BENCH_NAMESPACE", "1", 1);
        std::vector<char*> arguments {const_cast<char*>("unshare"), const_cast<char*>("-m"),
                                      const_cast<char*>("--propagation"), const_cast<char*>("private")};
        // The link is resolved here because, once unshare is running, /proc/self/exe would name
        // unshare itself.
        std::string self = fs::read_symlink("/proc/self/exe").string();
        arguments.push_back(self.data());
        for (int i = 1; i < argc; ++i)
            arguments.push_back(argv[i]);
        // execvp needs a null pointer to end the list. The strings pointed to must live until the
        // call, and self does.
        arguments.push_back(nullptr);
        // On success this does not return; the rest of main then runs in the copy that unshare
        // starts.
        execvp("unshare", arguments.data());
    }
    benchmark::Initialize(&argc, argv);
    VelmoorBench::RunTimesReporter times;
    benchmark::RunSpecifiedBenchmarks(&times);
    benchmark::Shutdown();
    VelmoorBench::PrintNoGoal("the snapshot copies beside rsync, as MB/s");
    return 0;
}
