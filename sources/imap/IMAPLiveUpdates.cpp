// Live updates of an open IMAP store: one extra connection in IDLE (after NOTIFY when the server
// has it, else on INBOX) and, without NOTIFY, a poll of the folder list. Every change becomes a
// content notification for the whole store.
#include <thread>

#include "assets/StoreNotifications.h"
#include "core/log/GlobalLog.h"
#include "core/notify/DVNotificationCenter.h"
#include "core/text/UUID.h"
#include "core/timer/InvocationScheduler.h"
#include "sources/imap/IMAPAssetStore.h"
#include "sources/imap/IMAPCommandBodies.h"
#include "sources/imap/IMAPResponseParsers.h"
#include "sources/imap/IMAPResponseTokens.h"

namespace DraveneMIMEEngineCommon {

using namespace DraveneCommon;

namespace {

std::atomic<int64_t> gPollIntervalMs{180000};
std::atomic<int64_t> gRetryPauseMs{10000};

void PostContentUpdate(const std::shared_ptr<IAssetStore>& store)
{
    DVNotificationCenter::Instance()->PostNotification(std::make_shared<AssetStoreUpdateContentNotification>(store));
}

bool ContainsIgnoringCase(std::string_view text, std::string_view word)
{
    for (size_t at = 0; at + word.size() <= text.size(); ++at) {
        if (DVIMAP::EqualsIgnoringASCIICase(text.substr(at, word.size()), word))
            return true;
    }
    return false;
}

}  // namespace

void IMAPAssetStore::SetLiveUpdateTimings(std::chrono::milliseconds pollInterval, std::chrono::milliseconds retryPause)
{
    gPollIntervalMs = pollInterval.count();
    gRetryPauseMs = retryPause.count();
}

void IMAPAssetStore::EnableAutoupdateNotifications()
{
    auto self = std::static_pointer_cast<IMAPAssetStore>(shared_from_this());
    std::lock_guard<std::mutex> hold(connection_->liveLock);
    // One IDLE connection per store: a repeated call finds the running one.
    if (connection_->idleRunning)
        return;
    connection_->liveUpdate = true;
    bool poll = true;
    if (!GetOpenState() && Login(false, nullptr, nullptr) != OperationSuccess) {
        DV_LOG(LogError, "%s ERROR: IMAPAssetStore::EnableAutoupdateNotifications - Unable to check for IDLE support\n");
    } else {
        const uint16_t capabilities = GetCapabilities();
        if (capabilities & DVIMAP::IMAPCapabilityIdle) {
            // A refused NOTIFY SET idles on INBOX with the poll, as without NOTIFY: IDLE with
            // no mailbox selected and no NOTIFY would never report anything.
            poll = !StartIdle((capabilities & DVIMAP::IMAPCapabilityNotify) != 0);
        }
    }
    if (poll)
        ScheduleLiveUpdatePoll();
}

bool IMAPAssetStore::StartIdle(bool notify)
{
    auto self = std::static_pointer_cast<IMAPAssetStore>(shared_from_this());
    std::weak_ptr<IMAPAssetStore> weakSelf = self;
    auto connection = connection_;
    DVIMAP::IMAPRequest idleRequest;
    // The request as the store prepares it (URL, credentials), taken without running anything.
    const IMAPCommandBody prepare = [&idleRequest](AutoCurlLock& lock) {
        idleRequest = lock.Request();
        return CURLE_OK;
    };
    if (RunCommand(prepare, "", nullptr, nullptr) != OperationSuccess)
        return false;
    // A pool of its own: the connection NOTIFY is set on is the one that idles, and the store's
    // commands never take it.
    auto pool = std::make_shared<DVIMAP::IMAPConnectionPool>();
    bool notifying = false;
    if (notify) {
        DVIMAP::IMAPRequest notifyRequest = idleRequest;
        notifyRequest.customRequest = "NOTIFY SET (personal (MessageNew FlagChange MessageExpunge))";
        notifyRequest.errorBuffer = std::make_shared<std::string>();
        notifying = pool->Perform(notifyRequest) == CURLE_OK;
        if (!notifying)
            DV_LOG(LogVerbose, "%s IMAPAssetStore::EnableAutoupdateNotifications - NOTIFY refused: %s\n",
                   notifyRequest.errorBuffer->c_str());
    }
    if (!notifying)
        idleRequest.url = ServerURL("INBOX");
    idleRequest.customRequest = "IDLE";
    idleRequest.serverResponseTimeout = 1200;
    idleRequest.bodySink = nullptr;
    idleRequest.headerSink = [weakSelf](std::string_view line) {
        if (!line.empty() && line.front() == '*' &&
            (ContainsIgnoringCase(line, "exists") || ContainsIgnoringCase(line, "status"))) {
            if (auto store = weakSelf.lock())
                PostContentUpdate(store);
        }
        return true;
    };
    idleRequest.progress = [connection](int64_t, int64_t, int64_t, int64_t) { return connection->liveUpdate ? 0 : 1; };
    idleRequest.errorBuffer = std::make_shared<std::string>();
    connection_->idleRunning = true;
    ++connection_->idleThreads;
    std::thread([self, connection, pool, idleRequest = std::move(idleRequest)]() mutable {
        const CURLcode code = pool->Perform(idleRequest);
        self->OnIdleFinished(code);
        --connection->idleThreads;
    }).detach();
    return notifying;
}

void IMAPAssetStore::OnIdleFinished(CURLcode code)
{
    connection_->idleRunning = false;
    const auto pause = [this] {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(gRetryPauseMs.load());
        while (connection_->liveUpdate && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    };
    if (code == CURLE_OK || code == CURLE_OPERATION_TIMEDOUT) {
        connection_->idleFailures = 0;
    } else if (code == CURLE_ABORTED_BY_CALLBACK) {
    } else if (code == CURLE_LOGIN_DENIED) {
        if (Login(false, nullptr, nullptr) != OperationSuccess && connection_->liveUpdate)
            pause();
    } else {
        DV_LOG(LogError,
               "%s ERROR: IMAPAssetStore::EnableAutoupdateNotifications - IDLE resulted in an error [%d] [%ld]\n",
               static_cast<int>(code), 0L);
        if (++connection_->idleFailures >= 10) {
            DV_LOG(LogError, "%s ERROR: IMAPAssetStore::EnableAutoupdateNotifications - Turning off live update for IMAP\n");
            connection_->idleFailures = 0;
            return;
        }
        if (connection_->liveUpdate)
            pause();
    }
    if (connection_->liveUpdate)
        EnableAutoupdateNotifications();
}

void IMAPAssetStore::ScheduleLiveUpdatePoll()
{
    std::weak_ptr<IMAPAssetStore> weakSelf = std::static_pointer_cast<IMAPAssetStore>(shared_from_this());
    auto invocation = std::make_shared<DVFuncInvocation>([weakSelf] {
        if (auto store = weakSelf.lock())
            store->LiveUpdatePoll();
    });
    ScheduleSpec spec;
    spec.flags = 1;
    spec.kind = ScheduleInterval;
    spec.weekdays = 0;
    spec.id = Utilities::GetUUID();
    // Whole seconds in the product; tests ask for less, which the interval rounds up to one.
    spec.seconds = static_cast<int32_t>(std::max<int64_t>(1, (gPollIntervalMs.load() + 999) / 1000));
    if (liveUpdateInvocation_)
        InvocationScheduler::Instance()->UnscheduleInvocation(liveUpdateInvocation_);
    liveUpdateInvocation_ = invocation;
    InvocationScheduler::Instance()->Schedule(spec, invocation);
}

void IMAPAssetStore::LiveUpdatePoll()
{
    auto self = std::static_pointer_cast<IMAPAssetStore>(shared_from_this());
    if (!GetOpenState()) {
        PostContentUpdate(self);
        return;
    }
    const uint16_t capabilities = GetCapabilities();
    if (!(capabilities & DVIMAP::IMAPCapabilityListStatus)) {
        PostContentUpdate(self);
        return;
    }
    std::string answer;
    const IMAPCommandBody list = [&](AutoCurlLock& lock) {
        lock.Request().customRequest = IMAPFolderListCommand(capabilities);
        return PerformCollecting(lock, &DVIMAP::IMAPRequest::headerSink, answer, kMaxIMAPAnswerLineBytes,
                                 kMaxIMAPListAnswerBytes, IMAPOverlongLine::LeaveOut, "LIST");
    };
    (void)RunCommand(list, "", nullptr, nullptr);
    // Compared whenever live updates are on, IDLE or not: otherwise a server without IDLE but
    // with LIST-STATUS would never report a change.
    if (!connection_->liveUpdate)
        return;
    if (IMAPStatusLinesChecksum(answer, nullptr) != connection_->statusChecksum.load())
        PostContentUpdate(self);
}

void IMAPAssetStore::DisableAutoupdateNotifications()
{
    std::shared_ptr<IDVInvocation> invocation;
    {
        std::lock_guard<std::mutex> hold(connection_->liveLock);
        connection_->liveUpdate = false;
        invocation = std::move(liveUpdateInvocation_);
    }
    if (invocation)
        InvocationScheduler::Instance()->UnscheduleInvocation(invocation);
    // The IDLE transfer sees the cleared flag within one wait slice and ends with 42.
    while (connection_->idleThreads.load() > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    connection_->idleFailures = 0;
}

}  // namespace DraveneMIMEEngineCommon
