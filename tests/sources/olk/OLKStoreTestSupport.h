// Small data folders for the scan, change, folder and store tests: folder and item records with
// chosen ids and parents, written in either layout.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <thread>

#include <sys/time.h>

#include "sources/olk/OLKStore.h"
#include "tests/olkbuilder/OLKBuilder.h"
#include "tests/sources/olk/OLKTestSupport.h"
#include "tests/support/WaitFor.h"

namespace OLKTest {

namespace fs = std::filesystem;

class DataFolderWriter {
public:
    DataFolderWriter(int v, fs::path root) : v_(v), root_(std::move(root)) { fs::create_directories(root_ / "Folders"); }

    int V() const { return v_; }
    const fs::path& Root() const { return root_; }
    std::string Ext(const char* kind) const { return std::string(v_ == 1 ? ".olk15" : ".olk14") + kind; }

    fs::path Folder(const std::string& name, int32_t id, std::optional<int32_t> parent, int32_t kind = 0,
                    const std::u16string& title = u"")
    {
        using namespace olkbuild;
        Table t;
        t.entries.push_back({Id(v_, 0x03000000, 0x2000), U32(v_, static_cast<uint32_t>(id))});
        t.entries.push_back({Id(v_, 0x0300014F, 0x0306), U32(v_, static_cast<uint32_t>(kind))});
        t.entries.push_back({Id(v_, 0x0300014E, 0x0302), U32(v_, 0x6C634664)});
        const std::u16string shown = title.empty() ? std::u16string(name.begin(), name.end()) : title;
        t.entries.push_back({Id(v_, 0x1F000136, 0x1F01), Wide(v_, shown)});
        if (parent)
            t.entries.push_back({Id(v_, 0x03000152, 0x0303), U32(v_, static_cast<uint32_t>(*parent))});
        const fs::path path = root_ / "Folders" / (name + Ext("folder"));
        fs::create_directories(path.parent_path());
        WriteFile(path.string(), RecordFile(v_, kFolder, BuildTable(v_, t)));
        return path;
    }

    // A message record; no id writes none (the record's id is then -1).
    fs::path Message(const std::string& name, std::optional<int32_t> id, std::optional<int32_t> parent,
                     const std::u16string& subject = u"Hello")
    {
        using namespace olkbuild;
        Table t;
        if (id)
            t.entries.push_back({Id(v_, 0x03000000, 0x2000), U32(v_, static_cast<uint32_t>(*id))});
        if (parent)
            t.entries.push_back({Id(v_, 0x03000152, 0x0301), U32(v_, static_cast<uint32_t>(*parent))});
        t.entries.push_back({Id(v_, 0x1F000001, 0x1F01), Wide(v_, subject)});
        if (v_ == 0)
            t.entries.push_back({0x0307, U32(0, 0xFFFFFFFFu)});
        const fs::path path = root_ / "Messages" / (name + Ext("message"));
        fs::create_directories(path.parent_path());
        WriteFile(path.string(), RecordFile(v_, kMessage, BuildTable(v_, t)));
        return path;
    }

    std::u16string RootText() const { return SystemPath(root_); }

private:
    int v_;
    fs::path root_;
};

// Sets a file's last-write time to a whole second, so that two writes in one second still differ.
inline void SetFileTime(const fs::path& path, int64_t unixSeconds)
{
    struct timeval times[2] = {{static_cast<time_t>(unixSeconds), 0}, {static_cast<time_t>(unixSeconds), 0}};
    ::utimes(path.c_str(), times);
}

// Counts the admitted records below the root list: every record must be reached exactly once,
// and no container may be met twice (a loop).
struct TreeCensus {
    std::map<olkintp::OLKAsset*, int> items;
    std::map<const olkintp::OLKContainer*, int> containers;
    bool loop = false;
};

inline TreeCensus TakeCensus(const olkintp::OLKStore& store)
{
    TreeCensus census;
    std::function<void(const std::shared_ptr<olkintp::OLKContainer>&, int)> visit =
        [&](const std::shared_ptr<olkintp::OLKContainer>& c, int depth) {
            if (depth > 64 || ++census.containers[c.get()] > 1) {
                census.loop = true;
                return;
            }
            for (const auto& item : c->items)
                ++census.items[item.get()];
            for (const auto& sub : c->subContainers)
                visit(sub, depth + 1);
        };
    for (const auto& root : store.GetRootContainers())
        visit(root, 0);
    return census;
}

// The names of the containers on the way from the root list to the item with this subject, "/"-joined.
inline std::string WhereIs(const olkintp::OLKStore& store, int32_t recordId)
{
    std::string found;
    std::function<void(const std::shared_ptr<olkintp::OLKContainer>&, const std::string&, int)> visit =
        [&](const std::shared_ptr<olkintp::OLKContainer>& c, const std::string& prefix, int depth) {
            if (depth > 64)
                return;
            const std::string here = prefix + "/" + std::string(c->name.begin(), c->name.end());
            for (const auto& item : c->items)
                if (item->GetRecordId() == recordId)
                    found += (found.empty() ? "" : ";") + here;
            for (const auto& sub : c->subContainers)
                visit(sub, here, depth + 1);
        };
    for (const auto& root : store.GetRootContainers())
        visit(root, "", 0);
    return found;
}

using VelmoorTest::WaitFor;

}  // namespace OLKTest
