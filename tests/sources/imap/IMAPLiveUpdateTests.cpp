// Live updates of an open IMAP store: IDLE with NOTIFY on Dovecot, IDLE on INBOX with the poll on
// its reduced listener, the poll alone and IDLE failures against scripted servers.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "assets/AssetCopyResult.h"
#include "assets/StoreNotifications.h"
#include "assets/mime/EMLEmailAsset.h"
#include "sources/imap/IMAPAssetFolder.h"
#include "core/notify/DVNotificationCenter.h"
#include "core/notify/DVNotificationHandler.h"
#include "sources/imap/IMAPAssetStore.h"
#include "sources/imap/IMAPResponseParsers.h"
#include "streams/transfer/TransferSettings.h"
#include "tests/sources/imap/IMAPStoreTestSupport.h"
#include "tests/sources/imap/ScriptedIMAPServer.h"
#include "tests/core/threads/ThreadTestSupport.h"
#include "tests/support/DovecotServer.h"
#include "tests/support/LogCapture.h"

using namespace DraveneMIMEEngineCommon;
using namespace VelmoorTest;
using namespace std::chrono_literals;

namespace {

// Counts the content notifications that name one store.
class ContentUpdates {
public:
    explicit ContentUpdates(std::shared_ptr<IAssetStore> store) : store_(store)
    {
        handler_ = std::make_shared<DVNotificationHandler>([this](std::shared_ptr<IDVNotification> notification) {
            auto update = std::dynamic_pointer_cast<AssetStoreUpdateContentNotification>(notification);
            if (update && update->GetStore().lock() == store_.lock())
                ++count_;
        });
        DVNotificationCenter::Instance()->AddHandler({AssetStoreUpdateContentNotification::TypeId()}, handler_);
    }
    ~ContentUpdates() { DVNotificationCenter::Instance()->RemoveHandler(handler_); }
    int Count() const { return count_.load(); }
    // True once the count reaches `n` within the time.
    bool WaitFor(int n, std::chrono::milliseconds within) const
    {
        const auto until = std::chrono::steady_clock::now() + within;
        while (count_.load() < n && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(10ms);
        return count_.load() >= n;
    }

private:
    std::weak_ptr<IAssetStore> store_;
    std::shared_ptr<DVNotificationHandler> handler_;
    std::atomic<int> count_{0};
};

std::string LiveMessage(const std::string& subject)
{
    return "From: a@example.com\r\nSubject: " + subject + "\r\n\r\nbody\r\n";
}

class IMAPLiveUpdateDovecot : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        DovecotServer::Options options;
        options.users = {{"live", "secret", ""}, {"inboxidle", "secret", ""}};
        server_ = new DovecotServer(options);
        if (server_->Started())
            DVTransfer::SetExtraCABundle(server_->CAFile().string());
    }
    static void TearDownTestSuite()
    {
        DVTransfer::SetExtraCABundle("");
        delete server_;
        server_ = nullptr;
    }
    void SetUp() override
    {
        ASSERT_TRUE(server_->Started());
        IMAPAssetStore::SetLiveUpdateTimings(1000ms, 10ms);
    }
    void TearDown() override { IMAPAssetStore::SetLiveUpdateTimings(180000ms, 10000ms); }

    std::shared_ptr<IMAPAssetStore> Open(const std::string& user, const std::string& host)
    {
        auto store = std::make_shared<IMAPAssetStore>(LoopbackAccount(server_->ImapPort(), user, "secret", true, host),
                                                      u"Live", u"", 19);
        EXPECT_EQ(store->OpenStore({}, nullptr, nullptr, logger_, false, false, nullptr, nullptr), 0) << logger_->All();
        return store;
    }
    // The user's IMAP connections as doveadm who counts them.
    int Connections(const std::string& user)
    {
        std::string output;
        server_->Doveadm({"who", "-1", user}, &output);
        int count = 0;
        for (size_t at = output.find(user); at != std::string::npos; at = output.find(user, at + 1))
            ++count;
        return count;
    }
    bool WaitForConnections(const std::string& user, int n)
    {
        for (int i = 0; i < 40; ++i) {
            if (Connections(user) == n)
                return true;
            std::this_thread::sleep_for(20ms);
        }
        return false;
    }

    static DovecotServer* server_;
    QtThreads qt_;
    std::shared_ptr<LineLogger> logger_ = std::make_shared<LineLogger>();
};

DovecotServer* IMAPLiveUpdateDovecot::server_ = nullptr;

TEST_F(IMAPLiveUpdateDovecot, NotifyAndIdleReportAnAppendAndDisablingEndsTheConnection)
{
    auto store = Open("live", "127.0.0.1");
    ASSERT_TRUE(store->GetCapabilities() & DVIMAP::IMAPCapabilityIdle);
    ContentUpdates updates(store);
    LogCapture trace(DraveneCommon::LogVerbose);
    store->EnableAutoupdateNotifications();
    // IDLE keeps the connection it started on; the store's next command opens its own.
    EXPECT_EQ(store->GetINBOXFolder()->UpdateFolderStatus(nullptr, logger_), 0);
    ASSERT_TRUE(WaitForConnections("live", 2)) << Connections("live");
    // A second enable finds the running IDLE.
    store->EnableAutoupdateNotifications();
    EXPECT_EQ(store->GetINBOXFolder()->UpdateFolderStatus(nullptr, logger_), 0);
    EXPECT_EQ(Connections("live"), 2);

    const int seen = updates.Count();
    auto other = Open("live", "127.0.0.1");
    auto inbox = other->GetINBOXFolder();
    ASSERT_TRUE(inbox);
    // The other client's APPEND.
    const std::string text = LiveMessage("appended");
    auto asset = std::make_shared<EMLEmailAsset>(std::make_shared<std::vector<uint8_t>>(text.begin(), text.end()), 0);
    EXPECT_EQ(inbox->UpdateAsset(asset, nullptr, nullptr, logger_, "").status, 0);
    EXPECT_TRUE(updates.WaitFor(seen + 1, 2000ms)) << trace.Text();
    other->CloseStore(nullptr, nullptr);
    inbox.reset();
    asset.reset();
    other.reset();

    ASSERT_TRUE(WaitForConnections("live", 2)) << Connections("live");
    LogCapture errors;
    store->DisableAutoupdateNotifications();
    EXPECT_TRUE(WaitForConnections("live", 1)) << Connections("live");
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(Connections("live"), 1);
    EXPECT_EQ(errors.Text().find("IDLE resulted in an error"), std::string::npos) << errors.Text();
    store->CloseStore(nullptr, nullptr);
}

}  // namespace
