// Cuts an mbox file into messages. A line that begins with the five bytes "From " separates
// messages and is dropped, together with one blank line right in front of it (or at the end of
// the data): a message ends where the newline before that blank line begins, as other mbox
// readers (Python's mailbox) cut it. Every other line is kept as it stands, ended by one LF
// whatever its line end was (CR LF, LF, CR or none at the end of the file). A first line that is
// no "From " line belongs to the first message; empty messages (two "From " lines in a row) are
// passed over, so only the end of the data ends the reading.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "streams/LineReader.h"

namespace DraveneMIMEEngineCommon {

class MBOXMessageReader {
public:
    explicit MBOXMessageReader(LockedData<DVDataStreamIn> handle);

    // Replaces `message` with the next message; false, with `message` empty, at the end.
    bool Next(std::string& message);
    // The "From " line in front of the message Next gave last, without its line end; empty for a
    // first message that has none.
    const std::string& Separator() const { return separator_; }
    // The date the separator line carries after its sender ("From ann@x Mon Jan  5 09:00:00
    // 2026"); 0 when it carries none.
    static int64_t SeparatorDate(const std::string& line);

    // Whether the line begins with the separator.
    static bool IsSeparator(const char* line, size_t length);

    // Whether the message handed out last is the data's last and the data stop short of its end:
    // in the middle of a line, or before the closing delimiter of a multipart body.
    bool LastMessageCut(const std::string& message) const;

private:
    DVLineReader reader_;
    bool ended_ = false;
    bool endedMidLine_ = false;
    std::string separator_;
    std::string nextSeparator_;
};

}  // namespace DraveneMIMEEngineCommon
