#include "stores/localmail/MBOXMessageReader.h"

#include <cstring>

namespace DraveneMIMEEngineCommon {

MBOXMessageReader::MBOXMessageReader(LockedData<DVDataStreamIn> handle) : reader_(std::move(handle)) {}

bool MBOXMessageReader::IsSeparator(const char* line, size_t length)
{
    return length >= 5 && std::memcmp(line, "From ", 5) == 0;
}

bool MBOXMessageReader::Next(std::string& message)
{
    message.clear();
    // The blank line in front of a separator (or at the end of the data) parts two messages and
    // belongs to neither: without this every message would gain a line end the sender never wrote.
    bool lastBlank = false;
    while (!ended_) {
        const size_t start = message.size();
        const bool terminated = reader_.ReadLine(message);
        if (!terminated) {
            ended_ = true;
            if (message.size() == start)
                break;  // no further line
        }
        const bool separator = IsSeparator(message.data() + start, message.size() - start);
        if (separator) {
            message.resize(start);
            if (lastBlank)
                message.pop_back();
            lastBlank = false;
            if (!message.empty())
                return true;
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
