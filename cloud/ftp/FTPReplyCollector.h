// Collects one multi-line reply of an FTP server (FEAT "211", MLST "250") from the lines that
// libcurl hands to a header callback, and reads the entry type out of an MLST reply.
#pragma once

#include <cstddef>
#include <string>

namespace DraveneMIMEEngineCommon {

class FTPReplyCollector {
public:
    explicit FTPReplyCollector(std::string expectedCode) : expectedCode_(std::move(expectedCode)) {}

    void AddLine(const char* line, size_t length);
    bool IsDone() const { return done_; }
    const std::string& Text() const { return text_; }

    // libcurl header callback; `userdata` is the collector.
    static size_t HeaderCallback(char* data, size_t size, size_t count, void* userdata);

private:
    std::string expectedCode_;
    std::string text_;
    bool inBlock_ = false;
    bool done_ = false;
};

enum class FTPEntryType { Unknown, Directory, File };

// The "type" fact of an MLST reply (collected text): the facts are the part of an entry line
// before its first blank, so a path that contains "type=dir" decides nothing.
FTPEntryType FTPMLSTEntryType(const std::string& collected);

}  // namespace DraveneMIMEEngineCommon
