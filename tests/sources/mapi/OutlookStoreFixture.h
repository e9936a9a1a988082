// The Outlook profile store over the fake Outlook: a profile "Outlook" (id "42") with one store
// "Mailbox", the store opened through its path, and helpers that read a folder's items. Every
// store and asset a test made is let go before the fake checks that nothing MAPI handed out lives.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "assets/AssetQueryResults.h"
#include "sources/mapi/MAPIAssetFolder.h"
#include "sources/mapi/MAPIAssetStore.h"
#include "tests/sources/mapi/FakeOutlook.h"

namespace VelmoorTest {

class OutlookStoreTest : public FakeOutlookTest {
protected:
    void SetUp() override
    {
        FakeOutlookTest::SetUp();
        profile_ = Outlook().AddProfile("Outlook", true, "\x42");
        mailbox_ = Outlook().AddStore(profile_, u"Mailbox");
    }
    void TearDown() override
    {
        kept_.clear();
        for (auto& store : stores_)
            store->CloseStore(nullptr, nullptr);
        stores_.clear();
        FakeOutlookTest::TearDown();
    }

    size_t Profile() const { return profile_; }
    size_t Mailbox() const { return mailbox_; }

    std::shared_ptr<DraveneMIMEEngineCommon::MAPIAssetStore> MakeStore(const std::u16string& path = u"x|42",
                                                                       const std::u16string& name = u"")
    {
        auto store = std::make_shared<DraveneMIMEEngineCommon::MAPIAssetStore>(path, name, u"");
        stores_.push_back(store);
        return store;
    }

    // An opened store; the open's answer in `result` when asked for.
    std::shared_ptr<DraveneMIMEEngineCommon::MAPIAssetStore>
    OpenStore(int* result = nullptr, std::shared_ptr<DraveneCommon::ILogger> logger = nullptr,
              const std::u16string& path = u"x|42")
    {
        auto store = MakeStore(path);
        const int opened = store->OpenStore({}, nullptr, nullptr, logger, false, false, nullptr, nullptr);
        if (result)
            *result = opened;
        else
            EXPECT_EQ(opened, 0);
        return store;
    }

    // The folder of the store's tree at the names below "Root".
    static std::shared_ptr<DraveneMIMEEngineCommon::MAPIAssetFolder>
    FolderAt(const std::shared_ptr<DraveneMIMEEngineCommon::MAPIAssetStore>& store, const std::vector<std::u16string>& names)
    {
        std::shared_ptr<DraveneMIMEEngineCommon::IAssetFolder> folder = store->GetRootFolder(0);
        for (const auto& name : names) {
            if (!folder)
                return nullptr;
            folder = folder->GetSubFolderByName(name);
        }
        return std::dynamic_pointer_cast<DraveneMIMEEngineCommon::MAPIAssetFolder>(folder);
    }

    // Every item result of one full pass over the folder; the assets are kept until the test ends.
    std::vector<std::shared_ptr<DraveneMIMEEngineCommon::IAssetQueryResult>>
    Items(const std::shared_ptr<DraveneMIMEEngineCommon::IAssetFolder>& folder)
    {
        std::vector<std::shared_ptr<DraveneMIMEEngineCommon::IAssetQueryResult>> results;
        if (!folder)
            return results;
        auto items = folder->GetAssetIterator(DraveneMIMEEngineCommon::AllAssets, nullptr, nullptr, nullptr);
        if (!items || items->Initialize() != 0)
            return results;
        for (; items->IsValid(); items->Increment())
            results.push_back(items->Dereference());
        for (const auto& result : results)
            if (result && result->GetAsset())
                kept_.push_back(result->GetAsset());
        return results;
    }

    // The one asset of a message loaded (in the JSON form of the fake) into a new folder of the
    // class, below the top of the mailbox.
    std::shared_ptr<DraveneMIMEEngineCommon::IAsset> LoadOne(const std::string& json,
                                                             const std::u16string& containerClass = u"IPF.Note")
    {
        const std::u16string name = u"F" + std::u16string(1, char16_t(u'A' + folders_++));
        const std::string folder = Outlook().AddFolder(mailbox_, "", name, containerClass);
        std::string error;
        EXPECT_FALSE(Outlook().LoadMessageInto(mailbox_, folder, json, error).empty()) << error;
        auto store = OpenStore();
        const auto results = Items(FolderAt(store, {u"Mailbox", name}));
        EXPECT_EQ(results.size(), 1u);
        return results.empty() ? nullptr : results.front()->GetAsset();
    }

    void Keep(std::shared_ptr<DraveneMIMEEngineCommon::IAsset> asset) { kept_.push_back(std::move(asset)); }

private:
    size_t profile_ = 0;
    size_t mailbox_ = 0;
    int folders_ = 0;
    std::vector<std::shared_ptr<DraveneMIMEEngineCommon::MAPIAssetStore>> stores_;
    std::vector<std::shared_ptr<DraveneMIMEEngineCommon::IAsset>> kept_;
};

}  // namespace VelmoorTest
