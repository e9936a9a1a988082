// Live updates of an open IMAP store: IDLE with NOTIFY on Dovecot, IDLE on INBOX with the poll on
// its reduced listener, the poll alone and IDLE failures against scripted servers.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include <chrono>
#include <thread>

#include "assets/AssetCopyResult.h"
#include "assets/StoreNotifications.h"
#include "assets/mime/EMLEmailAsset.h"
#include "sources/imap/IMAPAssetFolder.h"
#include "core/notify/DVNotificationCenter.h"
#include "core/notify/DVNotificationHandler.h"
#include "core/timer/TimerClock.h"
#include "core/timer/TimerScheduler.h"
#include "sources/imap/IMAPAssetStore.h"
#include "sources/imap/IMAPCommandBodies.h"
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
        // Scheduled work may be queued to this (the main) thread.
        while (count_.load() < n && std::chrono::steady_clock::now() < until) {
            QCoreApplication::processEvents();
            std::this_thread::sleep_for(10ms);
        }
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
        for (int i = 0; i < 1000; ++i) {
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
    EXPECT_TRUE(updates.WaitFor(seen + 1, 20000ms)) << trace.Text();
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

// The reduced listener of a Dovecot of its own, without NOTIFY: IDLE on INBOX plus the poll, or
// the poll alone. The timer loop looks at the poll every two seconds of loop time here.
struct PollCase {
    const char* capability;
    bool idles;
};

class IMAPLivePollDovecot : public ::testing::TestWithParam<PollCase> {
protected:
    void SetUp() override
    {
        DovecotServer::Options options;
        options.users = {{"poll", "secret", ""}};
        options.reducedCapability = GetParam().capability;
        server_ = std::make_unique<DovecotServer>(options);
        ASSERT_TRUE(server_->Started());
        // Folders exist before the store lists them; the poll must notice a change in one
        // that IDLE on INBOX cannot see.
        server_->AddMessage("poll", LiveMessage("first"));
        server_->AddMessage("poll", LiveMessage("kept"), "Archive");
        IMAPAssetStore::SetLiveUpdateTimings(1000ms, 10ms);
        StartTimerScheduler(SystemTimerClock(), 1, 1);
    }
    void TearDown() override
    {
        IMAPAssetStore::SetLiveUpdateTimings(180000ms, 10000ms);
        StartTimerScheduler(SystemTimerClock(), 15, 15);
    }
    int Connections()
    {
        std::string output;
        server_->Doveadm({"who", "-1", "poll"}, &output);
        int count = 0;
        for (size_t at = output.find("poll"); at != std::string::npos; at = output.find("poll", at + 1))
            ++count;
        return count;
    }
    bool WaitForConnections(int n)
    {
        for (int i = 0; i < 1000; ++i) {
            if (Connections() == n)
                return true;
            std::this_thread::sleep_for(20ms);
        }
        return false;
    }
    // Waits until the poll has sent `n` more folder lists than the trace holds now (bounded).
    static bool WaitForPolls(LogCapture& trace, int n)
    {
        const auto count = [&trace] {
            const std::string text = trace.Text();
            int found = 0;
            for (size_t at = text.find("* RETURN (STATUS"); at != std::string::npos;
                 at = text.find("* RETURN (STATUS", at + 1))
                ++found;
            return found;
        };
        const int target = count() + n;
        for (int i = 0; i < 2000 && count() < target; ++i) {
            QCoreApplication::processEvents();
            std::this_thread::sleep_for(10ms);
        }
        return count() >= target;
    }

    std::unique_ptr<DovecotServer> server_;
    QtThreads qt_;
    std::shared_ptr<LineLogger> logger_ = std::make_shared<LineLogger>();
};

TEST_P(IMAPLivePollDovecot, ThePollPostsForAChangeUntilTheFoldersAreListedAgain)
{
    auto store = std::make_shared<IMAPAssetStore>(
        LoopbackAccount(server_->ImapPort(), "poll", "secret", true, "127.0.0.2"), u"Poll", u"", 19);
    ASSERT_EQ(store->OpenStore({}, nullptr, nullptr, logger_, false, false, nullptr, nullptr), 0) << logger_->All();
    const uint16_t capabilities = store->GetCapabilities();
    ASSERT_FALSE(capabilities & DVIMAP::IMAPCapabilityNotify);
    ASSERT_EQ((capabilities & DVIMAP::IMAPCapabilityIdle) != 0, GetParam().idles);
    ASSERT_NE(store->GetStatusChecksum(), 0u);
    ContentUpdates updates(store);
    LogCapture trace(DraveneCommon::LogVerbose);
    store->EnableAutoupdateNotifications();
    // IDLE holds a connection of its own; the poll uses the store's.
    ASSERT_TRUE(WaitForConnections(GetParam().idles ? 2 : 1)) << Connections();

    // After one look (IDLE's selection of INBOX may have posted by then).
    ASSERT_TRUE(WaitForPolls(trace, 1)) << trace.Text();
    const int settled = updates.Count();

    // Another client's message in a folder other than INBOX: the poll's next look posts.
    server_->AddMessage("poll", LiveMessage("new"), "Archive");
    EXPECT_TRUE(updates.WaitFor(settled + 1, 20000ms)) << trace.Text();

    // Listing the folders again stores the new checksum: unchanged status lines post nothing.
    ASSERT_EQ(store->PrepareFolders({}, nullptr, nullptr, logger_), 0) << logger_->All();
    ASSERT_TRUE(WaitForPolls(trace, 1));
    const int relisted = updates.Count();
    ASSERT_TRUE(WaitForPolls(trace, 1));
    EXPECT_EQ(updates.Count(), relisted);

    if (GetParam().idles) {
        // A message in INBOX reaches the idling connection.
        server_->AddMessage("poll", LiveMessage("inbox"));
        EXPECT_TRUE(updates.WaitFor(relisted + 1, 20000ms)) << trace.Text();
    }
    store->DisableAutoupdateNotifications();
    EXPECT_TRUE(WaitForConnections(1)) << Connections();
    store->CloseStore(nullptr, nullptr);
}

INSTANTIATE_TEST_SUITE_P(WithoutNotify, IMAPLivePollDovecot,
                         ::testing::Values(PollCase{"IMAP4rev1 IDLE LIST-EXTENDED LIST-STATUS", true},
                                           PollCase{"IMAP4rev1 LIST-EXTENDED LIST-STATUS", false}),
                         [](const auto& info) { return info.param.idles ? "IdleOnInboxAndPoll" : "PollAlone"; });

}  // namespace

