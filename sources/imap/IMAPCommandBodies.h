// The command bodies the store's RunCommand executes for the folders: each sets its command and
// sinks on the prepared request and performs it on the store's connection. A body may run twice
// (again after a new login), so each one starts its outputs afresh.
#pragma once

#include <boost/thread/future.hpp>
#include <curl/curl.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "sources/imap/CurlIMAPFetchReader.h"
#include "sources/imap/IMAPAssetFolder.h"
#include "sources/imap/IMAPAssetStore.h"

namespace DraveneMIMEEngineCommon {

// A command text as the request carries it: the layer reads custom commands as URL text, so a
// "%" of a mailbox name is sent as "%25".
std::string IMAPCustomRequestText(const std::string& command);

// A LIST or STATUS answer line names one mailbox, an EXAMINE or APPEND answer line one status
// item: far shorter than this.
inline constexpr size_t kMaxIMAPAnswerLineBytes = size_t(1) << 20;
// A SEARCH answer is one line with every UID found, some 8 to 11 bytes a message: this holds the
// answer for a mailbox of one and a half million messages or more.
inline constexpr size_t kMaxIMAPSearchLineBytes = size_t(16) << 20;
// What all the lines of one answer may hold together. A CAPABILITY, STATUS, EXAMINE or APPEND
// answer is a handful of lines; a LIST names every mailbox of the account, some 60 to 200 bytes
// each with its status: this holds a list of well over a hundred thousand mailboxes.
inline constexpr size_t kMaxIMAPAnswerBytes = size_t(4) << 20;
inline constexpr size_t kMaxIMAPListAnswerBytes = size_t(32) << 20;
// The most UIDs a SEARCH answer may give, kept as numbers (four bytes each) as they arrive.
inline constexpr size_t kMaxIMAPSearchUIDs = size_t(4) << 20;

// What an answer line longer than its cap does: a LIST line names one mailbox, which is left out
// while the others are listed; any other command's answer is wrong without it, so the command
// fails. An answer whose lines together pass their bound fails the command either way.
enum class IMAPOverlongLine { LeaveOut, FailCommand };

// A sink that collects an answer of short lines into `target`; a line longer than `maxLine` is
// never held: its bytes are read past (LeaveOut, the lines after it are kept) or refused, which
// ends the transfer with CURLE_WRITE_ERROR (FailCommand). Lines that would make the target hold
// more than `maxTotal` bytes are refused, and the target never reserves more than that. The log
// line names `command`; a refusal's text also goes into `refusal` when given (it begins with
// kIMAPRefusedAnswer).
DVIMAP::IMAPSink CollectShortLines(std::string& target, size_t maxLine, size_t maxTotal, IMAPOverlongLine overlong,
                                   const char* command, std::shared_ptr<std::string> refusal = nullptr);
inline constexpr char kIMAPRefusedAnswer[] = "The server's answer to ";
// A sink that reads the UIDs of the first untagged SEARCH line into `uids` as they arrive, up to
// the first word that is no 32-bit number, holding no more of the text than the number being
// read. A line longer than `maxLine` or more than `maxUIDs` UIDs refuse the answer as
// CollectShortLines does.
DVIMAP::IMAPSink CollectSearchUIDs(std::vector<uint32_t>& uids, size_t maxLine, size_t maxUIDs, const char* command,
                                   std::shared_ptr<std::string> refusal = nullptr);
// The most bytes the collectors above held at once (the places reserved for their text or
// numbers) since the last reset, over all of them: what a test of a hostile answer reads.
size_t IMAPCollectedPeakBytes();
void ResetIMAPCollectedPeakBytes();

// Performs the request with a collector of `target` as its header or body sink; a refused answer
// is named in the error text the store logs.
CURLcode PerformCollecting(AutoCurlLock& lock, DVIMAP::IMAPSink DVIMAP::IMAPRequest::*sink, std::string& target,
                           size_t maxLine, size_t maxTotal, IMAPOverlongLine overlong, const char* command);

IMAPCommandBody NoopCommandBody();
// The command unchanged; its CURLcode also into *code when given.
IMAPCommandBody PlainCommandBody(std::string command, CURLcode* code = nullptr);
// "CREATE" with the path quoted and escaped.
IMAPCommandBody CreateCommandBody(std::string path);
// "UID SEARCH UID n:*"; the UIDs into `uids`, and into `exists` (when given) the message count
// the connection holds for the mailbox once the search ended.
IMAPCommandBody UIDSearchCommandBody(uint32_t firstUID, std::vector<uint32_t>& uids,
                                     std::optional<uint32_t>* exists = nullptr);
// "UID SEARCH HEADER <field> <value>" with the value quoted and escaped (7-bit text without line
// breaks); the UIDs into `uids`.
IMAPCommandBody HeaderSearchCommandBody(std::string field, std::string value, std::vector<uint32_t>& uids);
// SEARCH (or UID SEARCH) with the query on the prepared request: the code and the numbers.
std::pair<CURLcode, std::vector<uint32_t>> SearchMailbox(AutoCurlLock& lock, bool uidForm, const std::string& query);
// APPEND of the bytes (mailbox and date come with the URL); every server line into `lines`.
// With `selectFirst`, the connection selects the mailbox before the APPEND unless it has it
// selected already (a refused selection is no failure of the APPEND).
IMAPCommandBody AppendCommandBody(std::shared_ptr<std::vector<uint8_t>> bytes, std::string& lines, CURLcode& code,
                                  bool selectFirst = false);
// The pipelined APPEND of every message of `batch` (mailbox from the URL, each message's date
// in its item); each item gets its own answer. `selectFirst` as for AppendCommandBody; `source`
// readies an item without bytes just before it goes out (see IMAPRequest::appendSource).
IMAPCommandBody AppendBatchCommandBody(std::shared_ptr<std::vector<DVIMAP::IMAPAppendItem>> batch,
                                       bool selectFirst,
                                       std::function<bool(size_t, DVIMAP::IMAPAppendItem&)> source = nullptr);
// "STATUS" / "EXAMINE" of an escaped mailbox name; the untagged lines into `collected`.
IMAPCommandBody StatusCommandBody(std::string mailbox, std::string& collected);
IMAPCommandBody ExamineCommandBody(std::string mailbox, std::string& collected);
// Starts the fetch on its own thread and returns once the first message has begun or the
// transfer ended; `result` gets the future of the transfer's code. `refused` learns at once of
// each message the reader gives up on (see CurlIMAPFetchReader); `ending`, when given, what the
// server said of the answer's end, before `result` is ready. A server that answered the command
// with NO or BAD, or closed with a BYE, before the first message is no failure of the connection:
// the command body then ends as a success and the future carries the outcome. An answer that holds
// more than the messages asked for fails the command as a refused answer; once a message had begun
// (the command returned), its text goes to `faulted` instead.
IMAPCommandBody FetchCommandBody(std::string command, IMAPAssetFolder::FetchCallback callback,
                                 boost::future<int64_t>& result,
                                 CurlIMAPFetchReader::RefusalCallback refused = nullptr,
                                 std::shared_ptr<IMAPFetchEnding> ending = nullptr,
                                 std::function<void(const std::string&)> faulted = nullptr);

}  // namespace DraveneMIMEEngineCommon
