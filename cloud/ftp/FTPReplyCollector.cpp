/*
 * Picks one numbered reply out of a stream of server lines and reads facts from the text gathered.
 * AddLine skips lines until the expected code appears, stores text without that code, and ignores
 * whatever follows the end of the reply. Callers check IsDone before passing Text on to
 * FTPMLSTEntryType.
 */
#include "cloud/ftp/FTPReplyCollector.h"

#include <algorithm>
#include <cctype>

namespace DraveneMIMEEngineCommon {

void FTPReplyCollector::AddLine(const char* line, size_t length)
{
    if (done_)
        return;
    const size_t codeLength = expectedCode_.size();
    // Length must exceed the code's so that the separator after it can be read. "211-Features"
    // opens a block and "211 End" closes it unstored; a lone "250 ok" stores "ok" and finishes at
    // once.
    if (length > codeLength && std::equal(expectedCode_.begin(), expectedCode_.end(), line)) {
        if (inBlock_) {
            inBlock_ = false;
            done_ = true;
            return;
        }
        if (line[codeLength] == '-')
            inBlock_ = true;
        else
            done_ = true;
        text_.append(line + codeLength + 1, length - codeLength - 1);
    } else if (inBlock_) {
        // Kept whole, since the leading blank and line end guide FTPMLSTEntryType.
        text_.append(line, length);
    }
}

size_t FTPReplyCollector::HeaderCallback(char* data, size_t size, size_t count, void* userdata)
{
    const size_t bytes = size * count;
    // libcurl aborts the transfer if the callback returns another count.
    static_cast<FTPReplyCollector*>(userdata)->AddLine(data, bytes);
    return bytes;
}

namespace {

std::string LowerASCII(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

}  // namespace

FTPEntryType FTPMLSTEntryType(const std::string& collected)
{
    // The first line is the reply's heading; entry lines begin with one blank.
    size_t start = collected.find('\n');
    while (start != std::string::npos && start + 1 < collected.size()) {
        const size_t lineStart = start + 1;
        const size_t lineEnd = std::min(collected.find_first_of("\r\n", lineStart), collected.size());
        start = collected.find('\n', lineStart);
        if (lineEnd <= lineStart || collected[lineStart] != ' ')
            continue;
        const size_t factsStart = lineStart + 1;
        const size_t factsEnd = std::min(collected.find(' ', factsStart), lineEnd);
        const std::string facts = LowerASCII(collected.substr(factsStart, factsEnd - factsStart));
        size_t fact = 0;
        while (fact < facts.size()) {
            size_t end = facts.find(';', fact);
            if (end == std::string::npos)
                end = facts.size();
            // Whole facts are compared, so "type=cdir" does not pass for "type=dir".
            const std::string one = facts.substr(fact, end - fact);
            if (one == "type=dir")
                return FTPEntryType::Directory;
            if (one == "type=file")
                return FTPEntryType::File;
            fact = end + 1;
        }
    }
    return FTPEntryType::Unknown;
}

}  // namespace DraveneMIMEEngineCommon
