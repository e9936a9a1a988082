// Cuts the messages out of a "UID FETCH ... (INTERNALDATE BODY.PEEK[])" answer as its bytes
// arrive, in chunks of any size, and hands each one to a callback as an e-mail item that carries
// the message's internal date as its arrival date. The buffer grows with the bytes
// that arrived, never with the size a server announces; a literal size or UID that is not a
// decimal number in range is a protocol error that ends the reading, and so is a response line
// longer than kMaxFetchLineBytes: before a literal, or after it up to its closing.
//
// A message whose literal announces more than kMaxIMAPMessageBytes, or whose bytes cannot be held
// in memory, is refused: its bytes are read and dropped, the answer goes on with the next message,
// and the callback gets a null item for its UID. The refusal callback learns of every message the
// reader gives up on (refused, not closed after its literal, or followed by an overlong line) as
// soon as it does, with the reason, so that a caller need not wait for an answer a server may never
// complete. The reader also keeps what the server said of the answer's end (a BYE, a tagged NO or
// BAD), so that a server that will not give a message is told from a connection that was lost.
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

// The largest message fetched: ten times the largest a mail service accepts (Exchange Online
// takes 150 MB), far below what the literal syntax lets a server announce.
inline constexpr uint64_t kMaxIMAPMessageBytes = uint64_t(1536) << 20;
// A FETCH response line outside its literal holds a few data items.
inline constexpr size_t kMaxFetchLineBytes = size_t(1) << 20;

// How a FETCH answer ended, as far as the server said.
struct IMAPFetchEnding {
    // The server's own words: a BYE line or a tagged NO or BAD answer, without tag and line end.
    std::string serverWords;
    // The server closed the session with a BYE once it was at the mailbox.
    bool bye = false;
    // The session got to the mailbox (its selection or the FETCH answer began): the server was
    // reached, took the login and opened the mailbox.
    bool answered = false;
};

// Why the server did not give the message `uid` (it answered NO or BAD, or `closed` the connection),
// in its own words where it gave any: "the server
// refused the message with UID 3: "NO [SERVERBUG] Internal error occurred."".
std::string ServerWithheldMessage(uint32_t uid, const IMAPFetchEnding& ending, bool closed);

class CurlIMAPFetchReader : public DVDataStreamOut {
public:
    using Callback = std::function<bool(std::shared_ptr<IAsset>, uint32_t)>;
    // (UID, reason). A message whose UID comes only after its literal is reported at once with 0
    // and again with its UID when the closing names it.
    using RefusalCallback = std::function<void(uint32_t, const std::string&)>;

    explicit CurlIMAPFetchReader(Callback callback, RefusalCallback refused = nullptr);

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
    // What the server said of the end so far; read once the transfer ended.
    const IMAPFetchEnding& Ending() const { return ending_; }

private:
    // One step; false when more bytes are needed.
    bool Step();
    bool OpenLiteral(std::string_view line);
    void Consume(size_t count);
    void Fail();
    // The literal being read is dropped from here on: what is held of it is freed and the rest
    // of its bytes are read past.
    void Refuse(const char* why);
    // Tells the refusal callback about the message being read.
    void ReportRefusal(const std::string& why);
    // Keeps what a line outside any literal says of the answer's end.
    void NoteEnding(std::string_view line);


    Callback callback_;
    RefusalCallback refusedCallback_;
    std::string refusal_;  // why the literal being read was refused
    // Bytes before `start_` are read already; they are dropped once they make up half the
    // buffer, so every byte is moved a bounded number of times however the answer is chunked.
    std::string buffer_;
    size_t start_ = 0;
    size_t scanned_ = 0;  // bytes from `start_` known to hold no line end (or no literal's end)
    int64_t literalSize_ = -1;
    int64_t uid_ = -1;
    int64_t internalDate_ = 0;  // of the message being read, seconds since 1970; 0 when not given
    uint64_t skipRemaining_ = 0;  // bytes of a refused literal still to be read past
    bool refused_ = false;        // the literal being read was refused
    bool failed_ = false;
    IMAPFetchEnding ending_;
    std::mutex resultLock_;
    bool resultSet_ = false;
    std::promise<CURLcode> firstResult_;
    std::future<CURLcode> firstResultFuture_;
};

}  // namespace DraveneMIMEEngineCommon
