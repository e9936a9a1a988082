// Renames and moves of one store's folders from several threads at once, as the backup engine's
// workers and the user do. Each run makes a fixed number of operations; a watchdog ends the
// program when a run hangs. After each run the tree must still be one tree: acyclic, every folder
// reachable from the root, each listed by its parent under its own id and name, with full names
// and derived ids that follow its place.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/text/HexAndUrl.h"
#include "core/text/StringConversions.h"
#include "tests/assets/FolderFixtures.h"
#include "tests/support/LogCapture.h"

using namespace DraveneMIMEEngineCommon;
using namespace VelmoorAssetsTest;

namespace {

// Aborts the program when it is not disarmed in time: a deadlock would otherwise hang the suite.
class Watchdog {
public:
    Watchdog(std::string what, std::chrono::seconds bound) : what_(std::move(what))
    {
        thread_ = std::thread([this, bound] {
            std::unique_lock<std::mutex> hold(lock_);
            if (!wake_.wait_for(hold, bound, [this] { return disarmed_; })) {
                std::fprintf(stderr, "Watchdog: \"%s\" did not finish: the folder tree is deadlocked\n", what_.c_str());
                std::abort();
            }
        });
    }
    ~Watchdog()
    {
        {
            std::lock_guard<std::mutex> hold(lock_);
            disarmed_ = true;
        }
        wake_.notify_all();
        thread_.join();
    }

private:
    std::string what_;
    std::mutex lock_;
    std::condition_variable wake_;
    bool disarmed_ = false;
    std::thread thread_;
};

struct StressTree {
    std::shared_ptr<TestStore> store = std::make_shared<TestStore>();
    std::shared_ptr<TestFolder> root = TestFolder::Root(store);
    std::vector<std::shared_ptr<TestFolder>> folders;  // every folder but the root

    std::shared_ptr<TestFolder> Add(const std::shared_ptr<TestFolder>& parent, const std::u16string& name)
    {
        folders.push_back(TestFolder::Under(parent, name));
        return folders.back();
    }
};

std::u16string Numbered(const char* stem, size_t n)
{
    return DraveneStringUtilities::UTF8ToWide(stem + std::to_string(n));
}

// Walks down from the root and checks that every folder is met exactly once and agrees with the
// parent that lists it.
void ExpectOneSoundTree(const StressTree& tree)
{
    std::set<IAssetFolder*> seen {tree.root.get()};
    std::vector<std::shared_ptr<IAssetFolder>> pending {tree.root};
    while (!pending.empty()) {
        auto folder = pending.back();
        pending.pop_back();
        for (const auto& child : folder->GetSubFolders()) {
            ASSERT_TRUE(seen.insert(child.get()).second) << "a folder is listed twice: the tree has a cycle";
            EXPECT_EQ(child->GetParentFolder(), folder);
            EXPECT_EQ(folder->GetSubFolderById(child->GetFolderId()), child);
            EXPECT_EQ(folder->GetSubFolderByName(child->GetName()), child);
            const std::u16string parentName = folder->GetFullName();
            const std::u16string expected =
                (parentName == u"\\" ? parentName : parentName + u"\\") + child->GetName();
            EXPECT_EQ(child->GetFullName(), expected);
            EXPECT_EQ(child->GetFolderId(),
                      DraveneStringUtilities::UrlEncode(DraveneStringUtilities::WideToUTF8(expected)));
            pending.push_back(child);
        }
    }
    EXPECT_EQ(seen.size(), tree.folders.size() + 1) << "folders were cut off from the root";
    // Each folder's parent chain ends at the root within as many steps as there are folders.
    for (const auto& folder : tree.folders) {
        std::shared_ptr<IAssetFolder> up = folder;
        size_t steps = 0;
        while (up && up != tree.root && steps <= tree.folders.size()) {
            up = up->GetParentFolder();
            ++steps;
        }
        EXPECT_EQ(up, tree.root) << DraveneStringUtilities::WideToUTF8(folder->GetName());
    }
}

struct StressCase {
    const char* what;
    // Builds the tree and returns one body per thread; a body makes its operation number i.
    std::function<std::vector<std::function<void(size_t)>>(StressTree&)> setUp;
    size_t operations;  // per thread
};

std::vector<std::function<void(size_t)>> ParentRenamedWhileChildMovesAndRenames(StressTree& tree)
{
    auto parent = tree.Add(tree.root, u"Parent");
    auto other = tree.Add(tree.root, u"Other");
    auto child = tree.Add(parent, u"Child");
    tree.Add(child, u"Grandchild");
    return {
        [=](size_t i) { parent->RenameAssetFolder(Numbered("Parent", i % 2), nullptr, nullptr); },
        [=](size_t i) { child->MoveAssetFolder(i % 2 ? parent : other, nullptr, nullptr); },
        [=](size_t i) { child->RenameAssetFolder(Numbered("Child", i % 2), nullptr, nullptr); },
    };
}

std::vector<std::function<void(size_t)>> TwoFoldersMovedUnderEachOther(StressTree& tree)
{
    auto a = tree.Add(tree.root, u"A");
    auto b = tree.Add(tree.root, u"B");
    auto root = tree.root;
    return {
        [=](size_t i) { a->MoveAssetFolder(i % 2 ? root : b, nullptr, nullptr); },
        [=](size_t i) { b->MoveAssetFolder(i % 2 ? root : a, nullptr, nullptr); },
    };
}

// 200 folders in a tree of random shape; four threads move random folders under random folders
// (many moves are refused as cycles or clashes) and rename some on the way.
std::vector<std::function<void(size_t)>> RandomMovesOverALargeTree(StressTree& tree)
{
    std::mt19937 shape(61);
    std::vector<std::shared_ptr<TestFolder>> parents {tree.root};
    for (size_t n = 0; n < 200; ++n) {
        auto parent = parents[std::uniform_int_distribution<size_t>(0, parents.size() - 1)(shape)];
        parents.push_back(tree.Add(parent, Numbered("F", n)));
    }
    std::vector<std::function<void(size_t)>> bodies;
    for (unsigned seed = 1; seed <= 4; ++seed) {
        auto random = std::make_shared<std::mt19937>(seed);
        auto all = parents;
        bodies.push_back([random, all](size_t i) {
            std::uniform_int_distribution<size_t> pick(0, all.size() - 1);
            auto folder = all[pick(*random)];
            auto target = all[pick(*random)];
            if (i % 8 == 7) {
                std::u16string name = folder->GetName();
                name = name.back() == u'\'' ? name.substr(0, name.size() - 1) : name + u"'";
                folder->RenameAssetFolder(name, nullptr, nullptr);
            }
            else
                folder->MoveAssetFolder(target, nullptr, nullptr);
        });
    }
    return bodies;
}

}  // namespace