namespace {

bool Mentions(const std::string& line, const std::string& part)
{
    return line.find(part) != std::string::npos;
}

// An account with INBOX; IDLE and NOTIFY answers come from the test.
ScriptedIMAPServer::Script LiveScript(std::string idleAnswer, std::string notifyAnswer)
{
    return [idleAnswer, notifyAnswer](const std::string& line) -> std::string {
        if (Mentions(line, " LOGIN "))
            return "$TAG OK LOGIN done\r\n";
        if (Mentions(line, " LIST "))
            return "* LIST (\\HasNoChildren) \"/\" INBOX\r\n$TAG OK LIST done\r\n";
        if (Mentions(line, " STATUS "))
            return "* STATUS \"INBOX\" (UIDNEXT 1 MESSAGES 0 UIDVALIDITY 9)\r\n$TAG OK STATUS done\r\n";
        if (Mentions(line, " SELECT "))
            return "* 0 EXISTS\r\n* OK [UIDVALIDITY 9] ok\r\n$TAG OK [READ-WRITE] done\r\n";
        if (Mentions(line, " NOTIFY "))
            return notifyAnswer;
        if (Mentions(line, " IDLE"))
            return idleAnswer;
        if (Mentions(line, " XDROP"))
            return ScriptedIMAPServer::kClose;
        return "$TAG OK done\r\n";
    };
}

int CountLines(ScriptedIMAPServer& server, const std::string& part)
{
    int count = 0;
    for (const auto& line : server.Lines())
        count += Mentions(line, part) ? 1 : 0;
    return count;
}

class IMAPLiveUpdateScripted : public ::testing::Test {
protected:
    void SetUp() override
    {
        IMAPAssetStore::SetLiveUpdateTimings(1000ms, 10ms);
        StartTimerScheduler(SystemTimerClock(), 1);
    }
    void TearDown() override { IMAPAssetStore::SetLiveUpdateTimings(180000ms, 10000ms); }
    // The scripted server serves one connection at a time: the store's kept connection is
    // dropped once the store is open, so that the IDLE connection is served.
    std::shared_ptr<IMAPAssetStore> Open(ScriptedIMAPServer& server)
    {
        auto store = std::make_shared<IMAPAssetStore>(LoopbackAccount(PortOfURL(server.Url()), "alice", "secret"),
                                                      u"Live", u"", 19);
        EXPECT_EQ(store->OpenStore({}, nullptr, nullptr, logger_, false, false, nullptr, nullptr), 0) << logger_->All();
        (void)store->RunCommand(PlainCommandBody("XDROP"), "", nullptr, nullptr);
        return store;
    }
    QtThreads qt_;
    std::shared_ptr<LineLogger> logger_ = std::make_shared<LineLogger>();
};

}  // namespace

