// The open-archive page's scan of a folder of 2,000 sub-folders, 50 of them archive folders (a
// program-written folder-record archive each), against its floor in the same run: `find` listing
// the same sub-folders, plus one header read of each archive with the archive reader itself. The
// goal is the scan at or below twice the floor.
#include <benchmark/benchmark.h>

#include "bench/Goals.h"

#include <QCoreApplication>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "agents/spaces/ClientSpace.h"
#include "agents/spaces/ISpace.h"
#include "agents/spaces/SpaceManager.h"
#include "core/threads/ThreadTargets.h"
#include "platform/HostPath.h"
#include "stores/archive/Archive.h"
#include "streams/ContainerData.h"
#include "streams/fs/FileSystem.h"
#include "streams/fs/PathTraits.h"
#include "tests/support/TempDir.h"
#include "ui/dashboard/ArchiveStorageLocation.h"
#include "ui/dashboard/OpenArchiveViewModel.h"

namespace {

namespace fs = std::filesystem;
using namespace ArchivedStorage;

// An archive is made wherever n % (kFolders / kArchives) is 0: 2000 / 50 = 40, so n = 0, 40, ...
// 1960 gives exactly 50. The two counts must divide evenly, since 30 archives would give a step of
// 66 and 31 folders, and both benchmarks check their finds against kArchives.
constexpr int kFolders = 2000;
constexpr int kArchives = 50;

class LocalDiskOnly : public VMRAppCommon::SpaceManager {
public:
    LocalDiskOnly()
        : SpaceManager(nullptr),
          local_(std::make_shared<ClientSpaceLocal::ClientSpace>(u"On My Computer", VMRAppCommon::kLocalDiskSpaceUID,
                                                                  DVFileSystem::DVPath(), 3, 0))
    {
    }
    std::shared_ptr<VMRAppCommon::ISpace> CreateSpace(const std::u16string&, const std::string&,
                                                      const DVFileSystem::DVPath&, const DVFileSystem::DVPath&, int,
                                                      uint64_t) override
    {
        return nullptr;
    }
    // The scan asks by the same uid that main's manager was built with; any other uid gets null.
    std::shared_ptr<VMRAppCommon::ISpace> GetSpace(const std::string& uid) override
    {
        return uid == VMRAppCommon::kLocalDiskSpaceUID ? local_ : nullptr;
    }
    bool IsSpaceInUse(const std::string&) override { return true; }

private:
    std::shared_ptr<VMRAppCommon::ISpace> local_;
};

DVFileSystem::DVPath LocalPath(const fs::path& path)
{
    static auto traits = std::make_shared<DVFileSystem::DVPathTraitsFile>();
    return DVFileSystem::DVPath(traits, DVPlatform::FromHostPath(path.string()));
}

// Mode 1 is passed for the file being written and 0 for reading a header. OpenStream's own result
// is not looked at: a stream left null, or one that is not a DVDataReadable, comes back as null.
std::shared_ptr<DVDataReadable> Open(const fs::path& path, int mode)
{
    std::shared_ptr<DraveneMIMEEngineCommon::DVDataStreamIn> stream;
    DVFileSystem::OpenStream(LocalPath(path), stream, mode);
    return std::dynamic_pointer_cast<DVDataReadable>(stream);
}

std::string FolderUUID(int n)
{
    // 8 + 4 + 4 + 4 + 12 digits and 4 dashes make 36 characters, plus the terminator. For n = 40
    // the text is 00000029-0000-4000-8000-000000000029. BM_FindAndReadHeaders knows an archive
    // folder by this length, so the plain folders' names must never be 36 long.
    char text[37];
    std::snprintf(text, sizeof text, "%08x-0000-4000-8000-%012x", n + 1, n + 1);
    return text;
}

struct Tree {
    VelmoorTest::TempDir temp;
    fs::path root;
    Tree()
    {
        root = temp / "archives";
        fs::create_directories(root);
        // The pattern archive lies beside root, not in it, so neither the scan nor `find` meets
        // it.
        const fs::path first = temp / "00.orv";
        {
            // The inner block ends the life of the writer and its stream before the file is
            // copied; a copy taken earlier could lack bytes not yet written.
            UUIDBytes store {}, collection {};
            store[0] = 1;
            collection[0] = 2;
            Archive written(Open(first, 1), 51, 0, store, collection, nullptr, nullptr);
            PropertyMap properties;
            properties[1] = std::make_shared<std::vector<uint8_t>>(16, 1);
            auto record = std::make_shared<DraveneMIMEEngineCommon::DVByteVectorData>(
                std::make_shared<std::vector<uint8_t>>(64, 7));
            written.PushItem(record, properties, 51, ContentItem, UUIDBytes {}, 1);
        }
        for (int n = 0; n < kFolders; ++n) {
            if (n % (kFolders / kArchives) == 0) {
                const fs::path folders = root / FolderUUID(n) / "Folders";
                fs::create_directories(folders);
                // Every archive is a copy of the one file, so they differ by folder name and not
                // by header.
                fs::copy_file(first, folders / "00.orv");
            } else {
                fs::create_directories(root / ("folder " + std::to_string(n)));
            }
        }
    }
};

// Built by the first caller and shared, so both benchmarks work on the same folders. Each calls it
// ahead of its timing loop, which keeps the building out of the times.
Tree& TheTree()
{
    static Tree tree;
    return tree;
}

void BM_ScanArchivesInFolder(benchmark::State& state)
{
    Tree& tree = TheTree();
    auto page = MakeViewModel<VMRAppCommon::OpenArchiveViewModel>();
    for (auto _ : state) {
        page->ScanArchivesInPath(VMRAppCommon::kLocalDiskSpaceUID, LocalPath(tree.root), {});
        // The rows are published on this (the GUI) thread.
        QCoreApplication::processEvents();
        // One pass of the event loop is the whole wait, so rows posted after it are not counted.
        // The page is reused by every iteration, and the count must be 50 after each scan, not a
        // growing sum.
        if (page->GetArchiveLocations().size() != static_cast<size_t>(kArchives))
            state.SkipWithError("the scan did not find every archive");
    }
}
BENCHMARK(BM_ScanArchivesInFolder)->Unit(benchmark::kMillisecond);

// The floor: the listing by `find`, and each archive's header read once.
void BM_FindAndReadHeaders(benchmark::State& state)
{
    Tree& tree = TheTree();
    // -mindepth 1 leaves out root itself and -maxdepth 1 keeps find from descending into the
    // Folders directories. The quotes keep a path with spaces in one piece.
    const std::string command = "find '" + tree.root.string() + "' -mindepth 1 -maxdepth 1 -type d";
    for (auto _ : state) {
        FILE* listing = popen(command.c_str(), "r");
        char line[4096];
        int headers = 0;
        while (listing && std::fgets(line, sizeof line, listing)) {
            std::string folder(line);
            // fgets keeps the line's newline, which would otherwise become part of the path and of
            // the length tested next.
            folder.pop_back();
            if (fs::path(folder).filename().string().size() != 36)
                continue;
            ArchiveHeader header;
            if (ReadArchiveHeader(Open(fs::path(folder) / "Folders" / "00.orv", 0), &header, nullptr))
                ++headers;
        }
        if (listing)
            pclose(listing);
        // A listing that could not be started leaves headers at 0 and so ends here as an error
        // too.
        if (headers != kArchives)
            state.SkipWithError("the floor did not read every header");
    }
}
BENCHMARK(BM_FindAndReadHeaders)->Unit(benchmark::kMillisecond);

}  // namespace

// The GUI thread's anchor: the rows are published on this thread.
static QObject& Anchor()
{
    // First called from main, so the object belongs to the main thread and events posted to it are
    // delivered by that thread's processEvents.
    static QObject anchor;
    return anchor;
}

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    DraveneCommon::SetMainThreadObject(&Anchor());
    // The page looks up its space through this manager, so it is set before any benchmark runs and
    // taken away again before the application object goes.
    VMRAppCommon::SetSpaceManager(std::make_shared<LocalDiskOnly>());
    benchmark::Initialize(&argc, argv);
    VelmoorBench::RunTimesReporter times;
    benchmark::RunSpecifiedBenchmarks(&times);
    benchmark::Shutdown();
    VelmoorBench::PrintTimeGoal(times, "BM_ScanArchivesInFolder", "BM_FindAndReadHeaders", 2);
    VMRAppCommon::SetSpaceManager(nullptr);
    DraveneCommon::SetMainThreadObject(nullptr);
    // A missed goal is printed only; the exit code stays 0.
    return 0;
}
