// A store and folders for tests of the folder base, and a recorder of the notifications they post.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "assets/AssetFolderBase.h"
#include "assets/StoreNotifications.h"
#include "core/notify/DVNotificationCenter.h"
#include "core/notify/DVNotificationHandler.h"
#include "tests/core/threads/ThreadTestSupport.h"

namespace VelmoorAssetsTest {

using namespace DraveneMIMEEngineCommon;

class TestStore : public IAssetStoreMutable {
public:
    explicit TestStore(bool matchesById = false) : matchesById_(matchesById) {}
    int GetSenderType() override { return 77; }
    bool MatchesFoldersById() override { return matchesById_; }

private:
    bool matchesById_;
};

class TestFolder : public AssetFolderBase {
public:
    TestFolder(const std::u16string& name, const std::u16string& path, std::weak_ptr<IAssetStore> store,
               std::weak_ptr<AssetFolderBase> parent)
        : AssetFolderBase(name, path, std::move(store), std::move(parent), false) {}

    // Makes a child and links it, as a loading subclass does.
    static std::shared_ptr<TestFolder> Under(const std::shared_ptr<AssetFolderBase>& parent, const std::u16string& name)
    {
        auto child = std::make_shared<TestFolder>(name, u"", parent->GetStore(), parent);
        parent->AddSubFolder(child);
        return child;
    }

    static std::shared_ptr<TestFolder> Root(const std::shared_ptr<IAssetStore>& store)
    {
        return std::make_shared<TestFolder>(u"", u"", store, std::weak_ptr<AssetFolderBase>());
    }
};

// Everything of the store and folder types that reached a handler, in delivery order.
class NotificationRecorder {
public:
    NotificationRecorder()
    {
        handler_ = std::make_shared<DVNotificationHandler>([this](std::shared_ptr<IDVNotification> n) {
            std::lock_guard<std::mutex> hold(lock_);
            received_.push_back(std::move(n));
        });
        DVNotificationCenter::Instance()->AddHandler(
            {AssetStoreOpenNotification::TypeId(), AssetStoreCloseNotification::TypeId(),
             AssetStoreUpdateContentNotification::TypeId(), AssetFolderCreateNotification::TypeId(),
             AssetFolderDeleteNotification::TypeId(), AssetFolderMoveNotification::TypeId(),
             AssetFolderAttributeUpdateNotification::TypeId()},
            handler_);
    }
    ~NotificationRecorder() { DVNotificationCenter::Instance()->RemoveHandler(handler_); }

    // Waits until everything posted so far has been delivered.
    std::vector<std::shared_ptr<IDVNotification>> Take()
    {
        qt_.DrainNotificationThread();
        std::lock_guard<std::mutex> hold(lock_);
        auto taken = std::move(received_);
        received_.clear();
        return taken;
    }

private:
    VelmoorTest::QtThreads qt_;
    std::mutex lock_;
    std::vector<std::shared_ptr<IDVNotification>> received_;
    std::shared_ptr<DVNotificationHandler> handler_;
};

}  // namespace VelmoorAssetsTest
