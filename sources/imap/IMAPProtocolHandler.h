// One request on one logged-in connection: the command choice, the exchange up to the tagged
// answer, the FETCH literal and the APPEND upload.
#pragma once

#include <curl/curl.h>
#include <string>
#include <string_view>

#include "sources/imap/IMAPConnection.h"
#include "sources/imap/IMAPRequest.h"
#include "sources/imap/IMAPResponseReader.h"

namespace DVIMAP {

// Kinds of one server line; 0 means the line ends no response.
enum IMAPResponseKind : int {
    IMAPResponseNone = 0,
    IMAPResponseOK = 1,
    IMAPResponseNotOK = 2,
    IMAPResponsePreAuth = 3,
    IMAPResponseUntagged = 42,
    IMAPResponseContinuation = 43,
    IMAPResponseInvalid = -1,
};

// True when `head` (a line from "* ") is an untagged response of `word`: "* ", optional digits
// and one space, the word in any case, then a space or the line end.
bool MatchUntaggedResponse(std::string_view head, bool complete, std::string_view word);
// Follows the selected mailbox's message count through a complete untagged line ("* n EXISTS"
// states it, "* n EXPUNGE" takes one away).
void TrackIMAPMailboxSize(IMAPConnectionState& connection, std::string_view head);

class IMAPProtocolHandler : public IMAPResponseHandler {
public:
    IMAPProtocolHandler(IMAPConnection& connection, const IMAPRequest& request, IMAPRequestState& state,
                        std::string& errorText);

    // The whole exchange; the request's result code.
    CURLcode Run();
    // The exchange ended on a tagged answer: the connection can still be logged out politely.
    bool AtRest() const { return atRest_; }

    // The kind of a line in the connection's current state.
    int ClassifyResponseLine(const IMAPLine& line) const;

    bool LineToBody(const IMAPLine& line) override;
    IMAPLineAction LineDone(const IMAPLine& line) override;
    void LiteralDone() override;
    bool Header(std::string_view bytes) override;
    bool Body(std::string_view bytes) override;

private:
    // Reads and handles lines until the exchange finished; its code.
    CURLcode Exchange();
    // The selection if wanted, then the pipelined APPEND of the request's batch.
    CURLcode RunAppendBatch();
    CURLcode ChooseIMAPCommand();
    CURLcode SendSelect();
    CURLcode SendFetch();
    CURLcode SendSearch();
    CURLcode SendCustom();
    CURLcode SendList();
    CURLcode SendAppend();
    CURLcode SendCommandAfterSelect();
    CURLcode UploadMessage(std::string commandLine = {});
    CURLcode Send(std::string_view command, IMAPHandlerState next);
    IMAPLineAction Finish(CURLcode code, std::string text = {}, bool tagged = true);
    // Whether the answer came slower than the request's floor over the window just ended; the
    // error text then says so.
    bool BelowFloor(std::chrono::steady_clock::time_point& windowStart, uint64_t& windowBytes);
    bool MailboxSelected() const;
    bool CustomWordIs(std::string_view word) const;

    IMAPConnection& connection_;
    const IMAPRequest& request_;
    IMAPRequestState& state_;
    std::string& errorText_;
    IMAPWaitContext wait_;
    bool finished_ = false;
    bool atRest_ = false;
    bool sawIdleContinuation_ = false;
    CURLcode result_ = CURLE_OK;
    std::string commandName_;  // the command's first word (two for a UID command), for the log
};

}  // namespace DVIMAP
