#include "streams/transfer/CurlMultiW.h"

#include <algorithm>
#include <atomic>
#include <chrono>

#if defined(__unix__)
#include <pthread.h>
#include <csignal>
#endif
#if defined(__linux__)
#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

#include "core/log/GlobalLog.h"
#include "core/threads/ThreadHelpers.h"
#include "streams/transfer/CurlCallbacks.h"

using namespace DraveneMIMEEngineCommon;
using DraveneCommon::LogDiagnostic;
using DraveneCommon::LogVerbose;

namespace {

std::mutex& InstanceMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::shared_ptr<CurlMultiW>& InstancePointer()
{
    static std::shared_ptr<CurlMultiW> instance;
    return instance;
}

// How long an idle transfer thread waits for the next transfer before it ends, and how often it
// looks at the clock meanwhile (a new transfer or End wakes it at once).
std::atomic<int64_t> idleLingerMs{2000};
constexpr int kIdlePollMs = 500;

constexpr uint32_t kWaiterRunning = 0;
constexpr uint32_t kWaiterSleeping = 1;
constexpr uint32_t kWaiterDone = 2;

#if defined(__linux__)
static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t) && std::atomic<uint32_t>::is_always_lock_free,
              "the futex word is the atomic itself");

// The waiter's futex calls, private to the process. The atomic wait of this standard library
// spins and yields before it sleeps, and wakes every thread that shares its hashed slot.
void SleepWhileWaiterIs(std::atomic<uint32_t>& state, uint32_t value)
{
    syscall(SYS_futex, reinterpret_cast<uint32_t*>(&state), FUTEX_WAIT_PRIVATE, value, nullptr, nullptr, 0);
}

void WakeWaiter(std::atomic<uint32_t>& state)
{
    syscall(SYS_futex, reinterpret_cast<uint32_t*>(&state), FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
}
#else
void SleepWhileWaiterIs(std::atomic<uint32_t>& state, uint32_t value)
{
    state.wait(value, std::memory_order_acquire);
}

void WakeWaiter(std::atomic<uint32_t>& state)
{
    state.notify_one();
}
#endif

#if defined(__unix__)
// A write to a connection the peer has closed raises SIGPIPE in the writing thread, and its
// default action ends the process. libcurl ignores the signal process-wide around each step of
// each transfer (two sigaction calls a step) unless told not to; this thread instead keeps it
// blocked for good, so the write just fails with EPIPE and every transfer is told CURLOPT_NOSIGNAL.
void KeepBrokenPipesFromThisThread()
{
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
}
#else
void KeepBrokenPipesFromThisThread() {}
#endif

// Set for the life of each transfer thread, also while it completes promises.
thread_local bool onTransferThread = false;

boost::future<CURLcode> ReadyFuture(CURLcode code)
{
    return boost::make_ready_future(code);
}

// What remains of the stream from its current position.
uint64_t RemainingLength(DVDataReadable& stream)
{
    const uint64_t size = stream.GetSize_UnLocked();
    const uint64_t position = stream.Seek_UnLocked(0, DVSeekCurrent);
    return size > position ? size - position : 0;
}

}  // namespace

void CurlMultiW::TransferWaiter::Finish(CURLcode code)
{
    code_ = code;
    // Only a sleeping caller needs the system call.
    if (state_.exchange(kWaiterDone, std::memory_order_acq_rel) == kWaiterSleeping)
        WakeWaiter(state_);
}

CURLcode CurlMultiW::TransferWaiter::Wait()
{
    uint32_t expected = kWaiterRunning;
    if (state_.compare_exchange_strong(expected, kWaiterSleeping, std::memory_order_acq_rel,
                                       std::memory_order_acquire)) {
        // A futex wait may return early (a signal, a stale wake-up): sleep again until done.
        while (state_.load(std::memory_order_acquire) != kWaiterDone)
            SleepWhileWaiterIs(state_, kWaiterSleeping);
    }
    return code_;
}

void CurlMultiW::Initialize()
{
    std::lock_guard<std::mutex> lock(InstanceMutex());
    if (InstancePointer())
        return;
    curl_global_init(CURL_GLOBAL_ALL);
    InstancePointer() = std::make_shared<CurlMultiW>();
}

void CurlMultiW::Shutdown()
{
    std::lock_guard<std::mutex> lock(InstanceMutex());
    std::shared_ptr<CurlMultiW> instance = std::move(InstancePointer());
    InstancePointer().reset();
    if (!instance)
        return;
    instance->End();
    instance.reset();
    curl_global_cleanup();
}

std::shared_ptr<CurlMultiW> CurlMultiW::Instance()
{
    std::lock_guard<std::mutex> lock(InstanceMutex());
    return InstancePointer();
}

CurlMultiW::CurlMultiW() : multi_(curl_multi_init(), [](CURLM* multi) { curl_multi_cleanup(multi); }) {}

CurlMultiW::~CurlMultiW()
{
    End();
}

void CurlMultiW::SetIdleLinger(std::chrono::milliseconds linger)
{
    idleLingerMs = std::max<int64_t>(0, linger.count());
}

bool CurlMultiW::IsTransferThread()
{
    return onTransferThread;
}

