#include "stores/localmail/MBOXMessageReader.h"

#include <gmime/gmime.h>

#include <algorithm>
#include <cctype>
#include <cstring>

namespace DraveneMIMEEngineCommon {

MBOXMessageReader::MBOXMessageReader(LockedData<DVDataStreamIn> handle) : reader_(std::move(handle)) {}

bool MBOXMessageReader::IsSeparator(const char* line, size_t length)
{
    return length >= 5 && std::memcmp(line, "From ", 5) == 0;
}

namespace {

// The boundary parameter of the message's own header block, empty when it has none.
std::string HeaderBoundary(const std::string& message)
{
    const size_t headerEnd = std::min(message.find("\n\n"), message.size());
    std::string headers = message.substr(0, headerEnd);
    std::transform(headers.begin(), headers.end(), headers.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    const size_t at = headers.find("boundary=");
    if (at == std::string::npos)
        return {};
    size_t begin = at + 9;
    const bool quoted = begin < headers.size() && headers[begin] == '"';
    begin += quoted ? 1 : 0;
    size_t end = begin;
    while (end < headers.size() && end - begin < 200 &&
           (quoted ? headers[end] != '"' : (headers[end] != ';' && !std::isspace(static_cast<unsigned char>(headers[end])))))
        ++end;
    // The parameter's value as written: the lower-cased copy only found it.
    return message.substr(begin, end - begin);
}

}  // namespace

bool MBOXMessageReader::LastMessageCut(const std::string& message) const
{
    if (!ended_ || message.empty())
        return false;
    if (endedMidLine_)
        return true;
    const std::string boundary = HeaderBoundary(message);
    return !boundary.empty() && message.find("\n--" + boundary + "--") == std::string::npos;
}

bool MBOXMessageReader::Next(std::string& message)
{
    message.clear();
    separator_ = std::move(nextSeparator_);
    nextSeparator_.clear();
    // The blank line in front of a separator (or at the end of the data) parts two messages and
    // belongs to neither: without this every message would gain a line end the sender never wrote.
    bool lastBlank = false;
    while (!ended_) {
        // Runs of plain lines go over whole; the line after them is read on its own below.
        if (const size_t taken = reader_.AppendPlainLinesBefore(message, "From "); taken > 0)
            lastBlank = taken == 1 || message[message.size() - 2] == '\n';
        const size_t start = message.size();
        const bool terminated = reader_.ReadLine(message);
        if (!terminated) {
            ended_ = true;
            if (message.size() == start)
                break;  // no further line
            endedMidLine_ = true;
        }
        const bool separator = IsSeparator(message.data() + start, message.size() - start);
        if (separator) {
            std::string line = message.substr(start);
            while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
                line.pop_back();
            message.resize(start);
            if (lastBlank)
                message.pop_back();
            lastBlank = false;
            if (!message.empty()) {
                nextSeparator_ = std::move(line);
                return true;
            }
            separator_ = std::move(line);
            continue;  // the first line, or two separators in a row
        }
        lastBlank = message.size() == start;
        message += '\n';
    }
    if (lastBlank)
        message.pop_back();
    return !message.empty();
}

}  // namespace DraveneMIMEEngineCommon

namespace DraveneMIMEEngineCommon {

int64_t MBOXMessageReader::SeparatorDate(const std::string& line)
{
    if (!IsSeparator(line.data(), line.size()))
        return 0;
    // "From ", the sender (one word), then the date.
    const size_t sender = line.find_first_not_of(' ', 5);
    const size_t gap = sender == std::string::npos ? std::string::npos : line.find(' ', sender);
    const size_t date = gap == std::string::npos ? std::string::npos : line.find_first_not_of(' ', gap);
    if (date == std::string::npos)
        return 0;
    GDateTime* parsed = g_mime_utils_header_decode_date(line.c_str() + date);
    if (parsed == nullptr)
        return 0;
    const int64_t seconds = g_date_time_to_unix(parsed);
    g_date_time_unref(parsed);
    return seconds;
}

}  // namespace DraveneMIMEEngineCommon
