// The process-wide owner of the one libcurl multi handle and of the "CurlMultiTransfer" thread
// that runs every transfer of the program and completes each transfer's future.
#pragma once

#include <boost/thread/future.hpp>
#include <curl/curl.h>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "streams/DataStream.h"
#include "streams/LockedData.h"
#include "streams/transfer/CurlTypes.h"
#include "streams/transfer/TransferBell.h"

class CurlMultiW : public std::enable_shared_from_this<CurlMultiW> {
public:
    // Creates the process-wide object once; later calls do nothing.
    static void Initialize();
    // Completes every remaining transfer with CURLE_ABORTED_BY_CALLBACK, ends the thread and
    // frees the object.
    static void Shutdown();
    // Null before Initialize and after Shutdown.
    static std::shared_ptr<CurlMultiW> Instance();

    CurlMultiW();
    ~CurlMultiW();
    CurlMultiW(const CurlMultiW&) = delete;
    CurlMultiW& operator=(const CurlMultiW&) = delete;

    // Hands a prepared easy handle to the transfer thread. A handle already being transferred
    // gives a ready CURLE_FAILED_INIT, and so does, once the thread has tried, one that the multi
    // handle refuses. After Shutdown has begun: a ready CURLE_ABORTED_BY_CALLBACK.
    boost::future<CURLcode> AddTransfer(std::shared_ptr<CURL> handle, CurlProgressFunction progress,
                                        std::shared_ptr<DraveneMIMEEngineCommon::DVDataStreamOut> responseBody,
                                        std::shared_ptr<DraveneMIMEEngineCommon::DVDataReadable> requestBody,
                                        CurlHeaderPairs headers,
                                        std::shared_ptr<DraveneMIMEEngineCommon::DVDataStreamOut> responseHeaders,
                                        CurlRequestKind kind = CurlRequestKind::Plain);

    // The outcome of a transfer that its caller waits for: lighter than a future, whose
    // completion wakes the waiter only to have it wait again for the future's own lock. The
    // caller sleeps at once, without spinning or yielding first: a transfer takes far longer
    // than a spin would last, and on a busy machine a spinning caller takes the processor from
    // the very threads it waits for.
    class TransferWaiter {
    public:
        void Finish(CURLcode code);
        CURLcode Wait();

    private:
        CURLcode code_ = CURLE_OK;
        // Running while the transfer runs, then done; sleeping while the caller sleeps on it.
        std::atomic<uint32_t> state_{0};
    };

    // AddTransfer for a caller that only waits for the result: the same checks and options, the
    // outcome through the waiter.
    std::shared_ptr<TransferWaiter> AddWaitedTransfer(std::shared_ptr<CURL> handle, CurlProgressFunction progress,
                                                      std::shared_ptr<DraveneMIMEEngineCommon::DVDataStreamOut> responseBody,
                                                      std::shared_ptr<DraveneMIMEEngineCommon::DVDataReadable> requestBody,
                                                      CurlHeaderPairs headers,
                                                      std::shared_ptr<DraveneMIMEEngineCommon::DVDataStreamOut> responseHeaders,
                                                      CurlRequestKind kind = CurlRequestKind::Plain);

    // Whether the caller runs on a transfer thread (where waiting for a transfer never ends).
    static bool IsTransferThread();

    // How long an idle transfer thread waits for another transfer before it ends (2 s unless
    // set; tests set 0 to see a thread end after each transfer).
    static void SetIdleLinger(std::chrono::milliseconds linger);

private:
    struct Transfer {
        std::shared_ptr<CURL> handle;
        std::shared_ptr<curl_slist> headers;
        DraveneMIMEEngineCommon::LockedData<DraveneMIMEEngineCommon::DVDataReadable> requestBody;
        DraveneMIMEEngineCommon::LockedData<DraveneMIMEEngineCommon::DVDataStreamOut> responseHeaders;
        DraveneMIMEEngineCommon::LockedData<DraveneMIMEEngineCommon::DVDataStreamOut> responseBody;
        CurlProgressFunction progress;
        // One of the two: a promise costs an allocation with its own lock, and when dropped
        // unfulfilled it reports a broken promise by throwing an exception, so a waited transfer
        // has none.
        std::optional<boost::promise<CURLcode>> promise;
        std::shared_ptr<TransferWaiter> waiter;
        bool added = false;
    };
    using Finished = std::vector<std::pair<std::unique_ptr<Transfer>, CURLcode>>;

    // Prepares the handle and hands the record to the transfer thread; CURLE_OK, or why the
    // transfer was refused at once.
    CURLcode Enqueue(std::unique_ptr<Transfer> record, std::shared_ptr<CURL> handle, CurlProgressFunction progress,
                     std::shared_ptr<DraveneMIMEEngineCommon::DVDataStreamOut> responseBody,
                     std::shared_ptr<DraveneMIMEEngineCommon::DVDataReadable> requestBody, CurlHeaderPairs headers,
                     std::shared_ptr<DraveneMIMEEngineCommon::DVDataStreamOut> responseHeaders, CurlRequestKind kind);
    void TransferThread();
    void End();
    // Releases the records' streams first, so that a woken waiter finds them unlocked, then
    // completes the promises. Runs without the mutex.
    static void Complete(Finished& finished);

    std::mutex mutex_;
    std::thread worker_;
    std::map<CURL*, std::unique_ptr<Transfer>> transfers_;
    // libcurl lets only curl_multi_wakeup touch a multi handle from another thread, so handles
    // join and leave it on the transfer thread alone.
    std::shared_ptr<CURLM> multi_;
    TransferBell bell_;
    // Set while the transfer thread is between its last look at the transfers and the end of its
    // wait: only then does a new transfer need to ring, and one ring serves every transfer added
    // meanwhile.
    bool threadWaiting_ = false;
    bool ending_ = false;
    // The transfer thread stays a little after its last transfer, so a run of small requests is
    // served by one thread instead of starting one per request.
    bool threadRunning_ = false;
};