boost::future<CURLcode> CurlMultiW::AddTransfer(std::shared_ptr<CURL> handle, CurlProgressFunction progress,
                                                std::shared_ptr<DVDataStreamOut> responseBody,
                                                std::shared_ptr<DVDataReadable> requestBody, CurlHeaderPairs headers,
                                                std::shared_ptr<DVDataStreamOut> responseHeaders, CurlRequestKind kind)
{
    auto record = std::make_unique<Transfer>();
    boost::future<CURLcode> future = record->promise.emplace().get_future();
    const CURLcode refused = Enqueue(std::move(record), std::move(handle), std::move(progress), std::move(responseBody),
                                     std::move(requestBody), std::move(headers), std::move(responseHeaders), kind);
    return refused == CURLE_OK ? std::move(future) : ReadyFuture(refused);
}

std::shared_ptr<CurlMultiW::TransferWaiter> CurlMultiW::AddWaitedTransfer(
    std::shared_ptr<CURL> handle, CurlProgressFunction progress, std::shared_ptr<DVDataStreamOut> responseBody,
    std::shared_ptr<DVDataReadable> requestBody, CurlHeaderPairs headers,
    std::shared_ptr<DVDataStreamOut> responseHeaders, CurlRequestKind kind)
{
    auto record = std::make_unique<Transfer>();
    auto waiter = std::make_shared<TransferWaiter>();
    record->waiter = waiter;
    const CURLcode refused = Enqueue(std::move(record), std::move(handle), std::move(progress), std::move(responseBody),
                                     std::move(requestBody), std::move(headers), std::move(responseHeaders), kind);
    if (refused != CURLE_OK)
        waiter->Finish(refused);
    return waiter;
}

CURLcode CurlMultiW::Enqueue(std::unique_ptr<Transfer> record, std::shared_ptr<CURL> handle,
                             CurlProgressFunction progress, std::shared_ptr<DVDataStreamOut> responseBody,
                             std::shared_ptr<DVDataReadable> requestBody, CurlHeaderPairs headers,
                             std::shared_ptr<DVDataStreamOut> responseHeaders, CurlRequestKind kind)
{
    if (!handle)
        return CURLE_FAILED_INIT;
    std::unique_lock<std::mutex> lock(mutex_);
    CURL* easy = handle.get();
    // Touching the options of a running transfer would change it under the transfer thread.
    if (ending_)
        return CURLE_ABORTED_BY_CALLBACK;
    if (!multi_ || transfers_.count(easy) != 0) {
        DV_LOG(LogDiagnostic, "%s CurlMultiW::AddTransfer - Unable to add transfer to multi handle, %s.\n",
               curl_multi_strerror(multi_ ? CURLM_ADDED_ALREADY : CURLM_BAD_HANDLE));
        return CURLE_FAILED_INIT;
    }
    Transfer& transfer = *record;
    transfer.handle = std::move(handle);
    transfer.progress = std::move(progress);

    curl_slist* list = nullptr;
    for (const auto& [name, value] : headers) {
        curl_slist* extended = curl_slist_append(list, (name + ": " + value).c_str());
        if (extended == nullptr)
            break;
        list = extended;
    }
    // Options are set in both cases: a handle used again without Prepare must not reach the
    // lists and streams of its previous transfer, which are gone.
    if (list != nullptr)
        transfer.headers.reset(list, curl_slist_free_all);
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, list);
#if defined(__unix__)
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
#endif

    if (transfer.progress) {
        curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(easy, CURLOPT_XFERINFODATA, &transfer.progress);
        curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &DVTransfer::ProgressCallback);
    } else {
        curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 1L);
        curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, nullptr);
        curl_easy_setopt(easy, CURLOPT_XFERINFODATA, nullptr);
    }

    if (responseBody) {
        transfer.responseBody = LockDataStream(std::move(responseBody));
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &DVTransfer::WriteBodyCallback);
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, &transfer.responseBody);
    } else {
        // Only a plain request without a body turns into HEAD; libcurl would also send a POST or
        // an upload as HEAD once asked for no body.
        if (kind == CurlRequestKind::Plain && !requestBody)
            curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &DVTransfer::DiscardBodyCallback);
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, nullptr);
    }

    if (requestBody) {
        transfer.requestBody = LockDataStream(std::move(requestBody));
        const curl_off_t length = static_cast<curl_off_t>(RemainingLength(*transfer.requestBody));
        curl_easy_setopt(easy, CURLOPT_READFUNCTION, &DVTransfer::ReadBodyCallback);
        curl_easy_setopt(easy, CURLOPT_READDATA, &transfer.requestBody);
        if (kind == CurlRequestKind::Upload) {
            // A declared size keeps libcurl from sending the body chunked.
            curl_easy_setopt(easy, CURLOPT_UPLOAD, 1L);
            curl_easy_setopt(easy, CURLOPT_INFILESIZE_LARGE, length);
        } else {
            curl_easy_setopt(easy, CURLOPT_POST, 1L);
            curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, length);
        }
    } else {
        // libcurl's own reader would read the process's standard input.
        curl_easy_setopt(easy, CURLOPT_READFUNCTION, &DVTransfer::ReadNothingCallback);
        curl_easy_setopt(easy, CURLOPT_READDATA, nullptr);
        if (kind == CurlRequestKind::Upload) {
            curl_easy_setopt(easy, CURLOPT_UPLOAD, 1L);
            curl_easy_setopt(easy, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(0));
        }
    }

    if (responseHeaders) {
        transfer.responseHeaders = LockDataStream(std::move(responseHeaders));
        curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &DVTransfer::WriteBodyCallback);
        curl_easy_setopt(easy, CURLOPT_HEADERDATA, &transfer.responseHeaders);
    } else {
        curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, nullptr);
        curl_easy_setopt(easy, CURLOPT_HEADERDATA, nullptr);
    }

    transfers_[easy] = std::move(record);
    if (!threadRunning_) {
        if (worker_.joinable())
            worker_.detach();
        threadRunning_ = true;
        worker_ = std::thread([self = shared_from_this()] { self->TransferThread(); });
        return CURLE_OK;
    }
    if (!threadWaiting_)
        return CURLE_OK;
    threadWaiting_ = false;
    // Rung after the lock is released: the woken thread wants the lock at once.
    std::shared_ptr<CURLM> multi = multi_;
    lock.unlock();
    bell_.Ring(multi.get());
    return CURLE_OK;
}

