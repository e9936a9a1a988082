// The mbox cut as the reader's contract states it, one line at a time over the whole buffer: the
// reference the reader's test and fuzz target hold its output to.
#pragma once

#include <string>
#include <vector>

namespace VelmoorLocalMailTest {

// Lines end at CR LF, LF or CR; each kept line gets one LF; a line beginning "From " separates,
// and one blank line right before it (or at the end) belongs to no message; empty messages are
// left out.
inline std::vector<std::string> ReferenceSplit(const std::string& bytes)
{
    std::vector<std::string> messages;
    std::string current;
    bool lastBlank = false;
    size_t i = 0;
    while (i < bytes.size()) {
        size_t end = i;
        while (end < bytes.size() && bytes[end] != '\r' && bytes[end] != '\n')
            ++end;
        const std::string line = bytes.substr(i, end - i);
        i = end;
        if (i < bytes.size() && bytes[i] == '\r')
            ++i;
        else if (i < bytes.size() && bytes[i] == '\n')
            ++i;
        if (i > end && bytes[end] == '\r' && i < bytes.size() && bytes[i] == '\n')
            ++i;
        if (line.compare(0, 5, "From ") == 0) {
            if (lastBlank)
                current.pop_back();
            if (!current.empty())
                messages.push_back(current);
            current.clear();
            lastBlank = false;
        } else {
            current += line + "\n";
            lastBlank = line.empty();
        }
    }
    if (lastBlank)
        current.pop_back();
    if (!current.empty())
        messages.push_back(current);
    return messages;
}

}  // namespace VelmoorLocalMailTest
