// The command bodies the store's RunCommand executes for the folders: each sets its command and
// sinks on the prepared request and performs it on the store's connection. A body may run twice
// (again after a new login), so each one starts its outputs afresh.
#pragma once

#include <boost/thread/future.hpp>
#include <curl/curl.h>

#include <cstddef>
#include <cstdint>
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

// What an answer line longer than its cap does: a LIST line names one mailbox, which is left out
// while the others are listed; any other command's answer is wrong without it, so the command
// fails.
enum class IMAPOverlongLine { LeaveOut, FailCommand };

// A sink that collects an answer of short lines into `target`; a line longer than `maxLine` is
// never held: its bytes are read past (LeaveOut, the lines after it are kept) or refused, which
// ends the transfer with CURLE_WRITE_ERROR (FailCommand). The log line names `command`; a
// refusal's text also goes into `refusal` when given (it begins with kIMAPRefusedAnswer).
DVIMAP::IMAPSink CollectShortLines(std::string& target, size_t maxLine, IMAPOverlongLine overlong,
                                   const char* command, std::shared_ptr<std::string> refusal = nullptr);
inline constexpr char kIMAPRefusedAnswer[] = "The server's answer to ";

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
// the command body then ends as a success and the future carries the outcome.
IMAPCommandBody FetchCommandBody(std::string command, IMAPAssetFolder::FetchCallback callback,
                                 boost::future<int64_t>& result,
                                 CurlIMAPFetchReader::RefusalCallback refused = nullptr,
                                 std::shared_ptr<IMAPFetchEnding> ending = nullptr);

}  // namespace DraveneMIMEEngineCommon