void CurlMultiW::TransferThread()
{
    DV_LOG(LogVerbose, "%s CurlMultiW - Started transfer thread\n");
    DraveneCommon::SetThreadName("CurlMultiTransfer");
    onTransferThread = true;
    KeepBrokenPipesFromThisThread();
    int running = -1;
    auto idleSince = std::chrono::steady_clock::now();
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        Finished finished;
        if (ending_) {
            for (auto& [easy, record] : transfers_) {
                if (record->added)
                    curl_multi_remove_handle(multi_.get(), easy);
                finished.emplace_back(std::move(record), CURLE_ABORTED_BY_CALLBACK);
            }
            transfers_.clear();
        }
        for (auto it = transfers_.begin(); it != transfers_.end();) {
            if (it->second->added) {
                ++it;
                continue;
            }
            const CURLMcode added = curl_multi_add_handle(multi_.get(), it->first);
            if (added == CURLM_OK) {
                it->second->added = true;
                ++it;
                continue;
            }
            DV_LOG(LogDiagnostic, "%s CurlMultiW::AddTransfer - Unable to add transfer to multi handle, %s.\n",
                   curl_multi_strerror(added));
            finished.emplace_back(std::move(it->second), CURLE_FAILED_INIT);
            it = transfers_.erase(it);
        }
        CURLMcode performed = CURLM_OK;
        if (!transfers_.empty())
            performed = curl_multi_perform(multi_.get(), &running);
        {
            int left = 0;
            while (CURLMsg* message = curl_multi_info_read(multi_.get(), &left)) {
                if (message->msg != CURLMSG_DONE)
                    continue;
                CURL* easy = message->easy_handle;
                const CURLcode result = message->data.result;
                curl_multi_remove_handle(multi_.get(), easy);
                auto found = transfers_.find(easy);
                if (found == transfers_.end())
                    continue;
                finished.emplace_back(std::move(found->second), result);
                transfers_.erase(found);
            }
        }
        const bool idle = transfers_.empty();
        const auto now = std::chrono::steady_clock::now();
        if (!idle) {
            idleSince = now;
        } else if (ending_ || now - idleSince >= std::chrono::milliseconds(idleLingerMs.load())) {
            // Decided under the lock, so that AddTransfer either sees the thread gone and starts
            // another or finds it still here.
            threadRunning_ = false;
            lock.unlock();
            Complete(finished);
            DV_LOG(LogVerbose, "%s CurlMultiW - Stopped transfer thread\n");
            return;
        }
        threadWaiting_ = true;
        lock.unlock();
        // Outside the lock: a continuation may well start the next transfer.
        Complete(finished);
        if (performed == CURLM_OK)
            bell_.Wait(multi_.get(), idle ? static_cast<int>(std::min<int64_t>(kIdlePollMs, idleLingerMs.load())) : 1000);
        lock.lock();
        threadWaiting_ = false;
    }
}

void CurlMultiW::Complete(Finished& finished)
{
    for (auto& [record, result] : finished) {
        std::shared_ptr<TransferWaiter> waiter = std::move(record->waiter);
        std::optional<boost::promise<CURLcode>> promise = std::move(record->promise);
        record.reset();
        if (waiter)
            waiter->Finish(result);
        else if (promise)
            promise->set_value(result);
    }
    finished.clear();
}

void CurlMultiW::End()
{
    std::thread worker;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ending_ = true;
        // While transfers remain, a worker runs and completes them; it is woken to do so now.
        worker = std::move(worker_);
        if (multi_ && threadRunning_)
            bell_.Ring(multi_.get());
    }
    if (worker.joinable()) {
        if (worker.get_id() == std::this_thread::get_id())
            worker.detach();
        else
            worker.join();
    }
    std::lock_guard<std::mutex> lock(mutex_);
    multi_.reset();
}