TEST_F(IMAPLiveUpdateScripted, WithoutIdleNoExtraConnectionIsOpened)
{
    ScriptedIMAPServer server("* OK ready\r\n", LiveScript("", ""), "IMAP4rev1");
    auto store = Open(server);
    store->EnableAutoupdateNotifications();
    std::this_thread::sleep_for(200ms);
    store->DisableAutoupdateNotifications();
    EXPECT_EQ(CountLines(server, " IDLE"), 0);
    EXPECT_EQ(CountLines(server, " NOTIFY"), 0);
    store->CloseStore(nullptr, nullptr);
}

TEST_F(IMAPLiveUpdateScripted, TenIdleErrorsTurnLiveUpdatesOff)
{
    ScriptedIMAPServer server("* OK ready\r\n", LiveScript("$TAG NO [UNAVAILABLE] no idle today\r\n", ""),
                              "IMAP4rev1 IDLE");
    auto store = Open(server);
    LogCapture log(DraveneCommon::LogError);
    store->EnableAutoupdateNotifications();
    std::string text;
    for (int i = 0; i < 2000 && !Mentions(text = log.Text(), "Turning off live update for IMAP"); ++i)
        std::this_thread::sleep_for(10ms);
    EXPECT_NE(text.find("Turning off live update for IMAP"), std::string::npos) << text;
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(CountLines(server, " IDLE"), 10);
    size_t errors = 0;
    for (size_t at = text.find("IDLE resulted in an error"); at != std::string::npos;
         at = text.find("IDLE resulted in an error", at + 1))
        ++errors;
    EXPECT_EQ(errors, 10u);
    store->DisableAutoupdateNotifications();
    store->CloseStore(nullptr, nullptr);
}

TEST_F(IMAPLiveUpdateScripted, ARefusedNotifyIdlesOnInboxAndAnExistsLinePostsOnce)
{
    ScriptedIMAPServer server("* OK ready\r\n",
                              LiveScript("+ idling\r\n* 1 EXISTS\r\n* 1 RECENT\r\n", "$TAG NO not now\r\n"),
                              "IMAP4rev1 IDLE NOTIFY");
    auto store = Open(server);
    ContentUpdates updates(store);
    // Only IDLE's lines count here, not the poll's.
    IMAPAssetStore::SetLiveUpdateTimings(60000ms, 10ms);
    store->EnableAutoupdateNotifications();
    // The selection's "0 EXISTS" and the IDLE's "1 EXISTS"; RECENT and the continuation none.
    EXPECT_TRUE(updates.WaitFor(2, 20000ms));
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(updates.Count(), 2);
    EXPECT_EQ(CountLines(server, " NOTIFY SET"), 1);
    EXPECT_GE(CountLines(server, " SELECT \"INBOX\"") + CountLines(server, " SELECT INBOX"), 1);
    store->DisableAutoupdateNotifications();
    store->CloseStore(nullptr, nullptr);
}
