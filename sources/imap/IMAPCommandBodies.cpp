#include "sources/imap/IMAPCommandBodies.h"

#include <algorithm>
#include <atomic>

#include "core/log/GlobalLog.h"
#include "sources/imap/CurlIMAPFetchReader.h"
#include "sources/imap/IMAPResponseParsers.h"
#include "sources/imap/IMAPUIDLists.h"
#include "streams/ContainerData.h"

namespace DraveneMIMEEngineCommon {

namespace {

std::atomic<size_t> collectedPeak {0};

void NoteHeld(size_t bytes)
{
    size_t peak = collectedPeak.load(std::memory_order_relaxed);
    while (bytes > peak && !collectedPeak.compare_exchange_weak(peak, bytes, std::memory_order_relaxed)) {
    }
}

// Logs the refusal of an answer and hands its text on; false, for the sink to return.
bool RefuseAnswer(const char* command, const std::string& what, const std::shared_ptr<std::string>& refusal)
{
    DV_LOG(DraveneCommon::LogError, "%s ERROR: IMAP : the server's answer to %s holds %s; the command fails\n",
           command, what.c_str());
    if (refusal)
        *refusal = kIMAPRefusedAnswer + std::string(command) + " holds " + what + "; the command failed";
    return false;
}

}  // namespace

size_t IMAPCollectedPeakBytes()
{
    return collectedPeak.load(std::memory_order_relaxed);
}

void ResetIMAPCollectedPeakBytes()
{
    collectedPeak.store(0, std::memory_order_relaxed);
}

DVIMAP::IMAPSink CollectShortLines(std::string& target, size_t maxLine, size_t maxTotal, IMAPOverlongLine overlong,
                                   const char* command, std::shared_ptr<std::string> refusal)
{
    struct Line {
        size_t start = 0;  // where the line being read begins in the target
        bool dropping = false;
    };
    return [&target, maxLine, maxTotal, overlong, command, refusal = std::move(refusal),
            line = std::make_shared<Line>()](std::string_view bytes) {
        // A body that runs again starts its target afresh.
        if (target.size() < line->start)
            *line = Line {};
        while (!bytes.empty()) {
            const size_t feed = bytes.find('\n');
            const std::string_view piece = bytes.substr(0, feed == std::string_view::npos ? bytes.size() : feed + 1);
            bytes.remove_prefix(piece.size());
            if (!line->dropping) {
                const size_t length = target.size() - line->start + piece.size();
                // The line being read counts with what it would hold, up to the byte that makes it
                // overlong: whatever the chunks, the same answers are refused.
                if (line->start + std::min(length, maxLine + 1) > maxTotal) {
                    target.resize(line->start);
                    return RefuseAnswer(command, "more than " + std::to_string(maxTotal) + " bytes of lines",
                                        refusal);
                }
                if (length > maxLine) {
                    target.resize(line->start);
                    if (overlong == IMAPOverlongLine::FailCommand)
                        return RefuseAnswer(command, "a line of more than " + std::to_string(maxLine) + " bytes",
                                            refusal);
                    DV_LOG(DraveneCommon::LogError,
                           "%s ERROR: IMAP : the server's answer to %s holds a line of more than %zu bytes; it is "
                           "left out\n",
                           command, maxLine);
                    line->dropping = true;
                } else {
                    // Grown by doubling, but never reserving more than the answer may hold.
                    const size_t needed = target.size() + piece.size();
                    if (needed > target.capacity()) {
                        // A fresh string takes the size asked for; one that grows may be given
                        // twice its old place whatever is asked.
                        std::string grown;
                        grown.reserve(std::min(maxTotal, std::max(needed, 2 * target.capacity())));
                        grown.append(target);
                        target.swap(grown);
                    }
                    target.append(piece);
                    NoteHeld(target.capacity());
                }
            }
            if (feed != std::string_view::npos) {
                line->dropping = false;
                line->start = target.size();
            }
        }
        return true;
    };
}

DVIMAP::IMAPSink CollectSearchUIDs(std::vector<uint32_t>& uids, size_t maxLine, size_t maxUIDs, const char* command,
                                   std::shared_ptr<std::string> refusal)
{
    enum class Part { Head, Numbers, Rest };
    struct Reading {
        Part part = Part::Head;
        std::string word;  // the line's first bytes (Head), or the number being read (Numbers)
        size_t lineBytes = 0;
        bool found = false;  // the first SEARCH line has begun: later ones are read past
    };
    return [&uids, maxLine, maxUIDs, command, refusal = std::move(refusal),
            reading = std::make_shared<Reading>()](std::string_view bytes) {
        constexpr std::string_view kHead = "* SEARCH";
        Reading& r = *reading;
        // Ends the number being read: false when it is none, which ends the UIDs.
        const auto endNumber = [&](bool lineEnd) {
            if (lineEnd && !r.word.empty() && r.word.back() == '\r')
                r.word.pop_back();
            if (r.word.empty())
                return true;
            const auto uid = DVIMAP::ParseIMAPNumber32(r.word);
            r.word.clear();
            if (!uid)
                return false;
            if (uids.size() == uids.capacity())
                uids.reserve(std::min(maxUIDs + 1, std::max<size_t>(1024, 2 * uids.capacity())));
            uids.push_back(*uid);
            NoteHeld(uids.capacity() * sizeof(uint32_t));
            return true;
        };
        for (const char c : bytes) {
            if (++r.lineBytes > maxLine)
                return RefuseAnswer(command, "a line of more than " + std::to_string(maxLine) + " bytes", refusal);
            const bool lineEnd = c == '\n';
            if (r.part == Part::Head) {
                if (r.word.size() < kHead.size() && !lineEnd) {
                    r.word += c;
                    continue;
                }
                // "* SEARCH" and a blank (or the line end) begins the one line of UIDs.
                const bool search = !r.found && (c == ' ' || c == '\r' || lineEnd) &&
                                    DVIMAP::EqualsIgnoringASCIICase(r.word, kHead);
                r.word.clear();
                if (search) {
                    r.found = true;
                    r.part = Part::Numbers;
                    // The CR of the line end belongs to no number.
                    if (c == '\r')
                        r.word += c;
                } else {
                    r.part = Part::Rest;
                }
            } else if (r.part == Part::Numbers) {
                if (c == ' ' || lineEnd) {
                    if (!endNumber(lineEnd))
                        r.part = Part::Rest;
                    else if (uids.size() > maxUIDs)
                        return RefuseAnswer(command, "more than " + std::to_string(maxUIDs) + " UIDs", refusal);
                } else if (r.word.size() == 11) {
                    // No 32-bit number is longer (ten digits and the CR of the line end).
                    r.word.clear();
                    r.part = Part::Rest;
                } else {
                    r.word += c;
                }
            }
            if (lineEnd) {
                r.part = Part::Head;
                r.word.clear();
                r.lineBytes = 0;
            }
        }
        return true;
    };
}

CURLcode PerformCollecting(AutoCurlLock& lock, DVIMAP::IMAPSink DVIMAP::IMAPRequest::*sink, std::string& target,
                           size_t maxLine, size_t maxTotal, IMAPOverlongLine overlong, const char* command)
{
    auto& request = lock.Request();
    auto refusal = std::make_shared<std::string>();
    request.*sink = CollectShortLines(target, maxLine, maxTotal, overlong, command, refusal);
    const CURLcode code = lock.Perform();
    request.*sink = nullptr;
    if (!refusal->empty() && request.errorBuffer)
        *request.errorBuffer = *refusal;
    return code;
}

std::string IMAPCustomRequestText(const std::string& command)
{
    std::string text;
    text.reserve(command.size());
    for (const char c : command) {
        if (c == '%')
            text += "%25";
        else
            text += c;
    }
    return text;
}

IMAPCommandBody NoopCommandBody()
{
    return PlainCommandBody("NOOP");
}

IMAPCommandBody PlainCommandBody(std::string command, CURLcode* code)
{
    return [command = std::move(command), code](AutoCurlLock& lock) {
        lock.Request().customRequest = IMAPCustomRequestText(command);
        const CURLcode result = lock.Perform();
        if (code != nullptr)
            *code = result;
        return result;
    };
}

IMAPCommandBody CreateCommandBody(std::string path)
{
    return PlainCommandBody("CREATE \"" + EscapeIMAPQuoted(path) + "\"");
}

std::pair<CURLcode, std::vector<uint32_t>> SearchMailbox(AutoCurlLock& lock, bool uidForm, const std::string& query)
{
    auto& request = lock.Request();
    request.customRequest = IMAPCustomRequestText((uidForm ? "UID SEARCH " : "SEARCH ") + query);
    std::vector<uint32_t> uids;
    auto refusal = std::make_shared<std::string>();
    request.bodySink = nullptr;
    request.headerSink = CollectSearchUIDs(uids, kMaxIMAPSearchLineBytes, kMaxIMAPSearchUIDs,
                                           uidForm ? "UID SEARCH" : "SEARCH", refusal);
    const CURLcode code = lock.Perform();
    request.headerSink = nullptr;
    if (!refusal->empty() && request.errorBuffer)
        *request.errorBuffer = *refusal;
    if (code != CURLE_OK)
        return {code, {}};
    return {code, std::move(uids)};
}

IMAPCommandBody UIDSearchCommandBody(uint32_t firstUID, std::vector<uint32_t>& uids, std::optional<uint32_t>* exists)
{
    return [firstUID, &uids, exists](AutoCurlLock& lock) {
        auto counted = std::make_shared<std::optional<uint32_t>>();
        if (exists) {
            exists->reset();
            lock.Request().mailboxExists = counted;
        }
        auto found = SearchMailbox(lock, true, "UID " + std::to_string(firstUID) + ":*");
        lock.Request().mailboxExists = nullptr;
        uids = std::move(found.second);
        if (exists)
            *exists = *counted;
        return found.first;
    };
}

IMAPCommandBody HeaderSearchCommandBody(std::string field, std::string value, std::vector<uint32_t>& uids)
{
    return [field = std::move(field), value = std::move(value), &uids](AutoCurlLock& lock) {
        auto found = SearchMailbox(lock, true, "HEADER " + field + " \"" + EscapeIMAPQuoted(value) + "\"");
        uids = std::move(found.second);
        return found.first;
    };
}

IMAPCommandBody AppendCommandBody(std::shared_ptr<std::vector<uint8_t>> bytes, std::string& lines, CURLcode& code,
                                  bool selectFirst)
{
    return [bytes = std::move(bytes), &lines, &code, selectFirst](AutoCurlLock& lock) {
        auto& request = lock.Request();
        lines.clear();
        request.upload = true;
        request.selectForUpload = selectFirst;
        request.uploadSource = std::make_shared<DVByteVectorData>(bytes);
        request.uploadSize = static_cast<int64_t>(bytes->size());
        code = PerformCollecting(lock, &DVIMAP::IMAPRequest::headerSink, lines, kMaxIMAPAnswerLineBytes, kMaxIMAPAnswerBytes,
                                 IMAPOverlongLine::FailCommand, "APPEND");
        return code;
    };
}

IMAPCommandBody AppendBatchCommandBody(std::shared_ptr<std::vector<DVIMAP::IMAPAppendItem>> batch,
                                       bool selectFirst,
                                       std::function<bool(size_t, DVIMAP::IMAPAppendItem&)> source)
{
    return [batch = std::move(batch), selectFirst, source = std::move(source)](AutoCurlLock& lock) {
        auto& request = lock.Request();
        request.appendBatch = batch;
        request.appendSource = source;
        request.selectForUpload = selectFirst;
        const CURLcode code = lock.Perform();
        request.appendBatch = nullptr;
        request.appendSource = nullptr;
        return code;
    };
}

IMAPCommandBody StatusCommandBody(std::string mailbox, std::string& collected)
{
    return [mailbox = std::move(mailbox), &collected](AutoCurlLock& lock) {
        auto& request = lock.Request();
        collected.clear();
        request.customRequest = IMAPCustomRequestText("STATUS \"" + mailbox + "\" (UIDNEXT MESSAGES UIDVALIDITY)");
        return PerformCollecting(lock, &DVIMAP::IMAPRequest::bodySink, collected, kMaxIMAPAnswerLineBytes,
                                 kMaxIMAPAnswerBytes, IMAPOverlongLine::FailCommand, "STATUS");
    };
}

IMAPCommandBody ExamineCommandBody(std::string mailbox, std::string& collected)
{
    return [mailbox = std::move(mailbox), &collected](AutoCurlLock& lock) {
        auto& request = lock.Request();
        collected.clear();
        request.customRequest = IMAPCustomRequestText("EXAMINE \"" + mailbox + "\"");
        return PerformCollecting(lock, &DVIMAP::IMAPRequest::bodySink, collected, kMaxIMAPAnswerLineBytes,
                                 kMaxIMAPAnswerBytes, IMAPOverlongLine::FailCommand, "EXAMINE");
    };
}

IMAPCommandBody FetchCommandBody(std::string command, IMAPAssetFolder::FetchCallback callback,
                                 boost::future<int64_t>& result, CurlIMAPFetchReader::RefusalCallback refused,
                                 std::shared_ptr<IMAPFetchEnding> ending, std::function<void(const std::string&)> faulted)
{
    return [command = std::move(command), callback = std::move(callback), &result, refused = std::move(refused),
            ending = std::move(ending), faulted = std::move(faulted)](AutoCurlLock& lock) {
        auto reader = std::make_shared<CurlIMAPFetchReader>(callback, refused);
        // "UID FETCH <set> ...": the reader passes over what the set does not name.
        const std::string_view words = std::string_view(command).substr(std::min(command.size(), size_t(10)));
        if (command.rfind("UID FETCH ", 0) == 0) {
            if (auto asked = DVIMAP::ParseUIDSequenceSet(words.substr(0, words.find(' '))))
                reader->SetAskedUIDs(std::move(*asked));
        }
        const auto tooMany = [reader] {
            return kIMAPRefusedAnswer + std::string("UID FETCH holds more than ") +
                   std::to_string(reader->AnswerLineBound()) + " lines for the " +
                   std::to_string(reader->AnswerLineBound() - kMaxUnaskedFetchAnswers) +
                   " messages asked for; the command failed";
        };
        DVIMAP::IMAPRequest fetch = lock.Request();
        fetch.customRequest = IMAPCustomRequestText(command);
        fetch.serverResponseTimeout = 7200;
        fetch.bodySink = nullptr;
        // The transfer outlives the command: its error text must not land in the connection's
        // buffer while later commands use it.
        auto errorText = std::make_shared<std::string>();
        fetch.errorBuffer = errorText;
        fetch.headerSink = [reader](std::string_view bytes) {
            return reader->Write_UnLocked(bytes.data(), bytes.size()) == bytes.size();
        };
        result = lock.PerformAsync(std::move(fetch))
                     .then([reader, ending, faulted, tooMany](boost::future<CURLcode> done) {
            const CURLcode code = done.get();
            if (ending)
                *ending = reader->Ending();
            reader->SetResult(code);
            // Once a message began, the command has returned: the fault is told here.
            if (reader->TooManyAnswers() && reader->BeganMessage() && faulted)
                faulted(tooMany());
            return static_cast<int64_t>(code);
        });
        const CURLcode first = reader->WaitFirstResult();
        // The server answered: asking again on a new connection would only hear the same.
        if (first == CURLE_QUOTE_ERROR || (first == CURLE_RECV_ERROR && reader->Ending().bye))
            return CURLE_OK;
        // A transfer that ended before its first message has its error text complete.
        if (first != CURLE_OK && lock.Request().errorBuffer)
            *lock.Request().errorBuffer = reader->TooManyAnswers() ? tooMany() : *errorText;
        return first;
    };
}

}  // namespace DraveneMIMEEngineCommon
