// The sink of a ranged download: it passes the body on to the caller's sink only when the answer
// is the range that was asked for. libcurl takes a 200 carrying the whole file as readily as a
// 206, and the whole file written at the window's offset would be wrong bytes that read as right.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include <curl/curl.h>

#include "streams/DataStream.h"

namespace DraveneMIMEEngineCommon {

class CloudRangeSink : public DVDataStreamOut {
public:
    static constexpr uint64_t kToEnd = UINT64_MAX;

    // `handle` is the request that writes into the sink: its status is read when the first body
    // byte arrives. The headers of the answer come through HeaderSink().
    CloudRangeSink(std::shared_ptr<DVDataStreamOut> sink, std::shared_ptr<CURL> handle, uint64_t first,
                   uint64_t last);

    void Lock() override;
    void Unlock() override;
    // Refuses every byte of an answer that is not the asked range, which ends the transfer.
    uint64_t Write_UnLocked(const void* bytes, uint64_t count) override;
    bool Flush_UnLocked() override;

    // The response-header stream to give the request along with this sink.
    std::shared_ptr<DVDataStreamOut> HeaderSink();
    // True once an answer was refused as not the asked range.
    bool Refused() const;
    // Before a repeated request into the same sink: the next answer is checked anew.
    void Rearm();

    // Whether an answer (status, "Content-Range" value) is the range first..last; for the whole
    // file (0 to the end) a 200 is, for any other range only a 206 starting at `first`.
    static bool IsAskedRange(long status, const std::string& contentRange, uint64_t first, uint64_t last);

private:
    class Headers;

    std::shared_ptr<DVDataStreamOut> sink_;
    std::shared_ptr<CURL> handle_;
    std::shared_ptr<Headers> headers_;
    uint64_t first_;
    uint64_t last_;
    mutable std::mutex stateLock_;
    bool checked_ = false;
    bool refused_ = false;
};

}  // namespace DraveneMIMEEngineCommon