TEST(FolderTreeStressTest, ConcurrentRenamesAndMovesKeepOneSoundTree)
{
    const StressCase cases[] = {
        {"rename of a parent against its child's move and rename", ParentRenamedWhileChildMovesAndRenames, 2000},
        {"two folders moved under each other", TwoFoldersMovedUnderEachOther, 2000},
        {"random moves and renames over a 200-folder tree", RandomMovesOverALargeTree, 600},
    };
    for (const StressCase& c : cases) {
        SCOPED_TRACE(c.what);
        VelmoorTest::LogCapture refusedMoves;
        StressTree tree;
        auto bodies = c.setUp(tree);
        {
            Watchdog watchdog(c.what, std::chrono::seconds(60));
            std::vector<std::thread> threads;
            for (const auto& body : bodies) {
                threads.emplace_back([&body, &c] {
                    for (size_t i = 0; i < c.operations; ++i)
                        body(i);
                });
            }
            for (auto& thread : threads)
                thread.join();
        }
        ExpectOneSoundTree(tree);
    }
}

TEST(FolderTreeStressTest, ConcurrentLinksOfOneChildListItUnderOneParent)
{
    // Threads link the same new folder under different parents at once: one of them wins, the
    // others are refused, and the folder is listed once, where its full name says it is.
    constexpr int kThreads = 8;
    for (int round = 0; round < 50; ++round) {
        auto store = std::make_shared<TestStore>(false);
        auto root = TestFolder::Root(store);
        std::vector<std::shared_ptr<TestFolder>> parents;
        for (int i = 0; i < kThreads; ++i)
            parents.push_back(TestFolder::Under(root, u"Parent " + DraveneStringUtilities::UTF8ToWide(std::to_string(i))));
        auto child = std::make_shared<TestFolder>(u"Child", u"", store, std::weak_ptr<AssetFolderBase>());
        std::vector<int> linked(kThreads, 0);
        {
            Watchdog watchdog("concurrent links", std::chrono::seconds(60));
            std::vector<std::thread> threads;
            for (int i = 0; i < kThreads; ++i)
                threads.emplace_back([&, i] { linked[i] = parents[i]->AddSubFolder(child) ? 1 : 0; });
            for (auto& thread : threads)
                thread.join();
        }
        int winners = 0, listings = 0;
        for (int i = 0; i < kThreads; ++i) {
            winners += linked[i];
            listings += parents[i]->GetSubFolderById(child->GetFolderId()) ? 1 : 0;
        }
        ASSERT_EQ(winners, 1) << round;
        ASSERT_EQ(listings, 1) << round;
        const auto parent = std::dynamic_pointer_cast<AssetFolderBase>(child->GetParentFolder());
        ASSERT_TRUE(parent);
        EXPECT_EQ(parent->GetSubFolderById(child->GetFolderId()), child);
        EXPECT_EQ(child->GetFullName(), parent->GetFullName() + u"\\Child");
    }
}
