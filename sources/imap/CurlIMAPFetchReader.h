// Cuts the messages out of a "UID FETCH ... BODY.PEEK[]" answer as its bytes arrive, in chunks of
// any size, and hands each one to a callback as an e-mail item. The buffer grows with the bytes
// that arrived, never with the size a server announces; a literal size or UID that is not a
// decimal number in range is a protocol error that ends the reading.
#pragma once

#include <curl/curl.h>

#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>

#include "streams/DataStream.h"

namespace DraveneMIMEEngineCommon {

class IAsset;

class CurlIMAPFetchReader : public DVDataStreamOut {
public:
    using Callback = std::function<bool(std::shared_ptr<IAsset>, uint32_t)>;

    explicit CurlIMAPFetchReader(Callback callback);

    void Lock() override {}
    void Unlock() override {}
    // All bytes are taken (count), or 0 after a protocol error.
    uint64_t Write_UnLocked(const void* bytes, uint64_t count) override;
    bool Flush_UnLocked() override { return true; }

    // Completes the first result unless it is complete already.
    void SetResult(CURLcode code);
    // OK as soon as the first message begins, or the transfer's code when it ended before.
    CURLcode WaitFirstResult();
    bool Failed() const { return failed_; }

private:
    // One step; false when more bytes are needed.
    bool Step();
    bool OpenLiteral(std::string_view line);
    void Consume(size_t count);
    void Fail();

    Callback callback_;
    // Bytes before `start_` are read already; they are dropped once they make up half the
    // buffer, so every byte is moved a bounded number of times however the answer is chunked.
    std::string buffer_;
    size_t start_ = 0;
    size_t scanned_ = 0;  // bytes from `start_` known to hold no line end (or no literal's end)
    int64_t literalSize_ = -1;
    int64_t uid_ = -1;
    bool failed_ = false;
    std::mutex resultLock_;
    bool resultSet_ = false;
    std::promise<CURLcode> firstResult_;
    std::future<CURLcode> firstResultFuture_;
};

}  // namespace DraveneMIMEEngineCommon
