// A store of real base folders with settable counts (all, deleted, uncached), attributes and
// display names, for the chooser's tests and pictures.
#pragma once

#include <array>
#include <atomic>
#include <memory>
#include <string>

#include "assets/AssetFolderBase.h"
#include "assets/AssetStoreBase.h"

namespace VelmoorFinderTest {

using namespace DraveneMIMEEngineCommon;

// A folder whose three counts (all, deleted, uncached) and attributes the test sets.
class CountedFolder : public AssetFolderBase {
public:
    CountedFolder(const std::u16string& name, std::weak_ptr<IAssetStore> store, std::weak_ptr<AssetFolderBase> parent)
        : AssetFolderBase(name, u"", std::move(store), std::move(parent), false) {}

    static std::shared_ptr<CountedFolder> Add(const std::shared_ptr<AssetFolderBase>& parent, const std::u16string& name,
                                              uint64_t all, uint64_t deleted, uint64_t uncached,
                                              const std::string& id = {})
    {
        auto child = std::make_shared<CountedFolder>(name, parent->GetStore(), parent);
        child->folderType = FolderTypeMail;
        child->counts[0] = all;
        child->counts[1] = deleted;
        child->counts[2] = uncached;
        parent->AddSubFolder(child);
        if (!id.empty())
            child->SetFolderId(id);
        return child;
    }
    // A folder's display name may differ from its name (a numbered duplicate shown plainly).
    std::u16string GetDisplayName() override { return display.empty() ? GetName() : display; }
    uint64_t GetAssetCount() override { return counts[0]; }
    uint64_t GetUnreadCount() override { return counts[1]; }
    uint64_t GetFlaggedCount() override { return counts[2]; }
    std::string GetSyncToken() override { return {}; }
    void SetAttributeBits(uint16_t bits) { attributes = bits; }
    void SetType(int type) { folderType = type; }

    std::array<std::atomic<uint64_t>, 3> counts;
    std::u16string display;
};

class TreeStore : public AssetStoreBase {
public:
    explicit TreeStore(int type) : AssetStoreBase(u"\\stores\\tree", u"Tree", type, u"") {}
    bool MatchesFoldersById() override { return true; }
    bool SupportsContentType(int) override { return true; }
    std::shared_ptr<CountedFolder> MakeRoot()
    {
        auto root = std::make_shared<CountedFolder>(u"All folders", shared_from_this(), std::weak_ptr<AssetFolderBase>());
        root->SetType(FolderTypeRoot);
        SetRootFolder(root);
        return root;
    }
};

// root: Archive{2019}, Empty, Inbox, Projects{A} and "Projects 2"{B} shown as Projects.
struct Fixture {
    explicit Fixture(int type = 7) : store(std::make_shared<TreeStore>(type))
    {
        root = store->MakeRoot();
        archive = CountedFolder::Add(root, u"Archive", 0, 0, 0);
        year = CountedFolder::Add(archive, u"2019", 5, 2, 0);
        CountedFolder::Add(root, u"Empty", 0, 0, 0);
        inbox = CountedFolder::Add(root, u"Inbox", 3, 0, 1);
        projects1 = CountedFolder::Add(root, u"Projects", 1, 0, 0, "p1");
        a = CountedFolder::Add(projects1, u"A", 0, 1, 0);
        projects2 = CountedFolder::Add(root, u"Projects 2", 0, 0, 0, "p2");
        projects2->display = u"Projects";
        b = CountedFolder::Add(projects2, u"B", 2, 0, 0);
    }
    std::shared_ptr<TreeStore> store;
    std::shared_ptr<CountedFolder> root, archive, year, inbox, projects1, a, projects2, b;
};

}  // namespace VelmoorFinderTest
