#include "sources/imap/IMAPCommandBodies.h"

#include "core/log/GlobalLog.h"
#include "sources/imap/CurlIMAPFetchReader.h"
#include "sources/imap/IMAPResponseParsers.h"
#include "streams/ContainerData.h"

namespace DraveneMIMEEngineCommon {

DVIMAP::IMAPSink CollectShortLines(std::string& target, size_t maxLine, IMAPOverlongLine overlong,
                                   const char* command, std::shared_ptr<std::string> refusal)
{
    struct Line {
        size_t start = 0;  // where the line being read begins in the target
        bool dropping = false;
    };
    return [&target, maxLine, overlong, command, refusal = std::move(refusal),
            line = std::make_shared<Line>()](std::string_view bytes) {
        // A body that runs again starts its target afresh.
        if (target.size() < line->start)
            *line = Line {};
        while (!bytes.empty()) {
            const size_t feed = bytes.find('\n');
            const std::string_view piece = bytes.substr(0, feed == std::string_view::npos ? bytes.size() : feed + 1);
            bytes.remove_prefix(piece.size());
            if (!line->dropping) {
                if (target.size() - line->start + piece.size() > maxLine) {
                    const bool fail = overlong == IMAPOverlongLine::FailCommand;
                    DV_LOG(DraveneCommon::LogError,
                           "%s ERROR: IMAP : the server's answer to %s holds a line of more than %zu bytes; %s\n",
                           command, maxLine, fail ? "the command fails" : "it is left out");
                    target.resize(line->start);
                    if (fail) {
                        if (refusal)
                            *refusal = kIMAPRefusedAnswer + std::string(command) + " holds a line of more than " +
                                       std::to_string(maxLine) + " bytes; the command failed";
                        return false;
                    }
                    line->dropping = true;
                } else {
                    target.append(piece);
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

namespace {

// Performs the request with a collector of `target` as its header or body sink; a line the
// collector refused is named in the error text the store logs.
CURLcode PerformCollecting(AutoCurlLock& lock, DVIMAP::IMAPSink DVIMAP::IMAPRequest::*sink, std::string& target,
                           size_t maxLine, const char* command)
{
    auto& request = lock.Request();
    auto refusal = std::make_shared<std::string>();
    request.*sink = CollectShortLines(target, maxLine, IMAPOverlongLine::FailCommand, command, refusal);
    const CURLcode code = lock.Perform();
    request.*sink = nullptr;
    if (!refusal->empty() && request.errorBuffer)
        *request.errorBuffer = *refusal;
    return code;
}

}  // namespace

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
    std::string response;
    request.bodySink = nullptr;
    const CURLcode code = PerformCollecting(lock, &DVIMAP::IMAPRequest::headerSink, response, kMaxIMAPSearchLineBytes,
                                            uidForm ? "UID SEARCH" : "SEARCH");
    if (code != CURLE_OK)
        return {code, {}};
    return {code, DVIMAP::ParseSearchResponse(response)};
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
        code = PerformCollecting(lock, &DVIMAP::IMAPRequest::headerSink, lines, kMaxIMAPAnswerLineBytes, "APPEND");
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
        return PerformCollecting(lock, &DVIMAP::IMAPRequest::bodySink, collected, kMaxIMAPAnswerLineBytes, "STATUS");
    };
}

IMAPCommandBody ExamineCommandBody(std::string mailbox, std::string& collected)
{
    return [mailbox = std::move(mailbox), &collected](AutoCurlLock& lock) {
        auto& request = lock.Request();
        collected.clear();
        request.customRequest = IMAPCustomRequestText("EXAMINE \"" + mailbox + "\"");
        return PerformCollecting(lock, &DVIMAP::IMAPRequest::bodySink, collected, kMaxIMAPAnswerLineBytes, "EXAMINE");
    };
}

IMAPCommandBody FetchCommandBody(std::string command, IMAPAssetFolder::FetchCallback callback,
                                 boost::future<int64_t>& result, CurlIMAPFetchReader::RefusalCallback refused,
                                 std::shared_ptr<IMAPFetchEnding> ending)
{
    return [command = std::move(command), callback = std::move(callback), &result, refused = std::move(refused),
            ending = std::move(ending)](AutoCurlLock& lock) {
        auto reader = std::make_shared<CurlIMAPFetchReader>(callback, refused);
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
        result = lock.PerformAsync(std::move(fetch)).then([reader, ending](boost::future<CURLcode> done) {
            const CURLcode code = done.get();
            if (ending)
                *ending = reader->Ending();
            reader->SetResult(code);
            return static_cast<int64_t>(code);
        });
        const CURLcode first = reader->WaitFirstResult();
        // The server answered: asking again on a new connection would only hear the same.
        if (first == CURLE_QUOTE_ERROR || (first == CURLE_RECV_ERROR && reader->Ending().bye))
            return CURLE_OK;
        // A transfer that ended before its first message has its error text complete.
        if (first != CURLE_OK && lock.Request().errorBuffer)
            *lock.Request().errorBuffer = *errorText;
        return first;
    };
}

}  // namespace DraveneMIMEEngineCommon
