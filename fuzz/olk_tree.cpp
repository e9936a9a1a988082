// Bytes become a small data folder (folder and message records with chosen ids, parents and
// kinds) and then a change set (records rewritten with other parents, or removed). After the
// scan and after the change steps every message file on disk must be reached exactly once from
// the root list, and no container may be met twice on the way (a loop).
#include <sys/time.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/log/GlobalLog.h"
#include "fuzz/OLKFuzzing.h"
#include "platform/HostPath.h"
#include "sources/olk/OLKStore.h"
#include "tests/olkbuilder/OLKBuilder.h"

namespace fs = std::filesystem;
using namespace olkbuild;

namespace {

// One decoded record, which Write turns into a file and the target keeps beside its path. An empty
// id or parent means the property is left out of the table, which differs from storing 0. The kind
// is decoded for messages too, but only folder records store it.
struct Spec {
    bool message;
    int32_t kind;
    std::optional<uint32_t> id;
    std::optional<int32_t> parent;
};

// Three bytes make one record, and the small ranges make shared ids and parent loops likely. Bytes
// 5, 13, 3 give a message (bit 0 of 5), kind 7 (index 2), id 13 % 12 = 1 and parent 3 % 14 - 1 =
// 2.
Spec Decode(const uint8_t* b)
{
    static const int32_t kKinds[] = {0, 4, 7, 3};
    Spec spec;
    spec.message = (b[0] & 1) != 0;
    spec.kind = kKinds[(b[0] >> 1) & 3];
    const uint32_t id = b[1] % 12;
    // A message with id 0 is written without the property, while a folder keeps 0 as a real id.
    if (id != 0 || !spec.message)
        spec.id = id;
    // The range is -1 to 12, and 12 means no parent property. The stored values -1 to 11 thus
    // cover each possible folder id plus -1, which Write stores as 0xFFFFFFFF.
    const int parent = static_cast<int>(b[2] % 14) - 1;
    if (parent != 12)
        spec.parent = parent;
    return spec;
}

void Write(int v, const fs::path& path, const Spec& spec, int64_t time)
{
    Table t;
    if (spec.id)
        t.entries.push_back({Id(v, 0x03000000, 0x2000), U32(v, *spec.id)});
    if (spec.message) {
        if (spec.parent)
            t.entries.push_back({Id(v, 0x03000152, 0x0301), U32(v, static_cast<uint32_t>(*spec.parent))});
    } else {
        t.entries.push_back({Id(v, 0x0300014F, 0x0306), U32(v, static_cast<uint32_t>(spec.kind))});
        if (spec.parent)
            t.entries.push_back({Id(v, 0x03000152, 0x0303), U32(v, static_cast<uint32_t>(*spec.parent))});
    }
    WriteFile(path.string(), RecordFile(v, spec.message ? kMessage : kFolder, BuildTable(v, t)));
    // The file time is set by hand, so a rewrite is one second newer than the scanned file however
    // fast the run goes.
    struct timeval times[2] = {{static_cast<time_t>(time), 0}, {static_cast<time_t>(time), 0}};
    ::utimes(path.c_str(), times);
}

// Walks down from the roots, counts how often each item is listed, then compares the paths reached
// with the expected set.
void Check(const olkintp::OLKStore& store, const std::set<std::u16string>& messages)
{
    std::map<olkintp::OLKAsset*, int> seen;
    std::set<const olkintp::OLKContainer*> visited;
    std::function<void(const std::shared_ptr<olkintp::OLKContainer>&)> visit =
        [&](const std::shared_ptr<olkintp::OLKContainer>& c) {
            // The test comes before the descent, so a loop aborts here instead of recursing
            // without end.
            if (!visited.insert(c.get()).second)
                std::abort();  // a container met twice: a loop or a folder listed twice
            for (const auto& item : c->items)
                ++seen[item.get()];
            for (const auto& sub : c->subContainers)
                visit(sub);
        };
    for (const auto& root : store.GetRootContainers())
        visit(root);
    std::set<std::u16string> reached;
    for (const auto& [item, count] : seen) {
        if (count != 1)
            std::abort();
        // This shared_ptr has no owner and only carries the raw pointer, so dropping it does not
        // delete an item that the store still holds.
        reached.insert(olkintp::OLKRecordPath(std::shared_ptr<olkintp::OLKAsset>(std::shared_ptr<void>(), item)));
    }
    // Equality works both ways: it catches a message lost from the tree and one still listed after
    // its file was removed.
    if (reached != messages)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    DraveneCommon::LogLevel = 1000;
    // The directory is made once per process, and mkdtemp writes the final name into path itself.
    static const fs::path base = [] {
        std::string path = "/tmp/velmoor-fuzz-olktree-XXXXXX";
        return fs::path(::mkdtemp(path.data()) ? path : "/tmp/velmoor-fuzz-olktree");
    }();
    const fs::path root = base / "Data";
    std::error_code ignored;
    // Files left from the previous input would be scanned as part of this one. The error code
    // keeps a missing folder from throwing.
    fs::remove_all(root, ignored);
    fs::create_directories(root / "Folders");
    fs::create_directories(root / "Messages");

    const int v = data[0] & 1;
    // The count is also capped by the bytes present: with size 11 and data[1] = 5, min(5, 9 / 3)
    // gives 3 records at offsets 2, 5 and 8, and nothing is left for changes.
    const size_t initial = std::min<size_t>(data[1] % 24, (size - 2) / 3);
    std::vector<std::pair<fs::path, Spec>> files;
    std::set<std::u16string> messages;
    int64_t time = 1600000000;
    for (size_t i = 0; i < initial; ++i) {
        const Spec spec = Decode(data + 2 + 3 * i);
        // The index keeps file names unique even when records share an id.
        const fs::path path = root / (spec.message ? "Messages" : "Folders") /
                              ("r" + std::to_string(i) + (v ? ".olk15" : ".olk14") + (spec.message ? "Message" : "Folder"));
        Write(v, path, spec, time);
        files.push_back({path, spec});
        if (spec.message)
            messages.insert(DVPlatform::FromHostPath(path.string()));
    }
    auto store = std::make_shared<olkintp::OLKStore>(DVPlatform::FromHostPath(root.string()), olkintp::ScanMessages);
    if (!store->Load(nullptr, nullptr))
        std::abort();
    Check(*store, messages);
    // The change loop takes a remainder by files.size(), which must not be zero.
    if (files.empty())
        return 0;

    // Changes: each 3 bytes rewrite one file (keeping its kind of record) or remove it.
    std::set<std::u16string> changed;
    ++time;
    // The limit of 16 counts distinct message files, so folder changes and repeated changes to one
    // message do not use it up.
    for (size_t at = 2 + 3 * initial; at + 3 <= size && changed.size() < 16; at += 3) {
        // Both names are references into files, so assigning spec below updates the entry for
        // later steps. A removed file keeps its entry, and a later step can write it again.
        auto& [path, spec] = files[data[at] % files.size()];
        const std::u16string system = DVPlatform::FromHostPath(path.string());
        if ((data[at + 1] & 0x80) != 0) {
            fs::remove(path, ignored);
            messages.erase(system);
        } else {
            Spec next = Decode(data + at);
            // The path already fixes the directory and suffix, so the kind of record must stay.
            // The id was decoded before this line, so a rewritten folder can lack an id and a
            // rewritten message can carry id 0.
            next.message = spec.message;
            Write(v, path, next, time);
            spec = next;
            if (spec.message)
                messages.insert(system);
        }
        // Only message paths are passed to ApplyChangedFiles; changed or removed folders are not
        // named to the store.
        if (spec.message)
            changed.insert(system);
    }
    store->ApplyChangedFiles(changed);
    store->ReconcileParents();
    Check(*store, messages);
    return 0;
}
