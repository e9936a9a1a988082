// The APPEND of several messages on one connection without a round trip per message: commands go
// out while earlier ones still wait for their answers, within a window of commands and bytes, and
// each tagged answer settles the message its tag was sent with, in whatever order answers come.
#pragma once

#include <curl/curl.h>

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "sources/imap/IMAPConnection.h"
#include "sources/imap/IMAPRequest.h"
#include "sources/imap/IMAPResponseReader.h"

namespace DVIMAP {

class IMAPAppendPipeline : public IMAPResponseHandler {
public:
    // The request's appendBatch into `mailbox` (unquoted), on a connection whose selection (if
    // any was wanted) is done.
    IMAPAppendPipeline(IMAPConnection& connection, const IMAPRequest& request, std::string mailbox,
                       const IMAPWaitContext& wait, std::string& errorText);

    // CURLE_OK once every message has its answer; otherwise what ended the exchange (a lost
    // connection, the time-out, the caller's abort, a reply out of protocol), which every message
    // without an answer then carries.
    CURLcode Run();
    // Every command sent has its tagged answer: the connection can be used on.
    bool AtRest() const { return atRest_; }

    bool LineToBody(const IMAPLine&) override { return false; }
    IMAPLineAction LineDone(const IMAPLine& line) override;
    void LiteralDone() override {}
    bool Header(std::string_view) override { return true; }
    bool Body(std::string_view) override { return true; }

private:
    bool WindowHasRoom() const;
    CURLcode SendNext();
    CURLcode SendLiteral(size_t index, std::string lead);
    IMAPLineAction Fail(CURLcode code, std::string text);

    IMAPConnection& connection_;
    const IMAPRequest& request_;
    std::string mailbox_;
    IMAPWaitContext wait_;
    std::string& errorText_;

    std::map<std::string, size_t> outstanding_;  // tag → message
    size_t next_ = 0;                            // the first message not sent yet
    size_t bytesInFlight_ = 0;
    // A message whose command waits for the server's "+" before its literal may follow; no
    // other command is sent meanwhile.
    std::optional<size_t> awaitingContinuation_;
    CURLcode failure_ = CURLE_OK;
    bool atRest_ = false;
    std::string sendBuffer_;
};

}  // namespace DVIMAP
